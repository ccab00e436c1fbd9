// A true/false setting of "settings.json" shared by every editor of the process (the inverted mouse
// wheel): read once, on first use, then kept in memory, so a change in one editor shows in every
// other at once; a change is written back only when the value really changes.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace vey {

// "true" gives true, "false" false; anything else, a missing key or file give the fallback.
bool readBoolSetting(const std::filesystem::path& dataRoot, std::string_view key, bool fallback);

class SharedBoolSetting {
public:
  using DataRoot = std::filesystem::path (*)();
  // dataRoot is asked afresh for each read and write (the data locations may move between them).
  SharedBoolSetting(std::string_view key, bool fallback, DataRoot dataRoot)
      : key_(key), fallback_(fallback), dataRoot_(dataRoot) {}

  bool value();
  void store(bool on);

private:
  void loadOnce();

  std::string_view key_;
  bool fallback_;
  DataRoot dataRoot_;
  std::once_flag loaded_;
  std::atomic<bool> value_{false};
};

// The process's "invertMouseWheel" setting.
SharedBoolSetting& mouseWheelSetting();

}  // namespace vey
