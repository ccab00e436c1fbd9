/*
 * Lays the three theme sources out as one run of menu items and maps a picked command back to its
 * colours. The two functions share the colors list: an item's id is kThemeCommandBase plus its
 * place there, so the list must stay unchanged from building the menu until its command is
 * resolved.
 */
#include "editor/theme_menu.h"

#include "editor/theme_text.h"

namespace vey::themes {

void appendThemeMenuItems(const Colors& current, std::vector<Named> saved, const std::vector<Named>& files,
                          std::vector<ThemeMenuItem>& items, std::vector<Colors>& colors) {
  removeBuiltinDuplicates(saved);
  std::vector<const Named*> sequence;
  for (const Named& n : builtins()) sequence.push_back(&n);
  for (const Named& n : saved) sequence.push_back(&n);
  for (const Named& n : files) sequence.push_back(&n);
  const std::size_t builtinCount = builtins().size();
  const std::size_t firstFile = builtinCount + saved.size();
  bool checkedOne = false;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    ThemeMenuItem item;
    // The first entry after the built-ins gets a separator, whether saved or a file. With 5
    // built-ins, 2 saved themes and some files, separators precede entries 5 and 7.
    item.separatorBefore = i == builtinCount || (i == firstFile && !saved.empty());
    item.checked = !checkedOne && sequence[i]->colors == current;
    checkedOne = checkedOne || item.checked;
    item.text = sequence[i]->name;
    if (i == 0) item.text += " (default)";
    item.id = kThemeCommandBase + static_cast<int>(colors.size());
    colors.push_back(sequence[i]->colors);
    items.push_back(std::move(item));
  }
}

const Colors* themeForCommand(int id, const std::vector<Colors>& colors) {
  if (id < kThemeCommandBase) return nullptr;
  const auto index = static_cast<std::size_t>(id - kThemeCommandBase);
  return index < colors.size() ? &colors[index] : nullptr;
}

}  // namespace vey::themes
