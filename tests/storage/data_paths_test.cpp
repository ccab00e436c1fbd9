// Data locations: the bundle root of a module path, portable mode, the factory folder and path text.
#include <gtest/gtest.h>

#include "storage/data_paths.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::test::TempFolder;

namespace {

// An absolute path of the running system built from '/'-separated parts.
fs::path abs(std::string_view relative) {
#ifdef _WIN32
  fs::path p = "C:\\";
#else
  fs::path p = "/";
#endif
  return (p / fs::path(std::string(relative))).make_preferred();
}

}  // namespace

TEST(BundleRoot, FindsTheNearestVst3FolderWithinEightLevels) {
  struct Case {
    const char* module;
    const char* expected;  // "" for none
  };
  const Case cases[] = {
      {"a/X.vst3/Contents/x86_64-win/X.vst3", "a/X.vst3"},
      {"a/X.VST3/Contents/x86_64-win/m.dll", "a/X.VST3"},
      // The module's folder and its seven nearest ancestors are tested.
      {"B.vst3/1/2/3/4/5/6/7/m.dll", "B.vst3"},
      {"B.vst3/1/2/3/4/5/6/7/8/m.dll", ""},
      {"B.vst3/1/2/3/4/5/6/7/8/X.vst3", "B.vst3/1/2/3/4/5/6/7/8/X.vst3"},
      // A single-file plug-in is its own bundle.
      {"dir/X.vst3", "dir/X.vst3"},
      {"dir/plain.dll", ""},
      {"X.vst3x/m.dll", ""},
  };
  for (const Case& c : cases) {
    const fs::path expected = *c.expected ? abs(c.expected) : fs::path();
    EXPECT_EQ(vey::bundleRoot(abs(c.module)), expected) << c.module;
  }
  EXPECT_EQ(vey::bundleRoot(fs::path()), fs::path());
}

TEST(BundleRoot, FactoryFolderLiesInsideTheBundle) {
  const fs::path root = vey::bundleRoot(abs("a/X.vst3/Contents/x86_64-win/X.vst3"));
  EXPECT_EQ(vey::factoryBankFolder(root), root / "Contents" / "Resources" / "Tavelo Factory");
  EXPECT_EQ(vey::factoryBankFolder(fs::path()), fs::path());
  // A single-file module's parent holds it.
  EXPECT_EQ(vey::bundleRoot(abs("dir/X.vst3")).parent_path(), abs("dir"));
}

TEST(MakeDataPaths, PortableOnlyWithAFolderBesideTheBundle) {
  TempFolder tmp;
  const fs::path app = tmp.path() / "app";
  const fs::path docs = tmp.path() / "docs";

  vey::DataPaths none = vey::makeDataPaths(tmp.path(), app, docs);
  EXPECT_FALSE(none.portable);
  EXPECT_EQ(none.dataRoot, app);
  EXPECT_EQ(none.presetsRoot, docs);

  tmp.write("Tavelo_Data", "a file, not a folder");
  EXPECT_FALSE(vey::makeDataPaths(tmp.path(), app, docs).portable);
  fs::remove(tmp.path() / "Tavelo_Data");

  const fs::path data = tmp.mkdir("Tavelo_Data");
  vey::DataPaths portable = vey::makeDataPaths(tmp.path(), app, docs);
  EXPECT_TRUE(portable.portable);
  EXPECT_EQ(portable.dataRoot, data);
  EXPECT_EQ(portable.presetsRoot, data / "Presets");
  EXPECT_EQ(portable.appDataFolder, app);
  EXPECT_EQ(portable.documentsFolder, docs);

  // No bundle: no portable mode, whatever the working folder holds.
  EXPECT_FALSE(vey::makeDataPaths(fs::path(), app, docs).portable);
  vey::DataPaths empty = vey::makeDataPaths(fs::path(), fs::path(), fs::path());
  EXPECT_TRUE(empty.dataRoot.empty());
  EXPECT_TRUE(empty.presetsRoot.empty());
}

TEST(MakeDataPaths, LinkToAFolderCountsAsTheFolder) {
  TempFolder tmp;
  const fs::path target = tmp.mkdir("elsewhere");
  const fs::path bundleParent = tmp.mkdir("plugins");
  std::error_code ec;
  fs::create_directory_symlink(target, bundleParent / "Tavelo_Data", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  vey::DataPaths paths = vey::makeDataPaths(bundleParent, {}, {});
  EXPECT_TRUE(paths.portable);
  EXPECT_EQ(paths.dataRoot, bundleParent / "Tavelo_Data");
}

TEST(DataPaths, MidiFileNeedsADataRoot) {
  EXPECT_TRUE(vey::midiMappingsPath(fs::path()).empty());
  EXPECT_EQ(vey::midiMappingsPath(abs("d")), abs("d") / "midi_mappings.json");
}

TEST(PathText, RoundTripsUnicodeNames) {
  for (const char* text : {"plain", "Caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "piano \xF0\x9F\x8E\xB9"}) {
    const fs::path p = vey::pathFromText(text);
    EXPECT_FALSE(p.empty()) << text;
    EXPECT_EQ(vey::pathText(p), text);
  }
  // A NUL would shorten the name in every system call.
  EXPECT_TRUE(vey::pathFromText(std::string_view("a\0b", 3)).empty());
#ifdef _WIN32
  // Windows converts strictly: an overlong '/' and an unpaired surrogate have no path text.
  EXPECT_TRUE(vey::pathFromText("\xC0\xAF").empty());
  EXPECT_TRUE(vey::pathText(fs::path(std::wstring(L"a\xD800" L"b"))).empty());
  EXPECT_EQ(vey::pathFromText("Caf\xC3\xA9").native(), L"Caf\u00E9");
#endif
}

TEST(RecycleBin, RefusesPathsWithoutAFixedDriveRoot) {
  EXPECT_FALSE(vey::isRecycleBinAvailable(fs::path()));
  EXPECT_FALSE(vey::isRecycleBinAvailable("relative/x"));
  EXPECT_FALSE(vey::isRecycleBinAvailable("rel\\x"));
  EXPECT_FALSE(vey::moveToRecycleBin("relative/x"));
#ifdef _WIN32
  EXPECT_FALSE(vey::isRecycleBinAvailable(L"\\\\srv\\share\\x"));
  EXPECT_TRUE(vey::isRecycleBinAvailable(L"C:\\x"));
  EXPECT_TRUE(vey::isRecycleBinAvailable(L"C:/x"));
#else
  // The native build has no Recycle Bin.
  TempFolder tmp;
  const fs::path file = tmp.write("x.sy1", "x");
  EXPECT_FALSE(vey::isRecycleBinAvailable(file));
  EXPECT_FALSE(vey::moveToRecycleBin(file));
  EXPECT_TRUE(fs::exists(file));
#endif
}
