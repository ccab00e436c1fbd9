// The theme editor's logic: the list it offers (the built-ins, the saved themes without copies of a
// built-in, the theme files), which entry the editor's colours select, and what each of its actions does
// to the editor and the store. The window (editor/win32/theme_editor_window.*) shows it and forwards its
// controls' notifications here; the colours are always read back from the editor, never kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/theme_store.h"
#include "editor/themes.h"

namespace vey::themes {

// The window's control ids: one hex field and one swatch per colour role, by role.
inline constexpr int kHexEditFirst = 100;
inline constexpr int kSwatchFirst = 200;
inline constexpr int kThemeListId = 300;
inline constexpr int kDeleteButtonId = 301;
inline constexpr int kNameEditId = 302;
inline constexpr int kSaveButtonId = 303;

// The editor as the theme editor knows it.
struct ThemeEditorCallbacks {
  std::function<Colors()> currentColors;              // the colours in use
  std::function<void(const Colors&)> applyColors;     // applies them as a choice made in this window
  std::function<Store&()> store;                      // the store the editor saves into
  std::function<std::vector<Named>()> userThemes;     // the theme files, read afresh
};

// 0x00RRGGBB to a system colour value 0x00BBGGRR and back (the same swap both ways).
constexpr std::uint32_t swapRedBlue(std::uint32_t v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

class ThemeEditorModel {
public:
  ThemeEditorCallbacks callbacks;
  std::vector<Named> themes;  // the list's entries in list order
  int savedFirst = 0;         // first saved theme (= number of built-ins)
  int savedEnd = 0;           // just after the last saved theme; the theme files follow

  Colors current() const;
  // Rebuilds the list from the built-ins, the store and the theme files.
  void fillList();
  // The text of entry i as listed: its name, with " (default)" after the first.
  std::string entryText(int index) const;
  // The first entry whose colours are the current ones, or -1.
  int currentSelection() const;
  bool isSaved(int index) const { return index >= savedFirst && index < savedEnd; }

  // An entry picked in the list: its colours applied; its name for the name field (nothing for no entry).
  std::optional<std::string> select(int index);
  // Removes every saved theme of the entry's exact name and writes the store; true when the entry was a
  // saved theme (the list is then refilled, even when the file could not be written).
  bool deleteSaved(int index);
  // Keeps the current colours under the (trimmed) name and writes the store; true when that worked and
  // the list was refilled. A blank name does nothing.
  bool saveAs(std::string_view name);
  // The text of a role's hex field: applied when it is a colour that differs from the role's; true then.
  bool editHex(int role, std::string_view text);
  // The colour chooser's answer (0x00RRGGBB) for a role: applied when it differs; true then.
  bool pickColor(int role, std::uint32_t rgb);

private:
  bool setRole(int role, std::uint32_t rgb);
};

}  // namespace vey::themes
