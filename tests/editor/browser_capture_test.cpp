// The browser drawn through GDI+ under Wine, kept as browser-captures/*.png beside the tests: the bank
// list and the grid in the theme's colours, with real glyphs.
#ifdef _WIN32
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/browser_draw.h"
#include "editor/editor_core.h"
#include "editor/themes.h"
#include "editor/win32/gdiplus_canvas.h"
#include "plugin/editor_host_api.h"
#include "tests/editor/dib_picture.h"
#include "tests/editor/fake_editor_seams.h"

namespace vey::browser {
namespace {

// Builds a JSON array of `count` strings: the first `filled` are the prefix plus a number from 1,
// the rest empty, so slots(3, 2, "Pad ") gives ["Pad 1","Pad 2",""]. Nothing is escaped, so a
// prefix must hold no quote or backslash.
std::string slots(int count, int filled, const char* prefix) {
  std::string out = "[";
  for (int k = 0; k < count; ++k) {
    std::string name = std::to_string(k + 1);
    name.insert(0, prefix);
    if (k) out.push_back(',');
    out.push_back('"');
    if (k < filled) out.append(name);
    out.push_back('"');
  }
  return out + "]";
}

TEST(BrowserCapture, FactoryBankInBrowseModeAndNewUserRowInWriteMode) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  std::filesystem::create_directories("browser-captures");
  const std::string library = "{\"banks\":[{\"name\":\"Factory\",\"source\":\"F\",\"readOnly\":true,\"slots\":" +
                              slots(128, 128, "Factory Patch ") + "},{\"name\":\"Imported / Pads\",\"source\":\"P\",\"slots\":" +
                              slots(128, 7, "Pad ") + "},{\"name\":\"Bank 10\",\"source\":\"B\",\"slots\":" +
                              slots(128, 2, "Lead ") + "}]}";
  for (bool write : {false, true}) {
    SCOPED_TRACE(write);
    test::FakeClock clock;
    test::FakeSettings settings;
    {
      EditorCore core(EditorHostApi{}, clock, settings);  // the drawing asks nothing of the model
      core.setColors(themes::builtins()[0].colors);
      core.textPaths = std::make_unique<TextPathCache>(std::make_unique<GdiplusShaper>());
      BrowserModel m;
      m.open(write, true, 0);
      ASSERT_TRUE(m.rebuild(library, 0, 4));
      BrowserMarks marks;
      marks.shownBank = 0;
      marks.shownSlot = 4;
      marks.listed = true;
      test::DibPicture picture(770, 560);
      ASSERT_TRUE(picture.ok());
      Gdiplus::GpGraphics* g = nullptr;
      ASSERT_EQ(Gdiplus::DllExports::GdipCreateFromHDC(picture.dc, &g), Gdiplus::Ok);
      setUpGraphics(g, 1, 1);
      GdiplusCanvas canvas(g);
      drawBrowser(core, canvas, m, marks);
      Gdiplus::DllExports::GdipDeleteGraphics(g);
      const std::uint32_t highlight = core.role(themes::ColorRole::DisplayText) & 0xFFFFFF;
      if (write) {
        EXPECT_EQ(picture.pixel(158, 130), highlight) << "the new User row is selected";
      } else {
        EXPECT_EQ(picture.pixel(158, 70), highlight) << "the factory bank's row is selected";
        EXPECT_EQ(picture.pixel(205, 148), highlight) << "slot 5, the program playing, is lit";
      }
      EXPECT_TRUE(picture.savePng(write ? L"browser-captures/write.png" : L"browser-captures/browse.png"));
    }
  }
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
}  // namespace vey::browser
#endif
