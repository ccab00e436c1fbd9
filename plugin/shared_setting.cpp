// Settings shared by every editor of the process.
#include "plugin/shared_setting.h"

#include "storage/data_paths.h"
#include "storage/settings.h"

namespace vey {

bool readBoolSetting(const std::filesystem::path& dataRoot, std::string_view key, bool fallback) {
  const auto text = readSetting(dataRoot, key);
  if (!text) return fallback;
  if (*text == "true") return true;
  if (*text == "false") return false;
  return fallback;
}

void SharedBoolSetting::loadOnce() {
  std::call_once(loaded_, [this] { value_.store(readBoolSetting(dataRoot_(), key_, fallback_)); });
}

bool SharedBoolSetting::value() {
  loadOnce();
  return value_.load();
}

void SharedBoolSetting::store(bool on) {
  loadOnce();
  if (value_.exchange(on) == on) return;
  // A failed write is not reported: the process keeps the new value all the same.
  writeSetting(dataRoot_(), key_, on ? "true" : "false");
}

SharedBoolSetting& mouseWheelSetting() {
  static SharedBoolSetting setting(kSettingInvertMouseWheel, false, [] { return getDataPaths().dataRoot; });
  return setting;
}

}  // namespace vey
