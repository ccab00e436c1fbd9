// The library browser in the editor's window under Wine, driven by window messages with the real cursor
// moved first (the drag threshold reads the system's cursor): opened from the display, a slot dragged
// onto a bank with the capture, the copy cursor and the drop, a drag cancelled by the loss of the
// capture, and write mode with its name field. Pictures of each step are kept in browser-captures/.
#ifdef _WIN32
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/win32/desktop_editor.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tests/editor/browser_fake_library.h"
#include "tests/editor/dib_picture.h"
#include "tests/editor/host_window.h"
#include "tests/host/message_pump.h"

namespace vey {
namespace {

using namespace Steinberg;

struct Rig {
  test::FakeLibrary library;
  test::FakeSettings settings;
  themes::Store themes{std::filesystem::path()};
  DesktopEditor* view = nullptr;
  HWND parent = nullptr, child = nullptr;

  Rig() {
    library.add("Factory", 128, true);
    library.add("Bank 10", 3);
    library.add("Imported / Pads", 128);
    library.add("bank 2", 0);
    library.curBank = 1;
    library.curSlot = 1;
    view = new DesktopEditor(nullptr, library.api(), settings, &themes);
    parent = test::makeParent(770, 560, WS_POPUP | WS_VISIBLE);  // client origin at the screen origin
    view->attached(parent, kPlatformTypeHWND);
    ViewRect canvas(0, 0, 770, 560);  // one window pixel per canvas unit
    view->onSize(&canvas);
    child = view->windowHandle();
    host::pumpMessages(30);
  }
  ~Rig() {
    view->removed();
    view->release();
    DestroyWindow(parent);
  }
  // The real cursor goes to the client point first, then the message is sent there.
  void send(UINT message, int x, int y) {
    POINT p{x, y};
    ClientToScreen(child, &p);
    SetCursorPos(p.x, p.y);
    SendMessageW(child, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  void click(int x, int y) {
    send(WM_LBUTTONDOWN, x, y);
    send(WM_LBUTTONUP, x, y);
  }
  void capture(const wchar_t* name) {
    std::filesystem::create_directories("browser-captures");
    test::DibPicture picture(770, 560);
    ASSERT_TRUE(picture.ok());
    view->paintInto(picture.dc, 770, 560);
    EXPECT_TRUE(picture.savePng((std::wstring(L"browser-captures/") + name).c_str()));
    for (int y = 0; y < 560; ++y)
      for (int x = 0; x < 770; ++x) kept[y][x] = picture.pixel(x, y);
  }
  std::uint32_t kept[560][770];  // the last picture, read back
};

bool cursorMoves() {
  POINT before;
  GetCursorPos(&before);
  SetCursorPos(before.x + 7, before.y + 5);
  POINT after;
  GetCursorPos(&after);
  SetCursorPos(before.x, before.y);
  return after.x == before.x + 7 && after.y == before.y + 5;
}

TEST(BrowserWindow, OpenDragCopyAndCancel) {
  if (!cursorMoves()) GTEST_SKIP() << "this display does not move the cursor";
  auto rig = std::make_unique<Rig>();
  EditorCore& core = rig->view->core();
  rig->click(200, 530);  // the display text opens the browser
  ASSERT_TRUE(core.browser().isOpen());
  EXPECT_EQ(core.browser().model().selectedBank, 1);
  rig->capture(L"window-browse.png");
  const std::uint32_t lit = core.role(themes::ColorRole::DisplayText) & 0xFFFFFF;
  EXPECT_EQ(rig->kept[114][158], lit) << "Bank 10's row (02) is selected";
  EXPECT_EQ(rig->kept[94][205], lit) << "slot 2, the program playing, is lit";

  // Press on slot 3 and drag it onto bank 2's row (01): captured, the copy cursor, the row outlined.
  rig->library.log.clear();
  rig->send(WM_LBUTTONDOWN, 260, 114);
  EXPECT_EQ(GetCapture(), rig->child);
  rig->send(WM_MOUSEMOVE, 262, 114);  // inside the system's drag rectangle: not yet a drag
  EXPECT_FALSE(core.browser().slotDrag().moved);
  rig->send(WM_MOUSEMOVE, 120, 94);
  ASSERT_TRUE(core.browser().slotDrag().moved);
  EXPECT_EQ(core.browser().slotDrag().targetBank, 3);
  EXPECT_EQ(GetCursor(), rig->view->copyCursor());
  rig->capture(L"window-drag.png");
  EXPECT_EQ(rig->kept[85][60], lit) << "the drop outline on row 01";
  rig->send(WM_LBUTTONUP, 120, 94);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(rig->library.log, std::vector<std::string>{"copy 1 2 3"});
  EXPECT_EQ(vst::utf16ToUtf8(core.tooltipStatus().statusText()), "copied to 01:bank 2 001");
  rig->capture(L"window-copied.png");

  // Another drag, ended by a window taking the capture: nothing is dropped.
  rig->library.log.clear();
  rig->send(WM_LBUTTONDOWN, 260, 74);
  rig->send(WM_MOUSEMOVE, 260, 254);
  ASSERT_TRUE(core.browser().slotDrag().active);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  SetCapture(rig->parent);
  EXPECT_FALSE(core.browser().slotDrag().active);
  ReleaseCapture();
  rig->send(WM_LBUTTONUP, 260, 254);
  EXPECT_TRUE(rig->library.log.empty());

  // Escape from a drag over the read-only bank: the no-drop cursor, then nothing.
  rig->send(WM_LBUTTONDOWN, 260, 74);
  rig->send(WM_MOUSEMOVE, 100, 74);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_NO)));
  SendMessageW(rig->child, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  EXPECT_FALSE(core.browser().slotDrag().active);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(core.browser().isOpen());
  rig->send(WM_LBUTTONUP, 100, 74);
  EXPECT_TRUE(rig->library.log.empty());
}

TEST(BrowserWindow, WriteModeWithItsNameField) {
  auto rig = std::make_unique<Rig>();
  EditorCore& core = rig->view->core();
  rig->click(500, 495);  // the display's write button
  ASSERT_TRUE(core.browser().isOpen());
  ASSERT_TRUE(core.browser().writeMode());
  const HWND field = rig->view->nameFieldHandle();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(GetFocus(), rig->child) << "the editor takes the keys while the browser is open";
  rig->click(100, 94);  // bank 2, empty: its first slot
  EXPECT_EQ(core.browser().model().selectedBank, 3);
  EXPECT_EQ(core.browser().model().selectedSlot, 0);
  rig->capture(L"window-write.png");
  SetWindowTextW(field, L"Warm Keys");
  SendMessageW(rig->child, kMsgNameFieldKey, VK_RETURN, 0);  // Enter in the field
  EXPECT_EQ(rig->library.log.back(), "save 3 0 Warm Keys");
  EXPECT_FALSE(core.browser().isOpen());
  EXPECT_EQ(rig->view->nameFieldHandle(), nullptr);
  EXPECT_FALSE(IsWindow(field));
}

}  // namespace
}  // namespace vey
#endif
