// The editor view and its window under Wine: sizes at three scales, the platform type, the window life
// table (open and close many times, the parent destroyed first, removal inside the timer, two views at
// once), the class count, focus hand-back, dialog codes, a saved width fitted to a small work area, the
// first frame, and a painted picture in the theme's colours.
#ifdef _WIN32
#include "editor/win32/desktop_editor.h"
#include "editor/win32/gdiplus_canvas.h"
#include "editor/win32/key_map.h"
#include "editor/win32/text_convert.h"

#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/controller.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/editor/dib_picture.h"
#include "tests/editor/fake_dialogs.h"
#include "editor/menus.h"
#include "editor/recording_canvas.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/fake_text.h"
#include "tests/editor/host_window.h"
#include "tests/host/message_pump.h"

namespace vey {
namespace {

using namespace Steinberg;

using test::makeParent;
using test::settings;
using test::themeStore;

void pump(DWORD ms) { host::pumpMessages(ms); }

bool classRegistered() {
  WNDCLASSW wc;
  return GetClassInfoW(editorModule(), kEditorWindowClassName, &wc) != FALSE;
}

// A host frame that resizes at once, as most hosts do.
struct ImmediateFrame : IPlugFrame {
  std::vector<ViewRect> requests;
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override {
    requests.push_back(*size);
    return view->onSize(size);
  }
  tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

TEST(DesktopEditorWindow, OpensAtThePartsSizesAndSupportsOnlyHwnd) {
  struct Case {
    float scale;
    int width, height;
  };
  for (const Case c : {Case{1.0f, 700, 509}, Case{1.5f, 1050, 764}, Case{2.0f, 1400, 1018}}) {
    auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
    EXPECT_EQ(scale->setContentScaleFactor(c.scale), kResultOk);
    scale->release();
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), c.width);
    EXPECT_EQ(size.getHeight(), c.height);
    const HWND parent = makeParent(c.width + 50, c.height + 80);
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    const HWND child = FindWindowExW(parent, nullptr, kEditorWindowClassName, nullptr);
    ASSERT_NE(child, nullptr);
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, c.height);
    view->removed();
    EXPECT_EQ(FindWindowExW(parent, nullptr, kEditorWindowClassName, nullptr), nullptr);
    view->release();
    DestroyWindow(parent);
  }
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
  for (const char* other : {"hwnd", "NSView", "X11EmbedWindowID", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse);
  EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  EXPECT_EQ(view->canResize(), kResultTrue);
  EXPECT_EQ(view->setContentScaleFactor(0), kInvalidArgument);
  view->release();
}

TEST(DesktopEditorWindow, LifetimeTable) {
  // Open and close fifty times in one process, re-attaching the same view.
  {
    auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    const HWND parent = makeParent();
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
      ASSERT_NE(view->windowHandle(), nullptr) << i;
      if (i % 10 == 0) pump(60);
      view->removed();
      ASSERT_EQ(view->windowHandle(), nullptr);
      EXPECT_FALSE(classRegistered());
    }
    view->release();
    DestroyWindow(parent);
  }
  // The host destroys its parent window before calling removed().
  {
    auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    const HWND parent = makeParent();
    view->attached(parent, kPlatformTypeHWND);
    pump(60);
    DestroyWindow(parent);
    EXPECT_EQ(view->windowHandle(), nullptr);
    EXPECT_EQ(view->core().window, nullptr);
    EXPECT_EQ(editorWindowClass().useCount, 0);
    view->removed();
    EXPECT_FALSE(classRegistered());
    view->release();
  }
  // Two views of two instances at once share one class registration.
  {
    auto* a = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    auto* b = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    const HWND pa = makeParent(), pb = makeParent();
    a->attached(pa, kPlatformTypeHWND);
    b->attached(pb, kPlatformTypeHWND);
    EXPECT_EQ(editorWindowClass().useCount, 2);
    pump(120);
    a->removed();
    EXPECT_TRUE(classRegistered());
    pump(60);
    b->removed();
    EXPECT_FALSE(classRegistered());
    a->release();
    b->release();
    DestroyWindow(pa);
    DestroyWindow(pb);
  }
}

struct RemovingModel {
  IPlugView* view = nullptr;
  int ticks = 0;
};

TEST(DesktopEditorWindow, RemovalInsideTheTimerLeavesNothingBehind) {
  RemovingModel model;
  EditorHostApi api;
  api.context = reinterpret_cast<SynthEditorCore*>(&model);
  // The model's change counter is polled by the timer; this host removes the view from inside it.
  api.changeCount = [](SynthEditorCore* c) {
    auto& m = *reinterpret_cast<RemovingModel*>(c);
    if (++m.ticks == 3) m.view->removed();
    return m.ticks;
  };
  api.paramValue = [](SynthEditorCore*, int) { return 7; };
  auto* view = new DesktopEditor(nullptr, api, settings(), &themeStore());
  model.view = view;
  const HWND parent = makeParent();
  view->attached(parent, kPlatformTypeHWND);
  pump(400);
  EXPECT_GE(model.ticks, 3);
  EXPECT_EQ(view->windowHandle(), nullptr);
  EXPECT_EQ(FindWindowExW(parent, nullptr, kEditorWindowClassName, nullptr), nullptr);
  EXPECT_FALSE(classRegistered());
  view->release();
  DestroyWindow(parent);
}

TEST(DesktopEditorWindow, AModalCallKeepsTheViewAliveAndReportsAWindowThatWent) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  const HWND parent = makeParent();
  view->attached(parent, kPlatformTypeHWND);
  EXPECT_TRUE(view->runModal([] { pump(60); }));
  // The host closes the editor and drops its reference from inside the nested loop.
  bool alive = false;
  const bool answer = view->runModal([&] {
    view->removed();
    view->release();
    alive = view->windowHandle() == nullptr && view->core().window == nullptr;
  });
  EXPECT_TRUE(alive);
  EXPECT_FALSE(answer) << "the call's answer is not acted on";
  DestroyWindow(parent);
}

TEST(DesktopEditorWindow, AStaleClassIsTakenOverAndTheGripClosesAPopupOrAsksTheHost) {
  // A class of the same name left registered makes the first registration fail; it is replaced.
  WNDCLASSW wc{};
  wc.lpfnWndProc = test::hostWindowProc;
  wc.hInstance = editorModule();
  wc.lpszClassName = kEditorWindowClassName;
  ASSERT_NE(RegisterClassW(&wc), 0);
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  ImmediateFrame frame;
  view->setFrame(&frame);
  const HWND parent = makeParent(1000, 800);
  view->attached(parent, kPlatformTypeHWND);
  const HWND child = view->windowHandle();
  ASSERT_NE(child, nullptr);
  // A press on the grip while a value popup is open is a press outside the popup: it closes the popup and
  // hides the tooltip, and starts no resize.
  EditorCore& core = view->core();
  core.panel().openPopup(78);
  core.tooltipStatus().showTooltip(-1, u"tip", 0, 0);
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(695, 505));
  EXPECT_EQ(core.panel().popupParam(), -1);
  EXPECT_FALSE(core.tooltipStatus().tooltipVisible());
  EXPECT_FALSE(core.sizing().gripDragging());
  EXPECT_NE(GetCapture(), child);
  SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(695, 505));
  // Press in the grip's corner, move 100 pixels right, release: one request per move, saved once. The
  // grip follows the pointer on the screen.
  POINT press{695, 505};
  ClientToScreen(child, &press);
  SetCursorPos(press.x, press.y);
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(695, 505));
  EXPECT_TRUE(core.sizing().gripDragging());
  EXPECT_EQ(GetCapture(), child);
  SetCursorPos(press.x + 100, press.y);
  SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(795, 505));
  ASSERT_EQ(frame.requests.size(), 1u);
  EXPECT_EQ(frame.requests[0].getWidth(), 800);
  EXPECT_EQ(frame.requests[0].getHeight(), 582);
  SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(795, 505));
  EXPECT_FALSE(core.sizing().gripDragging());
  EXPECT_EQ(core.sizing().editorWidth(), 800);
  EXPECT_EQ(settings().values["windowsEditorWidth"], "800");
  settings().values.clear();
  RECT client;
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, 800);
  view->removed();
  view->release();
  DestroyWindow(parent);
}

TEST(DesktopEditorWindow, HostAndOwnResizesFollowTheSavingRules) {
  settings().values.clear();
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  ImmediateFrame frame;
  view->setFrame(&frame);
  const HWND parent = makeParent(1800, 1400);
  view->attached(parent, kPlatformTypeHWND);
  // Within a second of attaching, a host resize is not the user's width.
  ViewRect early(0, 0, 760, 553);
  view->onSize(&early);
  pump(600);
  EXPECT_EQ(settings().values.count("windowsEditorWidth"), 0u);
  pump(500);
  // Afterwards a burst of host sizes is saved once, 400 ms after the last.
  for (int w : {780, 800, 820}) {
    ViewRect r(0, 0, w, 0);
    view->checkSizeConstraint(&r);
    view->onSize(&r);
    pump(100);
  }
  EXPECT_EQ(settings().values.count("windowsEditorWidth"), 0u);
  pump(450);
  EXPECT_EQ(settings().values["windowsEditorWidth"], "820");
  RECT client;
  GetClientRect(view->windowHandle(), &client);
  EXPECT_EQ(client.right, 820);
  EXPECT_EQ(client.bottom, 596);
  // The editor's own scale request, answered by the host, is not saved.
  settings().values.clear();
  EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
  ASSERT_FALSE(frame.requests.empty());
  EXPECT_EQ(frame.requests.back().getWidth(), 1640);
  pump(600);
  EXPECT_EQ(settings().values.count("windowsEditorWidth"), 0u);
  GetClientRect(view->windowHandle(), &client);
  EXPECT_EQ(client.right, 1640);
  view->removed();
  view->release();
  DestroyWindow(parent);
}

// A width saved on a large screen, opened where the work area is smaller: the view asks the host for the
// largest width that fits, as its own request, so the setting keeps the user's width.
TEST(DesktopEditorWindow, ASavedWidthTooLargeForTheWorkAreaIsFittedAndNotSaved) {
  struct WorkArea {
    RECT kept{};
    explicit WorkArea(RECT r) {
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &kept, 0);
      SystemParametersInfoW(SPI_SETWORKAREA, 0, &r, 0);
    }
    ~WorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &kept, 0); }
  } area(RECT{0, 0, 1024, 768});
  struct Case {
    const char* setting;
    std::vector<std::pair<int, int>> requests;
    int width, height;
  };
  const Case cases[] = {
      {"1600", {{1024, 745}}, 1024, 745},
      {"1000", {}, 1000, 727},  // fits: nothing is asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    settings().values = {{"windowsEditorWidth", c.setting}};
    settings().writes = 0;
    auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    ImmediateFrame frame;
    view->setFrame(&frame);
    const HWND parent = makeParent(1650, 1250);
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    std::vector<std::pair<int, int>> asked;
    for (const ViewRect& r : frame.requests) asked.emplace_back(r.getWidth(), r.getHeight());
    EXPECT_EQ(asked, c.requests);
    RECT client;
    GetClientRect(view->windowHandle(), &client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, c.height);
    pump(1500);
    EXPECT_EQ(settings().writes, 0);
    EXPECT_EQ(settings().values["windowsEditorWidth"], c.setting);
    view->removed();
    view->release();
    DestroyWindow(parent);
  }
  settings().values.clear();
}

// Before the host's message loop runs again, the window already shows the panel, or where the host shows
// its window only later, the panel's colour until the first paint: never a black frame first.
TEST(DesktopEditorWindow, TheFirstFrameIsThePanel) {
  auto firstFrame = [](HWND child) {
    auto picture = std::make_unique<test::DibPicture>(700, 509);
    const HDC dc = GetDC(child);
    BitBlt(picture->dc, 0, 0, 700, 509, dc, 0, 0, SRCCOPY);
    ReleaseDC(child, dc);
    return picture;
  };
  for (bool shownLater : {false, true}) {
    SCOPED_TRACE(shownLater ? "a host window shown after attaching" : "a shown host window");
    auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
    const HWND parent = makeParent(800, 600, shownLater ? WS_OVERLAPPEDWINDOW : WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    if (shownLater) {
      // Windows erases a window it shows before anything paints it; Wine leaves that to the paint, so the
      // erase comes here as the system sends it.
      ShowWindow(parent, SW_SHOWNORMAL);
      const HDC dc = GetDC(view->windowHandle());
      SendMessageW(view->windowHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(view->windowHandle(), dc);
    }
    const auto picture = firstFrame(view->windowHandle());
    ASSERT_TRUE(picture->ok());
    EXPECT_EQ(picture->pixel(2, 270), 0xB7B79Bu);    // the panel between two sections
    EXPECT_EQ(picture->pixel(697, 200), 0xB7B79Bu);  // right of the sections
    if (!shownLater) {
      EXPECT_EQ(picture->pixel(150, 37), 0x3B3B38u);  // a section's title strip
    }
    view->removed();
    view->release();
    DestroyWindow(parent);
  }
}

TEST(DesktopEditorWindow, DialogCodesAndKeysGoBackToTheHost) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  const HWND parent = makeParent();
  view->attached(parent, kPlatformTypeHWND);
  const HWND child = view->windowHandle();
  MSG enter{child, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  MSG down{child, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
  EXPECT_EQ(SendMessageW(child, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)), 0x80);
  view->core().openBrowser(false);
  EXPECT_EQ(SendMessageW(child, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)), 0x85);
  EXPECT_EQ(SendMessageW(child, WM_GETDLGCODE, VK_DOWN, reinterpret_cast<LPARAM>(&down)), 0x81);
  view->core().closeBrowser();
  // The focus came from the host window: a key the editor does not take goes back there.
  SetFocus(parent);
  SetFocus(child);
  ASSERT_EQ(GetFocus(), child);
  SendMessageW(child, WM_KEYDOWN, VK_SPACE, 0x00390001);
  EXPECT_EQ(GetFocus(), parent);
  MSG posted;
  ASSERT_TRUE(PeekMessageW(&posted, parent, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(posted.wParam, static_cast<WPARAM>(VK_SPACE));
  EXPECT_EQ(posted.lParam, 0x00390001);
  // A host that forwards keys reaches the editor only while the focus is elsewhere; inside the editor's
  // window the key comes as its own message, so one Escape closes one thing.
  view->core().panel().openPopup(78);
  SetFocus(child);
  EXPECT_EQ(view->onKeyDown(0, 6, 0), kResultFalse);  // KEY_ESCAPE
  EXPECT_EQ(view->core().panel().popupParam(), 78);
  SetFocus(parent);
  EXPECT_EQ(view->onKeyDown(0, 6, 0), kResultTrue);
  EXPECT_EQ(view->core().panel().popupParam(), -1);
  view->removed();
  view->release();
  DestroyWindow(parent);
}

// The context-menu request and the menu button open the main menu at their screen points; a request
// while a value popup is open only closes the popup.
TEST(DesktopEditorWindow, ContextMenuRequestsAndTheMenuButtonOpenTheMainMenu) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  const HWND parent = makeParent();
  view->attached(parent, kPlatformTypeHWND);
  const HWND child = view->windowHandle();
  test::FakeDialogs dialogs;
  view->core().dialogs = &dialogs;
  auto shownAt = [&](std::size_t i) {
    EXPECT_GT(dialogs.shown.size(), i);
    if (dialogs.shown.size() <= i) return std::string("<none>");
    const test::FakeDialogs::Shown& s = dialogs.shown[i];
    return test::FakeDialogs::listing(s.menu)[0] + " @" + std::to_string(s.x) + "," + std::to_string(s.y);
  };
  SendMessageW(child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child), MAKELPARAM(-20, 300));
  EXPECT_EQ(shownAt(0), "Initialize patch =10 @-20,300");
  SetCursorPos(123, 234);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 123);
  const std::string atCursor = " @" + std::to_string(cursor.x) + "," + std::to_string(cursor.y);
  // From the keyboard there is no point: the menu gets the request's own (-1, -1).
  SendMessageW(child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child), static_cast<LPARAM>(-1));
  EXPECT_EQ(shownAt(1), "Initialize patch =10 @-1,-1");
  // The menu button at canvas (500, 530) of a 700 by 509 view.
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(455, 482));
  SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(455, 482));
  EXPECT_EQ(shownAt(2), "Initialize patch =10" + atCursor);
  view->core().panel().openPopup(82);
  SendMessageW(child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child), MAKELPARAM(40, 50));
  EXPECT_EQ(view->core().panel().popupParam(), -1);
  EXPECT_EQ(dialogs.shown.size(), 3u);
  view->core().dialogs = nullptr;
  view->removed();
  view->release();
  DestroyWindow(parent);
}

TEST(DesktopEditorWindow, NameFieldLivesWithWriteModeAndKeepsEnterAndEscape) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  const HWND parent = makeParent();
  view->attached(parent, kPlatformTypeHWND);
  const HWND child = view->windowHandle();
  view->updateNameField();
  EXPECT_EQ(view->nameFieldHandle(), nullptr);
  EXPECT_FALSE(view->readNameField());
  view->core().openBrowser(true);
  view->updateNameField();
  const HWND field = view->nameFieldHandle();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(GetParent(field), child);
  RECT r;
  GetWindowRect(field, &r);
  MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
  // The canvas box (300, 38, 200, 19) at 700 x 509, truncated.
  EXPECT_EQ(r.left, 272);
  EXPECT_EQ(r.top, 34);
  EXPECT_EQ(r.right - r.left, 181);
  EXPECT_EQ(r.bottom - r.top, 17);
  EXPECT_EQ(view->readNameField(), std::optional<std::wstring>(L"Init"));
  SendMessageW(field, WM_KEYDOWN, VK_ESCAPE, 0);
  MSG posted;
  ASSERT_TRUE(PeekMessageW(&posted, child, kMsgNameFieldKey, kMsgNameFieldKey, PM_REMOVE));
  EXPECT_EQ(posted.wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(SendMessageW(field, WM_CHAR, 13, 0), 0);
  EXPECT_EQ(SendMessageW(field, WM_CHAR, 27, 0), 0);
  SendMessageW(field, EM_SETSEL, 4, 4);
  SendMessageW(field, WM_CHAR, 'x', 0);
  EXPECT_EQ(view->readNameField(), std::optional<std::wstring>(L"Initx"));
  // The field follows a host resize and goes when write mode ends.
  ViewRect bigger(0, 0, 770, 560);
  view->onSize(&bigger);
  GetWindowRect(field, &r);
  EXPECT_EQ(r.right - r.left, 200);
  // The host closes and reopens the view in write mode: the new window has its field and the keyboard.
  view->removed();
  EXPECT_FALSE(IsWindow(field));
  ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
  const HWND again = view->nameFieldHandle();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetParent(again), view->windowHandle());
  EXPECT_TRUE(GetFocus() == view->windowHandle() || IsChild(view->windowHandle(), GetFocus()));
  view->core().closeBrowser();
  view->updateNameField();
  EXPECT_EQ(view->nameFieldHandle(), nullptr);
  EXPECT_FALSE(IsWindow(again));
  view->removed();
  view->release();
  DestroyWindow(parent);
}

TEST(DesktopEditorWindow, TheDragCursorIsBuiltOnce) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  const HCURSOR cursor = view->copyCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_NE(cursor, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  EXPECT_EQ(view->copyCursor(), cursor);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 1u);
  EXPECT_EQ(info.yHotspot, 1u);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  view->release();
}

TEST(DesktopEditorWindow, TextConversionsBothWays) {
  EXPECT_EQ(utf8ToWide(nullptr), L"");
  EXPECT_EQ(utf8ToWide(""), L"");
  EXPECT_EQ(utf8ToWide("Init \xC3\xA9\xF0\x9F\x98\x80"), L"Init \u00E9\U0001F600");
  EXPECT_EQ(utf8ToWide("a\xC3\x28"), L"a\uFFFD(") << "ill-formed input is replaced, not refused";
  EXPECT_EQ(wideToUtf8(L""), "");
  EXPECT_EQ(wideToUtf8(L"Init \u00E9\U0001F600"), "Init \xC3\xA9\xF0\x9F\x98\x80");
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(wideToUtf8(lone), "a\xEF\xBF\xBD");
}

TEST(DesktopEditorWindow, WheelStepsAndGripCorner) {
  struct Wheel {
    int delta, steps;
  };
  for (const Wheel w : {Wheel{120, 8}, Wheel{-120, -8}, Wheel{8, 1}, Wheel{1, 1}, Wheel{-1, -1}, Wheel{0, 0},
                        Wheel{240, 16}})
    EXPECT_EQ(wheelSteps(w.delta), w.steps) << w.delta;
  EXPECT_EQ(gripZone(1.0f), 22);
  EXPECT_EQ(gripZone(578.0f / 770), 17);
  EXPECT_EQ(gripZone(200.0f / 770), 8);
}

TEST(DesktopEditorWindow, VirtualKeysMapToTheEditorsKeys) {
  const std::pair<WPARAM, Key> cases[] = {
      {VK_RETURN, Key::Enter}, {VK_ESCAPE, Key::Escape}, {VK_LEFT, Key::Left},   {VK_UP, Key::Up},
      {VK_RIGHT, Key::Right},  {VK_DOWN, Key::Down},     {VK_SPACE, Key::Other}, {VK_TAB, Key::Other},
      {VK_HOME, Key::Other},   {'A', Key::Other},
  };
  for (const auto& [virtualKey, key] : cases) EXPECT_EQ(keyFromVirtualKey(virtualKey), key) << virtualKey;
}

// The painted picture: panel, section strips, display box and the display's text in the default theme.
TEST(DesktopEditorWindow, PaintsTheShellInTheDefaultTheme) {
  auto* view = new DesktopEditor(nullptr, {}, settings(), &themeStore());
  view->core().setStatus(u"Status line", 1500);
  constexpr int w = 770, h = 560;
  test::DibPicture picture(w, h);
  ASSERT_TRUE(picture.ok());
  view->paintInto(picture.dc, w, h);
  auto pixel = [&](int x, int y) { return picture.pixel(x, y); };
  EXPECT_EQ(pixel(3, 300), 0xB7B79Bu);     // panel
  EXPECT_EQ(pixel(150, 40), 0x3B3B38u);    // the oscillator section's title strip, right of its title
  EXPECT_EQ(pixel(300, 100), 0xB7B79Bu);   // inside a section: panel
  const std::uint32_t top = pixel(470, 487), bottom = pixel(470, 551);
  EXPECT_NE(top, bottom);                  // the display's gradient
  int ink = 0, titleInk = 0;               // light text on the dark display, dark-on-light header titles
  for (int y = 526; y < 549; ++y)
    for (int x = 60; x < 200; ++x) ink += (pixel(x, y) & 0xFF) > 0xA0;
  for (int y = 34; y < 50; ++y)
    for (int x = 11; x < 90; ++x) titleInk += ((pixel(x, y) >> 16) & 0xFF) > 0xA0;
  EXPECT_GT(ink, 40) << "the status text is drawn";
  EXPECT_GT(titleInk, 40) << "the section title is drawn";
  // The header link: red up to the right end of the header, white label ink on it.
  const int linkLeft = static_cast<int>(view->core().headerLinkLeft());
  EXPECT_GE(linkLeft, 361);
  EXPECT_LE(linkLeft, 593);
  EXPECT_EQ(pixel(linkLeft + 2, 22), 0xAD0F0Cu);
  EXPECT_EQ(pixel(759, 8), 0xAD0F0Cu);
  EXPECT_EQ(pixel(764, 15), 0xB7B79Bu);
  int linkInk = 0;
  for (int y = 7; y < 24; ++y)
    for (int x = linkLeft + 3; x < 758; ++x) linkInk += (pixel(x, y) & 0xFF) > 0xC0;
  EXPECT_GT(linkInk, 40) << "the link's label is drawn";
  view->release();
}

// Every built-in theme applied and painted: the panel, a section's title strip and the display in the
// theme's colours, the titles and the status text in their own colours on them. The pictures are kept in
// theme-captures/ beside the tests.
TEST(DesktopEditorWindow, PaintsEveryBuiltInThemeItIsGiven) {
  using themes::ColorRole;
  std::filesystem::create_directories("theme-captures");
  constexpr int w = 770, h = 560;
  for (std::size_t t = 0; t < themes::builtins().size(); ++t) {
    const themes::Named& theme = themes::builtins()[t];
    SCOPED_TRACE(theme.name);
    themes::Store store{std::filesystem::path()};
    auto* view = new DesktopEditor(nullptr, {}, settings(), &store);
    view->core().setStatus(u"Status line", 1500);
    view->applyTheme(theme.colors, false);
    test::DibPicture picture(w, h);
    ASSERT_TRUE(picture.ok());
    view->paintInto(picture.dc, w, h);
    auto pixel = [&](int x, int y) { return picture.pixel(x, y); };
    // Pixels within a few steps of a colour in every channel: the text's fully covered pixels.
    auto inkOf = [&](std::uint32_t rgb, int x0, int y0, int x1, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t p = pixel(x, y);
          bool match = true;
          for (int shift = 0; shift < 24; shift += 8)
            match = match && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 24;
          n += match;
        }
      return n;
    };
    EXPECT_EQ(pixel(3, 300), theme.colors[ColorRole::Panel]);
    EXPECT_EQ(pixel(150, 40), theme.colors[ColorRole::Header]);
    EXPECT_EQ(pixel(300, 100), theme.colors[ColorRole::Panel]);
    EXPECT_GT(inkOf(theme.colors[ColorRole::HeaderText], 11, 34, 90, 50), 40) << "the section title is drawn";
    EXPECT_GT(inkOf(theme.colors[ColorRole::DisplayText], 60, 526, 200, 549), 40) << "the status text is drawn";
    const std::string name = "theme-captures/" + std::to_string(t) + "-" + theme.name + ".png";
    EXPECT_TRUE(picture.savePng(utf8ToWide(name.c_str()).c_str()));
    view->release();
    EXPECT_EQ(store.current, theme.colors);  // the user's choice, kept by a store without a file
  }
}

}  // namespace
}  // namespace vey

extern "C" bool VeyTaveloEditorViewEntry();

namespace vey {
namespace {

// The controller made and initialised as a host does it; null when either fails.
Steinberg::FUnknownPtr<Steinberg::Vst::IEditController> initialisedController(Steinberg::Vst::HostApplication& host) {
  auto* unknown = VeyTaveloController::createInstance(nullptr);
  if (!unknown) return {};
  Steinberg::FUnknownPtr<Steinberg::Vst::IEditController> controller(unknown);
  unknown->release();
  if (!controller || controller->initialize(&host) != kResultOk) return {};
  return controller;
}

TEST(DesktopEditorWindow, TheControllerMakesTheViewNamedEditor) {
  ASSERT_TRUE(VeyTaveloEditorViewEntry());
  Steinberg::Vst::HostApplication host;
  auto controller = initialisedController(host);
  ASSERT_TRUE(controller);
  IPlugView* a = controller->createView("editor");
  IPlugView* b = controller->createView("editor");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(controller->createView("other"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
  ViewRect size;
  a->getSize(&size);
  EXPECT_GE(size.getWidth(), kMinEditorWidth);
  EXPECT_EQ(a->isPlatformTypeSupported("HWND"), kResultTrue);
  a->release();
  b->release();
  controller->terminate();
}

// A stand-in shaper that also keeps the size and face each outline was made for.
struct SizedFakeShaper : test::FakeShaper {
  std::map<const TextOutline*, std::pair<float, TextFont>> asked;
  std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont font, RectF& bounds) override {
    std::unique_ptr<TextOutline> outline = FakeShaper::shape(text, emSize, font, bounds);
    asked[outline.get()] = {emSize, font};
    return outline;
  }
};

// The editor's own shaper, keeping the texts it made: a cut text is the last one before the line box.
struct LoggingShaper : TextShaper {
  GdiplusShaper real;
  std::vector<std::u16string> made;
  std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont font, RectF& bounds) override {
    made.emplace_back(text);
    return real.shape(text, emSize, font, bounds);
  }
};

std::string utf8(const std::u16string& text) { return wideToUtf8(std::wstring(text.begin(), text.end())); }

// Every text of the panel is drawn with the fonts this system has: section titles, captions, the patch
// name, the bank line and the status line each leave ink of their colour in their own box, and a text
// cut with "…" still names its control. Where each text goes comes from the same panel drawn with a
// stand-in shaper that makes every text; the pictures are kept in text-captures/.
TEST(DesktopEditorWindow, EveryTextOfThePanelIsDrawn) {
  ASSERT_TRUE(VeyTaveloEditorViewEntry());
  Steinberg::Vst::HostApplication host;
  auto controller = initialisedController(host);
  ASSERT_TRUE(controller);
  auto* view = dynamic_cast<DesktopEditor*>(controller->createView("editor"));
  ASSERT_NE(view, nullptr);
  EditorCore& core = view->core();
  ASSERT_FALSE(core.patchName().empty());

  struct Text {
    RectF box;
    std::uint32_t rgb;
    std::u16string text;
    bool centred;
    float em;
    TextFont font;
  };
  // The display's second line shows the bank (or what the library is doing) and, in its place, the status.
  for (const std::u16string& status : {std::u16string(), std::u16string(u"Status line")}) {
    core.setStatus(status, 1500);
    std::vector<Text> texts;
    {
      auto shaper = std::make_unique<SizedFakeShaper>();
      shaper->unitWidth = 1;  // every text fits
      SizedFakeShaper* sized = shaper.get();
      std::unique_ptr<TextPathCache> real =
          std::exchange(core.textPaths, std::make_unique<TextPathCache>(std::move(shaper)));
      RecordingCanvas canvas;
      core.drawStaticLayer(canvas);
      core.drawDynamicLayer(canvas);
      for (const CanvasOp& op : canvas.ops)
        if (op.kind == CanvasOp::FillText) {
          const auto [em, font] = sized->asked.at(op.outline.get());
          texts.push_back({op.rect, op.color & 0xFFFFFF, static_cast<const test::FakeOutline*>(op.outline.get())->text,
                           op.tx - op.rect.x > 1.5f, em, font});  // the stand-in's ink starts 0.5 past the origin
        }
      core.textPaths = std::move(real);
    }
    ASSERT_GT(texts.size(), 140u);
    for (const std::u16string& want : {std::u16string(u"Oscillators"), core.patchName(), status})
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const Text& t) { return t.text.find(want) != std::u16string::npos; }))
          << utf8(want);

    // A cut keeps enough of the text that no other text of the panel begins the same way.
    auto logging = std::make_unique<LoggingShaper>();
    LoggingShaper* log = logging.get();
    TextPathCache fonts(std::move(logging));
    std::string cuts;
    for (const Text& t : texts) {
      if (t.text == kHeaderLinkLabel) continue;  // its box is made as wide as the label itself
      log->made.clear();
      if (!fonts.lookup(t.text, t.em, t.box.w - 2, t.font).truncated || log->made.size() < 2) continue;
      const std::u16string cut = log->made[log->made.size() - 2];
      const std::u16string kept = cut.substr(0, cut.size() - 1);
      cuts += " \"" + utf8(cut) + "\"";
      EXPECT_TRUE(!kept.empty() && std::none_of(texts.begin(), texts.end(), [&](const Text& other) {
        return other.text != t.text && other.text.starts_with(kept);
      })) << "\"" << utf8(cut) << "\" does not say which of the panel's texts it is";
    }
    RecordProperty("cut", cuts);

    constexpr int w = 770, h = 560;
    test::DibPicture picture(w, h);
    ASSERT_TRUE(picture.ok());
    view->paintInto(picture.dc, w, h);
    std::filesystem::create_directories("text-captures");
    EXPECT_TRUE(picture.savePng(status.empty() ? L"text-captures/panel.png" : L"text-captures/panel-status.png"));
    // Ink: pixels within a few steps of the text's colour in every channel, in the middle of a centred
    // text's box or at the start of a left-aligned one (neighbouring captions' boxes overlap).
    for (const Text& t : texts) {
      const int y0 = std::max(0, static_cast<int>(t.box.y)), y1 = std::min(h, static_cast<int>(t.box.y + t.box.h));
      const float left = t.centred ? t.box.x + t.box.w / 2 - 6 : t.box.x;
      const int x0 = std::max(0, static_cast<int>(left)), x1 = std::min(w, static_cast<int>(left + 12));
      int ink = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t p = picture.pixel(x, y);
          bool match = true;
          for (int shift = 0; shift < 24; shift += 8)
            match = match && std::abs(int((p >> shift) & 0xFF) - int((t.rgb >> shift) & 0xFF)) <= 40;
          ink += match;
        }
      EXPECT_GE(ink, 4) << "no ink for \"" << utf8(t.text) << "\" in ("
                        << t.box.x << ", " << t.box.y << ", " << t.box.w << ", " << t.box.h << ")";
    }
  }
  view->release();
  controller->terminate();
}

}  // namespace
}  // namespace vey
#endif
