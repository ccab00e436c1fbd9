// tavelo-host editor: opens the controller's editor view in a top-level window, lets its timer run, plays
// a script of input events into it and writes a PNG of its client area. With --bench it also prints the
// time from creating the view to its first completed paint and the cost of a full repaint.
//
// Script lines ('#' starts a comment; positions in client pixels of the editor window):
//   wait MS | move X Y | down X Y | up X Y | dblclick X Y | wheel DELTA X Y | key VK | resize WIDTH | cc N VALUE
#include "tools/host/editor_command.h"

#include <windows.h>

#include <gdiplus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "editor/win32/desktop_editor.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/host/message_pump.h"
#include "tests/host/plugin_session.h"
#include "tools/host/module_loader.h"
#include "vst/host_helpers.h"

namespace vey::host {

namespace {

using namespace Steinberg;

constexpr DWORD kHostStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

LRESULT CALLBACK hostWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void pump(DWORD ms) { pumpMessages(ms); }

void setClientSize(HWND window, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, kHostStyle, FALSE, 0);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The host's side of resizing: the container follows, then the view is told its size.
struct HostFrame : IPlugFrame {
  HWND window = nullptr;
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override {
    if (!view || !size) return kInvalidArgument;
    setClientSize(window, size->getWidth(), size->getHeight());
    return view->onSize(size);
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

void hostResize(IPlugView* view, HWND window, int width) {
  ViewRect r(0, 0, width, width);
  view->checkSizeConstraint(&r);
  setClientSize(window, r.getWidth(), r.getHeight());
  view->onSize(&r);
}

// A MIDI controller played into the processor; the output parameters it reports go to the controller,
// as a host hands them over.
bool playController(PluginSession& session, int number, int value) {
  StereoProcessData pd(512, 48000);
  pd.prepare(512);
  pd.inputChanges.add(1100 + static_cast<ParamID>(number & 0x7F), 0, value / 127.0);
  if (session.processor->process(pd.data) != kResultOk) return false;
  if (!session.controller) return true;
  for (int32 i = 0; i < pd.outputChanges.getParameterCount(); ++i) {
    IParamValueQueue* q = pd.outputChanges.getParameterData(i);
    int32 offset = 0;
    ParamValue v = 0;
    if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
      session.controller->setParamNormalized(q->getParameterId(), v);
  }
  return true;
}

bool runScript(const std::string& text, IPlugView* view, HWND host, HWND editor, PluginSession* session) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string op;
    if (!(in >> op)) continue;
    long a = 0, b = 0, c = 0;
    auto point = [&](long x, long y) { return MAKELPARAM(static_cast<short>(x), static_cast<short>(y)); };
    bool ok = true;
    if (op == "wait" && (in >> a)) {
      pump(static_cast<DWORD>(std::max(a, 0L)));
    } else if (op == "move" && (in >> a >> b)) {
      SendMessageW(editor, WM_MOUSEMOVE, 0, point(a, b));
    } else if (op == "down" && (in >> a >> b)) {
      SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, point(a, b));
    } else if (op == "up" && (in >> a >> b)) {
      SendMessageW(editor, WM_LBUTTONUP, 0, point(a, b));
    } else if (op == "dblclick" && (in >> a >> b)) {
      SendMessageW(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, point(a, b));
    } else if (op == "wheel" && (in >> a >> b >> c)) {
      POINT p{b, c};
      ClientToScreen(editor, &p);
      PostMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<short>(a)), point(p.x, p.y));
    } else if (op == "key" && (in >> a)) {
      SetFocus(editor);
      SendMessageW(editor, WM_KEYDOWN, static_cast<WPARAM>(a), 1);
    } else if (op == "resize" && (in >> a)) {
      hostResize(view, host, static_cast<int>(a));
    } else if (op == "cc" && (in >> a >> b)) {
      ok = session && playController(*session, static_cast<int>(a), static_cast<int>(b));
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "tavelo-host: script line %d cannot be played: %s\n", number, line.c_str());
      return false;
    }
    pump(0);
  }
  return true;
}

bool savePng(HWND window, const std::wstring& path) {
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return false;
  const HDC source = GetDC(window);
  const HDC memory = CreateCompatibleDC(source);
  const HBITMAP bitmap = CreateCompatibleBitmap(source, w, h);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  ReleaseDC(window, source);
  DeleteDC(memory);
  // The PNG encoder of GDI+: {557CF406-1A04-11D3-9A73-0000F81EF32E}.
  const CLSID png{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  Gdiplus::GpBitmap* image = nullptr;
  bool ok = Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok;
  if (ok) {
    ok = Gdiplus::DllExports::GdipSaveImageToFile(image, path.c_str(), &png, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(image);
  }
  DeleteObject(bitmap);
  return ok;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int runEditorCommand(IPluginFactory* factory, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tavelo-host editor BUNDLE OUT.png [--scale S] [--width W] [--ms N] [--script FILE]\n");
    return 2;
  }
  const std::string out = args[1];
  double scale = 1.0;
  int width = 0, ms = 500;
  bool bench = false;
  std::string script;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--bench") {
      bench = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "tavelo-host: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string value = args[++i];
    if (a == "--scale") scale = std::atof(value.c_str());
    else if (a == "--width") width = std::atoi(value.c_str());
    else if (a == "--ms") ms = std::atoi(value.c_str());
    else if (a == "--script") script = value;
    else {
      std::fprintf(stderr, "tavelo-host: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (!(scale > 0 && scale <= 4) || ms < 0 || ms > 600000 || width < 0) {
    std::fprintf(stderr, "tavelo-host: a scale in (0, 4], a width of 0 or more and --ms within 10 minutes, please\n");
    return 2;
  }
  std::string scriptText;
  if (!script.empty()) {
    std::ifstream in(std::filesystem::path(windowsPath(script)), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tavelo-host: cannot read the script %s\n", script.c_str());
      return 1;
    }
    scriptText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr) != Gdiplus::Ok) {
    std::fprintf(stderr, "tavelo-host: GDI+ does not start\n");
    return 1;
  }
  std::string error;
  PClassInfo info;
  std::unique_ptr<PluginSession> session;
  if (factory->getClassInfo(0, &info) == kResultOk) session = PluginSession::create(factory, info.cid, &error);
  if (session) session->start(48000, 512);

  const auto opened = std::chrono::steady_clock::now();
  IPlugView* view = session && session->controller ? session->controller->createView(ViewType::kEditor) : nullptr;
  if (!view) {
    // The module answers no editor view yet: show this build's editor without a controller instead.
    std::printf("the module gives no editor view; showing the editor without a controller\n");
    view = new DesktopEditor(nullptr);
  }
  int rc = 0;
  if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) {
    std::fprintf(stderr, "tavelo-host: the view does not support HWND\n");
    rc = 1;
  }
  if (IPlugViewContentScaleSupport* support = nullptr;
      rc == 0 && view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&support)) == kResultOk) {
    support->setContentScaleFactor(static_cast<float>(scale));
    support->release();
  }
  ViewRect size;
  view->getSize(&size);

  WNDCLASSW wc{};
  wc.lpfnWndProc = hostWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"TaveloHostEditorFrame";
  RegisterClassW(&wc);
  RECT r{0, 0, size.getWidth(), size.getHeight()};
  AdjustWindowRectEx(&r, kHostStyle, FALSE, 0);
  const HWND host = CreateWindowExW(0, wc.lpszClassName, L"Vey Tavelo", kHostStyle, 0, 0, r.right - r.left,
                                    r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  HostFrame frame;
  frame.window = host;
  HWND editor = nullptr;
  if (rc == 0 && host) {
    view->setFrame(&frame);
    ShowWindow(host, SW_SHOWNORMAL);
    if (view->attached(host, kPlatformTypeHWND) != kResultOk) rc = 1;
    editor = FindWindowExW(host, nullptr, kEditorWindowClassName, nullptr);
    if (!editor) {
      std::fprintf(stderr, "tavelo-host: the view made no window\n");
      rc = 1;
    }
  }
  if (rc == 0) {
    UpdateWindow(editor);
    const double openMs = msSince(opened);
    if (width > 0) hostResize(view, host, width);
    pump(static_cast<DWORD>(ms));
    if (!scriptText.empty() && !runScript(scriptText, view, host, editor, session.get())) rc = 1;
    pump(60);
    UpdateWindow(editor);
    view->getSize(&size);
    RECT client;
    GetClientRect(editor, &client);
    if (rc == 0 && !savePng(editor, windowsPath(out))) {
      std::fprintf(stderr, "tavelo-host: cannot write %s\n", out.c_str());
      rc = 1;
    }
    if (rc == 0)
      std::printf("editor %ldx%ld at scale %g -> %s\n", client.right, client.bottom, scale, out.c_str());
    if (bench) {
      constexpr int kRuns = 20;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kRuns; ++i) {
        InvalidateRect(editor, nullptr, FALSE);
        UpdateWindow(editor);
      }
      GdiFlush();
      std::printf("open (createView to first completed paint): %.1f ms\n", openMs);
      std::printf("full repaint at scale %g: %.2f ms\n", scale, msSince(start) / kRuns);
    }
    view->removed();
  }
  view->setFrame(nullptr);
  view->release();
  if (host) DestroyWindow(host);
  session.reset();
  Gdiplus::GdiplusShutdown(gdiplus);
  return rc;
}

}  // namespace vey::host
