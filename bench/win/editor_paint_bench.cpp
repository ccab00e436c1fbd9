// The editor's paint costs under GDI+ (a Windows program, run under Wine by scripts/bench): a full paint
// (static and dynamic layer), a repaint of the whole window over the cached static layer, and the repaint
// after one knob moves, through the window's own paint path, at content scale 1.0 and 2.0; for the knob
// also the dynamic layer's drawing alone. The view is the one the controller makes for a host.
// With --profile it also shows where a full paint's time goes, by kind of drawing call.
#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "editor/panel_draw.h"
#include "editor/win32/desktop_editor.h"
#include "editor/win32/gdiplus_canvas.h"
#include "plugin/controller.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/host/message_pump.h"

// Times an editor's painting by driving a live window and by drawing into a memory bitmap. main
// registers a host window class, starts one controller and calls benchScale once per content
// scale; there a view is created, attached to a fresh parent window, measured and torn down.
// timeRuns supplies the figures and the free print writes them as table rows. With --profile,
// profileLayers then draws both layers through TimingCanvas, which needs the view still attached.
extern "C" bool VeyTaveloEditorViewEntry();

namespace {

using namespace Steinberg;
using Clock = std::chrono::steady_clock;

// All three are milliseconds per run. The median resists a few slow outliers that would pull the
// mean up, and best is the fastest run.
struct Figures {
  double median = 0, mean = 0, best = 0;
};

// The run index is passed on so that a callback can alternate its input. runs must be at least 1,
// since the median and the best are read from the sorted list.
Figures timeRuns(int runs, const std::function<void(int)>& run) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run(i);
    // GDI may batch drawing calls, so the flush belongs inside the timed span; without it, work
    // queued by one run could be charged to the next.
    GdiFlush();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  Figures f;
  // For an even count this takes the upper of the two middle values: with 20 runs it is ms[10],
  // the 11th smallest.
  f.median = ms[ms.size() / 2];
  f.best = ms.front();
  for (double m : ms) f.mean += m / static_cast<double>(ms.size());
  return f;
}

void print(const char* what, float scale, int w, int h, int runs, const Figures& f) {
  // The size takes 5 + 1 + 5 = 11 characters, matching the %-11s column of the heading that main
  // prints. The widths in both formats have to change together.
  std::printf("%-52s %3.1f %5dx%-5d %4d %8.3f %8.3f %8.3f\n", what, scale, w, h, runs, f.median, f.mean, f.best);
}

// A canvas that passes every call on and adds up the time each kind of call takes.
class TimingCanvas final : public vey::Canvas {
public:
  // The inner canvas is only referenced, so it must outlive this object.
  explicit TimingCanvas(vey::Canvas& inner) : inner_(inner) {}
  struct Entry {
    const char* name;
    int calls = 0;
    double ms = 0;
  };
  std::vector<Entry> entries;

  void fillRect(const vey::RectF& r, std::uint32_t c) override { time("fillRect", [&] { inner_.fillRect(r, c); }); }
  void strokeRect(const vey::RectF& r, float p, std::uint32_t c) override {
    time("strokeRect", [&] { inner_.strokeRect(r, p, c); });
  }
  void line(float a, float b, float x, float y, float p, std::uint32_t c) override {
    time("line", [&] { inner_.line(a, b, x, y, p, c); });
  }
  void fillRoundRectGradient(const vey::RectF& r, float rad, std::uint32_t t, std::uint32_t b) override {
    time("fillRoundRectGradient", [&] { inner_.fillRoundRectGradient(r, rad, t, b); });
  }
  void strokeRoundRect(const vey::RectF& r, float rad, float p, std::uint32_t c) override {
    time("strokeRoundRect", [&] { inner_.strokeRoundRect(r, rad, p, c); });
  }
  void fillRoundRect(const vey::RectF& r, float rad, std::uint32_t c) override {
    time("fillRoundRect", [&] { inner_.fillRoundRect(r, rad, c); });
  }
  void fillEllipse(const vey::RectF& r, std::uint32_t c) override { time("fillEllipse", [&] { inner_.fillEllipse(r, c); }); }
  // A batch counts as one call however many ellipses it holds, so its time per call is not
  // comparable with that of fillEllipse.
  void fillEllipses(const vey::RectF* r, int n, std::uint32_t c) override {
    time("fillEllipses", [&] { inner_.fillEllipses(r, n, c); });
  }
  void strokeEllipse(const vey::RectF& r, float p, std::uint32_t c) override {
    time("strokeEllipse", [&] { inner_.strokeEllipse(r, p, c); });
  }
  void fillEllipseRadial(const vey::RectF& r, float x, float y, std::uint32_t a, std::uint32_t b) override {
    time("fillEllipseRadial", [&] { inner_.fillEllipseRadial(r, x, y, a, b); });
  }
  void polyline(const vey::PointF* p, int n, float w, std::uint32_t c) override {
    time("polyline", [&] { inner_.polyline(p, n, w, c); });
  }
  void beziers(const vey::PointF* p, int n, float w, std::uint32_t c) override {
    time("beziers", [&] { inner_.beziers(p, n, w, c); });
  }
  void fillText(const vey::TextPath& t, float x, float y, const vey::RectF& clip, std::uint32_t c) override {
    time("fillText", [&] { inner_.fillText(t, x, y, clip, c); });
  }

  // Sorts the entries in place, slowest kind first. totalMs is measured by the caller around the
  // whole layer, so it also covers the work between drawing calls and this class's own
  // bookkeeping; the rows add up to less.
  void print(const char* layer, double totalMs) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.ms > b.ms; });
    std::printf("%s: %.1f ms in all\n", layer, totalMs);
    for (const Entry& e : entries) std::printf("  %-24s %5d calls %8.2f ms\n", e.name, e.calls, e.ms);
  }

private:
  template <class F>
  void time(const char* name, F&& f) {
    const auto start = Clock::now();
    f();
    // Flushing after every call charges queued GDI work to the call that caused it, but also stops
    // batching across calls, so a profiled layer can take longer than a normal paint.
    GdiFlush();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Compares pointers, not text. That works because each drawing method passes its own literal
    // from a single place; a second call site using the same name might get a separate entry.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    if (it == entries.end()) it = entries.insert(entries.end(), Entry{name});
    ++it->calls;
    it->ms += ms;
  }
  vey::Canvas& inner_;
};

// Where a full paint's time goes: each layer drawn once through the timing canvas into a buffer.
void profileLayers(vey::EditorCore& core, HWND window, int w, int h) {
  const HDC screen = GetDC(window);
  const HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC because a new memory DC holds a 1x1 monochrome bitmap,
  // and one compatible with that would be monochrome too.
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  const float sx = static_cast<float>(w) / vey::kCanvasWidth, sy = static_cast<float>(h) / vey::kCanvasHeight;
  for (int layer = 0; layer < 2; ++layer) {
    Gdiplus::GpGraphics* g = nullptr;
    Gdiplus::DllExports::GdipCreateFromHDC(memory, &g);
    vey::setUpGraphics(g, sx, sy);
    vey::GdiplusCanvas canvas(g);
    TimingCanvas timing(canvas);
    // The dirty rectangle is in canvas units, not pixels, and spans the whole canvas so that the
    // layer is not limited to an earlier repaint area.
    core.setDirtyRect(vey::RectF{0, 0, vey::kCanvasWidth, vey::kCanvasHeight});
    const auto start = Clock::now();
    if (layer == 0) core.drawStaticLayer(timing);
    else core.drawDynamicLayer(timing);
    GdiFlush();
    timing.print(layer == 0 ? "static layer" : "dynamic layer, whole window",
                 std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    Gdiplus::DllExports::GdipDeleteGraphics(g);
  }
  // A bitmap cannot be deleted properly while selected into a DC, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
}

LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void benchScale(Vst::IEditController* controller, float scale, bool profile) {
  IPlugView* view = controller->createView(Vst::ViewType::kEditor);
  if (!view) {
    std::printf("no editor view\n");
    return;
  }
  auto* editor = static_cast<vey::DesktopEditor*>(view);
  // The scale is set before getSize so that the size read next, used for the parent window and the
  // buffers, can follow it.
  editor->setContentScaleFactor(scale);
  ViewRect size;
  view->getSize(&size);
  const HWND parent = CreateWindowExW(0, L"VeyPaintBenchHost", L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      size.getWidth() + 40, size.getHeight() + 60, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  view->attached(parent, kPlatformTypeHWND);
  const HWND window = editor->windowHandle();
  // Messages left from creating and showing the windows are handled, and a pending paint is done,
  // before the first timed run.
  vey::host::pumpMessages(300);
  UpdateWindow(window);
  vey::EditorCore& core = editor->core();
  const int w = size.getWidth(), h = size.getHeight();

  const Figures full = timeRuns(20, [&](int) {
    core.markStaticLayerStale();
    InvalidateRect(window, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT directly instead of waiting for the message queue, so the paint
    // finishes within the timed run.
    UpdateWindow(window);
  });
  print("full paint (static and dynamic layer)", scale, w, h, 20, full);
  // The static layer is not marked stale here, which is the only difference from the full paint.
  const Figures dynamic = timeRuns(40, [&](int) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  });
  print("whole window over the cached static layer", scale, w, h, 40, dynamic);

  // The cutoff knob moves between two values, as the timer finds it changed in the controller.
  constexpr int kCutoff = 19;
  const auto knob = std::find_if(core.controls().begin(), core.controls().end(), [](const vey::Control& c) {
    return c.param == kCutoff && c.type == vey::ControlType::Knob;
  });
  // Alternates 40/127 (about 0.315) and 80/127 (about 0.630), so every run after the first really
  // changes the value. Nothing is invalidated here directly: UpdateWindow paints only if
  // onParamChanged has led to an update region.
  const Figures one = timeRuns(300, [&](int i) {
    controller->setParamNormalized(kCutoff, (i % 2 ? 80 : 40) / 127.0);
    core.onParamChanged(kCutoff);
    UpdateWindow(window);
  });
  print("one knob moved: its repaint through the paint path", scale, w, h, 300, one);

  // The dynamic layer's drawing alone for that knob's repaint rectangle, into a buffer like the window's.
  const HDC screen = GetDC(window);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  const vey::RectF dirty = vey::controlRepaintRect(*knob);
  const float sx = static_cast<float>(w) / vey::kCanvasWidth, sy = static_cast<float>(h) / vey::kCanvasHeight;
  const Figures draw = timeRuns(300, [&](int i) {
    controller->setParamNormalized(kCutoff, (i % 2 ? 80 : 40) / 127.0);
    Gdiplus::GpGraphics* g = nullptr;
    Gdiplus::DllExports::GdipCreateFromHDC(memory, &g);
    // Converts the rectangle to pixels with a margin for truncation. With sx = 1, x = 10.6 and w =
    // 20.7, the clip runs from 8 to 33 and covers the true span of 10.6 to 31.3. It is set before
    // setUpGraphics, while the new graphics object still has an identity transform.
    const int l = static_cast<int>(dirty.x * sx) - 2, t = static_cast<int>(dirty.y * sy) - 2;
    Gdiplus::DllExports::GdipSetClipRectI(g, l, t, static_cast<int>(dirty.w * sx) + 5,
                                         static_cast<int>(dirty.h * sy) + 5, Gdiplus::CombineModeReplace);
    vey::setUpGraphics(g, sx, sy);
    vey::GdiplusCanvas canvas(g);
    core.paintDynamicLayer(canvas, dirty);
    Gdiplus::DllExports::GdipDeleteGraphics(g);
  });
  print("one knob moved: the dynamic layer's drawing alone", scale, w, h, 300, draw);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);

  if (profile) profileLayers(core, window, w, h);
  // The view detaches before its parent is destroyed, since DestroyWindow also destroys child
  // windows. core and window come from the editor, so neither may be used after this point.
  view->removed();
  view->release();
  DestroyWindow(parent);
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::string(argv[1]) == "--profile";
  if (!VeyTaveloEditorViewEntry()) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = hostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeyPaintBenchHost";
  RegisterClassW(&wc);
  Vst::HostApplication host;
  FUnknown* unknown = vey::VeyTaveloController::createInstance(nullptr);
  FUnknownPtr<Vst::IEditController> controller(unknown);
  // The smart pointer took its own reference through queryInterface, so dropping the one from
  // createInstance leaves it as the holder here.
  unknown->release();
  if (!controller || controller->initialize(&host) != kResultOk) {
    std::printf("the controller does not start\n");
    return 1;
  }
  std::printf("%-52s %-3s %-11s %4s %8s %8s %8s\n", "editor paint, GDI+ (ms)", "scl", "pixels", "runs", "median",
              "mean", "best");
  for (float scale : {1.0f, 2.0f}) benchScale(controller, scale, profile);
  controller->terminate();
  return 0;
}
