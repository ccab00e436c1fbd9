// The theme editor's logic over an editor's colours and a store in a folder of its own: the list and its
// selection, picking entries, the hex fields and the colour chooser, Save and Delete.
#include "editor/theme_editor_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/theme_text.h"
#include "tests/storage/temp_folder.h"

namespace vey::themes {
namespace {

const Colors& builtin(int i) { return builtins()[static_cast<std::size_t>(i)].colors; }

// Gives -1 for a name that is not built in. The callers pass the result straight to builtin(),
// which does no range check of its own, so the name asked for must exist.
int builtinIndex(std::string_view name) {
  for (std::size_t i = 0; i < builtins().size(); ++i)
    if (builtins()[i].name == name) return static_cast<int>(i);
  return -1;
}

// Works on its own copy, so the palette passed in stays as it was. One changed role is enough to
// make the result differ from the palette it came from.
Colors withPanel(Colors c, std::uint32_t rgb) {
  c[ColorRole::Panel] = rgb;
  return c;
}

// An editor as the window sees it: its colours, the colours it was given, a store and theme files.
struct Fixture {
  // Must stay declared before the store: the store is constructed from this folder's path, and
  // members go in reverse order, so the folder outlives it.
  test::TempFolder dir;
  Store store{dir.path()};
  Colors colors = builtin(0);
  // Logs each call of applyColors, so an empty list proves that nothing was applied, which
  // comparing colours alone could not show.
  std::vector<Colors> applied;
  std::vector<Named> files;
  ThemeEditorModel model;

  // The callbacks capture this, so a Fixture must not be copied or moved. They read the members at
  // the time of the call, so a test may change colors, files or store after construction.
  Fixture() {
    model.callbacks.currentColors = [this] { return colors; };
    model.callbacks.applyColors = [this](const Colors& c) {
      applied.push_back(c);
      colors = c;
    };
    model.callbacks.store = [this]() -> Store& { return store; };
    model.callbacks.userThemes = [this] { return files; };
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(model.themes.size()); ++i) out.push_back(model.entryText(i));
    return out;
  }
  std::string file() const { return test::readAll(dir.path() / "themes.json"); }
};

TEST(ThemeEditorModel, ListsBuiltInsThenSavedThemesWithoutBuiltInCopiesThenFiles) {
  Fixture f;
  const Colors mine = withPanel(builtin(0), 0x101010);
  f.store.saved = {{"Blue", builtin(builtinIndex("Blue"))},  // a built-in's copy: not listed
                   {"Blue", mine},                          // its name with other colours: listed
                   {"Mine", mine}};
  f.files = {{"From file", withPanel(builtin(0), 0x202020)}};
  // The list is built here, so the saved themes and files have to be in place before the call.
  f.model.fillList();
  ASSERT_EQ(f.model.themes.size(), builtins().size() + 3);
  // The saved range is half-open. Twelve built-ins take 0 to 11, the two saved themes left after
  // the copy is dropped take 12 and 13, and the file gets 14.
  EXPECT_EQ(f.model.savedFirst, 12);
  EXPECT_EQ(f.model.savedEnd, 14);
  const std::vector<std::string> names = f.names();
  EXPECT_EQ(names[0], builtins()[0].name + " (default)");
  EXPECT_EQ(names[1], builtins()[1].name);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 12, names.end()),
            (std::vector<std::string>{"Blue", "Mine", "From file"}));
  EXPECT_EQ(f.model.entryText(-1), "");
  EXPECT_EQ(f.model.entryText(15), "");
  struct Case {
    int index;
    bool saved;
  };
  for (const Case c : {Case{-1, false}, Case{0, false}, Case{11, false}, Case{12, true}, Case{13, true},
                       Case{14, false}, Case{15, false}})
    EXPECT_EQ(f.model.isSaved(c.index), c.saved) << c.index;
}

TEST(ThemeEditorModel, SelectionIsTheFirstEntryWithTheCurrentColours) {
  Fixture f;
  const Colors mine = withPanel(builtin(0), 0x101010);
  // Only a built-in's name together with its colours keeps a saved theme off the list. "Copy of
  // four" is therefore listed at 12, which puts "Mine" at 13, "Mine too" at 14 and the file at 15.
  f.store.saved = {{"Copy of four", builtin(4)}, {"Mine", mine}, {"Mine too", mine}};
  f.files = {{"File", withPanel(builtin(0), 0x303030)}};
  f.model.fillList();
  struct Case {
    Colors colors;
    int selection;
  };
  // The colours of built-in 4 are also at 12, and those of "Mine" also at 14; the lower index wins
  // both times.
  const Case cases[] = {{builtin(0), 0}, {builtin(4), 4}, {mine, 13}, {withPanel(builtin(0), 0x303030), 15},
                        {withPanel(builtin(0), 0x404040), -1}};
  for (const Case& c : cases) {
    f.colors = c.colors;
    EXPECT_EQ(f.model.currentSelection(), c.selection);
  }
}

TEST(ThemeEditorModel, PickingAnEntryAppliesItsColoursAndGivesItsName) {
  Fixture f;
  f.files = {{"From file", withPanel(builtin(0), 0x202020)}};
  f.model.fillList();
  const int blue = builtinIndex("Blue");
  EXPECT_EQ(f.model.select(blue), std::optional<std::string>("Blue"));
  EXPECT_EQ(f.colors, builtin(blue));
  EXPECT_EQ(f.model.select(0), std::optional<std::string>(builtins()[0].name)) << "no \" (default)\"";
  EXPECT_EQ(f.model.select(12), std::optional<std::string>("From file"));
  EXPECT_EQ(f.colors, withPanel(builtin(0), 0x202020));
  f.applied.clear();
  EXPECT_EQ(f.model.select(-1), std::nullopt);
  // Twelve built-ins and one file end at index 12, so 13 is the first index past the list.
  EXPECT_EQ(f.model.select(13), std::nullopt);
  EXPECT_TRUE(f.applied.empty());
}

TEST(ThemeEditorModel, HexFieldsApplyValidChangedColoursOnly) {
  struct Case {
    const char* text;
    bool applied;
  };
  // Outer spaces and # signs are ignored wherever the signs stand, but a tab or an inner space is
  // refused. Exactly six hex digits must remain, in either case.
  const Case cases[] = {
      {"#12", false},        {"#123456", true},  {"123456", true},   {" #123456 ", true}, {"##12ab3F#", true},
      {"#12345", false},     {"#1234567", false}, {"#12 456", false}, {"#12345G", false},  {"\t123456", false},
      {"", false},           {"#B7B79B", false},  // the panel's colour as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new fixture for each case keeps the panel at its built-in colour, which the last case
    // needs in order to count as unchanged.
    Fixture f;
    f.model.fillList();
    EXPECT_EQ(f.model.editHex(0, c.text), c.applied);
    EXPECT_EQ(f.applied.size(), c.applied ? 1u : 0u);
    if (c.applied) {
      EXPECT_EQ(f.colors, withPanel(builtin(0), parseHexColor(c.text).value()));
      EXPECT_EQ(f.model.currentSelection(), -1);
    }
  }
  Fixture f;
  // The field number is the role's index: 12 is the last role, and numbers outside 0 to 12 are
  // refused. No fillList is needed before an edit.
  EXPECT_TRUE(f.model.editHex(12, "000001"));
  EXPECT_EQ(f.colors[ColorRole::DisplayBottom], 0x000001u);
  EXPECT_FALSE(f.model.editHex(13, "000001"));
  EXPECT_FALSE(f.model.editHex(-1, "000001"));
}

TEST(ThemeEditorModel, TheChoosersAnswerAppliesOnlyAChange) {
  Fixture f;
  EXPECT_FALSE(f.model.pickColor(0, builtin(0)[ColorRole::Panel]));
  EXPECT_TRUE(f.applied.empty());
  EXPECT_TRUE(f.model.pickColor(3, 0x123456));
  EXPECT_EQ(f.colors[ColorRole::Label], 0x123456u);
  // Exchanges the lowest and the third byte and leaves green in place, so 0x12 and 0x56 trade ends
  // around 0x34. Applying it twice gives the value back.
  EXPECT_EQ(swapRedBlue(0x123456), 0x563412u);
  EXPECT_EQ(swapRedBlue(swapRedBlue(0xA1B2C3)), 0xA1B2C3u);
}

TEST(ThemeEditorModel, SaveKeepsTheCurrentColoursUnderATrimmedNameInNameOrder) {
  Fixture f;
  f.model.fillList();
  f.colors = withPanel(builtin(0), 0x123456);
  EXPECT_TRUE(f.model.saveAs("  Dark Blue "));
  f.colors = withPanel(builtin(0), 0x654321);
  EXPECT_TRUE(f.model.saveAs("\tapple"));
  const std::vector<std::string> names = f.names();
  // The order ignores case: by plain character codes "D" would come before "a" and "Dark Blue"
  // would be first.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 12, names.end()),
            (std::vector<std::string>{"apple", "Dark Blue"}));
  // The list was refilled by the save, and the colours now in use are those of "apple", sorted in
  // at 12.
  EXPECT_EQ(f.model.currentSelection(), 12);
  EXPECT_EQ(f.file(), storeToJson(f.store.current, f.store.saved));
  EXPECT_TRUE(f.applied.empty()) << "saving changes no colours";

  // The same name again replaces the entry; a blank name does nothing.
  EXPECT_TRUE(f.model.saveAs("Dark Blue"));
  EXPECT_EQ(f.store.saved.size(), 2u);
  // Entry 1 is "Dark Blue", which held 0x123456 until this save gave it the current colours, now
  // the same as those of "apple".
  EXPECT_EQ(f.store.saved[1].colors, withPanel(builtin(0), 0x654321));
  for (const char* blank : {"", "   ", " \t "}) EXPECT_FALSE(f.model.saveAs(blank));
  EXPECT_EQ(f.store.saved.size(), 2u);
}

TEST(ThemeEditorModel, ABuiltInSavedUnderItsOwnNameIsStoredButNotListed) {
  Fixture f;
  const int blue = builtinIndex("Blue");
  f.colors = builtin(blue);
  f.model.fillList();
  EXPECT_TRUE(f.model.saveAs("Blue"));
  ASSERT_EQ(f.store.saved.size(), 1u);
  // Name and colours both match the built-in, so the list leaves the entry out and the selection
  // falls on the built-in itself.
  EXPECT_EQ(f.model.themes.size(), builtins().size());
  EXPECT_EQ(f.model.currentSelection(), blue);
}

TEST(ThemeEditorModel, AFailedWriteLeavesTheListAsItWas) {
  Fixture f;
  f.dir.write("blocker", "a file where the store's folder should be");
  // The path names a regular file, so themes.json cannot be created beneath it. The model picks up
  // the replaced store because its callback returns a reference to this member.
  f.store = Store(f.dir.path() / "blocker");
  f.model.fillList();
  f.colors = withPanel(builtin(0), 0x123456);
  EXPECT_FALSE(f.model.saveAs("Kept in memory"));
  // The entry stays in the store's memory although the write failed; only the list is not
  // refilled.
  EXPECT_EQ(f.store.saved.size(), 1u);
  EXPECT_EQ(f.model.themes.size(), builtins().size());
}

TEST(ThemeEditorModel, DeleteRemovesEverySavedThemeOfThatNameAndKeepsTheColours) {
  Fixture f;
  const Colors night = withPanel(builtin(0), 0x0A0A0A);
  // These take 12, 13 and 14 in the list, and the theme file takes 15.
  f.store.saved = {{"Night", night}, {"night", night}, {"Night", withPanel(night, 0x0B0B0B)}};
  f.files = {{"Night", withPanel(night, 0x0C0C0C)}};
  f.colors = night;
  f.model.fillList();
  ASSERT_EQ(f.model.savedEnd, 15);
  // Built-ins and theme files are never deleted.
  for (const int index : {-1, 0, 11, 15, 16}) EXPECT_FALSE(f.model.deleteSaved(index)) << index;
  // A refused deletion does not write the store either.
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "themes.json"));

  EXPECT_TRUE(f.model.deleteSaved(12));
  // Deleting 12 also removes the entry at 14, since the match is by name and not by index or
  // colours. It is case-sensitive, so "night" survives, and the file moves down to 13.
  ASSERT_EQ(f.store.saved.size(), 1u);
  EXPECT_EQ(f.store.saved[0].name, "night");
  EXPECT_EQ(f.file(), storeToJson(f.store.current, f.store.saved));
  EXPECT_EQ(f.names().back(), "Night") << "the theme file stays";
  EXPECT_EQ(f.model.savedEnd, 13);
  EXPECT_EQ(f.colors, night);
  EXPECT_TRUE(f.applied.empty());
}

TEST(ThemeEditorModel, WithoutCallbacksNothingHappens) {
  ThemeEditorModel model;
  model.fillList();
  EXPECT_EQ(model.themes.size(), builtins().size());
  // With no editor to ask for colours, the selection is the default theme's.
  EXPECT_EQ(model.currentSelection(), 0);
  EXPECT_FALSE(model.saveAs("Name"));
  // The name comes from the list, so it is returned even though there is no callback to apply the
  // colours.
  EXPECT_EQ(model.select(1), std::optional<std::string>(builtins()[1].name));
}

}  // namespace
}  // namespace vey::themes
