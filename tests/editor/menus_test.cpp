// The editor's menus through the portable core: the items, ids and check or grey states of the main,
// header-corner and parameter menus for a table of model states; every command's model calls, statuses,
// resize requests and theme; the patch file dialogs' answers; and the clicks that open the menus.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/menus.h"
#include "editor/recording_canvas.h"
#include "editor/theme_menu.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/fake_text.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

using Lines = std::vector<std::string>;
using test::FakeDialogs;

// The fake model with the entries the menus use; every call lands in `calls`.
struct MenuModel : test::FakeModel {
  Lines calls;
  // What the entries answer. The setters below log a call but leave these flags alone, so a menu's
  // check marks come from what the test set beforehand, not from an earlier command.
  bool programChange = false, wheelInverted = false, loadResult = true, saveResult = true;

  // The parameter entries are replaced in both modes. With menuEntries false the function returns
  // before the menu ones are assigned, which is how the tests get a host without them.
  EditorHostApi api(bool menuEntries = true) {
    EditorHostApi a = FakeModel::api();
    // The sources 86 and 88 span a 16-bit word, while the destinations 87 and 89 go down to -1,
    // the value for "none". The reset value 0 is what a double click on a display writes back.
    a.paramRange = [](SynthEditorCore*, std::int32_t id, std::int32_t* min, std::int32_t* max, std::int32_t* reset) {
      *min = id == 87 || id == 89 ? -1 : 0;
      *max = id == 86 || id == 88 ? 0xFFFF : 127;
      *reset = 0;
    };
    // Begin and end leave no trace, so an edit shows up in `calls` as its one "set" line.
    a.beginParamEdit = [](SynthEditorCore*, std::int32_t) {};
    a.endParamEdit = [](SynthEditorCore*, std::int32_t) {};
    // Stores the value as well as logging it: value 0xB007 for parameter 86 logs "set 86 45063",
    // in decimal.
    a.setParamValue = [](SynthEditorCore* c, std::int32_t id, std::int32_t v) {
      self(c).params[static_cast<std::size_t>(id)] = v;
      self(c).calls.push_back("set " + std::to_string(id) + " " + std::to_string(v));
    };
    // Entries assigned below this point are the ones an absent-entry case goes without.
    if (!menuEntries) return a;
    a.initPatch = [](SynthEditorCore* c) { self(c).calls.push_back("initPatch"); };
    a.allNotesOff = [](SynthEditorCore* c) { self(c).calls.push_back("allNotesOff"); };
    a.programChangeEnabled = [](SynthEditorCore* c) { return self(c).programChange; };
    a.setProgramChangeEnabled = [](SynthEditorCore* c, std::int32_t on) {
      self(c).calls.push_back("programChange " + std::to_string(on));
    };
    a.mouseWheelInverted = [](SynthEditorCore* c) { return self(c).wheelInverted; };
    a.setMouseWheelInverted = [](SynthEditorCore* c, std::int32_t on) {
      self(c).calls.push_back("wheelInverted " + std::to_string(on));
    };
    // Logged before the result is returned, so a load that fails still shows that the model was
    // asked and with which path.
    a.loadPatchFile = [](SynthEditorCore* c, const char* path) {
      self(c).calls.push_back(std::string("load ") + path);
      return self(c).loadResult;
    };
    a.savePatchFile = [](SynthEditorCore* c, const char* path) {
      self(c).calls.push_back(std::string("save ") + path);
      return self(c).saveResult;
    };
    return a;
  }
  // The context pointer is the address of a MenuModel under another type. It is cast back here and
  // never used as a real SynthEditorCore, so these entries must be handed a MenuModel's context
  // and nothing else.
  static MenuModel& self(SynthEditorCore* c) { return *reinterpret_cast<MenuModel*>(c); }
};

// A fixed pointer position, unlike any click coordinate in the tests, so a menu placed at the
// click instead of at the pointer would be noticed.
struct CursorWindow : test::FakeWindow {
  std::pair<int, int> cursorScreenPos() override { return {321, 654}; }
};

// One editor with every seam faked; the theme store lives in memory, so only built-in themes are listed.
struct MenuEditor {
  themes::Store store{std::filesystem::path()};
  MenuModel model;
  test::FakeClock clock;
  test::FakeSettings settings;
  CursorWindow window;
  test::FakeFrame frame;
  FakeDialogs dialogs;
  Lines hooks;  // the theme editor and the update check
  // Read through the updateCheckRunning hook when the editor asks, so a test may change it after
  // construction.
  bool checking = false;
  // Declared last so that it is destroyed first: the core is given pointers to the store, window,
  // frame and dialogs above, and its hooks capture this object.
  std::unique_ptr<EditorCore> core;

  explicit MenuEditor(bool menuEntries = true) {
    core = std::make_unique<EditorCore>(model.api(menuEntries), clock, settings, &store);
    core->attached(&window);
    core->frame = &frame;
    core->dialogs = &dialogs;
    core->showThemeEditor = [this] { hooks.push_back("themeEditor"); };
    core->checkForUpdates = [this] { hooks.push_back("checkForUpdates"); };
    core->updateCheckRunning = [this] { return checking; };
    // 770 pixels at scale 1 is the 100% size, so a fresh editor has preset index 1 checked.
    core->onSize(EditorSizing::viewRectForWidth(770));
    // Clears the fake window after attaching and the first sizing, so that the repaints a test
    // looks at come from its own steps.
    window.clear();
  }
  // The listing of the one menu shown so far.
  Lines shownMenu() const {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // placeholder line below keeps an empty list from being indexed and makes the comparison in
    // the caller fail readably.
    EXPECT_EQ(dialogs.shown.size(), 1u);
    if (dialogs.shown.empty() || dialogs.shown[0].kind != "menu") return {"<no menu>"};
    return FakeDialogs::listing(dialogs.shown[0].menu);
  }
  // Just the widths of the requests, in the order they were made; a test that cares about one step
  // clears frame.requests before it.
  std::vector<int> resizeWidths() const {
    std::vector<int> w;
    for (const WindowRect& r : frame.requests) w.push_back(static_cast<int>(r.width()));
    return w;
  }
};

// The expected lines of the seven size items (indented inside a submenu), `checked` the checked index.
Lines sizeLines(const std::string& indent, const std::string& suffix, int checked) {
  Lines out;
  // Ids run from 120 to 126 in preset order. With suffix " size", index 0 gives "75% size =120"; a
  // checked index of -1 matches no line.
  for (int i = 0; i < 7; ++i)
    out.push_back(indent + (i == checked ? "[x] " : "") + std::to_string(kSizePresets[i]) + "%" + suffix + " =" +
                  std::to_string(120 + i));
  return out;
}

// The built-in themes' lines with the default theme checked.
Lines themeLines(const std::string& indent) {
  Lines out;
  // Ids start at 1000, so the built-in at index 3 is 1003. Index 0 is both the default theme and
  // the one in use in a fresh editor, hence the two marks on the same line.
  for (std::size_t i = 0; i < themes::builtins().size(); ++i)
    out.push_back(indent + (i == 0 ? "[x] " : "") + themes::builtins()[i].name + (i == 0 ? " (default)" : "") +
                  " =" + std::to_string(1000 + i));
  return out;
}

TEST(Menus, MainMenuItemsFollowTheModelAndTheEditor) {
  struct Case {
    bool learn, programChange, wheel, checking;
    int pixels;
    float scale;
    int checkedSize;  // index into the presets, -1 none
  };
  // The checked size depends on pixels divided by scale: 1155 at 1.5 is 770, the 100% preset, just
  // as 770 at 1 is. 578 is 75%, 2310 is 300%, and 700 lies between presets, so nothing is checked.
  const Case cases[] = {
      {false, false, false, false, 770, 1.0f, 1}, {true, true, false, false, 1155, 1.5f, 1},
      {false, false, true, true, 700, 1.0f, -1},  {false, true, true, false, 578, 1.0f, 0},
      {false, false, false, false, 2310, 1.0f, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pixels);
    MenuEditor e;
    e.model.programChange = k.programChange;
    e.model.wheelInverted = k.wheel;
    e.checking = k.checking;
    e.core->setMidiLearnMode(k.learn);
    // The scale goes in before the size, so that the pixel width that follows is judged against
    // the new scale.
    e.core->setContentScaleFactor(k.scale);
    e.core->onSize(EditorSizing::viewRectForWidth(k.pixels));
    e.core->showMainMenu(11, 22);
    // The ids do not follow the order of the items: Program change is 17 but sits between 13 and
    // 14. Indented lines are the contents of the submenu above them.
    Lines want = {"Initialize patch =10",
                  "-",
                  "Load patch file... =11",
                  "Save patch file... =12",
                  "-",
                  k.learn ? "Exit MIDI Learn =13" : "MIDI Learn =13",
                  std::string(k.programChange ? "[x] " : "") + "Program change =17",
                  "All notes off =14",
                  "-",
                  "Select size >"};
    // Moving the strings out is fine: the loop keeps the returned list alive until it ends, and
    // nobody else holds it.
    for (std::string& s : sizeLines("  ", "", k.checkedSize)) want.push_back(std::move(s));
    want.push_back("Select theme >");
    for (std::string& s : themeLines("  ")) want.push_back(std::move(s));
    for (const char* s : {"Themes... =15", k.wheel ? "[x] Invert mouse wheel =18" : "Invert mouse wheel =18", "-",
                          k.checking ? "(grey) Check for updates... =16" : "Check for updates... =16"})
      want.push_back(s);
    EXPECT_EQ(e.shownMenu(), want);
    EXPECT_EQ(e.dialogs.shown[0].x, 11);
    EXPECT_EQ(e.dialogs.shown[0].y, 22);
  }
}

TEST(Menus, ThemeMenuHoldsSizesThenThemes) {
  MenuEditor e;
  e.core->showThemeMenu(5, 6);
  Lines want = sizeLines("", " size", 1);
  want.push_back("-");
  for (std::string& s : themeLines("")) want.push_back(std::move(s));
  EXPECT_EQ(e.shownMenu(), want);
  // Spelled out because sizeLines builds its text from kSizePresets itself, so a changed table
  // would alter both sides of the comparison above.
  EXPECT_EQ(FakeDialogs::listing(e.dialogs.shown[0].menu)[0], "75% size =120");
}

TEST(Menus, SizePresetsAskForTheirWidths) {
  MenuEditor e;
  // Percentages of 770 with halves rounded up: 75% is 577.5 and becomes 578, 125% is 962.5 and
  // becomes 963.
  const int widths[] = {578, 770, 963, 1155, 1540, 1925, 2310};
  for (int i = 0; i < 7; ++i) {
    e.frame.requests.clear();
    EXPECT_TRUE(e.core->applySizePreset(120 + i));
    EXPECT_EQ(e.resizeWidths(), std::vector<int>{widths[i]}) << i;
  }
  e.frame.requests.clear();
  // 119 and 127 are the neighbours of the valid range, 0 is a dismissed menu and 1000 the first
  // theme. Each must be refused without a resize request.
  for (int id : {0, 119, 127, 1000}) EXPECT_FALSE(e.core->applySizePreset(id)) << id;
  EXPECT_TRUE(e.frame.requests.empty());
  e.core->setContentScaleFactor(1.5f);  // the request is scaled to pixels
  e.frame.requests.clear();
  EXPECT_TRUE(e.core->applySizePreset(121));
  // The 100% preset at scale 1.5: 770 * 1.5 = 1155.
  EXPECT_EQ(e.resizeWidths(), std::vector<int>{1155});
}

TEST(Menus, EveryMainMenuCommand) {
  struct Case {
    const char* what;
    int id;
    bool entries, checkedBefore;  // the host entries present; the check state the menu showed
    Lines calls;                  // model calls and the editor's hooks
    std::string status;
    std::vector<int> resizes;
  };
  // "file 1" and "file 2" are the open and save dialogs with their mode number; no path is queued,
  // so neither goes on to call the model. Id 19 lies just past the last main menu command, and
  // 1012 just past the twelve built-in themes, 1000 to 1011.
  const Case cases[] = {
      {"init", 10, true, false, {"initPatch"}, "", {}},
      {"init absent", 10, false, false, {}, "", {}},
      {"load", 11, true, false, {"file 1"}, "", {}},
      {"save", 12, true, false, {"file 2"}, "", {}},
      {"notes off", 14, true, false, {"allNotesOff"}, "all notes off", {}},
      {"notes off absent", 14, false, false, {}, "", {}},
      {"theme editor", 15, true, false, {"themeEditor"}, "", {}},
      {"update check", 16, true, false, {"checkForUpdates"}, "", {}},
      {"program change on", 17, true, false, {"programChange 1"}, "program change: on", {}},
      {"program change off", 17, true, true, {"programChange 0"}, "program change: off", {}},
      {"program change absent", 17, false, true, {}, "", {}},
      {"wheel on", 18, true, false, {"wheelInverted 1"}, "invert mouse wheel: on", {}},
      {"wheel off", 18, true, true, {"wheelInverted 0"}, "invert mouse wheel: off", {}},
      {"wheel absent", 18, false, false, {}, "", {}},
      {"size 125", 122, true, false, {}, "", {963}},
      {"size 300", 126, true, false, {}, "", {2310}},
      {"dismissed", 0, true, false, {}, "", {}},
      {"no command", 19, true, false, {}, "", {}},
      {"no theme", 1012, true, false, {}, "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MenuEditor e(k.entries);
    // Both flags take the same state, since a case picks at most one of the two toggles. The
    // command sends the opposite of what was checked: checked before gives a 0.
    e.model.programChange = e.model.wheelInverted = k.checkedBefore;
    // Queued before the menu is shown, because showMainMenu takes the answer and runs the command
    // before it returns.
    e.dialogs.menuAnswers.push_back(k.id);
    e.core->showMainMenu(0, 0);
    // The combined list is grouped, not chronological: model calls first, then hooks, then
    // dialogs.
    Lines calls = e.model.calls;
    for (const std::string& h : e.hooks) calls.push_back(h);
    // Starts at 1 because entry 0 is the main menu itself.
    for (std::size_t i = 1; i < e.dialogs.shown.size(); ++i)
      calls.push_back(e.dialogs.shown[i].kind + " " + std::to_string(static_cast<int>(e.dialogs.shown[i].mode)));
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(vst::utf16ToUtf8(e.core->tooltipStatus().statusText()), k.status);
    if (!k.status.empty()) {
      // The status lasts 1500 units of the fake clock, which stands still during the test, so the
      // expiry can be compared exactly.
      EXPECT_EQ(e.core->tooltipStatus().statusExpiry(), e.clock.time + 1500);
    }
    EXPECT_EQ(e.resizeWidths(), k.resizes);
    EXPECT_GE(e.window.wholeRepaints, 1);  // every answer repaints, a dismissed menu too
    EXPECT_EQ(e.core->colorsInUse(), themes::builtins()[0].colors);
  }
}

TEST(Menus, LearnCommandTogglesAndThemeCommandsApply) {
  MenuEditor e;
  e.model.lastCc = 0xB004;
  // One answer for each of the two showings: the first turns learn mode on, the second turns it
  // off again.
  e.dialogs.menuAnswers = {13, 13};
  e.core->showMainMenu(0, 0);
  EXPECT_TRUE(e.core->midiLearn().active());
  EXPECT_EQ(e.core->midiLearn().lastCc(), 0xB004);
  e.core->showMainMenu(0, 0);
  EXPECT_FALSE(e.core->midiLearn().active());
  // Index 5 is the learn item. The second menu was built while learn mode was still on, so it
  // offers the exit even though the mode is off by now.
  EXPECT_EQ(FakeDialogs::listing(e.dialogs.shown[1].menu)[5], "Exit MIDI Learn =13");

  // Theme i of the list the menu showed, from the main menu and from the corner menu.
  e.dialogs.menuAnswers = {1003};
  e.core->showMainMenu(0, 0);
  EXPECT_EQ(e.core->colorsInUse(), themes::builtins()[3].colors);
  // Picking a theme has three effects checked here: the colours in use, the JSON handed to the
  // model and the store's current colours.
  EXPECT_EQ(e.model.theme, themes::colorsToJson(themes::builtins()[3].colors));
  EXPECT_EQ(e.store.current, themes::builtins()[3].colors);
  struct Corner {
    int id;
    int theme;  // the theme in use afterwards
    std::vector<int> resizes;
  };
  // The steps share one editor, so a step that picks no theme must leave the one before it in
  // place: after 1011 the theme stays 11. 1012 is past the list, 121 is a size, 15 belongs to the
  // main menu, and 999 is one below the first theme.
  const Corner corner[] = {{1005, 5, {}}, {1011, 11, {}}, {1012, 11, {}}, {121, 11, {770}},
                           {15, 11, {}},  {0, 11, {}},    {999, 11, {}}};
  for (const Corner& k : corner) {
    SCOPED_TRACE(k.id);
    e.frame.requests.clear();
    e.dialogs.menuAnswers = {k.id};
    e.core->showThemeMenu(0, 0);
    EXPECT_EQ(e.core->colorsInUse(), themes::builtins()[static_cast<std::size_t>(k.theme)].colors);
    EXPECT_EQ(e.resizeWidths(), k.resizes);
  }
  // The corner menu checks the theme in use.
  e.dialogs.shown.clear();
  e.core->showThemeMenu(0, 0);
  // Seven sizes and a separator come before the themes, so theme 11 is at 8 + 11 = 19.
  EXPECT_EQ(FakeDialogs::listing(e.dialogs.shown[0].menu)[19], "[x] " + themes::builtins()[11].name + " =1011");
}

TEST(Menus, SavedThemesAndThemeFilesFollowTheBuiltIns) {
  test::TempFolder dir;
  themes::Colors saved = themes::builtins()[1].colors, file = themes::builtins()[2].colors;
  // One changed bit makes each set of colours differ from the built-in it was copied from, so the
  // final comparison cannot be met by applying that built-in.
  saved.values[0] ^= 1;
  file.values[0] ^= 2;
  dir.write("Themes/On disk.json", themes::colorsToJson(file));
  MenuEditor e;
  // The path decides where theme files are looked for: the Themes folder next to themes.json,
  // where "On disk.json" was written.
  e.core->store().path = dir.path() / "themes.json";
  // The tab and the line break in the name must come through to the menu item unchanged.
  e.core->store().saved = {{"Mine\tsplit\nline", saved}};
  e.dialogs.menuAnswers = {1013};
  e.core->showThemeMenu(0, 0);
  const Lines lines = e.shownMenu();
  // Seven sizes and a separator, twelve built-ins, then the saved theme and the theme file, each
  // behind its own separator. Numbering runs on across the groups, so the saved theme is 1012 and
  // the file 1013.
  ASSERT_EQ(lines.size(), 8u + 12 + 4);
  EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
            (Lines{themes::builtins()[11].name + " =1011", "-", "Mine\tsplit\nline =1012", "-", "On disk =1013"}));
  EXPECT_EQ(e.core->colorsInUse(), file);
}

TEST(Menus, ParameterMenuOfControllerSources) {
  struct Case {
    int id;
    std::int32_t value;
    int checkedSub;  // -1 none
    std::string checkedItem;
  };
  // For a controller the low byte is its number n: the item id is 2002 + n and the submenu n / 32.
  // 0xB07F is controller 127, so id 2129 in submenu 3. Pitch bend and channel pressure stand
  // outside the submenus, and 0xC001 matches no item, so nothing is checked.
  const Case cases[] = {{86, 0xB001, 0, "  [x] #1:mod wheel =2003"},
                        {88, 0xB07F, 3, "  [x] #127:cc =2129"},
                        {86, 0xE000, -1, "[x] pitch bend =2000"},
                        {88, 0xD000, -1, "[x] ch pressure =2001"},
                        {86, 0xC001, -1, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    MenuEditor e;
    e.model.params[static_cast<std::size_t>(k.id)] = k.value;
    // 2009 - 2002 = 7, so whatever was set before, the value written is 0xB007.
    e.dialogs.menuAnswers.push_back(2009);
    e.core->showParameterMenu(k.id, 7, 8);
    const Lines lines = e.shownMenu();
    // Two plain items, then four submenus of a title and 32 controllers each: 134 lines, with the
    // titles at 2, 35, 68 and 101.
    ASSERT_EQ(lines.size(), 2u + 4 * 33);
    Lines checked;
    for (const std::string& l : lines)
      if (l.find("[x]") != std::string::npos) checked.push_back(l);
    const char* titles[] = {"CC 0\u201331 >", "CC 32\u201363 >", "CC 64\u201395 >", "CC 96\u2013127 >"};
    Lines want;
    if (k.checkedSub >= 0) want.push_back(std::string("[x] ") + titles[k.checkedSub]);
    if (!k.checkedItem.empty()) want.push_back(k.checkedItem);
    // Sorted on both sides so that the comparison is about which lines are checked, not the order
    // they were collected in.
    std::sort(checked.begin(), checked.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(checked, want);
    // Compared from the end, and the titles below from "CC" on, because these lines may start with
    // a check mark in some cases.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "=2000");
    EXPECT_EQ(lines[2].substr(lines[2].find("CC")), titles[0]);
    EXPECT_EQ(lines[3], "  #0:cc =2002");
    EXPECT_EQ(lines[10], "  #7:volume =2009");
    EXPECT_EQ(lines[35].substr(lines[35].find("CC")), titles[1]);
    EXPECT_EQ(lines[36], "  #32:cc =2034");
    EXPECT_EQ(lines.back().substr(lines.back().find('#')), "#127:cc =2129");
    EXPECT_EQ(e.model.calls, Lines{"set " + std::to_string(k.id) + " " + std::to_string(0xB007)});
    EXPECT_NE(vst::utf16ToUtf8(e.core->tooltipStatus().statusText()).find("#7:volume"), std::string::npos);
  }
}

TEST(Menus, ParameterMenuOfDestinationsAndItsAnswers) {
  struct Case {
    int id;
    std::int32_t value;
    int answer;
    Lines calls;
  };
  // 2000 stands for -1 and 2001 onwards for the destinations in table order, which is not numeric:
  // the first is 76, the last, 2052, is 49. 1999 and 2053 fall just outside and set nothing, while
  // picking the value already set, 2050, still makes the call.
  const Case cases[] = {
      {87, 44, 2000, {"set 87 -1"}},  // "none"
      {89, -1, 2001, {"set 89 76"}},  // the first destination
      {87, 44, 2052, {"set 87 49"}},  // the last
      {87, 44, 2053, {}},             // past the list
      {87, 44, 1999, {}},
      {89, 44, 0, {}},  // dismissed
      {87, 44, 2050, {"set 87 44"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    MenuEditor e;
    e.model.params[static_cast<std::size_t>(k.id)] = k.value;
    e.dialogs.menuAnswers.push_back(k.answer);
    e.core->showParameterMenu(k.id, 7, 8);
    const Lines lines = e.shownMenu();
    // "none" and 52 destinations, so line n carries id 2000 + n.
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[0], std::string(k.value == -1 ? "[x] " : "") + "none =2000");
    EXPECT_EQ(lines[1], "param 76 =2001");
    EXPECT_EQ(lines[50], std::string(k.value == 44 ? "[x] " : "") + "param 44 =2050");
    EXPECT_EQ(lines[52], "param 49 =2052");
    EXPECT_EQ(e.model.calls, k.calls);
  }
  // A parameter listed twice would give one value two menu items, so each pair in the table is
  // compared.
  for (std::size_t i = 0; i < kMidiDestinationParams.size(); ++i)
    for (std::size_t j = i + 1; j < kMidiDestinationParams.size(); ++j)
      EXPECT_NE(kMidiDestinationParams[i], kMidiDestinationParams[j]);

  // Without names the items are empty; any other parameter shows no menu at all.
  MenuModel bare;
  test::FakeClock clock;
  test::FakeSettings settings;
  themes::Store store{std::filesystem::path()};
  EditorHostApi api = bare.api();
  api.paramName = nullptr;
  // No window or frame is attached; the dialogs alone are enough to show a parameter menu.
  EditorCore core(api, clock, settings, &store);
  FakeDialogs dialogs;
  core.dialogs = &dialogs;
  core.showParameterMenu(89, 0, 0);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(FakeDialogs::listing(dialogs.shown[0].menu)[1], " =2001");
  // 85 and 90 border the range 86 to 89 that has menus. The count below stays at the one menu
  // already shown.
  for (int other : {85, 90, 19, -1}) core.showParameterMenu(other, 0, 0);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST(Menus, PatchFileDialogsAndTheirAnswers) {
  struct Case {
    const char* what;
    bool save, entries, result;
    std::optional<std::u16string> path;
    Lines calls;
    std::string box;  // the warning shown, if any
  };
  const std::u16string path = u"/home/ä/Bass.sy1";
  // The two directions differ when the host entry is absent: loading warns, saving stays silent.
  // Those rows set the result to the opposite of what the outcome might suggest, so it cannot be
  // the cause.
  const Case cases[] = {
      {"loaded", false, true, true, path, {"load /home/ä/Bass.sy1"}, ""},
      {"not a patch", false, true, false, path, {"load /home/ä/Bass.sy1"}, "Unable to load this .sy1 patch."},
      {"no load entry", false, false, true, path, {}, "Unable to load this .sy1 patch."},
      {"load cancelled", false, true, true, std::nullopt, {}, ""},
      {"saved", true, true, true, path, {"save /home/ä/Bass.sy1"}, ""},
      {"not saved", true, true, false, path, {"save /home/ä/Bass.sy1"}, "Unable to save this patch."},
      {"no save entry", true, false, false, path, {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MenuEditor e(k.entries);
    e.model.loadResult = e.model.saveResult = k.result;
    e.model.changes = 7;
    // Gives the core a known count of 7 first; otherwise the -1 after a load could not be told
    // from a count left unchanged.
    e.core->onTimer();  // the model's count as seen
    ASSERT_EQ(e.core->changeCountSeen(), 7);
    e.dialogs.pathAnswers.push_back(k.path);
    e.core->showFileDialog(k.save);
    ASSERT_GE(e.dialogs.shown.size(), 1u);
    EXPECT_EQ(e.dialogs.shown[0].kind, "file");
    EXPECT_EQ(e.dialogs.shown[0].mode, k.save ? FileDialogMode::SavePatch : FileDialogMode::OpenPatch);
    EXPECT_EQ(e.model.calls, k.calls);
    const bool boxed = e.dialogs.shown.size() == 2;
    EXPECT_EQ(boxed, !k.box.empty());
    if (boxed) {
      EXPECT_EQ(e.dialogs.shown[1].kind, "box");
      EXPECT_EQ(vst::utf16ToUtf8(e.dialogs.shown[1].text), k.box);
      EXPECT_EQ(e.dialogs.shown[1].caption, u"Tavelo");
      EXPECT_EQ(e.dialogs.shown[1].type, MessageBoxKind::Warning);
    }
    // A loaded patch makes the next tick treat the model as changed.
    EXPECT_EQ(e.core->changeCountSeen(), !k.save && k.entries && k.result && k.path ? -1 : 7);
  }
}

TEST(Menus, ClicksThatOpenTheMenusAndTheHeaderLink) {
  MenuEditor e;
  // Replaces the layout with one source and one destination display at known places, for the
  // clicks at (610, 305) and (610, 335).
  e.core->setLayout({Control{ControlType::ValueDisplay, 86, RectF{600, 300, 60, 16}},
                     Control{ControlType::ValueDisplay, 89, RectF{600, 330, 60, 16}}});
  // Clears both logs first, so each result belongs to one press. "nothing" means that no dialog or
  // menu came up; a press on the link also gives it, and shows in shellTargets instead.
  auto click = [&](float x, float y, bool twice = false) {
    e.dialogs.shown.clear();
    e.dialogs.shellTargets.clear();
    e.core->onMouseDown(x, y, twice);
    if (e.dialogs.shown.empty()) return std::string("nothing");
    const FakeDialogs::Shown& s = e.dialogs.shown[0];
    EXPECT_EQ(std::make_pair(s.x, s.y), std::make_pair(321, 654));  // at the pointer
    return FakeDialogs::listing(s.menu)[0];
  };
  EXPECT_EQ(click(500, 530), "Initialize patch =10");  // the display row's menu button
  EXPECT_EQ(click(541, 554), "Initialize patch =10");
  EXPECT_EQ(click(500, 517), "nothing");  // the write button: no menu, it opens the browser
  EXPECT_TRUE(e.core->browser().isOpen());
  // Closed again so that the next press meets the plain editor and not the open browser.
  e.core->closeBrowser();
  EXPECT_EQ(click(542, 530), "nothing");
  EXPECT_EQ(click(0, 0), "75% size =120");  // the header corner
  // The corner's last hit is at x 99; x 100 is already outside.
  EXPECT_EQ(click(99, 31), "75% size =120");
  EXPECT_EQ(click(100, 10), "nothing");
  EXPECT_EQ(click(610, 305), "pitch bend =2000");  // the controller displays
  EXPECT_EQ(click(610, 335), "none =2000");
  EXPECT_EQ(click(610, 305, true), "nothing");  // a double click resets as a knob does
  // The double click is the sole writer so far: the menus opened before it were shown without
  // setting a value.
  EXPECT_EQ(e.model.calls, Lines{"set 86 0"});
  e.core->setMidiLearnMode(true);  // the menu button is there in learn mode too
  EXPECT_EQ(click(500, 530), "Initialize patch =10");
  e.core->setMidiLearnMode(false);
  e.core->panel().openPopup(64);  // a press only closes an open popup
  EXPECT_EQ(click(500, 530), "nothing");
  EXPECT_EQ(e.core->panel().popupParam(), -1);

  // The header link is as wide as its label (clamped to 168..400) and ends at 761.
  struct Link {
    float unitWidth;  // -1: no outline cache
    float left;
  };
  // The left edge is 761 minus the label's width: 180 without a cache gives 581, the lower limit
  // 168 gives 593, 320 gives 441, and the upper limit 400 gives 361.
  for (const Link& k : {Link{-1, 581}, Link{1, 593}, Link{10, 441}, Link{20, 361}}) {
    SCOPED_TRACE(k.unitWidth);
    e.core->textPaths.reset();
    if (k.unitWidth > 0) {
      auto shaper = std::make_unique<test::FakeShaper>();
      shaper->unitWidth = k.unitWidth;
      e.core->textPaths = std::make_unique<TextPathCache>(std::move(shaper));
    }
    RecordingCanvas canvas;
    // The whole canvas is marked dirty and drawn with the new text width before the link's edge is
    // read and clicked.
    e.core->setDirtyRect(RectF{0, 0, kCanvasWidth, kCanvasHeight});
    e.core->drawStaticLayer(canvas);
    EXPECT_FLOAT_EQ(e.core->headerLinkLeft(), k.left);
    const auto fill = std::find_if(canvas.ops.begin(), canvas.ops.end(),
                                   [](const CanvasOp& op) { return op.color == 0xFFAD0F0C; });
    // Must be fatal, since the next check dereferences the iterator.
    ASSERT_NE(fill, canvas.ops.end());
    EXPECT_EQ(fill->rect, (RectF{k.left, 5, 761 - k.left, 20}));
    // The clickable area is taller than the painted bar, which covers y 5 to 25: presses count
    // from y 2 up to but not including 31, and x runs on to just below 762.
    EXPECT_EQ(click(k.left, 2), "nothing");
    EXPECT_EQ(e.dialogs.shellTargets, std::vector<std::u16string>{std::u16string(kProjectPageUrl)});
    EXPECT_EQ(click(761.9f, 30.9f), "nothing");
    EXPECT_EQ(e.dialogs.shellTargets.size(), 1u);
    // One point just outside each of the four sides: left, right, below and above.
    for (auto [x, y] : {std::pair{k.left - 0.1f, 10.0f}, {762.0f, 10.0f}, {700.0f, 31.0f}, {700.0f, 1.9f}}) {
      click(x, y);
      EXPECT_TRUE(e.dialogs.shellTargets.empty()) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vey
