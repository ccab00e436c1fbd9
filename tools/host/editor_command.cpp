// tavelo-host editor: opens the controller's editor view in a top-level window, lets its timer run, plays
// a script of input events into it and writes a PNG of its client area. With --bench it also prints the
// time from creating the view to its first completed paint and the cost of a full repaint.
//
// Script lines ('#' starts a comment; positions in client pixels of the editor window):
//   wait MS | move X Y | down X Y | up X Y | dblclick X Y | wheel DELTA X Y | key VK | resize WIDTH
//   cc N VALUE             a MIDI controller played into the processor
//   capture FILE.png       the editor as it is now (a relative name lands beside OUT.png)
//   mark                   remembers the controller's values and where the host's record of edits stands
//   param ID               prints the controller's value of parameter ID
//   expect-param ID V      the controller's value is V; with +N or -N, that far from its value at the mark
//   expect-gesture ID      since the mark the host saw exactly one edit gesture of ID: begin, performs, end
//   render FILE.wav        one note through the processor (C3, velocity 100, 0.6 s), written and measured
//   expect-brighter DB     the last render's level above 2 kHz is at least DB dB over the one before it
//   menu X Y N             a click at (X, Y) that opens a popup menu, whose Nth command item (from 1) is
//                          then chosen with the keyboard, as a user does
//   expect-redrawn NAME X Y W H   the rectangle (client pixels) differs between capture NAME and the last one
//   expect-same NAME X Y W H      ... is the same in both
// As a host does, edits the controller reports reach the processor in a block after each line, and the
// processor's output parameters go back to the controller. A failed expectation fails the command.
#include "tools/host/editor_command.h"

#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "editor/win32/desktop_editor.h"
#include "plugin/param_ids.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/host/message_pump.h"
#include "tests/host/note_score.h"
#include "tests/host/plugin_session.h"
#include "tools/host/audio_measure.h"
#include "tools/host/module_loader.h"
#include "vst/host_helpers.h"

namespace vey::host {

namespace {

using namespace Steinberg;

constexpr int kEditableIds = static_cast<int>(kVolumeParamId) + 1;  // the patch parameters and the volume

constexpr DWORD kHostStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

LRESULT CALLBACK hostWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void pump(DWORD ms) { pumpMessages(ms); }

// A mouse message's point, with the system's cursor moved there first: the editor reads the real cursor
// where a user's hand would have moved it (a slot drag starts once it leaves the drag rectangle).
LPARAM pointer(HWND editor, long x, long y) {
  POINT p{x, y};
  ClientToScreen(editor, &p);
  SetCursorPos(p.x, p.y);
  return MAKELPARAM(static_cast<short>(x), static_cast<short>(y));
}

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

// One host block through the processor with the given parameter points at its start; the output
// parameters the processor reports go to the controller, as a host hands them over.
bool runBlock(PluginSession& session, const std::map<ParamID, ParamValue>& changes) {
  StereoProcessData pd(512, 48000);
  pd.prepare(512);
  for (const auto& [id, value] : changes) pd.inputChanges.add(id, 0, value);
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

// A MIDI controller played into the processor.
bool playController(PluginSession& session, int number, int value) {
  return runBlock(session, {{kMidiCcParamIdBase + static_cast<ParamID>(number & 0x7F), value / 127.0}});
}

// The client area's pixels as 0x00RRGGBB, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // How many pixels of the rectangle differ from the other picture's (-1 when it is not inside both).
  long differing(const Picture& other, long x, long y, long w, long h) const {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > std::min(width, other.width) ||
        y + h > std::min(height, other.height) || pixels.empty() || other.pixels.empty())
      return -1;
    long n = 0;
    for (long r = y; r < y + h; ++r)
      for (long c = x; c < x + w; ++c)
        n += (pixels[static_cast<std::size_t>(r * width + c)] & 0xFFFFFF) !=
             (other.pixels[static_cast<std::size_t>(r * other.width + c)] & 0xFFFFFF);
    return n;
  }
};

bool savePng(HWND window, const std::wstring& path, Picture* picture = nullptr);

// The pick of the next popup menu that opens: a timer of this thread finds the menu's window while the
// menu's own loop runs and types Down N times and Enter into it.
struct MenuPick {
  int downs = 0;
  bool found = false;
  ULONGLONG giveUpAt = 0;
  UINT_PTR timer = 0;
};
MenuPick menuPick;

void CALLBACK pickMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
  const HWND menu = FindWindowW(L"#32768", nullptr);
  if (menu && IsWindowVisible(menu)) {
    for (int i = 0; i < menuPick.downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    menuPick.found = true;
  } else if (GetTickCount64() < menuPick.giveUpAt) {
    return;
  }
  KillTimer(nullptr, id);
  menuPick.timer = 0;
}

bool clickMenu(HWND editor, long x, long y, int item) {
  if (item < 1) return false;
  menuPick = MenuPick{item, false, GetTickCount64() + 3000, 0};
  menuPick.timer = SetTimer(nullptr, 0, 50, pickMenuItem);
  const LPARAM at = MAKELPARAM(static_cast<short>(x), static_cast<short>(y));
  SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, at);  // returns once the menu closed
  SendMessageW(editor, WM_LBUTTONUP, 0, at);
  if (menuPick.timer) KillTimer(nullptr, menuPick.timer);
  menuPick.timer = 0;
  return menuPick.found;
}

// One recorded handler call: "begin 5", "perform 5 0.5", "end 5".
struct HostCall {
  std::string kind;
  long id = -1;
  double value = 0;
};

HostCall parseCall(const std::string& text) {
  HostCall c;
  std::istringstream in(text);
  in >> c.kind >> c.id >> c.value;
  return c;
}

// What the script needs beside the windows: the session, the record of the host's edits already
// passed on, the mark, and the renders so far.
struct ScriptRun {
  IPlugView* view = nullptr;
  HWND host = nullptr, editor = nullptr;
  PluginSession* session = nullptr;
  std::string outDir;                // where relative capture and render names go
  std::size_t forwarded = 0;         // handler calls already passed to the processor
  std::size_t markCall = 0;
  std::map<int, long> markValues;
  std::vector<SoundMeasure> renders;
  std::map<std::string, Picture> captures;
  std::string lastCapture;

  std::string pathFor(const std::string& name) const {
    if (name.empty() || name[0] == '/' || outDir.empty()) return name;
    return outDir + "/" + name;
  }

  long plainValue(int id) const {
    IEditController* c = session->controller;
    return std::lround(c->normalizedParamToPlain(static_cast<ParamID>(id), c->getParamNormalized(static_cast<ParamID>(id))));
  }

  // The edits the controller reported since the last block, passed on in the next one.
  bool deliverEdits() {
    if (!session) return true;
    std::map<ParamID, ParamValue> changes;
    const std::vector<std::string>& calls = session->handler.calls;
    for (; forwarded < calls.size(); ++forwarded) {
      const HostCall c = parseCall(calls[forwarded]);
      if (c.kind == "perform" && c.id >= 0) changes[static_cast<ParamID>(c.id)] = c.value;
    }
    return changes.empty() || runBlock(*session, changes);
  }

  bool mark() {
    if (!session || !session->controller) return false;
    markCall = session->handler.calls.size();
    for (int id = 0; id < kEditableIds; ++id) markValues[id] = plainValue(id);
    return true;
  }

  bool expectParam(int id, const std::string& want) {
    if (!session || !session->controller || id < 0 || id >= kEditableIds || want.empty()) return false;
    const bool relative = want[0] == '+' || want[0] == '-';
    if (relative && !markValues.count(id)) return false;
    const long expected = std::atol(want.c_str()) + (relative ? markValues[id] : 0);
    const long value = plainValue(id);
    std::printf("parameter %d: %ld (expected %ld%s)\n", id, value, expected, relative ? ", from the mark" : "");
    return value == expected;
  }

  bool expectGesture(int id) {
    if (!session) return false;
    std::vector<std::string> kinds;
    const std::vector<std::string>& calls = session->handler.calls;
    for (std::size_t i = markCall; i < calls.size(); ++i) {
      const HostCall c = parseCall(calls[i]);
      if (c.id == id && (c.kind == "begin" || c.kind == "perform" || c.kind == "end")) kinds.push_back(c.kind);
    }
    const std::size_t performs = static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), "perform"));
    const bool one = kinds.size() >= 3 && kinds.front() == "begin" && kinds.back() == "end" && performs == kinds.size() - 2;
    std::printf("host edits of %d since the mark: %zu calls, %zu performs%s\n", id, kinds.size(), performs,
                one ? ", one gesture" : ", not one gesture");
    return one;
  }

  bool render(const std::string& name) {
    if (!session) return false;
    Score score;
    score.events = {ScoreEvent{0.0, kNoteOn, 48, 100 / 127.0f}, ScoreEvent{0.6, kNoteOff, 48, 0}};
    std::vector<float> left, right;
    constexpr double kRate = 48000;
    if (!renderScore(*session, score, kRate, 512, 1.5, left, right)) return false;
    const SoundMeasure m = measureSound(left, right, static_cast<std::size_t>(0.05 * kRate),
                                        static_cast<std::size_t>(0.6 * kRate), kRate);
    const std::vector<std::uint8_t> wav = encodeWav(left, right, static_cast<int>(kRate));
    std::ofstream out(std::filesystem::path(windowsPath(pathFor(name))), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    out.close();
    if (!out) return false;
    std::printf("render %s: rms %.1f dBFS, centroid %.0f Hz, above 2 kHz %.1f dBFS\n", name.c_str(), m.rmsDb,
                m.centroidHz, m.aboveHzDb);
    renders.push_back(m);
    return true;
  }

  bool expectBrighter(double db) {
    if (renders.size() < 2) return false;
    const SoundMeasure& before = renders[renders.size() - 2];
    const SoundMeasure& after = renders.back();
    std::printf("above 2 kHz %.1f -> %.1f dBFS (%+.1f dB), centroid %.0f -> %.0f Hz\n", before.aboveHzDb,
                after.aboveHzDb, after.aboveHzDb - before.aboveHzDb, before.centroidHz, after.centroidHz);
    return after.aboveHzDb - before.aboveHzDb >= db;
  }

  bool capture(const std::string& name) {
    pump(60);
    UpdateWindow(editor);
    Picture picture;
    if (!savePng(editor, windowsPath(pathFor(name)), &picture)) return false;
    std::printf("capture -> %s\n", pathFor(name).c_str());
    captures[name] = std::move(picture);
    lastCapture = name;
    return true;
  }

  // Whether the rectangle (client pixels) differs between an earlier capture and the last one, as expected.
  bool expectRedrawn(const std::string& earlier, long x, long y, long w, long h, bool changed) {
    if (!captures.count(earlier) || earlier == lastCapture) return false;
    const long n = captures[lastCapture].differing(captures[earlier], x, y, w, h);
    std::printf("%ld of %ld pixels at (%ld, %ld) differ between %s and %s\n", n, w * h, x, y, earlier.c_str(),
                lastCapture.c_str());
    return n >= 0 && (n > 0) == changed;
  }
};

bool runScript(const std::string& text, ScriptRun& run) {
  IPlugView* view = run.view;
  const HWND host = run.host, editor = run.editor;
  PluginSession* session = run.session;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string op;
    if (!(in >> op)) continue;
    long a = 0, b = 0, c = 0, d = 0;
    std::string word;
    double decibels = 0;
    auto point = [&](long x, long y) { return MAKELPARAM(static_cast<short>(x), static_cast<short>(y)); };
    bool ok = true;
    if (op == "wait" && (in >> a)) {
      pump(static_cast<DWORD>(std::max(a, 0L)));
    } else if (op == "move" && (in >> a >> b)) {
      SendMessageW(editor, WM_MOUSEMOVE, 0, pointer(editor, a, b));
    } else if (op == "down" && (in >> a >> b)) {
      SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, pointer(editor, a, b));
    } else if (op == "up" && (in >> a >> b)) {
      SendMessageW(editor, WM_LBUTTONUP, 0, pointer(editor, a, b));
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
    } else if (op == "capture" && (in >> word)) {
      ok = run.capture(word);
    } else if (op == "mark") {
      ok = run.mark();
    } else if (op == "param" && (in >> a)) {
      ok = session && session->controller && a >= 0 && a < kEditableIds;
      if (ok) std::printf("parameter %ld: %ld\n", a, run.plainValue(static_cast<int>(a)));
    } else if (op == "expect-param" && (in >> a >> word)) {
      ok = run.expectParam(static_cast<int>(a), word);
    } else if (op == "expect-gesture" && (in >> a)) {
      ok = run.expectGesture(static_cast<int>(a));
    } else if (op == "render" && (in >> word)) {
      ok = run.render(word);
    } else if (op == "expect-brighter" && (in >> decibels)) {
      ok = run.expectBrighter(decibels);
    } else if ((op == "expect-redrawn" || op == "expect-same") && (in >> word >> a >> b >> c >> d)) {
      ok = run.expectRedrawn(word, a, b, c, d, op == "expect-redrawn");
    } else if (op == "menu" && (in >> a >> b >> c)) {
      ok = clickMenu(editor, a, b, static_cast<int>(c));
    } else {
      ok = false;
    }
    ok = ok && run.deliverEdits();
    if (!ok) {
      std::fprintf(stderr, "tavelo-host: script line %d cannot be played: %s\n", number, line.c_str());
      return false;
    }
    pump(0);
  }
  return true;
}

bool savePng(HWND window, const std::wstring& path, Picture* picture) {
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
  if (picture) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    picture->width = w;
    picture->height = h;
    picture->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    if (GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), picture->pixels.data(), &info, DIB_RGB_COLORS) != h)
      picture->pixels.clear();
  }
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

// The options of `editor`, as the command line gives them, and the script's text.
struct EditorOptions {
  std::string out;
  double scale = 1.0;
  int width = 0, ms = 500;
  bool bench = false;
  std::string scriptText;
};

// 0 when the options are usable and the script was read, else the exit code (the reason is printed).
int parseEditorOptions(const std::vector<std::string>& args, EditorOptions& o) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tavelo-host editor BUNDLE OUT.png [--scale S] [--width W] [--ms N] [--script FILE]\n");
    return 2;
  }
  o.out = args[1];
  std::string script;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--bench") {
      o.bench = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "tavelo-host: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string value = args[++i];
    if (a == "--scale") o.scale = std::atof(value.c_str());
    else if (a == "--width") o.width = std::atoi(value.c_str());
    else if (a == "--ms") o.ms = std::atoi(value.c_str());
    else if (a == "--script") script = value;
    else {
      std::fprintf(stderr, "tavelo-host: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (!(o.scale > 0 && o.scale <= 4) || o.ms < 0 || o.ms > 600000 || o.width < 0) {
    std::fprintf(stderr, "tavelo-host: a scale in (0, 4], a width of 0 or more and --ms within 10 minutes, please\n");
    return 2;
  }
  if (!script.empty()) {
    std::ifstream in(std::filesystem::path(windowsPath(script)), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tavelo-host: cannot read the script %s\n", script.c_str());
      return 1;
    }
    o.scriptText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return 0;
}

// The attached editor: the wanted width, the script, the picture and, when asked, the repaint figures.
int runShownEditor(const EditorOptions& o, IPlugView* view, HWND host, HWND editor, PluginSession* session,
                   std::chrono::steady_clock::time_point opened) {
  int rc = 0;
  const std::string& out = o.out;
  const double scale = o.scale;
  UpdateWindow(editor);
  const double openMs = msSince(opened);
  if (o.width > 0) hostResize(view, host, o.width);
  pump(static_cast<DWORD>(o.ms));
  ScriptRun run;
  run.view = view;
  run.host = host;
  run.editor = editor;
  run.session = session;
  if (const auto slash = out.find_last_of('/'); slash != std::string::npos) run.outDir = out.substr(0, slash);
  if (!o.scriptText.empty() && !runScript(o.scriptText, run)) rc = 1;
  pump(60);
  UpdateWindow(editor);
  RECT client;
  GetClientRect(editor, &client);
  if (rc == 0 && !savePng(editor, windowsPath(out))) {
    std::fprintf(stderr, "tavelo-host: cannot write %s\n", out.c_str());
    rc = 1;
  }
  if (rc == 0)
    std::printf("editor %ldx%ld at scale %g -> %s\n", client.right, client.bottom, scale, out.c_str());
  if (o.bench) {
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
  return rc;
}
}  // namespace

int runEditorCommand(IPluginFactory* factory, const std::vector<std::string>& args) {
  EditorOptions o;
  if (const int rc = parseEditorOptions(args, o); rc != 0)
    return rc;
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
    support->setContentScaleFactor(static_cast<float>(o.scale));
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
    rc = runShownEditor(o, view, host, editor, session.get(), opened);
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
