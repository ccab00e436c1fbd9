// The theme editor window under Wine, opened through the main menu's "Themes...": its controls and
// list, a colour changed through the system colour chooser (driven by a timer that fills in the
// chooser's fields and presses its buttons), a theme saved under a new name, listed in the theme menu,
// applied and deleted; the hex fields; its life with the editor; two editors with one store.
#ifdef _WIN32
#include "editor/win32/theme_editor_window.h"

#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/menus.h"
#include "editor/theme_menu.h"
#include "editor/theme_store.h"
#include "editor/theme_text.h"
#include "editor/win32/desktop_editor.h"
#include "editor/win32/text_convert.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tests/editor/dib_picture.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/host/message_pump.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

using themes::builtins;
using themes::Colors;
using themes::ColorRole;

LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// One host window for every test: a top-level window takes Wine about 2 s to go without a window manager.
HWND testHost() {
  static const HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeyThemeEditorTestHost";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"VeyThemeEditorTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0, 800, 600,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }();
  return window;
}

bool themeEditorClassRegistered() {
  WNDCLASSW wc;
  return GetClassInfoW(editorModule(), kThemeEditorClassName, &wc) != FALSE;
}

// An editor in a host window, with a model behind it and a theme store in a folder of its own: no test
// reads or writes the user's themes.
struct Editor {
  test::TempFolder dir;
  themes::Store own{dir.path()};
  themes::Store& store;
  test::FakeModel model;
  test::FakeSettings settings;
  test::FakeDialogs dialogs;
  HWND host = testHost();
  DesktopEditor* view;

  explicit Editor(themes::Store* shared = nullptr)
      : store(shared ? *shared : own), view(new DesktopEditor(nullptr, model.api(), settings, &store)) {
    view->attached(host, Steinberg::kPlatformTypeHWND);
    view->core().dialogs = &dialogs;  // the editor's menus, answered by the test
  }
  ~Editor() {
    if (view) close();
  }
  void close() {
    view->removed();
    view->release();
    view = nullptr;
  }

  HWND tool() const { return view->themeEditorHandle(); }
  HWND control(int id) const { return GetDlgItem(tool(), id); }
  int listCount() const { return static_cast<int>(SendMessageW(control(themes::kThemeListId), CB_GETCOUNT, 0, 0)); }
  int selection() const { return static_cast<int>(SendMessageW(control(themes::kThemeListId), CB_GETCURSEL, 0, 0)); }
  std::wstring entry(int i) const {
    wchar_t buffer[256] = {};
    SendMessageW(control(themes::kThemeListId), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  int find(const std::wstring& name) const {
    for (int i = 0; i < listCount(); ++i)
      if (entry(i) == name) return i;
    return -1;
  }
  // The user picks an entry of the drop-down list.
  void pick(int index) const {
    const HWND list = control(themes::kThemeListId);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(tool(), WM_COMMAND, MAKEWPARAM(themes::kThemeListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  void click(int id) const { SendMessageW(control(id), BM_CLICK, 0, 0); }
  void type(int id, const wchar_t* text) const { SetWindowTextW(control(id), text); }
  std::wstring hex(ColorRole role) const { return windowText(control(themes::kHexEditFirst + static_cast<int>(role))); }
  bool deleteEnabled() const { return IsWindowEnabled(control(themes::kDeleteButtonId)) != FALSE; }
  Colors colors() const { return view->core().colorsInUse(); }
  std::string storeFile() const { return test::readAll(dir.path() / "themes.json"); }

  // The user picks "Themes..." in the main menu.
  void openFromMenu() {
    dialogs.menuAnswers.push_back(static_cast<int>(MainMenuCommand::Themes));
    view->core().showMainMenu(0, 0);
  }
  // The header corner's menu of sizes and themes as it shows now, answered with `answer`.
  Menu themeMenu(int answer = 0) {
    dialogs.shown.clear();
    dialogs.menuAnswers.push_back(answer);
    view->core().showThemeMenu(0, 0);
    return dialogs.shown.empty() ? Menu{} : dialogs.shown.back().menu;
  }
};

// --- the colour chooser, answered by a timer in its own message loop --------------------------------

// The chooser's red, green and blue fields.
constexpr int kChooserRed = 706, kChooserGreen = 707, kChooserBlue = 708;

struct ChooserScript {
  HWND owner = nullptr;
  bool accept = true;
  int red = 0, green = 0, blue = 0;
  int ticks = 0;
  bool found = false;
  std::wstring title;
  COLORREF initial = 0;  // the colour its fields showed when found
  std::function<void()> instead;  // done in place of an answer, while the chooser is open
};
ChooserScript* script = nullptr;

BOOL CALLBACK findOwnedDialog(HWND h, LPARAM out) {
  wchar_t name[32] = {};
  GetClassNameW(h, name, 32);
  if (std::wstring(name) == L"#32770" && GetWindow(h, GW_OWNER) == script->owner && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  return TRUE;
}

VOID CALLBACK driveChooser(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) {
    // Never found within 10 s: nothing is left open behind the test.
    if (++script->ticks > 200) KillTimer(nullptr, id);
    return;
  }
  KillTimer(nullptr, id);
  script->found = true;
  script->title = windowText(dialog);
  const UINT r = GetDlgItemInt(dialog, kChooserRed, nullptr, FALSE);
  const UINT g = GetDlgItemInt(dialog, kChooserGreen, nullptr, FALSE);
  const UINT b = GetDlgItemInt(dialog, kChooserBlue, nullptr, FALSE);
  script->initial = RGB(r, g, b);
  if (script->instead) {
    script->instead();
    return;
  }
  if (script->accept) {
    SetDlgItemInt(dialog, kChooserRed, static_cast<UINT>(script->red), FALSE);
    SetDlgItemInt(dialog, kChooserGreen, static_cast<UINT>(script->green), FALSE);
    SetDlgItemInt(dialog, kChooserBlue, static_cast<UINT>(script->blue), FALSE);
  }
  const int button = script->accept ? IDOK : IDCANCEL;
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Clicks a role's swatch and answers the chooser it opens; returns once the chooser has closed.
ChooserScript chooseColor(const Editor& e, ColorRole role, std::uint32_t rgb, bool accept,
                          std::function<void()> instead = {}) {
  ChooserScript s;
  s.instead = std::move(instead);
  s.owner = e.tool();
  s.accept = accept;
  s.red = static_cast<int>((rgb >> 16) & 0xFF);
  s.green = static_cast<int>((rgb >> 8) & 0xFF);
  s.blue = static_cast<int>(rgb & 0xFF);
  script = &s;
  SetTimer(nullptr, 0, 50, driveChooser);
  SendMessageW(e.control(themes::kSwatchFirst + static_cast<int>(role)), BM_CLICK, 0, 0);
  script = nullptr;
  return s;
}

// --- captures ---------------------------------------------------------------------------------------

struct GdiplusSession {
  ULONG_PTR token = 0;
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  }
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
};

// The window as it shows on the screen, whole (frame and caption) or its client area.
bool captureWindow(HWND h, const wchar_t* path) {
  SetForegroundWindow(h);
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  host::pumpMessages(300);
  RECT r;
  GetWindowRect(h, &r);
  test::DibPicture picture(r.right - r.left, r.bottom - r.top);
  if (!picture.ok()) return false;
  const HDC screen = GetDC(nullptr);
  BitBlt(picture.dc, 0, 0, picture.w, picture.h, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return picture.savePng(path);
}

// --- tests ------------------------------------------------------------------------------------------

TEST(ThemeEditorWindow, OpensFromTheMenuCommandAsAnOwnedToolWindowWithTheThemesListed) {
  GdiplusSession gdiplus;
  Editor e;
  e.openFromMenu();
  const HWND tool = e.tool();
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(IsWindowVisible(tool));
  wchar_t className[64] = {};
  GetClassNameW(tool, className, 64);
  EXPECT_EQ(std::wstring(className), kThemeEditorClassName);
  EXPECT_EQ(windowText(tool), L"Tavelo Themes");
  EXPECT_EQ(GetWindow(tool, GW_OWNER), e.host);
  EXPECT_TRUE(GetWindowLongPtrW(tool, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongPtrW(tool, GWL_STYLE) & WS_THICKFRAME) << "not resizable";
  RECT client;
  GetClientRect(tool, &client);
  EXPECT_EQ(client.right, 360);
  EXPECT_EQ(client.bottom, 486);

  ASSERT_EQ(e.listCount(), 12);
  EXPECT_EQ(e.entry(0), utf8ToWide((builtins()[0].name + " (default)").c_str()));
  EXPECT_EQ(e.entry(11), utf8ToWide(builtins()[11].name.c_str()));
  EXPECT_EQ(e.selection(), 0);
  EXPECT_FALSE(e.deleteEnabled());
  EXPECT_EQ(e.hex(ColorRole::Panel), L"#B7B79B");
  for (int r = 0; r < 13; ++r) {
    const HWND label = GetWindow(e.control(themes::kHexEditFirst + r), GW_HWNDPREV);
    EXPECT_EQ(windowText(label), utf8ToWide(std::string(themes::kRoles[static_cast<std::size_t>(r)].label).c_str()));
    RECT swatch;
    GetWindowRect(e.control(themes::kSwatchFirst + r), &swatch);
    MapWindowPoints(nullptr, tool, reinterpret_cast<POINT*>(&swatch), 2);
    EXPECT_EQ(swatch.left, 240);
    EXPECT_EQ(swatch.top, 85 + 30 * r);
  }
  std::filesystem::create_directories("theme-captures");
  EXPECT_TRUE(captureWindow(tool, L"theme-captures/theme-editor.png"));

  // Opening again shows the same window.
  e.openFromMenu();
  EXPECT_EQ(e.tool(), tool);
}

// The whole path: a colour changed in the chooser, saved under a new name, listed in the theme
// menu, applied from it, deleted.
TEST(ThemeEditorWindow, AColourFromTheChooserIsSavedListedAppliedAndDeleted) {
  GdiplusSession gdiplus;
  Editor e;
  e.openFromMenu();
  ASSERT_NE(e.tool(), nullptr);

  const ChooserScript chosen = chooseColor(e, ColorRole::Panel, 0x123456, true);
  ASSERT_TRUE(chosen.found);
  EXPECT_EQ(chosen.initial, RGB(0xB7, 0xB7, 0x9B)) << "the chooser starts at the role's colour";
  const Colors edited = [] {
    Colors c = builtins()[0].colors;
    c[ColorRole::Panel] = 0x123456;
    return c;
  }();
  EXPECT_EQ(e.colors(), edited);
  EXPECT_EQ(e.hex(ColorRole::Panel), L"#123456");
  EXPECT_EQ(e.selection(), -1) << "no entry has these colours";
  EXPECT_EQ(e.model.theme, themes::colorsToJson(edited)) << "the instance's theme text";
  EXPECT_EQ(e.store.current, edited);

  e.type(themes::kNameEditId, L"  Sea Blue ");
  e.click(themes::kSaveButtonId);
  ASSERT_EQ(e.store.saved.size(), 1u);
  EXPECT_EQ(e.store.saved[0].name, "Sea Blue");
  EXPECT_EQ(e.storeFile(), themes::storeToJson(edited, e.store.saved));
  ASSERT_EQ(e.listCount(), 13);
  EXPECT_EQ(e.entry(12), L"Sea Blue");
  EXPECT_EQ(e.selection(), 12);
  EXPECT_TRUE(e.deleteEnabled());

  auto listed = [](const Menu& menu) -> const MenuItem* {
    for (const MenuItem& item : menu)
      if (item.text == u"Sea Blue") return &item;
    return nullptr;
  };
  const Menu menu = e.themeMenu();
  const MenuItem* item = listed(menu);
  ASSERT_NE(item, nullptr) << "the theme menu lists it";
  EXPECT_TRUE(item->checked);
  EXPECT_TRUE((item - 1)->separator) << "after the built-ins";

  // Another theme picked in the window, then the saved one chosen from the menu.
  const int blue = e.find(L"Blue");
  ASSERT_GE(blue, 0);
  e.pick(blue);
  EXPECT_EQ(e.colors(), builtins()[static_cast<std::size_t>(blue)].colors);
  EXPECT_EQ(windowText(e.control(themes::kNameEditId)), L"Blue");
  EXPECT_FALSE(e.deleteEnabled());
  e.themeMenu(item->id);
  EXPECT_EQ(e.colors(), edited) << "applied from the menu";
  EXPECT_EQ(e.hex(ColorRole::Panel), L"#123456") << "the window follows a change made elsewhere";
  EXPECT_EQ(e.selection(), 12);
  constexpr int w = 770, h = 560;
  test::DibPicture picture(w, h);
  ASSERT_TRUE(picture.ok());
  e.view->paintInto(picture.dc, w, h);
  EXPECT_EQ(picture.pixel(3, 300), 0x123456u);
  EXPECT_EQ(picture.pixel(300, 100), 0x123456u);
  std::filesystem::create_directories("theme-captures");
  EXPECT_TRUE(picture.savePng(L"theme-captures/saved-theme-applied.png"));

  e.pick(12);
  e.click(themes::kDeleteButtonId);
  EXPECT_TRUE(e.store.saved.empty());
  EXPECT_EQ(e.storeFile(), themes::storeToJson(edited, {}));
  EXPECT_EQ(e.listCount(), 12);
  EXPECT_EQ(e.selection(), -1);
  EXPECT_FALSE(e.deleteEnabled());
  EXPECT_EQ(e.colors(), edited) << "deleting keeps the colours";
  EXPECT_EQ(listed(e.themeMenu()), nullptr);
}

TEST(ThemeEditorWindow, TheChooserCancelledOrAnsweredWithTheSameColourChangesNothingButTheFields) {
  Editor e;
  e.openFromMenu();
  const Colors before = e.colors();
  e.type(themes::kHexEditFirst + 4, L"#12");  // half typed: kept as it is
  EXPECT_EQ(e.hex(ColorRole::KnobBody), L"#12");
  EXPECT_TRUE(chooseColor(e, ColorRole::KnobBody, 0x123456, false).found);
  EXPECT_EQ(e.colors(), before);
  EXPECT_EQ(e.hex(ColorRole::KnobBody), L"#12") << "cancelled: nothing at all";
  const std::uint32_t same = before[ColorRole::KnobBody];
  EXPECT_TRUE(chooseColor(e, ColorRole::KnobBody, same, true).found);
  EXPECT_EQ(e.colors(), before);
  EXPECT_EQ(e.hex(ColorRole::KnobBody), utf8ToWide(themes::hexColorText(same).c_str())) << "rewritten";
  EXPECT_EQ(e.store.saveDue, 0u) << "nothing to save";
}

// The host may close the editor while the chooser runs its own loop: the chooser goes with the window
// and nothing touches the editor afterwards.
TEST(ThemeEditorWindow, TheEditorClosedWhileTheChooserIsOpenTakesItAlong) {
  Editor e;
  e.openFromMenu();
  const HWND tool = e.tool();
  HWND chooser = nullptr;
  const ChooserScript s = chooseColor(e, ColorRole::Panel, 0x123456, true, [&] {
    EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&chooser));
    e.close();
  });
  EXPECT_TRUE(s.found);
  EXPECT_EQ(e.view, nullptr);
  EXPECT_FALSE(IsWindow(tool));
  EXPECT_FALSE(IsWindow(chooser));
  EXPECT_FALSE(themeEditorClassRegistered());
  EXPECT_EQ(e.store.current, builtins()[0].colors);
}

TEST(ThemeEditorWindow, HexFieldsApplyCompleteColoursAsTheyAreTyped) {
  struct Case {
    const wchar_t* text;
    std::uint32_t panel;  // expected afterwards
  };
  const std::uint32_t start = builtins()[0].colors[ColorRole::Panel];
  const Case cases[] = {{L"#12", start}, {L"#123456", 0x123456}, {L"654321", 0x654321}, {L" #ABCDEF ", 0xABCDEF},
                        {L"#12345G", start}, {L"", start}};
  Editor e;
  e.openFromMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.text));
    e.view->applyTheme(builtins()[0].colors, false);  // from the menu: the fields show it again
    ASSERT_EQ(e.hex(ColorRole::Panel), L"#B7B79B");
    e.type(themes::kHexEditFirst, c.text);
    EXPECT_EQ(e.colors()[ColorRole::Panel], c.panel);
    EXPECT_EQ(e.hex(ColorRole::Panel), c.text) << "the field keeps what was typed";
    EXPECT_EQ(e.selection(), c.panel == start ? 0 : -1);
  }
  // Typing a built-in's colours back selects it again.
  e.type(themes::kHexEditFirst, L"#000000");
  EXPECT_EQ(e.selection(), -1);
  e.type(themes::kHexEditFirst, L"#B7B79B");
  EXPECT_EQ(e.selection(), 0);
}

TEST(ThemeEditorWindow, ClosingAndReopeningMakesANewWindowWithAFreshListAndTheEditorTakesItAlong) {
  Editor e;
  e.openFromMenu();
  const HWND first = e.tool();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(themeEditorClassRegistered());
  SendMessageW(first, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(e.tool(), nullptr);
  EXPECT_FALSE(themeEditorClassRegistered()) << "the class goes with its last window";

  // A theme file and a saved theme added while it was closed appear in the new window's list.
  e.dir.write("Themes/Amber.json", "{\"panel\":\"#FFBF00\"}");
  e.store.saveNamed(builtins()[3].colors, "Mine");
  e.openFromMenu();
  ASSERT_NE(e.tool(), nullptr);
  ASSERT_EQ(e.listCount(), 14);
  EXPECT_EQ(e.entry(12), L"Mine");
  EXPECT_EQ(e.entry(13), L"Amber");
  e.pick(13);
  EXPECT_EQ(e.colors()[ColorRole::Panel], 0xFFBF00u);
  EXPECT_FALSE(e.deleteEnabled()) << "a theme file is not deleted from here";

  // The editor going takes its window with it.
  const HWND second = e.tool();
  e.close();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(themeEditorClassRegistered());
}

TEST(ThemeEditorWindow, TwoEditorsHaveTheirOwnWindowsAndOneStore) {
  test::TempFolder dir;
  themes::Store shared{dir.path()};
  Editor a(&shared), b(&shared);
  a.openFromMenu();
  b.openFromMenu();
  ASSERT_NE(a.tool(), nullptr);
  ASSERT_NE(b.tool(), nullptr);
  EXPECT_NE(a.tool(), b.tool());
  a.pick(a.find(L"Blue"));
  EXPECT_EQ(a.colors(), builtins()[static_cast<std::size_t>(a.find(L"Blue"))].colors);
  EXPECT_EQ(b.colors(), builtins()[0].colors) << "the other editor keeps its colours";
  EXPECT_EQ(b.selection(), 0);
  a.type(themes::kNameEditId, L"Shared");
  a.click(themes::kSaveButtonId);
  EXPECT_EQ(shared.saved.size(), 1u);
  SendMessageW(b.tool(), WM_CLOSE, 0, 0);
  b.openFromMenu();
  EXPECT_EQ(b.find(L"Shared"), 12) << "saved by the other editor";
  const HWND bTool = b.tool();
  a.close();
  EXPECT_TRUE(IsWindow(bTool));
  EXPECT_TRUE(themeEditorClassRegistered()) << "one window of the class is left";
}

}  // namespace
}  // namespace vey
#endif
