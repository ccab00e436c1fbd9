// "settings.json": byte-exact member edits, the scanner's rules and the refusals that keep the file intact.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "storage/settings.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::test::TempFolder;
using vey::test::readAll;

namespace {

// Drives the settings file through writeSetting, readSetting and the bare scanner
// findSettingValue, mostly against files seeded in a TempFolder. Write cases compare the whole
// file byte for byte, so a change in spacing, member order or line ends fails them. The token
// helper turns a scan result into one string, testing found and valid before it uses begin and
// end. The last cases set threads and forked processes on the same file and look for lost keys.
std::string token(std::string_view text, std::string_view key) {
  const vey::SettingMatch m = vey::findSettingValue(text, key);
  if (!m.found) return "<absent>";
  if (!m.valid) return "<invalid>";
  return std::string(text.substr(m.begin, m.end - m.begin));
}

// No temporary or lock file may stay beside the settings.
void expectOnlySettingsFile(const fs::path& root) {
  // Any other entry fails with its path printed. An empty folder passes, so callers check the
  // content of the settings separately.
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename(), "settings.json") << entry.path();
}

}  // namespace

TEST(Settings, CreatesAddsAndReplacesByteExactly) {
  TempFolder tmp;
  // Neither folder exists yet, so the first write has to create both along with the file.
  const fs::path root = tmp.path() / "data" / "nested";
  const fs::path file = root / "settings.json";

  ASSERT_TRUE(vey::writeSetting(root, "programChange", "true"));
  EXPECT_EQ(readAll(file), "{\n  \"programChange\": true\n}\n");
  // A new key goes behind the last member: the comma lands right after true, and the newline
  // before the brace stays.
  ASSERT_TRUE(vey::writeSetting(root, "invertMouseWheel", "false"));
  EXPECT_EQ(readAll(file), "{\n  \"programChange\": true,\n  \"invertMouseWheel\": false\n}\n");
  // Replacing swaps only the value's bytes. The key keeps its place as first member although the
  // new value is one character longer.
  ASSERT_TRUE(vey::writeSetting(root, "programChange", "false"));
  EXPECT_EQ(readAll(file), "{\n  \"programChange\": false,\n  \"invertMouseWheel\": false\n}\n");
  EXPECT_EQ(vey::readSetting(root, "programChange"), "false");
  EXPECT_EQ(vey::readSetting(root, "invertMouseWheel"), "false");
  // A key that was not written gives nullopt, which callers can tell apart from any stored token.
  EXPECT_EQ(vey::readSetting(root, "windowsEditorWidth"), std::nullopt);
  expectOnlySettingsFile(root);
}

TEST(Settings, InsertsIntoFilesWrittenByHand) {
  struct Case {
    const char* before;
    const char* after;  // nullptr: refused, file unchanged
  };
  // An empty object gains a newline before its closing brace. With members present, the space
  // before the brace stays as it was: {"a":1} has none, so the brace follows v directly.
  const Case cases[] = {
      {"{}", "{\n  \"k\": v\n}"},
      {"  {  }\n\n", "  {  \n  \"k\": v\n}\n\n"},
      {"{\"a\":1}", "{\"a\":1,\n  \"k\": v}"},
      {"{\"a\":{\"k\":1}}", "{\"a\":{\"k\":1},\n  \"k\": v}"},
      {"{\"k\": 1}", "{\"k\": v}"},
      // A comma already ending the last member is not doubled.
      {"{\"a\":1,}", "{\"a\":1,\n  \"k\": v}"},
      {"{\"a\":1 ,\n}", "{\"a\":1 ,\n  \"k\": v\n}"},
      // Saved by an editor with a signature: kept, and looked past.
      {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{\n  \"k\": v\n}"},
      {"{\"k\": \"quoted\"}", nullptr},
      {"", nullptr},
      {" \n\t", nullptr},
      {"[1]", nullptr},
      {"{\"a\":1", nullptr},
      {"x{}", nullptr},
      // Damaged by hand: the new member would land where the reader never finds it.
      {"{\"x\": [[[\n}", nullptr},
      {"{\"x\": 1} // }", nullptr},
      {"{\"x\": {\n}", nullptr},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    const fs::path file = tmp.write("settings.json", c.before);
    // The value v is no JSON literal, yet it is accepted: a bare word is enough for the writer.
    const bool ok = vey::writeSetting(tmp.path(), "k", "v");
    EXPECT_EQ(ok, c.after != nullptr) << c.before;
    // A refused write must leave the old bytes, so the expected content falls back to the text the
    // file was seeded with.
    EXPECT_EQ(readAll(file), c.after ? c.after : c.before) << c.before;
    expectOnlySettingsFile(tmp.path());
  }
}

TEST(Settings, RefusesValuesAndRootsThatWouldBreakTheFile) {
  TempFolder tmp;
  const fs::path file = tmp.write("settings.json", "{\n  \"a\": 1\n}\n");
  // Values are pasted in without quotes, so each of these would damage the file: an empty one
  // leaves a key without a value, 1} closes the object early, and 1,"b":2 smuggles in a second
  // member.
  for (const char* value : {"", "1}", "\"x\"", "1,\"b\":2", "a\nb", "1 2"})
    EXPECT_FALSE(vey::writeSetting(tmp.path(), "a", value)) << value;
  EXPECT_EQ(readAll(file), "{\n  \"a\": 1\n}\n");
  // With an empty root the joined path would be a relative settings.json in the current directory,
  // so both calls must refuse it.
  EXPECT_FALSE(vey::writeSetting(fs::path(), "a", "2"));
  EXPECT_EQ(vey::readSetting(fs::path(), "a"), std::nullopt);
}

TEST(Settings, FindsOnlyTopLevelBareTokens) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Reading is more lenient than writing: {"k": 7 yields 7 without a closing brace, while the
  // writer refuses an unclosed object. A key lacking its colon is passed over, so {"k" 1, "k": 5}
  // yields 5. In the row with key a and backslashes, the file holds an escaped backslash, so the
  // next quote does end the string.
  const Case cases[] = {
      {"{\"k\": true}", "true"},
      {"{\"k\"\r\n :\t 800x }", "800x"},
      {"{\"k\": 800/}", "<invalid>"},
      {"{\"k\": \"true\"}", "<invalid>"},
      {"{\"k\": }", "<invalid>"},
      // Values of other JSON types.
      {"{\"k\": {\"a\": 1}}", "<invalid>"},
      {"{\"k\": [true]}", "<invalid>"},
      {"{\"k\": null}", "null"},
      {"{\"k\": -1.5e+3,", "-1.5e+3"},
      {"{\"k\": 7", "7"},
      {"{\"a\": {\"k\": 1}}", "<absent>"},
      {"{\"a\": [\"k\", 1]}", "<absent>"},
      {"\"k\": 1", "<absent>"},
      {"{\"K\": 1}", "<absent>"},
      {"{\"a\": \"k\", \"k\": 2}", "2"},
      // An escaped quote stays inside the string.
      {"{\"x\\\"k\": 1, \"k\": 3}", "3"},
      {"{\"a\\\\\": 1, \"k\": 4}", "4"},
      {"{\"k\" 1, \"k\": 5}", "5"},
      // The first member wins.
      {"{\"k\": 1, \"k\": 2}", "1"},
      {"}{\"k\": 1}", "<absent>"},
      {"{\"open", "<absent>"},
      {"", "<absent>"},
  };
  for (const Case& c : cases) EXPECT_EQ(token(c.text, "k"), c.expected) << c.text;
}

TEST(Settings, FileSizeLimitAndWrongKinds) {
  TempFolder tmp;
  std::string big = "{\"k\": 1";
  // Padding to 1048575 bytes leaves room for the brace, which brings the file to exactly 1 MiB,
  // the largest size still read.
  big.resize(1048575, ' ');
  big += '}';
  ASSERT_EQ(big.size(), 1048576u);
  tmp.write("settings.json", big);
  EXPECT_EQ(vey::readSetting(tmp.path(), "k"), "1");
  // A trailing space keeps the JSON valid, so the one extra byte is the only reason left for the
  // refusal.
  tmp.write("settings.json", big + " ");
  EXPECT_EQ(vey::readSetting(tmp.path(), "k"), std::nullopt);
  EXPECT_FALSE(vey::writeSetting(tmp.path(), "k", "2"));
  EXPECT_EQ(fs::file_size(tmp.path() / "settings.json"), 1048577u);

  // A folder in the file's place reads as absent and is never replaced.
  TempFolder other;
  other.mkdir("settings.json");
  std::string text;
  EXPECT_FALSE(vey::readSettingsFile(other.path() / "settings.json", text));
  EXPECT_EQ(vey::readSetting(other.path(), "k"), std::nullopt);
  EXPECT_FALSE(vey::writeSetting(other.path(), "k", "2"));
  EXPECT_TRUE(fs::is_directory(other.path() / "settings.json"));
}

TEST(Settings, WritersOnSeveralThreadsNeverShareATemporaryFile) {
  TempFolder tmp;
  // The member exists before the threads start, so they only replace its value and the layout
  // checked at the end is fixed.
  ASSERT_TRUE(vey::writeSetting(tmp.path(), "windowsEditorWidth", "700"));
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      // Each thread writes its own range, 600 to 624 for t = 0 and 900 to 924 for t = 3, so no two
      // writes carry the same value.
      for (int i = 0; i < 25; ++i)
        if (!vey::writeSetting(tmp.path(), "windowsEditorWidth", std::to_string(600 + t * 100 + i))) ++failures;
    });
  for (std::thread& w : writers) w.join();
#ifndef _WIN32
  // Windows refuses to rename over a file another writer is reading at that moment; that write then
  // reports failure and changes nothing.
  EXPECT_EQ(failures.load(), 0);
#endif
  // The last rename wins; the file is always one whole member.
  const auto value = vey::readSetting(tmp.path(), "windowsEditorWidth");
  // Stops the test here if nothing was read, since the next line dereferences the value.
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(readAll(tmp.path() / "settings.json"), "{\n  \"windowsEditorWidth\": " + *value + "\n}\n");
  expectOnlySettingsFile(tmp.path());
}

TEST(Settings, ConcurrentWritersKeepEveryKey) {
  constexpr int kWriters = 8;
  // Each writer adds its own key. If two read the same old file and then both replaced it, the
  // later one would drop the earlier key, and this check would find it absent.
  const auto expectAllKeys = [](const fs::path& root) {
    for (int i = 0; i < kWriters; ++i)
      EXPECT_EQ(vey::readSetting(root, "key" + std::to_string(i)), "1") << i;
    expectOnlySettingsFile(root);
  };
  for (int run = 0; run < 3; ++run) {
    // Threads, each with its own lock handle, all writing at the same moment.
    TempFolder tmp;
    // Holds the threads back until all are created; otherwise the first could finish before the
    // last starts and the writes would hardly overlap.
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        if (!vey::writeSetting(tmp.path(), "key" + std::to_string(i), "1")) ++failures;
      });
    go = true;
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    expectAllKeys(tmp.path());
  }
#ifndef _WIN32
  for (int run = 0; run < 3; ++run) {
    // Processes, started together.
    TempFolder tmp;
    // Fixed before the first fork, so every child inherits the same moment to wait for. The 50 ms
    // leave time to create all eight.
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        std::this_thread::sleep_until(start);
        // _exit skips destructors and exit handlers, so a child does not remove the folder its
        // siblings still use. The exit code carries the result, as the parent cannot see a child's
        // memory.
        _exit(vey::writeSetting(tmp.path(), "key" + std::to_string(i), "1") ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // A child killed by a signal has no valid exit code, so WIFEXITED is tested first.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectAllKeys(tmp.path());
  }
#endif
}
