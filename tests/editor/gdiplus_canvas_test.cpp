// The GDI+ back end under Wine: the knobs' scale dots filled in one call per knob give the very pixels
// of one fill per dot, at the scales a host uses; the shaper takes the first installed family of its
// lists, else GDI+'s generic one, so text is made where "Segoe UI" and "Consolas" are missing.
#ifdef _WIN32
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_core.h"
#include "editor/recording_canvas.h"
#include "editor/themes.h"
#include "editor/win32/gdiplus_canvas.h"
#include "tests/editor/dib_picture.h"
#include "tests/editor/fake_editor_seams.h"

namespace vey {
namespace {

TEST(GdiplusCanvas, DotsInOneCallMatchOneFillEach) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    test::FakeClock clock;
    test::FakeSettings settings;
    EditorCore core(EditorHostApi{}, clock, settings);
    core.setColors(themes::builtins()[0].colors);
    RecordingCanvas recorded;
    core.drawStaticLayer(recorded);
    // Runs of ellipses of one colour, as the static layer gives them to the canvas.
    std::vector<std::vector<RectF>> runs;
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < recorded.ops.size(); ++i) {
      const CanvasOp& op = recorded.ops[i];
      if (op.kind != CanvasOp::FillEllipse) continue;
      if (i == 0 || recorded.ops[i - 1].kind != CanvasOp::FillEllipse || colours.back() != op.color) {
        runs.emplace_back();
        colours.push_back(op.color);
      }
      runs.back().push_back(op.rect);
    }
    ASSERT_EQ(runs.size(), 59u);  // one run of 11 dots per knob
    for (float scale : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(scale);
      const int w = static_cast<int>(770 * scale), h = static_cast<int>(560 * scale);
      std::vector<std::uint32_t> pixels[2];
      for (int batched = 0; batched < 2; ++batched) {
        test::DibPicture picture(w, h);
        ASSERT_TRUE(picture.ok());
        Gdiplus::GpGraphics* g = nullptr;
        ASSERT_EQ(Gdiplus::DllExports::GdipCreateFromHDC(picture.dc, &g), Gdiplus::Ok);
        setUpGraphics(g, scale, scale);
        GdiplusCanvas canvas(g);
        canvas.fillRect(RectF{0, 0, 770, 560}, core.role(themes::ColorRole::Panel));
        for (std::size_t r = 0; r < runs.size(); ++r) {
          if (batched) canvas.fillEllipses(runs[r].data(), static_cast<int>(runs[r].size()), colours[r]);
          else
            for (const RectF& dot : runs[r]) canvas.fillEllipse(dot, colours[r]);
        }
        Gdiplus::DllExports::GdipDeleteGraphics(g);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) pixels[batched].push_back(picture.pixel(x, y));
      }
      std::size_t differing = 0, inked = 0;
      const std::uint32_t panel = core.role(themes::ColorRole::Panel) & 0xFFFFFF;
      for (std::size_t i = 0; i < pixels[0].size(); ++i) {
        differing += pixels[0][i] != pixels[1][i];
        inked += pixels[0][i] != panel;
      }
      EXPECT_EQ(differing, 0u);
      EXPECT_GT(inked, 59u * 11u);  // the dots were drawn at all
    }
  }
  Gdiplus::GdiplusShutdown(token);
}

// The first family of the system's installed collection.
std::wstring someInstalledFamily() {
  using namespace Gdiplus::DllExports;
  Gdiplus::GpFontCollection* installed = nullptr;
  INT count = 0, found = 0;
  if (GdipNewInstalledFontCollection(&installed) != Gdiplus::Ok ||
      GdipGetFontCollectionFamilyCount(installed, &count) != Gdiplus::Ok || count <= 0)
    return {};
  std::vector<Gdiplus::GpFontFamily*> families(static_cast<std::size_t>(count));
  if (GdipGetFontCollectionFamilyList(installed, count, families.data(), &found) != Gdiplus::Ok || found <= 0)
    return {};
  WCHAR name[LF_FACESIZE] = {};
  GdipGetFamilyName(families[0], name, LANG_NEUTRAL);
  return name;
}

TEST(GdiplusShaper, TakesTheFirstInstalledFamilyElseTheGenericOne) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    const std::wstring installed = someInstalledFamily();
    ASSERT_FALSE(installed.empty());
    RectF bounds;
    // Names that are not installed are passed over; the choice is made once.
    GdiplusShaper listed({L"No Such Family", installed.c_str(), L"Segoe UI"}, {L"No Such Mono", installed.c_str()});
    EXPECT_EQ(listed.familyName(TextFont::Sans), installed);
    EXPECT_EQ(listed.familyName(TextFont::Mono), installed);
    EXPECT_NE(listed.shape(u"Agjpqy", 10.8f, TextFont::Sans, bounds), nullptr);
    // Nothing of the list installed: GDI+'s generic family, when the system has one.
    GdiplusShaper generic({L"No Such Family"}, {L"No Such Mono"});
    Gdiplus::GpFontFamily* sans = nullptr;
    if (Gdiplus::DllExports::GdipGetGenericFontFamilySansSerif(&sans) == Gdiplus::Ok && sans) {
      WCHAR name[LF_FACESIZE] = {};
      Gdiplus::DllExports::GdipGetFamilyName(sans, name, LANG_NEUTRAL);
      EXPECT_EQ(generic.familyName(TextFont::Sans), name);
      EXPECT_NE(generic.shape(u"Agjpqy", 10.8f, TextFont::Sans, bounds), nullptr);
    }
    // The editor's own lists find a family for both faces on this system, and make text in each.
    GdiplusShaper editor;
    for (TextFont font : {TextFont::Sans, TextFont::Mono}) {
      EXPECT_FALSE(editor.familyName(font).empty());
      bounds = RectF{};
      EXPECT_NE(editor.shape(u"Agjpqy", 10.8f, font, bounds), nullptr);
      EXPECT_GT(bounds.w, 20.0f);
    }
  }
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
}  // namespace vey
#endif
