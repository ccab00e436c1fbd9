// The plug-in's editor view (Windows): a VST 3 view that lives in one child window of the host's parent,
// paints the portable core's layers with GDI+ through two memory buffers, drives the core's 50 ms timer,
// and hands the keyboard focus back to the host. All of it runs on the host's user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "editor/editor_core.h"
#include "editor/update_check.h"
#include "editor/update_checker.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

namespace Steinberg::Vst {
class EditController;
}

namespace vey {

class NativeDialogs;
class ThemeEditorWindow;

inline constexpr const wchar_t* kEditorWindowClassName = L"VeyTaveloDesktopEditorView";
inline constexpr UINT kMsgUpdateArrived = WM_APP + 1;
inline constexpr UINT kMsgNameFieldKey = WM_APP + 2;

// One window class of the program, registered while any of its windows exists.
struct WindowClassSpec {
  const wchar_t* name;
  WNDPROC proc;
  UINT style;
  HBRUSH background;
  std::int32_t useCount = 0;
  bool registerClass();
  void unregisterClass();
};
WindowClassSpec& editorWindowClass();
HINSTANCE editorModule();

// Wheel steps of a WM_MOUSEWHEEL delta: 8 per notch, at least 1; 0 for no movement.
int wheelSteps(int delta);

class DesktopEditor : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport {
public:
  // Without a controller (or a host table) every model call is skipped. The width setting goes to
  // "settings.json" of the data root and themes to the process's theme store unless a test gives others.
  // The update check asks the maker's site; tests give a server of their own.
  explicit DesktopEditor(Steinberg::Vst::EditController* controller, const EditorHostApi& api = {},
                         SettingsStore& settings = dataRootSettings(), themes::Store* themeStore = nullptr,
                         std::string_view updateSite = kUpdateSite);
  ~DesktopEditor() override;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return CPluginView::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return CPluginView::release(); }

  void attachedToParent() override;
  void removedFromParent() override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;

  EditorCore& core() { return *state; }
  // The system dialogs the core uses while the window exists.
  NativeDialogs& nativeDialogs() { return *dialogs; }
  // A theme the user chose (a menu or the theme editor window): colours, instance text, store, repaint.
  void applyTheme(const themes::Colors& colors, bool fromThemeEditor) { state->applyTheme(colors, fromThemeEditor); }
  void syncThemeFromCore() { state->syncThemeFromCore(); }
  // The editor's one theme editor window: made on first use, kept until the editor goes.
  void showThemeEditor();
  void refreshThemeEditor();
  void closeThemeEditor();
  HWND themeEditorHandle() const;
  HWND windowHandle() const { return window; }

  // The write-mode name field: it exists exactly while the browser is open in write mode and the window
  // exists; the typed name, or nothing without the field.
  void updateNameField();
  std::optional<std::wstring> readNameField() const;
  HWND nameFieldHandle() const { return nameField; }

  // The slot-drag cursor, an arrow with a plus sign, built once; the arrow when it cannot be made.
  HCURSOR copyCursor();
  HCURSOR cursorFor(DragCursor kind);

  // Runs a modal call (a menu, a message box, a chooser, the text prompt) holding a reference on the view,
  // since the host may remove or release it from the nested message loop. True when the window the call
  // was made for still exists afterwards, so the caller may act on its answer.
  template <class Call>
  bool runModal(Call&& call) {
    const HWND before = window;
    addRef();
    call();
    const bool stillThere = before && window == before && IsWindow(before);
    release();
    return stillThere;
  }

  // The update check: the menu's command (a check unless one runs) and the handler of its numbered
  // completion message (a stale one is ignored).
  void checkForUpdates();
  void updateArrived(std::uint64_t sequence);

  // Draws both layers into a device context of the given size (for captures and benchmarks).
  void paintInto(HDC dc, int width, int height);

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK nameFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
  struct Window;
  struct Frame;
  struct TickClock : Clock {
    std::uint64_t now() override { return GetTickCount64(); }
  };

  bool startGdiplus();
  void releaseGdi();
  bool createWindow();
  void destroyWindow();
  void windowGone();
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onEraseBackground(HDC dc);
  LRESULT dialogCode(const MSG* msg) const;
  LRESULT onKeyMessage(WPARAM wParam, LPARAM lParam);
  LRESULT onContextMenuMessage(LPARAM lParam);
  void paint(HDC dc, const RECT& update);
  bool ensureBackBuffers(HDC dc, int width, int height);
  void releaseBackBuffers();
  void drawLayers(HDC dc, int width, int height, const RECT* update);
  void takeFocus();
  void restoreFocus();
  HWND focusReturnTarget() const;
  bool focusInside() const;
  void rememberPreviousFocus(HWND h);
  void syncRect();
  bool setCursorForPoint(LPARAM lParam);

  Steinberg::Vst::EditController* controller;
  TickClock clock;
  std::unique_ptr<Window> windowSeam;
  std::unique_ptr<Frame> frameSeam;
  std::unique_ptr<EditorCore> state;
  std::unique_ptr<NativeDialogs> dialogs;
  std::unique_ptr<ThemeEditorWindow> themeEditor;
  HWND window = nullptr;
  HWND previousFocus = nullptr;
  HWND nameField = nullptr;
  HCURSOR copyCursorHandle = nullptr;
  ULONG_PTR gdiplusToken = 0;
  HDC backgroundDc = nullptr, compositeDc = nullptr;
  HBITMAP backgroundBitmap = nullptr, compositeBitmap = nullptr;
  HGDIOBJ backgroundKept = nullptr, compositeKept = nullptr;
  int bufferWidth = 0, bufferHeight = 0;
  bool mouseTracking = false;
  bool painted = false;  // the window has been painted once since it was made
  bool classCounted = false;
  std::string updateSite;
  UpdateChecker updateChecker;
};

}  // namespace vey
