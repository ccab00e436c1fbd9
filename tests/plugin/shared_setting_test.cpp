// The process-wide mouse-wheel setting: read once, shared, written only on a change.
#include "plugin/shared_setting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "storage/settings.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

namespace fs = std::filesystem;

// Each case has a data root of its own; the setting object asks for it by a plain function.
fs::path gRoot;
int gRootAsked = 0;
fs::path currentRoot() {
  ++gRootAsked;
  return gRoot;
}

TEST(SharedSetting, BoolValuesAndWhatIsNoBool) {
  test::TempFolder tmp;
  const struct {
    const char* file;
    bool fallback;
    bool expected;
  } cases[] = {
      {"{\"k\": true}", false, true},   {"{\"k\": false}", true, false}, {"{\"k\": 1}", false, false},
      {"{\"k\": 1}", true, true},       {"{\"k\": \"true\"}", false, false}, {"{}", true, true},
      {"not json", false, false},
  };
  for (const auto& c : cases) {
    tmp.write("settings.json", c.file);
    EXPECT_EQ(readBoolSetting(tmp.path(), "k", c.fallback), c.expected) << c.file;
  }
  EXPECT_TRUE(readBoolSetting(tmp.path() / "missing", "k", true));
  EXPECT_FALSE(readBoolSetting({}, "k", false));
}

TEST(SharedSetting, OneValueForEveryUserWrittenOnlyOnChange) {
  test::TempFolder tmp;
  gRoot = tmp.path();
  tmp.write("settings.json", "{\n  \"invertMouseWheel\": true\n}\n");
  SharedBoolSetting setting(kSettingInvertMouseWheel, false, currentRoot);
  // Many editors asking first at once read the file once and agree.
  gRootAsked = 0;
  std::vector<std::thread> threads;
  std::atomic<int> trues{0};
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { trues += setting.value() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(trues, 8);
  EXPECT_EQ(gRootAsked, 1);

  // A change outside is not seen once loaded.
  tmp.write("settings.json", "{\n  \"invertMouseWheel\": false\n}\n");
  EXPECT_TRUE(setting.value());
  setting.store(false);
  EXPECT_FALSE(setting.value());
  EXPECT_EQ(readSetting(tmp.path(), kSettingInvertMouseWheel), "false");
  // The value it already has writes nothing.
  tmp.write("settings.json", "{}\n");
  setting.store(false);
  EXPECT_EQ(test::readAll(tmp.path() / "settings.json"), "{}\n");
  setting.store(true);
  EXPECT_EQ(readSetting(tmp.path(), kSettingInvertMouseWheel), "true");
}

TEST(SharedSetting, AFailedWriteKeepsTheNewValue) {
  gRoot = fs::path();  // no data root: nothing can be written
  SharedBoolSetting setting("invertMouseWheel", false, currentRoot);
  EXPECT_FALSE(setting.value());
  setting.store(true);
  EXPECT_TRUE(setting.value());
}

}  // namespace
}  // namespace vey
