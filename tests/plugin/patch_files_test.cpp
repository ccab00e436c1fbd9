// Patch files read and saved by UTF-8 path text: round trips, refusals, and saves that fail or are refused.
#include "plugin/patch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/storage/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vey {
namespace {

namespace fs = std::filesystem;
using test::readAll;
using test::TempFolder;

std::string utf8(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(platform::pathToUtf8(path, text));
  return text;
}

// Counts direct entries of any kind, folders included, without descending. A check that expects 1
// therefore has to come before the test makes another entry there.
int filesIn(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

// which selects the column of the parameter table: 0 takes the minimum, 1 the default and any
// other number the maximum, so 0, 1 and 2 bring both ends of every range into a patch.
Patch patchAt(int which, std::string name) {
  Patch patch;
  patch.name = std::move(name);
  patch.color = "orange";
  for (int i = 0; i < tv::kParamCount; ++i) {
    const tv::ParamInfo& row = tv::ParamTable[i];
    patch.values[i] = which == 0 ? row.minValue : which == 1 ? row.defaultValue : row.maxValue;
  }
  return patch;
}

TEST(PatchFiles, SaveThenReadRoundTripsValuesAndNames) {
  TempFolder tmp;
  // A folder outside any ANSI code page.
  const fs::path folder = tmp.mkdir(fs::path(u8"Папка 音色"));
  const struct {
    const char* name;
    const char* readBack;
  } names[] = {
      {"Plain", "Plain"},
      {"F\xC3\xBC\xC3\x9F" "e", "F\xC3\xBC\xC3\x9F" "e"},
      {"Pad \xF0\x9F\x8E\xB9", "Pad \xF0\x9F\x8E\xB9"},
      {"Caf\xE9 \x80", "Caf\xC3\xA9 \xE2\x82\xAC"},  // Windows-1252 bytes come back as UTF-8
  };
  // The twelve saves (three value sets, four names) go to one path, so eleven of them replace an
  // existing file and the count at the end can expect a single entry.
  for (int which = 0; which < 3; ++which) {
    for (const auto& n : names) {
      const std::string path = utf8(folder / u8"ç.sy1");
      const Patch saved = patchAt(which, n.name);
      ASSERT_TRUE(writePatchToFile(path, saved)) << which << " " << n.name;
      const auto read = readPatchFromFile(path);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->name, n.readBack);
      EXPECT_EQ(read->color, "orange");
      EXPECT_EQ(read->version, kPatchFormatVersion);
      EXPECT_EQ(read->values, saved.values) << which;
    }
  }
  EXPECT_EQ(filesIn(folder), 1);  // no temporary file stays behind
}

// Takes the place of the step that creates the file. It writes the first half of the bytes, closes
// the stream at the end of that statement and then reports Failed, so a real partial file is on
// disk when writePatchToFile gets the answer.
platform::CreateResult failHalfWay(const fs::path& path, std::string_view bytes, bool) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  return platform::CreateResult::Failed;
}

TEST(PatchFiles, FailedSaveLeavesTheOldFileWhole) {
  TempFolder tmp;
  const fs::path file = tmp.write("keep.sy1", "Old\ncolor=red\nver=112\n0,1\n");
  EXPECT_FALSE(writePatchToFile(utf8(file), patchAt(2, "New"), failHalfWay));
  EXPECT_EQ(readAll(file), "Old\ncolor=red\nver=112\n0,1\n");
  // The partial file has to be gone too. This count stands before folder.sy1 is made, which would
  // raise it to 2.
  EXPECT_EQ(filesIn(tmp.path()), 1);
  EXPECT_FALSE(writePatchToFile(utf8(tmp.path() / "missing" / "x.sy1"), patchAt(0, "x")));
  tmp.mkdir("folder.sy1");
  EXPECT_FALSE(writePatchToFile(utf8(tmp.path() / "folder.sy1"), patchAt(0, "x")));
  EXPECT_FALSE(writePatchToFile("", patchAt(0, "x")));
}

TEST(PatchFiles, TextsThatAreNoPatchAreRefused) {
  TempFolder tmp;
  const std::string valid = "Name\ncolor=blue\nver=112\n0,1\n";
  // Grows by valid value lines, so that size is the one thing wrong. The start is 28 bytes and a
  // line adds 5: 28 + 419425 * 5 = 2097153, one byte over 2 MiB.
  std::string big = valid;
  while (big.size() <= 2u << 20) big += "5,64\n";
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06";
  // The length is passed because the bytes hold zeros; a constructor that looks for the terminator
  // would stop after the first eight. The minus one drops the literal's own terminator.
  const std::string png(kPng, sizeof kPng - 1);
  const struct {
    const char* what;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"empty", "", false},
      {"picture", png, false},
      {"2 MiB", big, false},
      {"only ver=", "ver=", false},
      {"name, then ver= without a number", "Name\nver=\n", false},
      {"name and words", "Name\nhello\nworld\n", false},
      {"colour only", "Name\ncolor=red\n", true},
      {"version only", "Name\nver=112\n", true},
      {"one value", "Name\n5,-9\n", true},
      {"complete", valid, true},
  };
  for (const auto& c : cases) {
    const fs::path file = tmp.write("case.sy1", c.bytes);
    EXPECT_EQ(readPatchFromFile(utf8(file)).has_value(), c.accepted) << c.what;
  }
  EXPECT_FALSE(readPatchFromFile(utf8(tmp.path() / "missing.sy1")));
  EXPECT_FALSE(readPatchFromFile(utf8(tmp.mkdir("dir.sy1"))));
  EXPECT_FALSE(readPatchFromFile(""));
  // Values are clamped, never refused.
  const auto clamped = readPatchFromFile(utf8(tmp.write("c.sy1", "N\nver=112\n0,200\n5,-9\n")));
  ASSERT_TRUE(clamped);
  // Parameter 0 goes up to 3, so 200 comes back as 3; the -9 for parameter 5 comes back as 0.
  EXPECT_EQ(clamped->values[0], 3);
  EXPECT_EQ(clamped->values[5], 0);
}

TEST(PatchFiles, NamesStayOnOneLine) {
  // The explicit length of 6 carries the zero byte into the string. Line feed, carriage return and
  // zero become one blank each, so the result is six bytes long as well.
  EXPECT_EQ(sanitizePatchName(std::string("A\nB\r\0C", 6)), "A B  C");
  EXPECT_EQ(sanitizePatchName("Pad \xF0\x9F\x8E\xB9"), "Pad \xF0\x9F\x8E\xB9");
}

#ifdef _WIN32
TEST(PatchFiles, SaveKeepsAttributesAndFallsBackWhenTheFileIsHeldOpen) {
  TempFolder tmp;
  const fs::path file = tmp.write("held.sy1", "Old\n");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(writePatchToFile(utf8(file), patchAt(1, "First")));
  EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(readPatchFromFile(utf8(file))->name, "First");
  // Another program reads the file and lets others write but not delete: the replace is refused and
  // the bytes go in place.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The result is kept and the handle closed before any check, so the file can be read again and a
  // failed check leaks no handle.
  const bool saved = writePatchToFile(utf8(file), patchAt(2, "Second"));
  CloseHandle(held);
  EXPECT_TRUE(saved);
  EXPECT_EQ(readPatchFromFile(utf8(file))->name, "Second");
  // (Wine's refused replace leaves a scratch file of its own; ours must be gone.)
  EXPECT_FALSE(fs::exists(temporaryNameFor(file)));
}
#else
TEST(PatchFiles, SaveKeepsThePermissions) {
  TempFolder tmp;
  const fs::path file = tmp.write("mode.sy1", "Old\n");
  // Owner-only access differs from what a new file usually gets, so equal permissions afterwards
  // show that the save carried them over.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(writePatchToFile(utf8(file), patchAt(1, "New")));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readPatchFromFile(utf8(file))->name, "New");
}
#endif

}  // namespace
}  // namespace vey
