/*
 * Turns what a user does in the theme editor into changes of the editor's colours and of the theme
 * store, all through the callbacks. fillList builds one flat list, and its index is the handle
 * that listing, selecting and deleting take. Colour edits from text or chooser meet in setRole,
 * which reads the colours in use, changes one and hands the whole set back.
 */
#include "editor/theme_editor_model.h"

#include "editor/theme_text.h"

namespace vey::themes {

Colors ThemeEditorModel::current() const {
  return callbacks.currentColors ? callbacks.currentColors() : builtins()[0].colors;
}

void ThemeEditorModel::fillList() {
  themes = builtins();
  savedFirst = static_cast<int>(themes.size());
  if (callbacks.store) {
    std::vector<Named> saved = callbacks.store().saved;
    removeBuiltinDuplicates(saved);
    themes.insert(themes.end(), saved.begin(), saved.end());
  }
  // Saved themes occupy [savedFirst, savedEnd): with 5 built-ins and 2 saved ones that is 5 to 6,
  // and files begin at 7. isSaved relies on both bounds.
  savedEnd = static_cast<int>(themes.size());
  if (callbacks.userThemes) {
    const std::vector<Named> files = callbacks.userThemes();
    themes.insert(themes.end(), files.begin(), files.end());
  }
}

std::string ThemeEditorModel::entryText(int index) const {
  if (index < 0 || index >= static_cast<int>(themes.size())) return {};
  std::string text = themes[static_cast<std::size_t>(index)].name;
  if (index == 0) text += " (default)";
  return text;
}

int ThemeEditorModel::currentSelection() const {
  const Colors colors = current();
  for (std::size_t i = 0; i < themes.size(); ++i)
    if (themes[i].colors == colors) return static_cast<int>(i);
  return -1;
}

std::optional<std::string> ThemeEditorModel::select(int index) {
  if (index < 0 || index >= static_cast<int>(themes.size())) return std::nullopt;
  const Named entry = themes[static_cast<std::size_t>(index)];  // applying may refill the list
  if (callbacks.applyColors) callbacks.applyColors(entry.colors);
  return entry.name;
}

bool ThemeEditorModel::deleteSaved(int index) {
  if (!isSaved(index) || !callbacks.store) return false;
  Store& store = callbacks.store();
  // The name is read from themes, which stays unchanged until fillList, so it remains valid while
  // entries leave store.saved.
  removeNamed(store.saved, themes[static_cast<std::size_t>(index)].name);
  store.save();  // a failed write leaves the store in memory as the list now shows it
  fillList();
  return true;
}

bool ThemeEditorModel::saveAs(std::string_view name) {
  if (!callbacks.store) return false;
  if (!callbacks.store().saveNamed(current(), name)) return false;
  fillList();
  return true;
}

bool ThemeEditorModel::setRole(int role, std::uint32_t rgb) {
  if (role < 0 || role >= static_cast<int>(kRoleCount)) return false;
  Colors colors = current();
  if (colors.values[static_cast<std::size_t>(role)] == rgb) return false;
  colors.values[static_cast<std::size_t>(role)] = rgb;
  if (callbacks.applyColors) callbacks.applyColors(colors);
  return true;
}

bool ThemeEditorModel::editHex(int role, std::string_view text) {
  const auto value = parseHexColor(text);
  return value && setRole(role, *value);
}

// The mask drops the top byte, which would otherwise make an equal colour look different in
// setRole.
bool ThemeEditorModel::pickColor(int role, std::uint32_t rgb) { return setRole(role, rgb & 0xFFFFFF); }

}  // namespace vey::themes
