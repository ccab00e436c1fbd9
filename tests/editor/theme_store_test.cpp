// The store of current and saved themes and its file "themes.json".
#include "editor/theme_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "editor/theme_text.h"
#include "tests/storage/temp_folder.h"

namespace vey::themes {
namespace {

namespace fs = std::filesystem;

// Starts from built-in 0 and changes one role, so two results are equal exactly when their numbers
// are. Small values such as 1 or 2 therefore work as labels that tell one theme's colours from
// another's.
Colors withPanel(std::uint32_t rgb) {
  Colors c = builtins()[0].colors;
  c[ColorRole::Panel] = rgb;
  return c;
}

// Keeps the list's order, so comparing the result checks sorting as well as content.
std::vector<std::string> names(const std::vector<Named>& list) {
  std::vector<std::string> out;
  for (const Named& n : list) out.push_back(n.name);
  return out;
}

TEST(ThemeStore, FreshStoreWritesTheExactDefaultFile) {
  test::TempFolder dir;
  Store store(dir.path() / "data");
  // No file exists yet, so load() reports false. The test never makes the "data" folder itself;
  // save() has to succeed without it.
  EXPECT_FALSE(store.load());
  ASSERT_TRUE(store.save());
  const std::string text = test::readAll(dir.path() / "data" / "themes.json");
  EXPECT_EQ(text, "{\"current\":" + colorsToJson(builtins()[0].colors) + ",\"saved\":[]}");
  // Both sides of the comparison above call colorsToJson, so a change in its output would go
  // unnoticed there. The fixed length catches it: 23 bytes of wrapper leave 272 for the colours.
  EXPECT_EQ(text.size(), 295u);
  // Only the file is left: no temporary or lock file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data"), fs::directory_iterator()), 1);
}

TEST(ThemeStore, SavedThemesWriteExactlyAndReadBack) {
  test::TempFolder dir;
  Store store(dir.path());
  store.current = withPanel(0x010203);
  const std::string odd("Q\"uo\\te\t\xC3\xA9", 10);
  ASSERT_TRUE(store.saveNamed(withPanel(0x111111), "  Night\t"));
  ASSERT_TRUE(store.saveNamed(withPanel(0x222222), odd));
  ASSERT_TRUE(store.saveNamed(withPanel(0x333333), "alpha"));
  // The order ignores case: by plain byte values "Night" and "Q..." would come before "alpha".
  EXPECT_EQ(names(store.saved), (std::vector<std::string>{"alpha", "Night", odd}));
  EXPECT_EQ(test::readAll(dir.path() / "themes.json"),
            "{\"current\":" + colorsToJson(withPanel(0x010203)) + ",\"saved\":[{\"name\":\"alpha\",\"colors\":" +
                colorsToJson(withPanel(0x333333)) + "},{\"name\":\"Night\",\"colors\":" +
                colorsToJson(withPanel(0x111111)) + "},{\"name\":\"Q\\\"uo\\\\te\\u0009\xC3\xA9\",\"colors\":" +
                colorsToJson(withPanel(0x222222)) + "}]}");
  Store again(dir.path());
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.current, store.current);
  ASSERT_EQ(again.saved.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again.saved[i].name, store.saved[i].name);
    EXPECT_EQ(again.saved[i].colors, store.saved[i].colors);
  }
}

TEST(ThemeStore, SaveNamedTrimsReplacesAndSortsStably) {
  test::TempFolder dir;
  Store store(dir.path());
  // A name that is empty after trimming is refused before anything is written.
  EXPECT_FALSE(store.saveNamed(withPanel(1), ""));
  EXPECT_FALSE(store.saveNamed(withPanel(1), " \t "));
  EXPECT_FALSE(fs::exists(dir.path() / "themes.json"));
  ASSERT_TRUE(store.saveNamed(withPanel(1), "Night"));
  ASSERT_TRUE(store.saveNamed(withPanel(2), "Night"));
  ASSERT_TRUE(store.saveNamed(withPanel(3), "night"));
  ASSERT_TRUE(store.saveNamed(withPanel(4), "Blue"));  // a built-in's name is allowed
  // "Night" and "night" are separate entries that sort as equal, so they stay in the order they
  // were added. The second "Night" replaced the first one's colours instead of adding an entry.
  EXPECT_EQ(names(store.saved), (std::vector<std::string>{"Blue", "Night", "night"}));
  EXPECT_EQ(store.saved[1].colors, withPanel(2));
  // Removal matches case exactly. It gets only the list, so the file changes no sooner than the
  // next save.
  removeNamed(store.saved, "NIGHT");
  EXPECT_EQ(store.saved.size(), 3u);
  removeNamed(store.saved, "Night");
  EXPECT_EQ(names(store.saved), (std::vector<std::string>{"Blue", "night"}));
}

TEST(ThemeStore, LenientReadingAndFileOrderKept) {
  test::TempFolder dir;
  // Accepted here: a byte order mark, CRLF line ends, unknown keys, keys in any order and a
  // repeated key. The last "current" wins whole: the first one's panel colour does not survive,
  // and roles left out come from built-in 0. Reading keeps even an empty name, which saveNamed
  // refuses, and does not sort.
  dir.write("themes.json",
            "\xEF\xBB\xBF{\r\n  \"other\": 1,\r\n  \"saved\": [ {\"colors\": {\"panel\": \"#0A0B0C\"}, \"name\": \"beta\", "
            "\"x\": null}, {\"name\": \"\", \"colors\": {}}, {\"name\": \"Alpha\", \"colors\": {}} ],\r\n"
            "  \"current\": {\"panel\": \"#999999\"}, \"current\": {\"led\": \"#123456\"}\r\n}\r\n");
  Store store(dir.path());
  ASSERT_TRUE(store.load());
  Colors led = builtins()[0].colors;
  led[ColorRole::Led] = 0x123456;
  EXPECT_EQ(store.current, led);
  EXPECT_EQ(names(store.saved), (std::vector<std::string>{"beta", "", "Alpha"}));
  EXPECT_EQ(store.saved[0].colors, withPanel(0x0A0B0C));
}

TEST(ThemeStore, DamagedFilesAreRefusedAndKept) {
  // An empty colours object is valid, so each text fails for another reason: a wrong type, a
  // missing key, a cut-off end or no content. One bad entry after a good one refuses the whole
  // file.
  const char* damaged[] = {
      "[]",
      "{\"current\":{},\"saved\":{}}",
      "{\"saved\":[]}",
      "{\"current\":[],\"saved\":[]}",
      "{\"current\":{},\"saved\":[{\"name\":\"a\"}]}",
      "{\"current\":{},\"saved\":[{\"name\":1,\"colors\":{}}]}",
      "{\"current\":{},\"saved\":[{\"name\":\"a\",\"colors\":{}},7]}",
      "{\"current\":{},\"saved\":[]",
      "",
  };
  for (const char* text : damaged) {
    test::TempFolder dir;
    dir.write("themes.json", text);
    Store store(dir.path());
    // Values unlike the defaults, so a load that failed halfway and had already changed or reset
    // something would show.
    store.current = withPanel(5);
    store.saved = {{"keep", withPanel(6)}};
    EXPECT_FALSE(store.load()) << text;
    EXPECT_EQ(store.current, withPanel(5)) << text;
    EXPECT_EQ(names(store.saved), std::vector<std::string>{"keep"}) << text;
    ASSERT_TRUE(store.save()) << text;
    EXPECT_EQ(test::readAll(dir.path() / "themes.json.bak"), text);
    EXPECT_TRUE(Store(dir.path()).load());
  }
}

TEST(ThemeStore, EveryDamagedFileIsKeptAndSavingGoesOn) {
  test::TempFolder dir;
  Store store(dir.path());
  const fs::path file = dir.path() / "themes.json";
  for (const std::string name : {"themes.json.bak", "themes.json.bak2", "themes.json.bak3"}) {
    // Each round damages the file that the previous round's save had repaired. The failed load
    // leaves the list in memory alone, so the saved names pile up and the newest sorts last.
    const std::string damaged = "{oops " + name;
    dir.write("themes.json", damaged);
    EXPECT_FALSE(store.load());
    ASSERT_TRUE(store.saveNamed(withPanel(static_cast<std::uint32_t>(name.size())), name)) << name;
    EXPECT_EQ(test::readAll(dir.path() / name), damaged);
    Store again(dir.path());
    ASSERT_TRUE(again.load()) << name;
    EXPECT_EQ(again.saved.back().name, name);
  }
  EXPECT_EQ(test::readAll(dir.path() / "themes.json.bak"), "{oops themes.json.bak");
  // With every name taken the newest damaged file takes the last one.
  for (int n = 4; n <= kMaxDamagedStoreCopies; ++n) dir.write("themes.json.bak" + std::to_string(n), "old");
  // No load() comes between this damage and the save, so save() must notice it by itself.
  dir.write("themes.json", "{last");
  EXPECT_TRUE(store.save());
  EXPECT_EQ(test::readAll(dir.path() / ("themes.json.bak" + std::to_string(kMaxDamagedStoreCopies))), "{last");
  EXPECT_TRUE(Store(dir.path()).load());
  EXPECT_FALSE(fs::exists(file.string() + ".bak" + std::to_string(kMaxDamagedStoreCopies + 1)));
}

TEST(ThemeStore, OversizedFileIsRefusedAndKept) {
  test::TempFolder dir;
  // Well-formed JSON padded with spaces to 25 bytes over the limit, so only its size can be the
  // reason for refusal.
  const std::string big = "{\"current\":{},\"saved\":[]" + std::string(kMaxStoreFileBytes, ' ') + "}";
  dir.write("themes.json", big);
  Store store(dir.path());
  EXPECT_FALSE(store.load());
  ASSERT_TRUE(store.save());
  EXPECT_EQ(fs::file_size(dir.path() / "themes.json.bak"), big.size());
}

TEST(ThemeStore, EmptyDataRootTouchesNoFile) {
  test::TempFolder dir;
  const fs::path before = fs::current_path();
  // A store that wrongly used a relative path would now write into this folder, where the
  // emptiness check finds it. Keep to EXPECT until the old directory is restored: a failing ASSERT
  // would return early and leave later tests in the wrong directory.
  fs::current_path(dir.path());
  Store store{fs::path()};
  EXPECT_TRUE(store.path.empty());
  EXPECT_FALSE(store.load());
  EXPECT_FALSE(store.save());
  EXPECT_FALSE(store.saveNamed(withPanel(1), "Night"));
  EXPECT_EQ(names(store.saved), std::vector<std::string>{"Night"});  // kept in memory for this session
  EXPECT_TRUE(store.setCurrent(withPanel(2), 10));
  // True means that a save was pending, not that it was written: save() fails without a path.
  EXPECT_TRUE(store.flush());
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(Store(fs::path("relative")).path.empty());
}

TEST(ThemeStore, ChangesWithinTheDelayWriteOnce) {
  test::TempFolder dir;
  Store store(dir.path());
  const fs::path file = dir.path() / "themes.json";
  EXPECT_FALSE(store.setCurrent(builtins()[0].colors, 1000));
  EXPECT_EQ(store.saveDue, 0u);
  EXPECT_TRUE(store.setCurrent(withPanel(1), 1000));
  EXPECT_TRUE(store.setCurrent(withPanel(2), 1100));
  EXPECT_TRUE(store.setCurrent(withPanel(3), 1200));
  // Each change restarts the delay: 1200 + 400 = 1600. The save is due at exactly 1600, not at
  // 1599.
  EXPECT_EQ(store.saveDue, 1600u);
  EXPECT_FALSE(store.saveIfDue(1599));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(store.saveIfDue(1600));
  EXPECT_EQ(store.saveDue, 0u);
  // A saveDue of 0 means nothing is pending, not a deadline long past.
  EXPECT_FALSE(store.saveIfDue(5000));
  Store again(dir.path());
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.current, withPanel(3));
  EXPECT_TRUE(store.setCurrent(withPanel(4), 6000));
  EXPECT_TRUE(store.flush());
  EXPECT_FALSE(store.flush());
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.current, withPanel(4));
}

// Two processes share the file, here two stores on one data root: a save writes only what changed in its
// own store since it last read or wrote the file.
TEST(ThemeStoreSharing, ASaveKeepsWhatAnotherStoreSaved) {
  test::TempFolder dir;
  Store first(dir.path());
  ASSERT_TRUE(first.saveNamed(withPanel(1), "Old"));
  Store second(dir.path());
  ASSERT_TRUE(second.load());
  // Reads through a fresh store, so the checks see the file and not what either store remembers.
  auto onDisk = [&] {
    Store s(dir.path());
    EXPECT_TRUE(s.load());
    return s;
  };

  // A theme saved in one, then only a change of the current theme in the other, written late.
  ASSERT_TRUE(first.saveNamed(withPanel(2), "Mine"));
  // The second store has not seen "Mine". Its save must merge with the file, and afterwards its
  // own list holds the merged result too.
  EXPECT_TRUE(second.setCurrent(withPanel(3), 1000));
  EXPECT_TRUE(second.saveIfDue(1000 + kStoreSaveDelayMs));
  EXPECT_EQ(names(onDisk().saved), (std::vector<std::string>{"Mine", "Old"}));
  EXPECT_EQ(onDisk().current, withPanel(3));
  EXPECT_EQ(names(second.saved), (std::vector<std::string>{"Mine", "Old"}));

  // A deletion in one and a save in the other: the deleted theme stays gone, the other's current stays.
  removeNamed(first.saved, "Old");
  // "Old" was in the file when this store last wrote it, so its absence now counts as a deletion.
  // This store's current theme has not changed since then, so the file's newer one stays.
  ASSERT_TRUE(first.save());
  EXPECT_EQ(onDisk().current, withPanel(3));
  // The second store still lists "Old" in memory, but unchanged, so saving does not bring it back.
  ASSERT_TRUE(second.saveNamed(withPanel(4), "Mine"));
  ASSERT_TRUE(second.saveNamed(withPanel(5), "Zed"));
  const Store last = onDisk();
  EXPECT_EQ(names(last.saved), (std::vector<std::string>{"Mine", "Zed"}));
  EXPECT_EQ(last.saved[0].colors, withPanel(4));
  EXPECT_EQ(last.current, withPanel(3));
  // With no change of its own, this save takes over what the other store wrote.
  ASSERT_TRUE(first.save());
  EXPECT_EQ(names(first.saved), (std::vector<std::string>{"Mine", "Zed"}));
  EXPECT_EQ(first.saved[0].colors, withPanel(4));
}

TEST(ThemeStoreSharing, StoresSavingAtOnceLoseNothing) {
  test::TempFolder dir;
  constexpr int kThemes = 20;
  Store first(dir.path());
  Store second(dir.path());
  // Each store picks current colours of its own: a save adopts the other store's current theme, and
  // picking that same theme next would schedule nothing to flush.
  auto saver = [&](Store& store, const std::string& prefix, std::uint32_t currentBase) {
    for (int i = 0; i < kThemes; ++i) {
      EXPECT_TRUE(store.saveNamed(withPanel(static_cast<std::uint32_t>(i)), prefix + std::to_string(i)));
      // The ranges 100 to 119 and 200 to 219 never meet. At time 0 the deadline is 400, not 0, so
      // flush() has a save to write.
      EXPECT_TRUE(store.setCurrent(withPanel(currentBase + static_cast<std::uint32_t>(i)), 0));
      EXPECT_TRUE(store.flush());
    }
  };
  std::thread a(saver, std::ref(first), "a", 100u);
  std::thread b(saver, std::ref(second), "b", 200u);
  a.join();
  b.join();
  Store after(dir.path());
  ASSERT_TRUE(after.load());
  // All 40 names differ, so a save that overwrote the other thread's work would leave fewer.
  EXPECT_EQ(after.saved.size(), 2u * kThemes);
}

TEST(ThemeStore, OneStorePerProcess) {
  // Editors see each other's pending save only through a store they share, so both calls must give
  // the same object.
  EXPECT_EQ(&Store::instance(), &Store::instance());
}

}  // namespace
}  // namespace vey::themes
