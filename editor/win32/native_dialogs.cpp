/*
 * Runs the system's blocking dialogs for one editor window and turns their results into UTF-16
 * values. Each dialog call takes the owner window first, prepares its texts as local wide strings,
 * and makes the system call inside editor.runModal. The callbacks write to locals alone, because
 * this object may no longer exist when runModal returns false; the method then leaves with nullopt
 * without reading a member. An empty optional can also mean that the user cancelled a chooser or
 * the prompt. The shell calls skip runModal and go through a replaceable ShellCalls object.
 */
#include "editor/win32/native_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "editor/dialog_forms.h"
#include "editor/win32/desktop_editor.h"
#include "editor/win32/text_convert.h"

namespace vey {

// asUtf16 and the casts in chooseFile reinterpret one character type as the other, which needs
// units of the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's wide texts are UTF-16");

namespace {

std::wstring wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string utf16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }
// A view of the same memory, not a copy: the source has to outlive it.
std::u16string_view asUtf16(std::wstring_view s) { return {reinterpret_cast<const char16_t*>(s.data()), s.size()}; }

struct SystemShell final : ShellCalls {
  void selectInExplorer(const std::wstring& path) override {
    // Also when COM was already initialised on this thread (S_FALSE), the count is given back.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The list is null when the path cannot be resolved, for instance because the item is gone;
    // nothing opens then.
    if (PIDLIST_ABSOLUTE list = ILCreateFromPathW(path.c_str())) {
      // With a count of 0 the list names the item itself, and the shell opens its parent folder
      // with that item selected.
      SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
      ILFree(list);
    }
    if (SUCCEEDED(com)) CoUninitialize();
  }
  void open(HWND owner, const std::wstring& target) override {
    ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
};

}  // namespace

ShellCalls& systemShell() {
  static SystemShell shell;
  return shell;
}

// --- popup menus --------------------------------------------------------------------------------

HMENU buildPopupMenu(const Menu& menu) {
  // Works recursively. A submenu appended with MF_POPUP belongs to its parent, so destroying the
  // top menu frees the whole tree; a submenu that could not be appended is destroyed on the spot.
  const HMENU handle = CreatePopupMenu();
  if (!handle) return nullptr;
  for (const MenuItem& item : menu) {
    if (item.separator) {
      AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = wide(dialog_forms::menuItemText(item.text));
    const UINT state = (item.checked ? MF_CHECKED : MF_UNCHECKED) | (item.grayed ? MF_GRAYED : MF_ENABLED);
    // An entry with a submenu passes the submenu's handle where a plain entry passes its id, so
    // its own id is not used.
    if (!item.submenu.empty()) {
      const HMENU sub = buildPopupMenu(item.submenu);
      if (sub && !AppendMenuW(handle, MF_POPUP | state, reinterpret_cast<UINT_PTR>(sub), text.c_str()))
        DestroyMenu(sub);
      continue;
    }
    AppendMenuW(handle, MF_STRING | state, static_cast<UINT_PTR>(item.id), text.c_str());
  }
  return handle;
}

std::optional<int> NativeDialogs::popupMenu(const Menu& menu, int screenX, int screenY) {
  // 0 also is what TrackPopupMenu gives when the menu is dismissed, so an entry with id 0 could
  // not be told from no choice.
  if (menu.empty()) return 0;
  const HWND owner = editor.windowHandle();
  if (!owner) return std::nullopt;
  int chosen = 0;
  // Nothing of this object is touched once the call returned: the view (and it) may be gone.
  const bool stillThere = editor.runModal([&] {
    const HMENU handle = buildPopupMenu(menu);
    if (!handle) return;
    // TPM_RETURNCMD returns the chosen id directly rather than posting WM_COMMAND to the owner. A
    // menu without entries is not shown.
    if (GetMenuItemCount(handle) > 0)
      chosen = static_cast<int>(TrackPopupMenu(handle, TPM_RETURNCMD | TPM_NONOTIFY, screenX, screenY, 0, owner, nullptr));
    DestroyMenu(handle);
  });
  if (!stillThere) return std::nullopt;
  return chosen;
}

// --- boxes and choosers -------------------------------------------------------------------------

namespace {

UINT messageBoxType(MessageBoxKind kind) {
  switch (kind) {
    case MessageBoxKind::Ok: return MB_OK;
    case MessageBoxKind::Information: return MB_OK | MB_ICONINFORMATION;
    case MessageBoxKind::Warning: return MB_OK | MB_ICONWARNING;
    case MessageBoxKind::YesNo: return MB_YESNO;
    case MessageBoxKind::YesNoInformation: return MB_YESNO | MB_ICONINFORMATION;
    // The second button is the default here, so pressing Enter at once answers No.
    case MessageBoxKind::YesNoWarning: return MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
  }
  return MB_OK;
}

}  // namespace

std::optional<int> NativeDialogs::messageBox(std::u16string_view text, std::u16string_view caption,
                                             MessageBoxKind kind) {
  const HWND owner = editor.windowHandle();
  if (!owner) return std::nullopt;
  // Local copies are needed: a view need not end in a null, and the text it refers to might go
  // away while the box is open.
  const std::wstring t = wide(text), c = wide(caption);
  int answer = 0;
  const UINT type = messageBoxType(kind);
  const bool stillThere = editor.runModal([&] { answer = MessageBoxW(owner, t.c_str(), c.c_str(), type); });
  if (!stillThere) return std::nullopt;
  return answer;
}

std::optional<std::u16string> NativeDialogs::chooseFolder(std::u16string_view title) {
  const HWND owner = editor.windowHandle();
  if (!owner) return std::nullopt;
  const std::wstring t = wide(title);
  std::optional<std::u16string> chosen;
  const bool stillThere = editor.runModal([&] {
    // The new dialog style needs COM in a single-threaded apartment; a thread already in another
    // apartment gets the old style.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = t.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | (com == RPC_E_CHANGED_MODE ? 0 : BIF_NEWDIALOGSTYLE);
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
      wchar_t path[MAX_PATH] = {};
      // A shell item without a file system path makes this call fail, and `chosen` stays empty as
      // after a cancel.
      if (SHGetPathFromIDListW(list, path) && path[0]) chosen = utf16(path);
      CoTaskMemFree(list);
    }
    if (SUCCEEDED(com)) CoUninitialize();
  });
  if (!stillThere) return std::nullopt;
  return chosen;
}

std::optional<std::u16string> NativeDialogs::chooseFile(FileDialogMode mode) {
  const HWND owner = editor.windowHandle();
  if (!owner) return std::nullopt;
  const std::u16string filter = dialog_forms::fileDialogFilter(mode);
  const std::u16string extension(dialog_forms::fileDialogDefaultExtension(mode));
  const bool save = mode == FileDialogMode::SavePatch;
  // Filled with nulls, so the dialog opens with no file name suggested. A path too long for the
  // 4096 characters makes the call fail, which ends as nullopt.
  std::wstring buffer(4096, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  // The structure only points at `filter`, `extension` and `buffer`, so all three have to live
  // until the dialog returns.
  dialog.lpstrFilter = reinterpret_cast<LPCWSTR>(filter.c_str());
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrDefExt = extension.empty() ? nullptr : reinterpret_cast<LPCWSTR>(extension.c_str());
  // The host's current folder is not ours to change.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  bool confirmed = false;
  const bool stillThere =
      editor.runModal([&] { confirmed = (save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog)) != FALSE; });
  if (!stillThere || !confirmed) return std::nullopt;
  // The string keeps its full 4096 characters, so the path is cut at the first null: "C:\a.x"
  // gives end = 6.
  const std::size_t end = buffer.find(L'\0');
  if (end == 0) return std::nullopt;
  return utf16(std::wstring_view(buffer).substr(0, end));
}

// --- text prompt --------------------------------------------------------------------------------

bool runTextInputDialog(HWND owner, std::wstring_view title, std::wstring_view label, std::wstring& text) {
  const std::vector<std::uint16_t> words = dialog_forms::textInputTemplate(asUtf16(title), asUtf16(label));
  std::wstring edited = text;  // the caller's text changes only when the user accepted
  const INT_PTR result =
      DialogBoxIndirectParamW(editorModule(), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), owner,
                              &textInputDialogProc, reinterpret_cast<LPARAM>(&edited));
  // Cancelling and a dialog that could not be created both end here, with `text` untouched.
  if (result != IDOK) return false;
  text = std::move(edited);
  return true;
}

INT_PTR CALLBACK textInputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The pointer to the caller's string is stored for the later WM_COMMAND. It stays valid
      // because the string lives in runTextInputDialog, which waits for the dialog to end.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* text = reinterpret_cast<const std::wstring*>(lParam);
      SetDlgItemTextW(dialog, dialog_forms::kPromptEditId, text ? text->c_str() : L"");
      // Selects the whole text, so typing replaces it.
      SendDlgItemMessageW(dialog, dialog_forms::kPromptEditId, EM_SETSEL, 0, -1);
      SetFocus(GetDlgItem(dialog, dialog_forms::kPromptEditId));
      // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose the
      // control itself.
      return FALSE;
    }
    case WM_COMMAND:
      // Escape and the title bar's close button also arrive as IDCANCEL, so this branch covers
      // every way of cancelling.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK) {
        // The field is read before EndDialog, while its window certainly still exists.
        if (auto* text = reinterpret_cast<std::wstring*>(GetWindowLongPtrW(dialog, DWLP_USER)))
          *text = windowText(GetDlgItem(dialog, dialog_forms::kPromptEditId));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

std::optional<std::u16string> NativeDialogs::promptText(std::u16string_view title, std::u16string_view label,
                                                        std::u16string_view initial) {
  const HWND owner = editor.windowHandle();
  if (!owner) return std::nullopt;
  const std::wstring t = wide(title), l = wide(label);
  std::wstring text = wide(initial);
  bool accepted = false;
  const bool stillThere = editor.runModal([&] { accepted = runTextInputDialog(owner, t, l, text); });
  if (!stillThere || !accepted) return std::nullopt;
  return utf16(text);
}

// --- shell --------------------------------------------------------------------------------------

void NativeDialogs::showInExplorer(std::u16string_view path) {
  if (path.empty()) return;
  std::wstring w = wide(path);
  // The shell's path parser wants backslashes: "C:/a/b.x" becomes "C:\a\b.x".
  std::replace(w.begin(), w.end(), L'/', L'\\');
  shell->selectInExplorer(w);
}

void NativeDialogs::openWithShell(std::u16string_view target) {
  if (target.empty()) return;
  // The target goes through unchanged, since turning slashes round would break a web address.
  shell->open(editor.windowHandle(), wide(target));
}

}  // namespace vey
