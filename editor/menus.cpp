// The main menu, the header corner's menu of sizes and themes, the controller source and destination
// menu, and the patch file commands they open.
#include "editor/editor_core.h"
#include "editor/menus.h"
#include "editor/theme_menu.h"
#include "editor/theme_text.h"
#include "vst/string_convert.h"

namespace vey {

namespace p = tv::param;

namespace {


// An enum class does not convert to int by itself. Being constexpr, the result also serves as a
// case label in onMainMenuCommand.
constexpr int command(MainMenuCommand c) { return static_cast<int>(c); }

}  // namespace

// Appends the theme items to the menu and fills themeList, against which themes::themeForCommand
// later resolves a chosen id. The caller must therefore carry this same list to the menu's answer.
// The theme files are read again at each call, so a list built later could differ.
void EditorCore::appendThemeItems(Menu& menu, std::vector<themes::Colors>& themeList) {
  // Theme files sit beside the store's own file; a store without a file has none.
  const themes::Store& s = store();
  std::vector<themes::Named> files;
  if (!s.path.empty()) files = themes::loadUserThemes(s.path.parent_path());
  std::vector<themes::ThemeMenuItem> items;
  themes::appendThemeMenuItems(themeColors_, s.saved, files, items, themeList);
  for (const themes::ThemeMenuItem& item : items) {
    if (item.separatorBefore) menu.push_back(MenuItem::line());
    // The user's names as they are: the system's menu shows every item text literally.
    menu.push_back(MenuItem::command(vst::utf8ToUtf16(item.text), item.id, item.checked));
  }
}

// Appends one item per preset, with ids counted up from kFirstSizePresetId: 75% gets 120 and 300%
// gets 126. The suffix lets the flat corner menu say "100% size" where the main menu's submenu
// says "100%".
void EditorCore::appendSizeItems(Menu& menu, std::u16string_view suffix) const {
  // The present size in percent, with the content scale divided out: 1155 pixels at scale 1.5 on
  // the 770-unit canvas is 100. Rounding is needed because preset widths are whole numbers: 125%
  // asks for 963, which is 125.06% when measured back. A size between the presets ticks no item.
  const std::int32_t current =
      nearest(static_cast<double>(sizing_.rect().width()) * 100.0 /
              (static_cast<double>(sizing_.contentScale()) * kCanvasWidth));
  for (std::size_t i = 0; i < kSizePresets.size(); ++i) {
    const int p = kSizePresets[i];
    menu.push_back(MenuItem::command(decimal(p) + u"%" + std::u16string(suffix),
                                     kFirstSizePresetId + static_cast<int>(i), p == current));
  }
}

// Returns false and changes nothing for an id outside the presets, so callers may pass it whatever
// id is left over. Id 122 is index 2, 125%, and asks for a logical width of 963.
bool EditorCore::applySizePreset(int id) {
  const int i = id - kFirstSizePresetId;
  if (i < 0 || i >= static_cast<int>(kSizePresets.size())) return false;
  sizing_.requestResize(sizePresetWidth(kSizePresets[static_cast<std::size_t>(i)]));
  return true;
}

// Reads the state of the toggles once, shows it as ticks and carries it to the answer. A choice
// thus reverses what the user saw in the menu, even if the setting changed while it was open. A
// host callback that is not set counts as off.
void EditorCore::showMainMenu(int screenX, int screenY) {
  const bool programChange = hostApi.programChangeEnabled && hostApi.programChangeEnabled(hostApi.context);
  const bool wheelInverted = hostApi.mouseWheelInverted && hostApi.mouseWheelInverted(hostApi.context);
  const bool checking = updateCheckRunning && updateCheckRunning();
  Menu sizes, themeItems;
  appendSizeItems(sizes, u"");
  std::vector<themes::Colors> themeList;
  appendThemeItems(themeItems, themeList);
  Menu menu;
  menu.push_back(MenuItem::command(u"Initialize patch", command(MainMenuCommand::InitPatch)));
  menu.push_back(MenuItem::line());
  menu.push_back(MenuItem::command(u"Load patch file...", command(MainMenuCommand::LoadPatchFile)));
  menu.push_back(MenuItem::command(u"Save patch file...", command(MainMenuCommand::SavePatchFile)));
  menu.push_back(MenuItem::line());
  menu.push_back(MenuItem::command(learn_.active() ? u"Exit MIDI Learn" : u"MIDI Learn", command(MainMenuCommand::MidiLearn)));
  menu.push_back(MenuItem::command(u"Program change", command(MainMenuCommand::ProgramChange), programChange));
  menu.push_back(MenuItem::command(u"All notes off", command(MainMenuCommand::AllNotesOff)));
  menu.push_back(MenuItem::line());
  menu.push_back(MenuItem::sub(u"Select size", std::move(sizes)));
  menu.push_back(MenuItem::sub(u"Select theme", std::move(themeItems)));
  menu.push_back(MenuItem::command(u"Themes...", command(MainMenuCommand::Themes)));
  menu.push_back(MenuItem::command(u"Invert mouse wheel", command(MainMenuCommand::InvertMouseWheel), wheelInverted));
  menu.push_back(MenuItem::line());
  menu.push_back(MenuItem::command(u"Check for updates...", command(MainMenuCommand::CheckForUpdates), false, checking));
  // The list is captured by value: the local one ends with this function, and the theme ids mean
  // nothing without it.
  trackPopupMenu(menu, screenX, screenY, [this, programChange, wheelInverted, themeList](int id) {
    onMainMenuCommand(id, programChange, wheelInverted, themeList);
  });
}

// The two flags are the states shown when the menu opened, and themeList is the list built for
// that menu. Commands whose host callback is not set do nothing, and no status text claims
// otherwise.
void EditorCore::onMainMenuCommand(int id, bool programChangeWasOn, bool wheelWasInverted,
                                   const std::vector<themes::Colors>& themeList) {
  switch (id) {
    case command(MainMenuCommand::InitPatch):
      if (hostApi.initPatch) hostApi.initPatch(hostApi.context);
      break;
    case command(MainMenuCommand::LoadPatchFile):
      showFileDialog(false);
      break;
    case command(MainMenuCommand::SavePatchFile):
      showFileDialog(true);
      break;
    case command(MainMenuCommand::MidiLearn):
      setMidiLearnMode(!learn_.active());
      break;
    case command(MainMenuCommand::AllNotesOff):
      if (hostApi.allNotesOff) {
        hostApi.allNotesOff(hostApi.context);
        setStatus(u"all notes off", 1500);
      }
      break;
    case command(MainMenuCommand::Themes):
      if (showThemeEditor) showThemeEditor();
      break;
    case command(MainMenuCommand::CheckForUpdates):
      if (checkForUpdates) checkForUpdates();
      break;
    case command(MainMenuCommand::ProgramChange):
      if (hostApi.setProgramChangeEnabled) {
        // The host takes 0 or 1, and the new value is the opposite of the tick shown.
        hostApi.setProgramChangeEnabled(hostApi.context, programChangeWasOn ? 0 : 1);
        setStatus(programChangeWasOn ? u"program change: off" : u"program change: on", 1500);
      }
      break;
    case command(MainMenuCommand::InvertMouseWheel):
      if (hostApi.setMouseWheelInverted) {
        hostApi.setMouseWheelInverted(hostApi.context, wheelWasInverted ? 0 : 1);
        setStatus(wheelWasInverted ? u"invert mouse wheel: off" : u"invert mouse wheel: on", 1500);
      }
      break;
    default:
      // Theme and size ids have no enumerators and both arrive here. An id that gives no colors is
      // tried as a size preset, which ignores it if it is not one.
      if (const themes::Colors* colors = themes::themeForCommand(id, themeList)) applyTheme(*colors, false);
      else applySizePreset(id);
      break;
  }
  invalidateAll();
}

// Sizes and themes share one flat menu here, so both kinds of id come back to the same handler.
void EditorCore::showThemeMenu(int screenX, int screenY) {
  Menu menu;
  appendSizeItems(menu, u" size");
  menu.push_back(MenuItem::line());
  std::vector<themes::Colors> themeList;
  appendThemeItems(menu, themeList);
  trackPopupMenu(menu, screenX, screenY, [this, themeList](int id) { onThemeMenuCommand(id, themeList); });
}

// Ids from kThemeCommandBase up are themes, and one without colors is dropped. Size preset ids
// must stay below that base, or choosing a size would be taken for a theme.
void EditorCore::onThemeMenuCommand(int id, const std::vector<themes::Colors>& themeList) {
  if (id >= themes::kThemeCommandBase) {
    if (const themes::Colors* colors = themes::themeForCommand(id, themeList)) applyTheme(*colors, false);
    return;
  }
  applySizePreset(id);
}

// Builds the choices for a controller's destination or source. The ids say nothing about the
// values: values[k] belongs to the item with id kParameterMenuFirstId + k, and the vector goes
// along to the answer.
void EditorCore::showParameterMenu(int id, int screenX, int screenY) {
  const std::int32_t cur = getParam(id);
  std::vector<std::int32_t> values;
  // Takes the id from the vector's size before adding the value, so the third item gets 2002 and
  // values[2]. Every selectable item has to be made here, in submenus too, or ids and values drift
  // apart.
  auto item = [&](std::u16string text, std::int32_t value) {
    const int itemId = kParameterMenuFirstId + static_cast<int>(values.size());
    values.push_back(value);
    return MenuItem::command(std::move(text), itemId, value == cur);
  };
  Menu menu;
  if (id == p::kCtrlAssign1 || id == p::kCtrlAssign2) {
    menu.push_back(item(u"none", -1));
    // Inside this loop p is a parameter number and hides the namespace alias.
    for (const int p : kMidiDestinationParams) {
      const char* name = hostApi.paramName ? hostApi.paramName(hostApi.context, p) : nullptr;
      menu.push_back(item(vst::utf8ToUtf16(apiText(name)), p));
    }
  } else if (id == p::kCtrlSrc1 || id == p::kCtrlSrc2) {
    menu.push_back(item(u"pitch bend", kPitchBendSource));
    menu.push_back(item(u"ch pressure", kChannelPressureSource));
    // A controller source has its number in the low byte: 0xB04A splits into 0xB000 and 74. Pitch
    // bend, 0xE000, fails this test, so no CC range is ticked for it.
    const bool controller = (cur & ~0xFF) == kControllerSource;
    // Four submenus of 32 controllers each. The ids run on through them: the two items above take
    // 2000 and 2001, so CC n has id 2002 + n.
    for (int s = 0; s < 128; s += 32) {
      Menu range;
      for (int n = s; n < s + 32; ++n) range.push_back(item(midiSourceName(kControllerSource | n), kControllerSource | n));
      const int number = cur & 0xFF;
      // The range holding the current controller is ticked as well, which shows where to look: CC
      // 74 ticks 64–95.
      menu.push_back(MenuItem::sub(u"CC " + decimal(s) + u"\u2013" + decimal(s + 31), std::move(range),
                                   controller && number >= s && number < s + 32));
    }
  }
  trackPopupMenu(menu, screenX, screenY,
                 [this, id, values](int chosen) { onParameterMenuCommand(id, chosen, values); });
}

// An id outside the list leaves the parameter as it is. The argument named command hides the
// helper function of that name.
void EditorCore::onParameterMenuCommand(int id, int command, const std::vector<std::int32_t>& values) {
  const int k = command - kParameterMenuFirstId;
  if (k < 0 || k >= static_cast<int>(values.size())) return;
  setParamValue(id, values[static_cast<std::size_t>(k)]);
}

void EditorCore::showFileDialog(bool save) {
  chooseFile(save ? FileDialogMode::SavePatch : FileDialogMode::OpenPatch,
             [this, save](const std::u16string& path) { onPatchFileChosen(save, path); });
}

// The host takes the path as UTF-8. A save reports only a failed call, while a load also gives its
// message when the host has no load callback.
void EditorCore::onPatchFileChosen(bool save, const std::u16string& path) {
  const std::string utf8 = vst::utf16ToUtf8(path);
  if (save) {
    if (hostApi.savePatchFile && !hostApi.savePatchFile(hostApi.context, utf8.c_str()))
      messageBox(u"Unable to save this patch.", u"Tavelo", MessageBoxKind::Warning);
    return;
  }
  if (hostApi.loadPatchFile && hostApi.loadPatchFile(hostApi.context, utf8.c_str())) {
    // The next tick sees a changed model: the theme follows and the whole panel repaints.
    lastChangeCount_ = -1;
    browser_.refreshLibrary();
    return;
  }
  messageBox(u"Unable to load this .sy1 patch.", u"Tavelo", MessageBoxKind::Warning);
}

// Left and top edges are inside, right and bottom edges outside. Only the left edge varies, with
// headerLinkLeft_.
bool EditorCore::inHeaderLink(float x, float y) const {
  return y >= 2 && y < 31 && x >= headerLinkLeft_ && x < 762;
}

}  // namespace vey
