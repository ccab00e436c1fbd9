// Dialogs for editor tests: each call is recorded with what it showed, and answered from a queue the
// test fills (an empty queue answers "dismissed": 0 for menus and boxes, nothing for the choosers).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/dialogs.h"
#include "vst/string_convert.h"

namespace vey::test {

struct FakeDialogs : Dialogs {
  struct Shown {
    std::string kind;  // "menu", "box", "folder", "file", "prompt"
    Menu menu;
    int x = 0, y = 0;
    std::u16string text, caption, label, initial;
    MessageBoxKind type = MessageBoxKind::Ok;
    FileDialogMode mode = FileDialogMode::Import;
  };
  std::vector<Shown> shown;
  std::deque<std::optional<int>> menuAnswers, boxAnswers;
  std::deque<std::optional<std::u16string>> pathAnswers;  // folder, file and prompt answers, in call order
  std::vector<std::u16string> explorerPaths, shellTargets;
  // Runs inside a dialog, before it answers (a rebuild of the model while a menu is open, ...).
  std::function<void(const Shown&)> whileOpen;

  std::optional<int> popupMenu(const Menu& menu, int x, int y) override {
    Shown s = shownOf("menu");
    s.menu = menu;
    s.x = x;
    s.y = y;
    return answer(std::move(s), menuAnswers, std::optional<int>(0));
  }
  std::optional<int> messageBox(std::u16string_view text, std::u16string_view caption, MessageBoxKind type) override {
    Shown s = shownOf("box");
    s.text = text;
    s.caption = caption;
    s.type = type;
    return answer(std::move(s), boxAnswers, std::optional<int>(0));
  }
  std::optional<std::u16string> chooseFolder(std::u16string_view title) override {
    Shown s = shownOf("folder");
    s.text = title;
    return answer(std::move(s), pathAnswers, std::optional<std::u16string>());
  }
  std::optional<std::u16string> chooseFile(FileDialogMode mode) override {
    Shown s = shownOf("file");
    s.mode = mode;
    return answer(std::move(s), pathAnswers, std::optional<std::u16string>());
  }
  std::optional<std::u16string> promptText(std::u16string_view title, std::u16string_view label,
                                           std::u16string_view initial) override {
    Shown s = shownOf("prompt");
    s.text = title;
    s.label = label;
    s.initial = initial;
    return answer(std::move(s), pathAnswers, std::optional<std::u16string>());
  }
  void showInExplorer(std::u16string_view path) override { explorerPaths.emplace_back(path); }
  void openWithShell(std::u16string_view target) override { shellTargets.emplace_back(target); }

  // The texts of a menu's items in order ("-" for a separator, "[x] " before a checked item, "(grey) "
  // before a greyed one, submenus as "text >" followed by their items indented).
  static std::vector<std::string> listing(const Menu& menu, const std::string& indent = "");

private:
  static Shown shownOf(const char* kind) {
    Shown s;
    s.kind = kind;
    return s;
  }
  template <class T>
  T answer(Shown s, std::deque<T>& queue, T dismissed) {
    shown.push_back(std::move(s));
    if (whileOpen) whileOpen(shown.back());
    if (queue.empty()) return dismissed;
    T a = queue.front();
    queue.pop_front();
    return a;
  }
};

inline std::vector<std::string> FakeDialogs::listing(const Menu& menu, const std::string& indent) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu) {
    if (m.separator) {
      out.push_back(indent + "-");
      continue;
    }
    const std::string t = vst::utf16ToUtf8(m.text);
    std::string line = indent + (m.checked ? "[x] " : "") + (m.grayed ? "(grey) " : "") + t;
    if (!m.submenu.empty()) {
      out.push_back(line + " >");
      for (std::string& s : listing(m.submenu, indent + "  ")) out.push_back(std::move(s));
    } else {
      out.push_back(line + " =" + std::to_string(m.id));
    }
  }
  return out;
}

}  // namespace vey::test
