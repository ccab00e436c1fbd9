// The editor's portable core: it holds the seams (host table, clock, settings, window, frame, dialogs)
// and the parts that own the editor's state (sizing, tooltip and status line, MIDI learn, panel and
// browser interaction), wires them, and answers the window's events, the timer, the menus and the
// shell's drawing. The Win32 view (editor/win32/) owns one and forwards the host's calls and messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/browser_interaction.h"
#include "editor/browser_model.h"
#include "editor/canvas.h"
#include "editor/control.h"
#include "editor/dialogs.h"
#include "editor/editor_sizing.h"
#include "editor/geometry.h"
#include "editor/key_codes.h"
#include "editor/library_menu.h"
#include "editor/midi_learn.h"
#include "editor/panel_interaction.h"
#include "plugin/editor_host_api.h"
#include "plugin/param_text.h"
#include "editor/text_path_cache.h"
#include "editor/theme_store.h"
#include "editor/tooltip_status.h"
#include "editor/themes.h"

namespace vey {

inline constexpr int kCanvasWidth = 770;
inline constexpr int kCanvasHeight = 560;
inline constexpr int kMinEditorWidth = 578;
inline constexpr int kMaxEditorWidth = 2310;
inline constexpr int kDefaultEditorWidth = 700;
inline constexpr RectF kStatusBox{50, 484, 432, 70};
inline constexpr RectF kVoiceMeterBox{548, 505, 216, 28};
inline constexpr unsigned kEditorTimerId = 1;
inline constexpr unsigned kEditorTimerMs = 50;
inline constexpr std::uint32_t kLearnColor = 0xFF59A6E8;  // the MIDI-learn overlay's colour
inline constexpr int kPolledParamCount = kVolumeTextId + 1;  // ... and the volume

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::uint64_t now() = 0;  // milliseconds; 0 never comes back as a time
};

// The editor's child window, while it exists.
class EditorWindow {
public:
  virtual ~EditorWindow() = default;
  virtual void invalidateAll() = 0;
  virtual void invalidateRect(int left, int top, int right, int bottom) = 0;  // window pixels
  virtual void moveTo(int width, int height) = 0;
  // The pointer's position on the screen (menus open there).
  virtual std::pair<int, int> cursorScreenPos() { return {0, 0}; }
  // The browser opened or closed: the write-mode name field follows, and the keyboard focus (taken
  // while it is open, given back to the host when it closes).
  virtual void browserChanged(bool /*open*/) {}
  // A press in the open browser takes the keyboard focus, so the browser's keys arrive.
  virtual void takeFocus() {}
  // A drag the core runs (a slot of the library browser) holds the mouse until it ends; release acts
  // only while the window holds the capture.
  virtual void captureMouse() {}
  virtual void releaseMouse() {}
  // The system's drag rectangle in pixels: a press becomes a drag once the pointer leaves it.
  virtual std::pair<int, int> dragDistance() { return {4, 4}; }
  virtual void showCursor(DragCursor /*kind*/) {}
  // The write-mode name field's text while the field exists.
  virtual std::optional<std::u16string> nameFieldText() { return std::nullopt; }
  // Width and height in pixels of the work area of the monitor that holds the host's window, when known.
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> workArea() { return std::nullopt; }
};

// A box in the view's client pixels.
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the pointer shows over the view when no slot drag has moved: the system's arrow, the hand over
// whatever a click acts on, or the resize arrows in the grip's corner.
enum class PointerShape { Default, Hand, SizeCorner };

// The size in pixels of the corner in which the resize cursor shows.
int gripZone(float scale);

// The host's frame: asks the host for a new view size; false when it refuses.
class HostFrame {
public:
  virtual ~HostFrame() = default;
  virtual bool resizeView(const WindowRect& size) = 0;
};

// "settings.json" of the data root, found afresh at every call; with no data root nothing is read or written.
class SettingsStore {
public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::string> read(std::string_view key) = 0;
  virtual bool write(std::string_view key, std::string_view value) = 0;
};
SettingsStore& dataRootSettings();


// A host counter that moved since `seen`: true, and `seen` takes it. Without the call nothing moves.
bool counterMoved(std::int32_t (*poll)(EditorHostApi::Core), EditorHostApi::Core context, std::int32_t& seen);

// "windowsEditorWidth": digits only, within int32 and [min, max], else the default (never clamped).
int readEditorWidthSetting(const std::optional<std::string>& value, int fallback, int min, int max);
std::u16string midiSourceName(std::int32_t code);
// A text the host table answered, or "" for none.
inline const char* apiText(const char* text) { return text ? text : ""; }
// n in decimal digits.
std::u16string decimal(long long n);

struct EditorCore {
  // Without a theme store the process's own store serves, made when first needed.
  EditorCore(const EditorHostApi& api, Clock& clock, SettingsStore& settings, themes::Store* themeStore = nullptr);
  ~EditorCore();
  EditorCore(const EditorCore&) = delete;
  EditorCore& operator=(const EditorCore&) = delete;

  // Seams; the window and frame are null while absent. textPaths exists only while its back end runs.
  EditorHostApi hostApi;
  Clock& clock;
  SettingsStore& settings;
  EditorWindow* window = nullptr;
  HostFrame* frame = nullptr;
  std::unique_ptr<TextPathCache> textPaths;
  Dialogs* dialogs = nullptr;  // without it no dialog shows: menus answer 0, the others not at all
  // Windows of their own and the update check, filled by the view; an empty one does nothing.
  std::function<void()> showThemeEditor;
  std::function<void()> refreshThemeEditor;  // the theme editor window shows the colours in use again
  std::function<void()> checkForUpdates;
  std::function<bool()> updateCheckRunning;

  // The panel's controls (buildLayout's table unless another layout is given; MIDI learn follows it).
  const std::vector<Control>& controls() const { return controls_; }
  void setLayout(std::vector<Control> layout);
  // The value each polled parameter had when the core last looked (the timer repaints what moved).
  std::int32_t polledValue(int id) const { return paramCache_[static_cast<std::size_t>(id)]; }
  std::int32_t changeCountSeen() const { return lastChangeCount_; }  // the model's change count, -1: look again
  float headerLinkLeft() const { return headerLinkLeft_; }  // the header link's left edge, as last drawn

  // The window's events, in the view's client pixels. The window layer calls these and the seams above,
  // nothing else: every decision that reads the editor's state is made here.
  // A press: true when the window should capture the mouse. With the browser open the press takes the
  // keyboard focus first, so the browser's keys arrive.
  bool onPointerDown(int x, int y, bool doubleClick);
  void onPointerMove(int x, int y, bool fine);
  struct PointerRelease {
    bool releaseCapture = false;  // the window gives the mouse back (when it still holds it)
    bool gripEnded = false;       // a grip drag ended: the view's size is the one last given
  };
  // The button's release, or the capture taken away (which cancels a slot drag and ends the others).
  PointerRelease onPointerUp(bool captureLost);
  void onPointerLeave() { onMouseLeave(); }
  void onWheel(int steps, int x, int y);  // steps as wheelSteps gives them; 0 does nothing
  // The context-menu request: from the keyboard it has no point; a point is given in client pixels too.
  void onContextMenu(bool fromKeyboard, int x, int y, int screenX, int screenY);
  // The slot drag's cursor while a drag has moved; nothing otherwise.
  std::optional<DragCursor> slotDragCursor() const;
  PointerShape pointerShapeAt(int x, int y, int clientWidth, int clientHeight) const;
  // The browser takes Enter, Escape and the arrows while it is open.
  bool wantsNavigationKeys() const { return browser_.isOpen(); }
  // The write-mode name field's box while the field should exist.
  std::optional<PixelBox> nameFieldBox() const;
  // Painting: the static layer (kept in a buffer of its own while it is current) and the dynamic layer over
  // it, drawn in the dirty canvas rectangle only; paintAll draws both at once without a buffer.
  bool staticLayerStale() const { return backgroundDirty_; }
  void markStaticLayerStale() { backgroundDirty_ = true; }
  void paintStaticLayer(Canvas& canvas);
  void paintDynamicLayer(Canvas& canvas, const RectF& dirty);
  void paintAll(Canvas& canvas);
  const WindowRect& viewRect() const { return sizing_.rect(); }
  const themes::Colors& colorsInUse() const { return themeColors_; }
  // Client pixels to canvas units at the view's size.
  std::pair<float, float> canvasPoint(int x, int y) const;

  // Sizes: the view's own calls; the rest is the sizing part's.
  EditorSizing& sizing() { return sizing_; }
  const EditorSizing& sizing() const { return sizing_; }
  bool setContentScaleFactor(float factor) { return sizing_.setContentScaleFactor(factor); }  // false: invalid
  void checkSizeConstraint(WindowRect& r) const { sizing_.checkSizeConstraint(r); }
  void onSize(const WindowRect& r) { sizing_.onSize(r); }

  // Life with a window: after the window was made, and before it goes.
  void attached(EditorWindow* w);
  void removing();

  void onTimer();

  // Model access and texts.
  std::int32_t getParam(int id) const;
  std::u16string patchName() const;
  void onParamChanged(int id);
  void setStatus(std::u16string text, std::uint64_t durationMs) { tips_.setStatus(std::move(text), durationMs); }
  TooltipStatus& tooltipStatus() { return tips_; }
  const TooltipStatus& tooltipStatus() const { return tips_; }
  void showParamStatus(int id);
  std::u16string valueText(int id) const;

  // Repaints in canvas units.
  void invalidateCanvasRect(const RectF& r);
  void invalidateParam(int id);
  void invalidateAll();

  // Panel input (canvas units). onMouseDown answers whether the view should capture the mouse,
  // onMouseUp whether it should release it; `fine` is the modifier of the fine knob drag.
  void setParamValue(int id, std::int32_t value);
  void stepParam(int id, int delta);
  bool onMouseDown(float x, float y, bool doubleClick);
  void onMouseMove(float x, float y, bool fine);
  bool onMouseUp();
  void onMouseWheel(int steps, float x, float y);
  void onMouseLeave();
  PanelInteraction& panel() { return panel_; }
  const PanelInteraction& panel() const { return panel_; }
  // Keys: the window's keys (handleKey) and the host's own key codes (onKeyDown); true when handled.
  // `commandHeld`: Ctrl, Alt or a system key is down, which leaves every key to the host.
  bool handleKey(Key key, bool commandHeld);
  bool onKeyDown(char16_t key, std::int16_t keyCode, std::int16_t modifiers);
  // The library browser's opening and closing under their own names; the rest is its part's.
  void openBrowser(bool write) { browser_.openBrowser(write); }
  void closeBrowser() { browser_.closeBrowser(); }
  BrowserInteraction& browser() { return browser_; }
  const BrowserInteraction& browser() const { return browser_; }
  // MIDI learn.
  MidiLearn& midiLearn() { return learn_; }
  const MidiLearn& midiLearn() const { return learn_; }
  void setMidiLearnMode(bool on);  // entering closes the browser

  // The system's dialogs. A callback runs after its dialog closed, only when the window is still there
  // (a menu dismissed, empty or shown without dialogs answers 0); it is consumed by the call.
  void trackPopupMenu(const Menu& menu, int screenX, int screenY, const MenuCallback& callback);
  void messageBox(std::u16string_view text, std::u16string_view caption, MessageBoxKind kind,
                  const MenuCallback& callback = {});
  void chooseFolder(std::u16string_view title, const PathCallback& callback);
  void chooseFile(FileDialogMode mode, const PathCallback& callback);
  void promptText(std::u16string_view title, std::u16string_view label, std::u16string_view initial,
                  const PathCallback& callback);
  // Only an absolute path of an item that exists is shown (Explorer selects it in its folder), and only
  // an absolute path of an existing folder is opened: nothing the library holds is ever run.
  void showInExplorer(std::string_view utf8Path);
  void openFolder(std::string_view utf8Path);
  void openWithShell(std::u16string_view target);  // the product's own web pages

  // Menus and library commands (editor/menus.cpp, editor/library_menu.cpp); screen points. Each menu's
  // answer is handled with what the menu showed: its check states, theme list or value list.
  void showMainMenu(int screenX, int screenY);
  void onMainMenuCommand(int id, bool programChangeWasOn, bool wheelWasInverted,
                         const std::vector<themes::Colors>& themeList);
  void showThemeMenu(int screenX, int screenY);
  void onThemeMenuCommand(int id, const std::vector<themes::Colors>& themeList);
  void showParameterMenu(int id, int screenX, int screenY);
  void onParameterMenuCommand(int id, int command, const std::vector<std::int32_t>& values);
  // The theme items of a menu; their colours go to `themeList` (ids 1000 + index).
  void appendThemeItems(Menu& menu, std::vector<themes::Colors>& themeList);
  // The seven size items with `suffix` after "75%" ...; the item of the current size is checked.
  void appendSizeItems(Menu& menu, std::u16string_view suffix) const;
  bool applySizePreset(int id);  // false: no size preset id
  void showFileDialog(bool save);
  void onPatchFileChosen(bool save, const std::u16string& path);
  bool inHeaderLink(float x, float y) const;
  bool showLibraryMenu(float x, float y, int screenX, int screenY);  // false: not over the browser
  void showImportDialog(int screenX, int screenY);
  // The answers of the library menu and of the dialogs its commands open. Each carries what the menu
  // was opened on and finds its bank again by source: the library may change while a dialog is open.
  void onLibraryMenuCommand(int id, const LibraryMenuTarget& target);
  void onExportFolderChosen(const std::u16string& folder, const std::string& source);
  void onDeleteBankAnswer(int answer, const std::string& source, const std::u16string& shortName);
  void onDeletePatchAnswer(int answer, const LibraryMenuTarget& target);
  void onImportMenuCommand(int id);
  void onImportPathChosen(const std::u16string& path);
  RecycleBin recycleBin = RecycleBin::system();  // a seam too: where deleted banks and patches go

  // Drawing (the shell's part of the panel).
  std::uint32_t role(themes::ColorRole r) const { return argbColors_[static_cast<std::size_t>(r)]; }
  void setColors(const themes::Colors& colors);
  // A user's choice of theme: the colours in use, the instance's theme text (always sent) and the store's
  // current theme (saved a little later, once per burst of changes); then the whole window repaints.
  void applyTheme(const themes::Colors& colors, bool fromThemeEditor);
  // Takes over a theme the model changed for this instance; an instance text that is not a theme gets ours.
  void syncThemeFromCore();
  themes::Store& store();
  // Writes a pending store save now (the editor goes).
  void flushThemeStore();
  void drawText(Canvas& canvas, std::u16string_view text, RectF box, float size, std::uint32_t color, bool centred,
                TextFont font);
  // The canvas rectangle the draw calls below paint in (the whole canvas outside a partial paint).
  const RectF& dirtyRect() const { return dirtyRect_; }
  void setDirtyRect(const RectF& r) { dirtyRect_ = r; }
  void drawStaticLayer(Canvas& canvas);
  void drawDynamicLayer(Canvas& canvas);
  void drawPopup(Canvas& canvas);
  void drawTooltip(Canvas& canvas);
  void drawLearnOverlay(Canvas& canvas);

private:
  std::vector<Control> controls_;
  themes::Colors themeColors_;
  std::array<std::uint32_t, themes::kRoleCount> argbColors_{};
  bool backgroundDirty_ = true;
  RectF dirtyRect_{0, 0, kCanvasWidth, kCanvasHeight};
  std::array<std::int32_t, kPolledParamCount> paramCache_{};
  std::int32_t lastChangeCount_ = -1;
  std::uint64_t voiceBits_ = 0;
  float headerLinkLeft_ = 593;
  themes::Store* themeStore_;
  EditorSizing sizing_;
  TooltipStatus tips_;
  MidiLearn learn_;
  PanelInteraction panel_;
  BrowserInteraction browser_;
};

// Per-channel colour helpers of the drawing: role × f (truncated) and a role's colour at an alpha.
std::uint32_t scaledColor(std::uint32_t argb, float f);
std::uint32_t withAlpha(std::uint32_t argb, std::uint8_t alpha);

}  // namespace vey
