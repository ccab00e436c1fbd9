// The operating system's own dialogs and shell calls, as the editor uses them: popup menus (held as data
// until shown), message boxes, the file and folder choosers, a one-line text prompt, and the two shell
// calls (select an item in Explorer, open a folder or page with its default handler). Each dialog is
// modal and owned by the editor's window; the Windows build implements them with the system's calls,
// tests with scripted answers. Nothing the editor shows here is run: a shell call only opens.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vey {

// One menu entry: a separator, a command (id > 0), or a submenu titled `text` holding `submenu`.
struct MenuItem {
  std::u16string text;
  int id = 0;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  std::vector<MenuItem> submenu;

  static MenuItem command(std::u16string text, int id, bool checked = false, bool grayed = false) {
    MenuItem m;
    m.text = std::move(text);
    m.id = id;
    m.checked = checked;
    m.grayed = grayed;
    return m;
  }
  static MenuItem line() {
    MenuItem m;
    m.separator = true;
    return m;
  }
  static MenuItem sub(std::u16string text, std::vector<MenuItem> items, bool checked = false) {
    MenuItem m;
    m.text = std::move(text);
    m.submenu = std::move(items);
    m.checked = checked;
    return m;
  }
};
using Menu = std::vector<MenuItem>;

enum class FileDialogMode { Import = 0, OpenPatch = 1, SavePatch = 2 };

// Answers of the dialogs: a chosen menu id (0 when dismissed) or a message box's kIdYes, kIdNo, ...
using MenuCallback = std::function<void(int)>;
// A chosen file or folder, or the text entered.
using PathCallback = std::function<void(const std::u16string&)>;

// A message box's buttons and icon. YesNoWarning is the question before a deletion: No is its default.
enum class MessageBoxKind { Ok, Information, Warning, YesNo, YesNoInformation, YesNoWarning };
// A message box's answers: the button pressed.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

// What the editor asks of the system. Every call returns only when its dialog has closed. An empty
// optional means there is no answer to act on: cancelled, or (for menus and boxes) the editor's window
// went away while the dialog ran.
class Dialogs {
public:
  virtual ~Dialogs() = default;
  // A menu without items is not shown and answers 0.
  virtual std::optional<int> popupMenu(const Menu& menu, int screenX, int screenY) = 0;
  virtual std::optional<int> messageBox(std::u16string_view text, std::u16string_view caption,
                                        MessageBoxKind kind) = 0;
  virtual std::optional<std::u16string> chooseFolder(std::u16string_view title) = 0;
  virtual std::optional<std::u16string> chooseFile(FileDialogMode mode) = 0;
  virtual std::optional<std::u16string> promptText(std::u16string_view title, std::u16string_view label,
                                                   std::u16string_view initial) = 0;
  // Opens Explorer on the folder holding `path` with the item selected; silent on failure.
  virtual void showInExplorer(std::u16string_view path) = 0;
  // Opens a folder or a web page with the system's default handler ("open"); silent on failure.
  virtual void openWithShell(std::u16string_view target) = 0;
};

}  // namespace vey
