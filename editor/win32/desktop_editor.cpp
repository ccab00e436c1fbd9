// The editor view and its window layer: window class counting, window life, the message table, the
// two-buffer GDI+ paint path, cursors and the keyboard-focus hand-back.
#include "editor/win32/desktop_editor.h"

#include <windowsx.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/theme_text.h"
#include "editor/win32/gdiplus_canvas.h"
#include "editor/win32/native_dialogs.h"
#include "editor/win32/text_convert.h"
#include "editor/win32/theme_editor_window.h"
#include "editor/win32/winhttp_transport.h"

namespace vey {

using namespace Steinberg;

// --- window class -------------------------------------------------------------------------------

HINSTANCE editorModule() {
  static const int anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

bool WindowClassSpec::registerClass() {
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = editorModule();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  if (RegisterClassW(&wc)) return true;
  if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // A class left behind under our name (a module unloaded without its last window): take it over.
  UnregisterClassW(name, editorModule());
  return RegisterClassW(&wc) != 0;
}

void WindowClassSpec::unregisterClass() { UnregisterClassW(name, editorModule()); }

WindowClassSpec& editorWindowClass() {
  static WindowClassSpec spec{kEditorWindowClassName, &DesktopEditor::windowProc, CS_DBLCLKS, nullptr, 0};
  return spec;
}

int wheelSteps(int delta) {
  if (delta == 0) return 0;
  const int steps = std::max(1, (8 * std::abs(delta) + 60) / 120);
  return delta < 0 ? -steps : steps;
}

int gripZone(float scale) { return std::max(nearest(22.0 * scale), 8); }

// --- seams --------------------------------------------------------------------------------------

struct DesktopEditor::Window : EditorWindow {
  explicit Window(DesktopEditor& e) : editor(e) {}
  DesktopEditor& editor;
  void invalidateAll() override {
    if (editor.window) InvalidateRect(editor.window, nullptr, FALSE);
  }
  void invalidateRect(int l, int t, int r, int b) override {
    if (!editor.window) return;
    const RECT rc{l, t, r, b};
    InvalidateRect(editor.window, &rc, FALSE);
  }
  void moveTo(int w, int h) override {
    if (editor.window) MoveWindow(editor.window, 0, 0, w, h, TRUE);
    editor.updateNameField();
  }
  std::pair<int, int> cursorScreenPos() override {
    POINT p{};
    if (!GetCursorPos(&p)) return {0, 0};
    return {p.x, p.y};
  }
  // The library browser's side: name field, focus, the slot drag's capture, threshold and cursor.
  void browserChanged(bool open) override {
    if (!open) editor.restoreFocus();
    editor.updateNameField();
    if (open && editor.window) editor.takeFocus();
  }
  void captureMouse() override {
    if (editor.window) SetCapture(editor.window);
  }
  void releaseMouse() override {
    if (editor.window && GetCapture() == editor.window) ReleaseCapture();
  }
  std::pair<int, int> dragDistance() override { return {GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)}; }
  void showCursor(DragCursor kind) override { SetCursor(editor.cursorFor(kind)); }
  std::optional<std::u16string> nameFieldText() override {
    const std::optional<std::wstring> text = editor.readNameField();
    if (!text) return std::nullopt;
    return std::u16string(text->begin(), text->end());
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> workArea() override {
    const HMONITOR monitor = MonitorFromWindow(static_cast<HWND>(editor.systemWindow), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    RECT work = info.rcWork;
    // The primary monitor's work area is the system's own (SPI_GETWORKAREA gives the same on Windows; Wine
    // keeps one set there apart from the monitor's).
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
      work = info.rcWork;
    return std::pair{std::int64_t(work.right) - work.left, std::int64_t(work.bottom) - work.top};
  }
};

struct DesktopEditor::Frame : HostFrame {
  explicit Frame(DesktopEditor& e) : editor(e) {}
  DesktopEditor& editor;
  bool resizeView(const vey::WindowRect& size) override {
    if (!editor.plugFrame) return false;
    Steinberg::ViewRect r(size.left, size.top, size.right, size.bottom);
    return editor.plugFrame->resizeView(&editor, &r) == kResultOk;
  }
};

// --- life ---------------------------------------------------------------------------------------

DesktopEditor::DesktopEditor(Vst::EditController* c, const EditorHostApi& api, SettingsStore& settings,
                             themes::Store* themeStore, std::string_view site)
    : CPluginView(nullptr), controller(c), windowSeam(std::make_unique<Window>(*this)),
      frameSeam(std::make_unique<Frame>(*this)), dialogs(std::make_unique<NativeDialogs>(*this)), updateSite(site),
      updateChecker(std::make_shared<WinHttpTransport>()) {
  state = std::make_unique<EditorCore>(api, clock, settings, themeStore);
  state->checkForUpdates = [this] { checkForUpdates(); };
  state->updateCheckRunning = [this] { return updateChecker.isRunning(); };
  syncRect();
  state->showThemeEditor = [this] { showThemeEditor(); };
  state->refreshThemeEditor = [this] { refreshThemeEditor(); };
  if (startGdiplus()) state->textPaths = std::make_unique<TextPathCache>(std::make_unique<GdiplusShaper>());
}

DesktopEditor::~DesktopEditor() {
  // A theme chosen just before the editor closes is written before anything else goes.
  state->flushThemeStore();
  closeThemeEditor();
  removedFromParent();
  state->textPaths.reset();
  releaseGdi();
}

tresult PLUGIN_API DesktopEditor::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
    addRef();
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
  }
  return CPluginView::queryInterface(iid, obj);
}

tresult PLUGIN_API DesktopEditor::setFrame(IPlugFrame* frame) {
  plugFrame = frame;
  state->frame = frame ? frameSeam.get() : nullptr;
  return kResultTrue;
}

Steinberg::tresult PLUGIN_API DesktopEditor::onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                                      Steinberg::int16 modifiers) {
  // With the focus in the editor's window the key arrives as its own WM_KEYDOWN too: acting on both would
  // close two things with one Escape.
  if (focusInside()) return Steinberg::kResultFalse;
  return state->onKeyDown(static_cast<char16_t>(key), keyCode, modifiers) ? Steinberg::kResultTrue
                                                                           : Steinberg::kResultFalse;
}

void DesktopEditor::syncRect() { rect = Steinberg::ViewRect(state->rect.left, state->rect.top, state->rect.right, state->rect.bottom); }

bool DesktopEditor::startGdiplus() {
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  return Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

void DesktopEditor::releaseGdi() {
  if (copyCursorHandle) {
    DestroyCursor(copyCursorHandle);
    copyCursorHandle = nullptr;
  }
  if (gdiplusToken != 0) {
    Gdiplus::GdiplusShutdown(gdiplusToken);
    gdiplusToken = 0;
  }
}

void DesktopEditor::attachedToParent() {
  if (window || !systemWindow) return;
  if (!createWindow()) return;
  state->dialogs = dialogs.get();
  state->attached(windowSeam.get());
  // The first paint now, before the host's loop runs again: the window never shows a frame of nothing.
  UpdateWindow(window);
}

void DesktopEditor::removedFromParent() {
  updateChecker.cancel();  // before the window goes: nothing is posted to it afterwards
  // Also when the host destroyed the window first: a waiting width is still written.
  state->removing();
  destroyWindow();
}

bool DesktopEditor::createWindow() {
  WindowClassSpec& spec = editorWindowClass();
  if (spec.useCount == 0 && !spec.registerClass()) return false;
  ++spec.useCount;
  classCounted = true;
  const HWND created =
      CreateWindowExW(0, spec.name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                      saturate32(state->rect.width()), saturate32(state->rect.height()),
                      static_cast<HWND>(systemWindow), nullptr, editorModule(), this);
  if (!created) {
    windowGone();
    if (spec.useCount == 0) spec.unregisterClass();
    return false;
  }
  window = created;
  SetTimer(window, kEditorTimerId, kEditorTimerMs, nullptr);
  return true;
}

// Everything that must not outlive the window: called from WM_NCDESTROY, so a host that destroys its
// parent window first leaves no stale handle behind and the class count stays right.
void DesktopEditor::windowGone() {
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  window = nullptr;
  nameField = nullptr;  // destroyed with its parent
  state->window = nullptr;
  state->dialogs = nullptr;
  mouseTracking = false;
  painted = false;
  releaseBackBuffers();
  if (classCounted) {
    classCounted = false;
    WindowClassSpec& spec = editorWindowClass();
    if (spec.useCount > 0) --spec.useCount;
  }
}

void DesktopEditor::destroyWindow() {
  if (focusInside()) SetFocus(focusReturnTarget());
  previousFocus = nullptr;
  if (nameField) {
    DestroyWindow(nameField);
    nameField = nullptr;
  }
  if (window) {
    KillTimer(window, kEditorTimerId);
    DestroyWindow(window);  // WM_NCDESTROY runs windowGone
    windowGone();
  }
  releaseBackBuffers();
  // The class goes with its last window; only now is no window of it left.
  WindowClassSpec& spec = editorWindowClass();
  if (spec.useCount == 0) spec.unregisterClass();
}

tresult PLUGIN_API DesktopEditor::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API DesktopEditor::onSize(Steinberg::ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  state->onSize(vey::WindowRect{newSize->left, newSize->top, newSize->right, newSize->bottom});
  syncRect();
  return kResultOk;
}

tresult PLUGIN_API DesktopEditor::checkSizeConstraint(Steinberg::ViewRect* r) {
  if (!r) return kInvalidArgument;
  vey::WindowRect v{r->left, r->top, r->right, r->bottom};
  state->checkSizeConstraint(v);
  r->right = v.right;
  r->bottom = v.bottom;
  return kResultOk;
}

tresult PLUGIN_API DesktopEditor::setContentScaleFactor(ScaleFactor factor) {
  if (!state->setContentScaleFactor(factor)) return kInvalidArgument;
  syncRect();
  return kResultOk;
}

// --- theme editor -------------------------------------------------------------------------------

void DesktopEditor::showThemeEditor() {
  if (!themeEditor) themeEditor = std::make_unique<ThemeEditorWindow>();
  themes::ThemeEditorCallbacks callbacks;
  callbacks.currentColors = [this] { return state->themeColors; };
  callbacks.applyColors = [this](const themes::Colors& colors) { applyTheme(colors, true); };
  callbacks.store = [this]() -> themes::Store& { return state->store(); };
  // The theme files beside the store's file, in the data root (none for a store without a file).
  callbacks.userThemes = [this] { return themes::loadUserThemes(state->store().path.parent_path()); };
  themeEditor->open(window, std::move(callbacks));
}

void DesktopEditor::refreshThemeEditor() {
  if (themeEditor) themeEditor->refresh();
}

void DesktopEditor::closeThemeEditor() {
  if (themeEditor) themeEditor->close();
}

HWND DesktopEditor::themeEditorHandle() const { return themeEditor ? themeEditor->handle() : nullptr; }

// --- focus --------------------------------------------------------------------------------------

bool DesktopEditor::focusInside() const {
  const HWND focus = GetFocus();
  return focus && window && (focus == window || IsChild(window, focus));
}

HWND DesktopEditor::focusReturnTarget() const {
  if (previousFocus && IsWindow(previousFocus)) return previousFocus;
  return window ? GetAncestor(window, GA_ROOT) : nullptr;
}

void DesktopEditor::takeFocus() {
  if (window && !focusInside()) SetFocus(window);
}

void DesktopEditor::restoreFocus() {
  if (focusInside()) SetFocus(focusReturnTarget());
  previousFocus = nullptr;
}

void DesktopEditor::rememberPreviousFocus(HWND h) {
  if (h && h != window && !(window && IsChild(window, h))) previousFocus = h;
}

// --- name field ---------------------------------------------------------------------------------

void DesktopEditor::updateNameField() {
  if (!window) return;
  if (!(state->browserOpen && state->writeMode)) {
    if (nameField) DestroyWindow(nameField);
    nameField = nullptr;
    return;
  }
  const double sx = static_cast<double>(std::max<std::int64_t>(state->rect.width(), 1)) / kCanvasWidth;
  const double sy = static_cast<double>(std::max<std::int64_t>(state->rect.height(), 1)) / kCanvasHeight;
  const int x = static_cast<int>(300 * sx), y = static_cast<int>(38 * sy);
  const int w = static_cast<int>(200 * sx), h = static_cast<int>(19 * sy);
  if (nameField) {
    MoveWindow(nameField, x, y, w, h, TRUE);
    return;
  }
  const std::u16string name = state->patchName();
  const std::wstring text(name.begin(), name.end());
  nameField = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              x, y, w, h, window, nullptr, editorModule(), nullptr);
  if (!nameField) return;
  SendMessageW(nameField, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  const LONG_PTR previous = GetWindowLongPtrW(nameField, GWLP_WNDPROC);
  SetWindowLongPtrW(nameField, GWLP_USERDATA, previous);
  SetWindowLongPtrW(nameField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DesktopEditor::nameFieldProc));
}

std::optional<std::wstring> DesktopEditor::readNameField() const {
  if (!nameField) return std::nullopt;
  return windowText(nameField);
}

LRESULT CALLBACK DesktopEditor::nameFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    PostMessageW(GetParent(hwnd), kMsgNameFieldKey, wParam, 0);
    return 0;
  }
  if (message == WM_CHAR && (wParam == 13 || wParam == 27)) return 0;  // no beep
  if (message == WM_SETFOCUS && wParam) {
    if (auto* editor = reinterpret_cast<DesktopEditor*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA)))
      editor->rememberPreviousFocus(reinterpret_cast<HWND>(wParam));
  }
  return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- drag cursor --------------------------------------------------------------------------------

HCURSOR DesktopEditor::copyCursor() {
  if (copyCursorHandle) return copyCursorHandle;
  const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = 32;
  header.bV5Height = -32;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) {
    if (color) DeleteObject(color);
    return arrow;
  }
  using namespace Gdiplus::DllExports;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(32, 32, 128, PixelFormat32bppPARGB, static_cast<BYTE*>(bits), &bitmap) == Gdiplus::Ok) {
    Gdiplus::GpGraphics* g = nullptr;
    if (GdipGetImageGraphicsContext(bitmap, &g) == Gdiplus::Ok) {
      GdipGraphicsClear(g, 0);
      GdipSetSmoothingMode(g, Gdiplus::SmoothingModeAntiAlias);
      const Gdiplus::PointF arrowShape[] = {{1.5f, 1.5f}, {1.5f, 17.5f}, {5.5f, 13.5f}, {8.5f, 20},
                                            {11, 19},     {8, 12.5f},    {13.5f, 12.5f}};
      Gdiplus::GpSolidFill* white = nullptr;
      Gdiplus::GpSolidFill* black = nullptr;
      Gdiplus::GpPen* pen = nullptr;
      GdipCreateSolidFill(0xFFFFFFFF, &white);
      GdipCreateSolidFill(0xFF000000, &black);
      GdipCreatePen1(0xFF000000, 1, Gdiplus::UnitPixel, &pen);
      if (white && black && pen) {
        GdipFillPolygon(g, white, arrowShape, 7, Gdiplus::FillModeAlternate);
        GdipDrawPolygon(g, pen, arrowShape, 7);
        GdipSetSmoothingMode(g, Gdiplus::SmoothingModeNone);
        GdipFillRectangle(g, white, 14, 18, 10, 10);
        GdipDrawRectangle(g, pen, 14, 18, 10, 10);
        GdipFillRectangle(g, black, 16, 22, 7, 2);
        GdipFillRectangle(g, black, 18, 20, 2, 7);
      }
      if (pen) GdipDeletePen(pen);
      if (white) GdipDeleteBrush(white);
      if (black) GdipDeleteBrush(black);
      GdipDeleteGraphics(g);
    }
    GdipDisposeImage(bitmap);
  }
  const std::uint8_t zeros[32 * 32 / 8] = {};
  const HBITMAP mask = CreateBitmap(32, 32, 1, 1, zeros);
  ICONINFO icon{FALSE, 1, 1, mask, color};
  const HCURSOR cursor = mask ? static_cast<HCURSOR>(CreateIconIndirect(&icon)) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(color);
  if (!cursor) return arrow;
  copyCursorHandle = cursor;
  return cursor;
}

// --- messages -----------------------------------------------------------------------------------

LRESULT CALLBACK DesktopEditor::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* editor = create ? static_cast<DesktopEditor*>(create->lpCreateParams) : nullptr;
    if (!editor) return 0;
    editor->window = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    return TRUE;
  }
  auto* editor = reinterpret_cast<DesktopEditor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!editor) return DefWindowProcW(hwnd, message, wParam, lParam);
  return editor->handleMessage(message, wParam, lParam);
}

HCURSOR DesktopEditor::cursorFor(DragCursor kind) {
  if (kind == DragCursor::Copy) return copyCursor();
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(kind == DragCursor::No ? IDC_NO : IDC_ARROW));
}

bool DesktopEditor::setCursorForPoint(LPARAM lParam) {
  if (state->slotDrag.active && state->slotDrag.moved) {
    SetCursor(cursorFor(state->dragCursor()));
    return true;
  }
  if (LOWORD(lParam) != HTCLIENT) return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  RECT client;
  GetClientRect(window, &client);
  const float sx = static_cast<float>(std::max<std::int64_t>(state->rect.width(), 1)) / kCanvasWidth;
  const float sy = static_cast<float>(std::max<std::int64_t>(state->rect.height(), 1)) / kCanvasHeight;
  // The hand over whatever a click acts on: a hovered button or zone, the header link, a learnable control.
  const float cx = static_cast<float>(p.x) / sx, cy = static_cast<float>(p.y) / sy;
  if (state->hoverZone != 0 || state->hoverControl >= 0 || state->inHeaderLink(cx, cy) ||
      (state->learnMode && !state->browserOpen && state->learnParamAt(cx, cy) >= 0)) {
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
    return true;
  }
  if (p.x >= client.right - gripZone(sx) && p.y >= client.bottom - gripZone(sy)) {
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENWSE)));
    return true;
  }
  return false;
}

LRESULT DesktopEditor::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = window;
  const float sx = static_cast<float>(std::max<std::int64_t>(state->rect.width(), 1)) / kCanvasWidth;
  const float sy = static_cast<float>(std::max<std::int64_t>(state->rect.height(), 1)) / kCanvasHeight;
  const float cx = static_cast<float>(GET_X_LPARAM(lParam)) / sx;
  const float cy = static_cast<float>(GET_Y_LPARAM(lParam)) / sy;
  switch (message) {
    case WM_NCDESTROY: {
      windowGone();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      rememberPreviousFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) paint(dc, ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Once painted nothing is erased (every paint covers every pixel); until then the window shows the
      // panel's colour rather than what was under it, as when the host shows its window later.
      if (!painted) {
        const std::uint32_t panel = state->role(themes::ColorRole::Panel);
        const HBRUSH brush = CreateSolidBrush(RGB((panel >> 16) & 0xFF, (panel >> 8) & 0xFF, panel & 0xFF));
        RECT client;
        if (brush && GetClientRect(hwnd, &client)) FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        if (brush) DeleteObject(brush);
      }
      return 1;
    case WM_SETCURSOR:
      if (setCursorForPoint(lParam)) return 1;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
      if (!state->browserOpen) return DLGC_WANTCHARS;
      if (auto* msg = reinterpret_cast<const MSG*>(lParam);
          msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTARROWS;
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const bool command = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
                           GetKeyState(VK_RWIN) < 0;
      if (state->handleKey(static_cast<int>(wParam), command)) return 0;
      // Keys the panel does not take go back to the window the focus came from.
      if (focusInside()) {
        const HWND target = focusReturnTarget();
        restoreFocus();
        if (target) PostMessageW(target, WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_CHAR:
    case WM_DEADCHAR:
      return 0;
    case kMsgNameFieldKey:
      state->handleKey(static_cast<int>(wParam), false);  // the name field's Enter and Escape
      return 0;
    case kMsgUpdateArrived:
      updateArrived(static_cast<std::uint64_t>(wParam));
      return 0;
    case WM_CONTEXTMENU: {
      // A request while a value popup is open only closes the popup.
      if (state->popupParam >= 0) {
        state->closePopup();
        return 0;
      }
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // From the keyboard (both words 0xFFFF) the request has no point of its own: the main menu gets it
      // as it came, (-1, -1).
      if (LOWORD(lParam) == 0xFFFF && HIWORD(lParam) == 0xFFFF) {
        state->showMainMenu(-1, -1);
        return 0;
      }
      // Over the open browser the library menu answers; elsewhere the main menu.
      POINT c = p;
      ScreenToClient(hwnd, &c);
      if (!state->showLibraryMenu(static_cast<float>(c.x) / sx, static_cast<float>(c.y) / sy, p.x, p.y))
        state->showMainMenu(p.x, p.y);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
      ScreenToClient(hwnd, &p);
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      if (delta != 0) state->onMouseWheel(wheelSteps(delta), static_cast<float>(p.x) / sx, static_cast<float>(p.y) / sy);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kEditorTimerId) state->onTimer();
      return 0;
    case WM_MOUSEMOVE:
      if (!mouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        mouseTracking = TrackMouseEvent(&track) != FALSE;
      }
      state->onMouseMove(cx, cy, GetKeyState(VK_SHIFT) < 0);
      return 0;
    case WM_LBUTTONDOWN: {
      if (state->browserOpen && window) takeFocus();
      if (state->onMouseDown(cx, cy, false)) SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (state->browserOpen && window) takeFocus();
      state->onMouseDown(cx, cy, true);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // Losing the capture cancels a slot drag; only the release drops it.
      if (message == WM_CAPTURECHANGED && state->slotDrag.active) {
        state->endSlotDrag(false);
        return 0;
      }
      if (state->resizeDragging) {
        state->endGripDrag();
        syncRect();
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      // A lost capture ends a knob drag too, so its edit gesture is always closed.
      if (state->onMouseUp() && message == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_MOUSELEAVE:
      mouseTracking = false;
      state->onMouseLeave();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// --- update check -------------------------------------------------------------------------------

void DesktopEditor::checkForUpdates() {
  const HWND target = window;
  beginUpdateCheck(*state, updateChecker, updateSite, [target](std::uint64_t sequence) {
    PostMessageW(target, kMsgUpdateArrived, static_cast<WPARAM>(sequence), 0);
  });
}

void DesktopEditor::updateArrived(std::uint64_t sequence) {
  runModal([&] { finishUpdateCheck(*state, updateChecker, sequence, updateSite); });
}

// --- painting -----------------------------------------------------------------------------------

bool DesktopEditor::ensureBackBuffers(HDC dc, int width, int height) {
  if (backgroundDc && compositeDc && width == bufferWidth && height == bufferHeight) return true;
  releaseBackBuffers();
  auto make = [&](HDC& memory, HBITMAP& bitmap, HGDIOBJ& kept) {
    memory = CreateCompatibleDC(dc);
    bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!memory || !bitmap) return false;
    kept = SelectObject(memory, bitmap);
    return kept && kept != HGDI_ERROR;
  };
  if (!make(backgroundDc, backgroundBitmap, backgroundKept) || !make(compositeDc, compositeBitmap, compositeKept)) {
    releaseBackBuffers();
    return false;
  }
  bufferWidth = width;
  bufferHeight = height;
  state->backgroundDirty = true;
  return true;
}

void DesktopEditor::releaseBackBuffers() {
  auto release = [](HDC& memory, HBITMAP& bitmap, HGDIOBJ& kept) {
    if (memory && kept && kept != HGDI_ERROR) SelectObject(memory, kept);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    memory = nullptr;
    bitmap = nullptr;
    kept = nullptr;
  };
  release(backgroundDc, backgroundBitmap, backgroundKept);
  release(compositeDc, compositeBitmap, compositeKept);
  bufferWidth = 0;
  bufferHeight = 0;
}

namespace {

struct Graphics {
  Gdiplus::GpGraphics* g = nullptr;
  explicit Graphics(HDC dc) { Gdiplus::DllExports::GdipCreateFromHDC(dc, &g); }
  ~Graphics() {
    if (g) Gdiplus::DllExports::GdipDeleteGraphics(g);
  }
};

}  // namespace

void DesktopEditor::paint(HDC dc, const RECT& update) {
  RECT client;
  GetClientRect(window, &client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  if (cw <= 0 || ch <= 0) return;
  drawLayers(dc, cw, ch, &update);
  painted = true;
}

void DesktopEditor::paintInto(HDC dc, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const RECT all{0, 0, width, height};
  drawLayers(dc, width, height, &all);
}

void DesktopEditor::drawLayers(HDC dc, int cw, int ch, const RECT* update) {
  const float sx = static_cast<float>(cw) / kCanvasWidth, sy = static_cast<float>(ch) / kCanvasHeight;
  const RectF whole{0, 0, kCanvasWidth, kCanvasHeight};
  if (ensureBackBuffers(dc, cw, ch)) {
    if (state->backgroundDirty) {
      Graphics g(backgroundDc);
      if (g.g) {
        setUpGraphics(g.g, sx, sy);
        GdiplusCanvas canvas(g.g);
        state->dirtyRect = whole;
        state->drawStaticLayer(canvas);
        state->backgroundDirty = false;
      }
    }
    const int l = update->left, t = update->top, w = update->right - update->left, h = update->bottom - update->top;
    BitBlt(compositeDc, l, t, w, h, backgroundDc, l, t, SRCCOPY);
    {
      Graphics g(compositeDc);
      if (g.g) {
        Gdiplus::DllExports::GdipSetClipRectI(g.g, l, t, w, h, Gdiplus::CombineModeReplace);
        setUpGraphics(g.g, sx, sy);
        GdiplusCanvas canvas(g.g);
        state->dirtyRect = RectF{l / sx - 1, t / sy - 1, w / sx + 2, h / sy + 2};
        state->drawDynamicLayer(canvas);
        state->dirtyRect = whole;
      }
    }
    BitBlt(dc, l, t, w, h, compositeDc, l, t, SRCCOPY);
    return;
  }
  Graphics g(dc);
  if (!g.g) return;
  setUpGraphics(g.g, sx, sy);
  GdiplusCanvas canvas(g.g);
  state->dirtyRect = whole;
  state->drawStaticLayer(canvas);
  state->drawDynamicLayer(canvas);
}

}  // namespace vey
