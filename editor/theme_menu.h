// The theme items of the editor's menus: the built-ins, then the saved themes, then the theme files, each
// with its command id, the separators between the groups and the one check mark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "editor/themes.h"

namespace vey::themes {

inline constexpr int kThemeCommandBase = 1000;

struct ThemeMenuItem {
  std::string text;  // UTF-8, " (default)" after the first built-in
  int id = 0;
  bool separatorBefore = false;
  bool checked = false;
};

// Appends the items for a menu to `items` and their colours to `colors` (ids count on from the list's size).
// Saved themes and files that are a built-in under its own name with its own colours are left out.
void appendThemeMenuItems(const Colors& current, std::vector<Named> saved, const std::vector<Named>& files,
                          std::vector<ThemeMenuItem>& items, std::vector<Colors>& colors);

// The colours a picked menu command stands for, or null when the id is no theme item of the list.
const Colors* themeForCommand(int id, const std::vector<Colors>& colors);

}  // namespace vey::themes
