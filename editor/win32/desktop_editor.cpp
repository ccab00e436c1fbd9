// The editor view and its window layer: window class counting, the core's seams, window life, the host's
// size calls, the theme editor, the keyboard-focus hand-back, the name field and the update check. The
// messages are in desktop_editor_messages.cpp, painting and cursors in desktop_editor_paint.cpp.
#include "editor/win32/desktop_editor.h"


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
  // The address of a static in this module makes the lookup find the plug-in's own DLL rather than
  // the host's executable. UNCHANGED_REFCOUNT takes no reference on it, so there is nothing to
  // free.
  static const int anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

// The clash handled here is with a class registered under this same module handle, which still
// carries the earlier window procedure's address. Unregistering fails while a window of that class
// lives; the second RegisterClassW then fails too and the caller gets false.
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

// The spec is shared by all editor instances of the module, so useCount counts their windows
// together. CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and the null background leaves
// erasing to WM_ERASEBKGND.
WindowClassSpec& editorWindowClass() {
  static WindowClassSpec spec{kEditorWindowClassName, &DesktopEditor::windowProc, CS_DBLCLKS, nullptr, 0};
  return spec;
}

// Rounds to the nearest step on the magnitude, so both directions behave alike. A notch of 120
// gives (960 + 60) / 120 = 8, and -30 gives -(300 / 120) = -2. A delta of 5 gives 100 / 120 = 0,
// which max lifts to 1 so that fine wheels still move something.
int wheelSteps(int delta) {
  if (delta == 0) return 0;
  const int steps = std::max(1, (8 * std::abs(delta) + 60) / 120);
  return delta < 0 ? -steps : steps;
}

// --- seams --------------------------------------------------------------------------------------

struct DesktopEditor::Window : EditorWindow {
  explicit Window(DesktopEditor& e) : editor(e) {}
  DesktopEditor& editor;
  void invalidateAll() override {
    // The check is essential: InvalidateRect with a null handle makes Windows redraw all windows,
    // not just ours.
    if (editor.window) InvalidateRect(editor.window, nullptr, FALSE);
  }
  void invalidateRect(int l, int t, int r, int b) override {
    if (!editor.window) return;
    const RECT rc{l, t, r, b};
    InvalidateRect(editor.window, &rc, FALSE);
  }
  // The position is relative to the host's parent window. The name field is a separate child
  // window, so it has to be placed again from the core's current box.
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
    // On closing, the focus goes back while the name field still exists, because focusInside
    // recognises a focused field as a child of the window. On opening, the field is made first and
    // the panel then takes the focus.
    if (!open) editor.restoreFocus();
    editor.updateNameField();
    if (open && editor.window) editor.takeFocus();
  }
  void takeFocus() override { editor.takeFocus(); }
  void captureMouse() override {
    if (editor.window) SetCapture(editor.window);
  }
  void releaseMouse() override {
    // Capture held by some other window is left alone.
    if (editor.window && GetCapture() == editor.window) ReleaseCapture();
  }
  std::pair<int, int> dragDistance() override { return {GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)}; }
  void showCursor(DragCursor kind) override { SetCursor(editor.cursorFor(kind)); }
  std::optional<std::u16string> nameFieldText() override {
    const std::optional<std::wstring> text = editor.readNameField();
    if (!text) return std::nullopt;
    // wchar_t is a 16-bit unit on Windows, so the copy keeps the text as it is, surrogate pairs
    // included.
    return std::u16string(text->begin(), text->end());
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> workArea() override {
    // Asks for the monitor of the host's parent window, so the answer does not depend on the
    // editor's own window existing.
    const HMONITOR monitor = MonitorFromWindow(static_cast<HWND>(editor.systemWindow), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in beforehand.
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    RECT work = info.rcWork;
    // The primary monitor's work area is the system's own (SPI_GETWORKAREA gives the same on Windows; Wine
    // keeps one set there apart from the monitor's).
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
      work = info.rcWork;
    // The size is a difference of edges, which may be negative on a monitor left of the primary
    // one: left -1920 and right 0 give 1920. The first operand is widened so the subtraction is
    // done in 64 bits.
    return std::pair{std::int64_t(work.right) - work.left, std::int64_t(work.bottom) - work.top};
  }
};

// Lets the core ask the host for a new size without knowing VST types. The request fails without a
// host frame, and a change the host makes to the rectangle it is given is not read back.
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
  // The core is made in the body, after the seams and dialogs that hold a reference to this view,
  // so nothing may use state before this line. The callbacks capture this, which holds because the
  // view owns the core.
  state = std::make_unique<EditorCore>(api, clock, settings, themeStore);
  state->checkForUpdates = [this] { checkForUpdates(); };
  state->updateCheckRunning = [this] { return updateChecker.isRunning(); };
  syncRect();
  state->showThemeEditor = [this] { showThemeEditor(); };
  state->refreshThemeEditor = [this] { refreshThemeEditor(); };
  // When GDI+ does not start, the core is left without a text path cache.
  if (startGdiplus()) state->textPaths = std::make_unique<TextPathCache>(std::make_unique<GdiplusShaper>());
}

// The order matters: the theme editor's callbacks reach into state, so it closes while state is
// alive, and the text paths go before releaseGdi, since GDI+ objects must not outlive
// GdiplusShutdown. removedFromParent covers a host that releases the view without removing it
// first and does no harm after a normal removal.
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
    // The caller receives its own reference and must release it. The casts select the right base
    // subobject, as the view inherits from two separate interfaces.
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
  // The core sees a frame seam exactly while the host has given a frame; a null frame withdraws
  // it.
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

// Copies the core's rectangle into the base class's rect, which the SDK reports to the host as the
// view's size. It has to run after each change of the core's size made here.
void DesktopEditor::syncRect() {
  const vey::WindowRect& r = state->viewRect();
  rect = Steinberg::ViewRect(r.left, r.top, r.right, r.bottom);
}

bool DesktopEditor::startGdiplus() {
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  // The output argument may be null because the background thread is not suppressed.
  return Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

// Handles are cleared as they are released, so a second call does nothing.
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
  // A repeated attach keeps the existing window, and without a parent there is nothing to attach
  // to.
  if (window || !systemWindow) return;
  if (!createWindow()) return;
  // The dialogs are in place before attached runs, so the core can already use them there.
  state->dialogs = dialogs.get();
  state->attached(windowSeam.get());
  // The first paint now, before the host's loop runs again: the window never shows a frame of nothing.
  UpdateWindow(window);
}

// Safe to repeat: the destructor calls it again after the host has.
void DesktopEditor::removedFromParent() {
  updateChecker.cancel();  // before the window goes: nothing is posted to it afterwards
  // Also when the host destroyed the window first: a waiting width is still written.
  state->removing();
  destroyWindow();
}

// Registers the class for the first window and counts this one before creating it. windowProc sets
// the window member during CreateWindowExW, from the last argument, so messages sent while
// creating already find the editor.
bool DesktopEditor::createWindow() {
  WindowClassSpec& spec = editorWindowClass();
  if (spec.useCount == 0 && !spec.registerClass()) return false;
  ++spec.useCount;
  classCounted = true;
  const HWND created =
      CreateWindowExW(0, spec.name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                      saturate32(state->viewRect().width()), saturate32(state->viewRect().height()),
                      static_cast<HWND>(systemWindow), nullptr, editorModule(), this);
  if (!created) {
    // A failed creation may already have run windowGone through WM_NCDESTROY. classCounted makes
    // the second call leave the count alone, so one window is never subtracted twice.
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
  // Clearing the pointer sends later messages to the default procedure instead of to an editor
  // that may be gone.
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
  // The focus moves out before anything is destroyed, while focusInside can still tell that it is
  // ours.
  if (focusInside()) SetFocus(focusReturnTarget());
  previousFocus = nullptr;
  if (nameField) {
    DestroyWindow(nameField);
    nameField = nullptr;
  }
  if (window) {
    KillTimer(window, kEditorTimerId);
    DestroyWindow(window);  // WM_NCDESTROY runs windowGone
    // Normally a repeat of what WM_NCDESTROY has done, and harmless because each step there leaves
    // a cleared state.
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

// Just the right and bottom edges are written back, so the host's top left corner stays where it
// proposed it.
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
  // The window object is reused, but the callbacks are built afresh for each opening. They capture
  // this, so the window must be closed before state goes.
  if (!themeEditor) themeEditor = std::make_unique<ThemeEditorWindow>();
  themes::ThemeEditorCallbacks callbacks;
  callbacks.currentColors = [this] { return state->colorsInUse(); };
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
  // The name field counts as inside, being a child of the window.
  return focus && window && (focus == window || IsChild(window, focus));
}

// The host may have destroyed the remembered window meanwhile, hence IsWindow; the top-level
// window above ours is the fallback.
HWND DesktopEditor::focusReturnTarget() const {
  if (previousFocus && IsWindow(previousFocus)) return previousFocus;
  return window ? GetAncestor(window, GA_ROOT) : nullptr;
}

void DesktopEditor::takeFocus() {
  // Focus already in the name field stays there, so typing is not interrupted.
  if (window && !focusInside()) SetFocus(window);
}

void DesktopEditor::restoreFocus() {
  if (focusInside()) SetFocus(focusReturnTarget());
  // Forgotten even when the focus was elsewhere, so a later hand-back cannot use an old window.
  previousFocus = nullptr;
}

// Moves between the panel and its name field are ignored; otherwise the focus would be handed back
// to ourselves.
void DesktopEditor::rememberPreviousFocus(HWND h) {
  if (h && h != window && !(window && IsChild(window, h))) previousFocus = h;
}

// --- name field ---------------------------------------------------------------------------------

void DesktopEditor::updateNameField() {
  if (!window) return;
  const std::optional<PixelBox> box = state->nameFieldBox();
  if (!box) {
    if (nameField) DestroyWindow(nameField);
    nameField = nullptr;
    return;
  }
  // An existing field is moved and not refilled, which keeps what the user has typed; the patch
  // name is just its starting text.
  if (nameField) {
    MoveWindow(nameField, box->x, box->y, box->width, box->height, TRUE);
    return;
  }
  const std::u16string name = state->patchName();
  const std::wstring text(name.begin(), name.end());
  nameField = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              box->x, box->y, box->width, box->height, window, nullptr, editorModule(), nullptr);
  if (!nameField) return;
  SendMessageW(nameField, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  const LONG_PTR previous = GetWindowLongPtrW(nameField, GWLP_WNDPROC);
  // The original procedure is stored before the new one is installed, because nameFieldProc reads
  // it from there to pass messages on.
  SetWindowLongPtrW(nameField, GWLP_USERDATA, previous);
  SetWindowLongPtrW(nameField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DesktopEditor::nameFieldProc));
}

std::optional<std::wstring> DesktopEditor::readNameField() const {
  if (!nameField) return std::nullopt;
  return windowText(nameField);
}

// --- update check -------------------------------------------------------------------------------

void DesktopEditor::checkForUpdates() {
  // The callback runs on the worker thread, so it captures the handle by value and touches no
  // member of the editor. Posting returns at once and moves the result to the window's own thread,
  // with the check's number in wParam.
  const HWND target = window;
  beginUpdateCheck(*state, updateChecker, updateSite, [target](std::uint64_t sequence) {
    PostMessageW(target, kMsgUpdateArrived, static_cast<WPARAM>(sequence), 0);
  });
}

void DesktopEditor::updateArrived(std::uint64_t sequence) {
  // Showing the result may run a nested message loop in which the host releases the view;
  // runModal's reference keeps the members used here alive until the call returns.
  runModal([&] { finishUpdateCheck(*state, updateChecker, sequence, updateSite); });
}

}  // namespace vey
