// The system dialogs of one editor view (Windows): popup menus, message boxes, the file and folder
// choosers and the text prompt, each modal and owned by the view's window, and the two shell calls.
// A dialog runs while the view may be removed or released from its nested message loop, so each is
// made through the view's runModal and answers nothing when the window went away meanwhile.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "editor/dialogs.h"

namespace vey {

class DesktopEditor;

// The calls that start other programs (Explorer, a browser): kept apart so tests record them instead.
class ShellCalls {
public:
  virtual ~ShellCalls() = default;
  // Opens the folder holding `path` (backslashes) with the item selected.
  virtual void selectInExplorer(const std::wstring& path) = 0;
  // Opens a folder or a web page with its default handler, owned by `owner`.
  virtual void open(HWND owner, const std::wstring& target) = 0;
};
ShellCalls& systemShell();

// The popup menu of the data, texts shown literally; null when it cannot be made. The caller destroys it.
HMENU buildPopupMenu(const Menu& menu);

// The one-line text prompt: true exactly when the user accepted; `text` is then what the field held,
// else it is left as it was.
bool runTextInputDialog(HWND owner, std::wstring_view title, std::wstring_view label, std::wstring& text);
INT_PTR CALLBACK textInputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class NativeDialogs final : public Dialogs {
public:
  explicit NativeDialogs(DesktopEditor& editor) : editor(editor) {}
  // Null: the system's.
  void useShell(ShellCalls* calls) { shell = calls ? calls : &systemShell(); }

  std::optional<int> popupMenu(const Menu& menu, int screenX, int screenY) override;
  std::optional<int> messageBox(std::u16string_view text, std::u16string_view caption, MessageBoxKind kind) override;
  std::optional<std::u16string> chooseFolder(std::u16string_view title) override;
  std::optional<std::u16string> chooseFile(FileDialogMode mode) override;
  std::optional<std::u16string> promptText(std::u16string_view title, std::u16string_view label,
                                           std::u16string_view initial) override;
  void showInExplorer(std::u16string_view path) override;
  void openWithShell(std::u16string_view target) override;

private:
  DesktopEditor& editor;
  ShellCalls* shell = &systemShell();
};

}  // namespace vey
