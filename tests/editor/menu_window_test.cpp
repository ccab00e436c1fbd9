// The main menu under Wine, opened with a click on the display row's menu button of a real view or with
// the context-menu key: its items as the system shows them, with their checked and greyed states, and
// commands picked with keys.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/win32/desktop_editor.h"
#include "editor/win32/text_convert.h"
#include "tests/editor/host_window.h"
#include "tests/editor/modal_driver.h"

namespace vey {
namespace {

using namespace Steinberg;

// The model's menu states and the commands it was given; the rest of the table stays empty.
struct MenuModel {
  bool programChange = true;
  bool wheelInverted = false;
  int notesOff = 0;
  std::vector<int> programChangeSet;
  EditorHostApi api() {
    EditorHostApi a;
    a.context = reinterpret_cast<SynthEditorCore*>(this);
    a.programChangeEnabled = [](SynthEditorCore* c) { return self(c).programChange; };
    a.mouseWheelInverted = [](SynthEditorCore* c) { return self(c).wheelInverted; };
    a.allNotesOff = [](SynthEditorCore* c) { ++self(c).notesOff; };
    a.setProgramChangeEnabled = [](SynthEditorCore* c, int on) { self(c).programChangeSet.push_back(on); };
    return a;
  }
  static MenuModel& self(SynthEditorCore* c) { return *reinterpret_cast<MenuModel*>(c); }
};

// One line per item: "-" for a line, "[x] " checked, "(grey) " greyed, "text =id" or "text >n" for a
// submenu of n items.
std::vector<std::string> listing(HMENU menu) {
  std::vector<std::string> out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const HMENU sub = GetSubMenu(menu, i);
    // A submenu's item count sits in the high byte, where it could pass for a line's flag.
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (sub ? 0xFFu : ~0u);
    if (state & MF_SEPARATOR) {
      out.push_back("-");
      continue;
    }
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    std::string line = std::string(state & MF_CHECKED ? "[x] " : "") + (state & MF_GRAYED ? "(grey) " : "") +
                       wideToUtf8(text);
    if (sub) line += " >" + std::to_string(GetMenuItemCount(sub));
    else line += " =" + std::to_string(GetMenuItemID(menu, i));
    out.push_back(line);
  }
  return out;
}

TEST(MainMenuWindow, OpensFromTheMenuButtonWithItsStatesAndRunsAPickedCommand) {
  MenuModel model;
  const HWND host = test::sharedParent();
  auto* view = new DesktopEditor(nullptr, model.api(), test::settings(), &test::themeStore());
  ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
  view->core().updateCheckRunning = [] { return true; };
  RECT client;
  GetClientRect(view->windowHandle(), &client);
  // The display row's menu button, in window pixels.
  const LPARAM button = MAKELPARAM(517 * client.right / kCanvasWidth, 536 * client.bottom / kCanvasHeight);

  struct Case {
    const char* what;
    std::vector<WPARAM> keys;
    int notesOff;
    std::vector<int> programChangeSet;
    bool fromKeyboard = false;  // opened with the context-menu key instead of a click
  };
  const std::vector<Case> cases = {
      {"All notes off", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 1, {}},
      {"Program change, on before", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 1, {0}},
      {"dismissed", {VK_ESCAPE}, 1, {0}},
      {"All notes off, menu key", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 2, {0}, true},
  };
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    test::Driver driver({[&] {
                           const HWND m = test::menuWindow();
                           if (!m || !IsWindowVisible(m)) return false;
                           shown = listing(reinterpret_cast<HMENU>(SendMessageW(m, MN_GETHMENU, 0, 0)));
                           return true;
                         },
                         test::menuKeys(c.keys)});
    // The click opens the menu inside the window's own message handling, as a user's click does.
    if (c.fromKeyboard) {
      // The menu opens at the screen's corner; the pointer is kept off it, so no item starts hovered.
      SetCursorPos(1500, 1100);
      SendMessageW(view->windowHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->windowHandle()), -1);
    } else {
      SendMessageW(view->windowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, button);
      SendMessageW(view->windowHandle(), WM_LBUTTONUP, 0, button);
    }
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(model.notesOff, c.notesOff);
    EXPECT_EQ(model.programChangeSet, c.programChangeSet);
    // The theme submenu holds the built-in themes and whatever the store has.
    ASSERT_EQ(shown.size(), 15u);
    EXPECT_EQ(shown[10].rfind("Select theme >", 0), 0u) << shown[10];
    EXPECT_GE(std::stoi(shown[10].substr(14)), 1);
    shown[10] = "Select theme";
    EXPECT_EQ(shown, (std::vector<std::string>{"Initialize patch =10", "-", "Load patch file... =11",
                                               "Save patch file... =12", "-", "MIDI Learn =13",
                                               "[x] Program change =17", "All notes off =14", "-",
                                               "Select size >7", "Select theme", "Themes... =15",
                                               "Invert mouse wheel =18", "-", "(grey) Check for updates... =16"}));
  }
  view->removed();
  view->release();
}

TEST(MainMenuWindow, TheHostDroppingTheViewWhileTheMenuIsOpenRunsNothing) {
  MenuModel model;
  const HWND host = test::sharedParent();
  auto* view = new DesktopEditor(nullptr, model.api(), test::settings(), &test::themeStore());
  ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
  const HWND window = view->windowHandle();
  RECT client;
  GetClientRect(window, &client);
  const LPARAM button = MAKELPARAM(517 * client.right / kCanvasWidth, 536 * client.bottom / kCanvasHeight);
  bool wasOpen = false;
  test::Driver driver({[&] {
                         const HWND m = test::menuWindow();
                         if (!m || !IsWindowVisible(m)) return false;
                         wasOpen = true;
                         view->removed();
                         view->release();  // the last reference but the menu's own
                         return true;
                       },
                       [] {
                         // "All notes off", if the menu is still there to pick from.
                         if (const HWND m = test::menuWindow(); m && IsWindowVisible(m))
                           for (int i = 0; i < 6; ++i) test::postKey(m, VK_DOWN);
                         if (const HWND m = test::menuWindow(); m && IsWindowVisible(m)) test::postKey(m, VK_RETURN);
                         return true;
                       }});
  // The view and its window go from inside the click's own handling.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, button);
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(wasOpen);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(model.notesOff, 0);
  EXPECT_EQ(editorWindowClass().useCount, 0);
}

}  // namespace
}  // namespace vey
#endif
