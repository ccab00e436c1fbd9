/*
 * Runs the tool window in which colour themes are picked, edited, saved and deleted. open creates
 * the window; its first message ties it to the object, and WM_CREATE builds the controls. From
 * then on user actions arrive as WM_COMMAND, onCommand passes them to the model, and the controls
 * are redrawn from what the model holds. The window class is shared by use count, and each object
 * holds at most one use of it. Closing destroys the window but not the object, which can open
 * again.
 */
#include "editor/win32/theme_editor_window.h"

#include <commdlg.h>

#include <string>

#include "editor/win32/text_convert.h"

namespace vey {

using themes::kRoleCount;

// One description for the whole process, so its use count covers the theme windows of all editors.
// The background is a system brush and needs no deletion.
WindowClassSpec& themeEditorWindowClass() {
  static WindowClassSpec spec{kThemeEditorClassName, &ThemeEditorWindow::windowProc, 0,
                              GetSysColorBrush(COLOR_BTNFACE), 0};
  return spec;
}

namespace {

// No sizing frame and no maximise box: the controls sit at fixed positions, so the size has to
// stay fixed as well.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW;

// The fixed controls above the colour rows, in creation order.
struct ControlRow {
  const wchar_t* className;
  const wchar_t* text;
  // 0 for the labels, which are never looked up.
  int id;
  // Pixels in the client area. For the combo box the height takes in the dropped list, hence 300.
  int x, y, width, height;
  // Added to the child and visible styles that createControls gives each control.
  DWORD style;
};
constexpr ControlRow kTopControls[] = {
    {L"STATIC", L"Load", 0, 12, 15, 50, 20, 0},
    {L"COMBOBOX", L"", themes::kThemeListId, 64, 11, 200, 300, WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
    {L"BUTTON", L"Delete", themes::kDeleteButtonId, 274, 10, 74, 24, WS_TABSTOP},
    {L"STATIC", L"Name", 0, 12, 49, 50, 20, 0},
    {L"EDIT", L"", themes::kNameEditId, 64, 46, 200, 22, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {L"BUTTON", L"Save", themes::kSaveButtonId, 274, 45, 74, 24, WS_TABSTOP},
};

// The user's custom colours of the chooser, kept for the process and shared by every editor.
COLORREF customColors[16] = {};

}  // namespace

// The window keeps a raw pointer to this object, so it must be gone before the object is.
ThemeEditorWindow::~ThemeEditorWindow() { close(); }

void ThemeEditorWindow::open(HWND editorWindow, themes::ThemeEditorCallbacks callbacks) {
  // Taken over before the window is tested, so a window that is already open also works with the
  // new callbacks.
  model.callbacks = std::move(callbacks);
  if (window) {
    refresh();
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return;
  }
  WindowClassSpec& spec = themeEditorWindowClass();
  // Only the first use registers the class. When that fails nothing has been counted, so there is
  // nothing to give back.
  if (spec.useCount == 0 && !spec.registerClass()) return;
  ++spec.useCount;
  // Marks that this object holds one use, so that classReleased gives it back only once.
  classCounted = true;
  RECT outer{0, 0, kThemeEditorClientWidth, kThemeEditorClientHeight};
  // Turns the wanted client area into the outer size. The left and top edges become negative, so
  // the size is the difference: with borders of 3, a client width of 100 runs from -3 to 103 and
  // gives 106.
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
  // Only a top-level window can be an owner, so the root above the editor's window is taken. The
  // theme window then stays in front of it and is destroyed with it.
  const HWND owner = editorWindow ? GetAncestor(editorWindow, GA_ROOT) : nullptr;
  const HWND created = CreateWindowExW(kWindowExStyle, spec.name, L"Tavelo Themes", kWindowStyle, CW_USEDEFAULT,
                                       CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner,
                                       nullptr, editorModule(), this);
  if (!created) {
    window = nullptr;
    // If creation failed after the window was tied to the object, WM_NCDESTROY has already given
    // the use back; the flag keeps this call from subtracting again.
    classReleased();
    return;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
}

// Shows colours and selection anew but does not rebuild the list, which is fillThemeList's work.
void ThemeEditorWindow::refresh() {
  if (!window) return;
  refreshHexFields();
  selectCurrentTheme();
}

void ThemeEditorWindow::close() {
  if (window) DestroyWindow(window);  // WM_NCDESTROY forgets the handles
  classReleased();
}

// The class goes with the last window of it; called again once DestroyWindow is back, when no window of
// the class is left and unregistering can succeed.
void ThemeEditorWindow::classReleased() {
  WindowClassSpec& spec = themeEditorWindowClass();
  // One close gets here twice, from WM_NCDESTROY and from close itself. With two windows open the
  // count goes from 2 to 1 on the first call and stays at 1 on the second.
  if (classCounted) {
    classCounted = false;
    if (spec.useCount > 0) --spec.useCount;
  }
  if (spec.useCount == 0) spec.unregisterClass();
}

LRESULT CALLBACK ThemeEditorWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Ties window and object together. `window` is set here because WM_CREATE builds the controls
  // with it before CreateWindowExW has returned.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = create ? static_cast<ThemeEditorWindow*>(create->lpCreateParams) : nullptr;
    // FALSE stops the creation: without an object there is nothing to handle the messages.
    if (!self) return FALSE;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window = hwnd;
    return DefWindowProcW(hwnd, message, wParam, lParam);  // the caption's text
  }
  auto* self = reinterpret_cast<ThemeEditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that come before the tie or after WM_NCDESTROY has cut it get the default handling.
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->handleMessage(message, wParam, lParam);
}

LRESULT ThemeEditorWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A copy, because WM_NCDESTROY clears the member and still needs the handle for the default
  // handling.
  const HWND hwnd = window;
  switch (message) {
    case WM_CREATE:
      createControls();
      return 0;
    case WM_CLOSE:
      close();  // the object stays; the next open makes a new window
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only the ids from kSwatchFirst up to, but not including, kSwatchFirst + kRoleCount may
      // pass, since drawSwatch uses the difference as an array index.
      if (!item || item->CtlID < static_cast<UINT>(themes::kSwatchFirst) ||
          item->CtlID >= static_cast<UINT>(themes::kSwatchFirst + kRoleCount))
        return 0;
      drawSwatch(*item);
      return TRUE;
    }
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NCDESTROY: {
      // The tie is cut first, so later messages no longer reach the object. With the handles null,
      // refresh does nothing until the next open.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      window = themeList = deleteButton = nameEdit = nullptr;
      hexEdits.fill(nullptr);
      swatches.fill(nullptr);
      const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      classReleased();
      return result;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void ThemeEditorWindow::createControls() {
  const HINSTANCE module = editorModule();
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  // A control that cannot be made is null, and much of the later code tests for that. For a child
  // window the menu argument carries the control's id. The font is a stock object and is not
  // deleted.
  auto make = [&](const wchar_t* className, const wchar_t* text, int id, int x, int y, int w, int h, DWORD style) {
    const HWND control =
        CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
    if (control) SendMessageW(control, WM_SETFONT, font, TRUE);
    return control;
  };
  for (const ControlRow& row : kTopControls) {
    const HWND control = make(row.className, row.text, row.id, row.x, row.y, row.width, row.height, row.style);
    if (row.id == themes::kThemeListId) themeList = control;
    if (row.id == themes::kDeleteButtonId) deleteButton = control;
    if (row.id == themes::kNameEditId) nameEdit = control;
  }
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    // Rows are 30 pixels apart: role 2 has y = 60, which puts its label at 150, its field at 146
    // and its swatch at 145.
    const int y = 30 * static_cast<int>(r);
    const std::wstring label = utf8ToWide(std::string(themes::kRoles[r].label).c_str());
    make(L"STATIC", label.c_str(), 0, 12, 90 + y, 120, 20, 0);
    hexEdits[r] = make(L"EDIT", L"", themes::kHexEditFirst + static_cast<int>(r), 140, 86 + y, 90, 22,
                       WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    swatches[r] = make(L"BUTTON", L"", themes::kSwatchFirst + static_cast<int>(r), 240, 85 + y, 60, 24,
                       WS_TABSTOP | BS_OWNERDRAW);
  }
  // Comes after the loop because it writes to the fields and swatches just made.
  refreshHexFields();
  fillThemeList();
}

void ThemeEditorWindow::fillThemeList() {
  model.fillList();
  if (!themeList) return;
  SendMessageW(themeList, CB_RESETCONTENT, 0, 0);
  // The entries are added in the model's order to an unsorted list, so an index in the box is also
  // the index in the model.
  for (int i = 0; i < static_cast<int>(model.themes.size()); ++i) {
    const std::wstring text = utf8ToWide(model.entryText(i).c_str());
    SendMessageW(themeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  selectCurrentTheme();
}

void ThemeEditorWindow::selectCurrentTheme() {
  const int selection = model.currentSelection();
  // Setting the selection by message sends no CBN_SELCHANGE, so this does not come back through
  // onCommand.
  if (themeList) SendMessageW(themeList, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  if (deleteButton) EnableWindow(deleteButton, model.isSaved(selection));
}

void ThemeEditorWindow::refreshHexFields() {
  const themes::Colors colors = model.current();
  // SetWindowTextW raises EN_CHANGE before it returns. The flag makes onCommand ignore it;
  // otherwise each field written here would be taken for an edit by the user.
  updating = true;
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    if (hexEdits[r]) SetWindowTextW(hexEdits[r], utf8ToWide(themes::hexColorText(colors.values[r]).c_str()).c_str());
    // No erasing is needed, as drawSwatch paints the whole button.
    if (swatches[r]) InvalidateRect(swatches[r], nullptr, FALSE);
  }
  updating = false;
}

void ThemeEditorWindow::drawSwatch(const DRAWITEMSTRUCT& item) {
  const auto role = static_cast<std::size_t>(item.CtlID - themes::kSwatchFirst);
  RECT rect = item.rcItem;
  FillRect(item.hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(item.hDC, &rect, EDGE_RAISED, BF_RECT);
  // The colour lies 4 pixels inside the edge: a button of 60 by 24 shows 52 by 16 of it.
  RECT inner{rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4};
  // A COLORREF has red in its lowest byte, so pure red is 0x0000FF there and not 0xFF0000.
  if (const HBRUSH brush = CreateSolidBrush(themes::swapRedBlue(model.current().values[role]))) {
    FillRect(item.hDC, &inner, brush);
    DeleteObject(brush);
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    DrawFocusRect(item.hDC, &focus);
  }
}

void ThemeEditorWindow::onCommand(int id, int code, HWND /*control*/) {
  if (id == themes::kThemeListId && code == CBN_SELCHANGE) {
    const int selection = static_cast<int>(SendMessageW(themeList, CB_GETCURSEL, 0, 0));
    const std::optional<std::string> name = model.select(selection);
    // Without a name from the model, fields and button stay as they are.
    if (!name) return;
    if (nameEdit) SetWindowTextW(nameEdit, utf8ToWide(name->c_str()).c_str());
    refreshHexFields();
    if (deleteButton) EnableWindow(deleteButton, model.isSaved(selection));
    return;
  }
  if (id == themes::kDeleteButtonId && code == BN_CLICKED) {
    const int selection = static_cast<int>(SendMessageW(themeList, CB_GETCURSEL, 0, 0));
    // Deleting shifts the indices of the entries, so the list is rebuilt from the model.
    if (model.deleteSaved(selection)) fillThemeList();
    return;
  }
  if (id == themes::kSaveButtonId && code == BN_CLICKED) {
    if (nameEdit && model.saveAs(wideToUtf8(windowText(nameEdit)))) fillThemeList();
    return;
  }
  if (id >= themes::kHexEditFirst && id < themes::kHexEditFirst + static_cast<int>(kRoleCount)) {
    if (code != EN_CHANGE || updating) return;
    const int role = id - themes::kHexEditFirst;
    // A text the model does not accept, such as one half typed, changes nothing else. The field
    // itself is not rewritten in either case, which leaves the user's caret where it is.
    if (!model.editHex(role, wideToUtf8(windowText(hexEdits[static_cast<std::size_t>(role)])))) return;
    InvalidateRect(swatches[static_cast<std::size_t>(role)], nullptr, FALSE);
    // The edit may change which entry the model counts as current, and with it whether Delete is
    // available.
    selectCurrentTheme();
    return;
  }
  if (id >= themes::kSwatchFirst && id < themes::kSwatchFirst + static_cast<int>(kRoleCount) && code == BN_CLICKED)
    pickColor(id - themes::kSwatchFirst);
}

void ThemeEditorWindow::pickColor(int role) {
  CHOOSECOLORW chooser{};
  chooser.lStructSize = sizeof(chooser);
  chooser.hwndOwner = window;
  // CC_RGBINIT makes the chooser start from this colour, converted to the system's byte order; the
  // answer is converted back below.
  chooser.rgbResult = themes::swapRedBlue(model.current().values[static_cast<std::size_t>(role)]);
  chooser.lpCustColors = customColors;
  chooser.Flags = CC_FULLOPEN | CC_RGBINIT;
  // A chooser that went with its owner (the editor closed meanwhile, taking this object) answers FALSE.
  if (!ChooseColorW(&chooser)) return;
  if (model.pickColor(role, themes::swapRedBlue(chooser.rgbResult))) {
    if (swatches[static_cast<std::size_t>(role)]) InvalidateRect(swatches[static_cast<std::size_t>(role)], nullptr, FALSE);
    selectCurrentTheme();
  }
  // Runs whether or not the model took the colour, so the hex fields show what it holds.
  refreshHexFields();
}

}  // namespace vey
