// The library browser's drawing through the recording canvas: frame, buttons, bank rows, the slot grid,
// highlights, drop marks and the texts shown in place of the grid.
#include "editor/browser_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_core.h"
#include "editor/panel_draw.h"
#include "editor/recording_canvas.h"
#include "tests/editor/panel_fixture.h"

namespace vey::browser {
namespace {

using themes::ColorRole;

// One drawn text as the tests compare it. `clip` is the rectangle recorded with the op, of which
// findText uses just the top left corner.
struct Text {
  std::u16string text;
  RectF clip;
  std::uint32_t color;
};

std::vector<Text> texts(const RecordingCanvas& c) {
  std::vector<Text> out;
  for (const CanvasOp& op : c.ops) {
    if (op.kind != CanvasOp::FillText) continue;
    auto* o = dynamic_cast<const test::FakeOutline*>(op.outline.get());
    out.push_back({o ? o->text : u"<none>", op.rect, op.color});
  }
  return out;
}

// Compares coordinates with ==, which works because the expected positions are whole or half units
// that a float stores exactly. The result points into `all`, so the caller must keep that vector
// alive while it uses the pointer.
const Text* findText(const std::vector<Text>& all, std::u16string_view text, float x, float y) {
  for (const Text& t : all)
    if (t.text == text && t.clip.x == x && t.clip.y == y) return &t;
  return nullptr;
}

// Matches by kind and size; the x and y of `size` are ignored, hence the zeros in the calls. One
// size thus counts the cells or the rows wherever they lie.
int countOps(const RecordingCanvas& c, CanvasOp::Kind kind, RectF size) {
  return static_cast<int>(std::count_if(c.ops.begin(), c.ops.end(), [&](const CanvasOp& op) {
    return op.kind == kind && op.rect.w == size.w && op.rect.h == size.h;
  }));
}

std::string slots(int count, int filled) {
  std::string out = "[";
  // The first `filled` entries are "P0", "P1" and so on and the rest are blank: slots(3, 1) gives
  // ["P0","",""].
  for (int k = 0; k < count; ++k) out += std::string(k ? "," : "") + (k < filled ? "\"P" + std::to_string(k) + "\"" : "\"\"");
  return out + "]";
}

const std::string kLibrary = "{\"banks\":[{\"name\":\"Factory\",\"source\":\"F\",\"readOnly\":true,\"slots\":" +
                             slots(128, 128) + "},{\"name\":\"Imported / Pads\",\"source\":\"P\",\"slots\":" +
                             slots(128, 3) + "}]}";

// The marks start as listed, so a test sees banks and grid unless it turns that off. Each draw()
// paints onto a new canvas, so a test can change the model or the marks and draw again without old
// ops in its counts.
struct Fixture {
  test::Panel panel;
  BrowserModel model;
  BrowserMarks marks;
  Fixture() { marks.listed = true; }
  EditorCore& core() { return *panel.core; }
  RecordingCanvas draw() {
    RecordingCanvas c;
    drawBrowser(core(), c, model, marks);
    return c;
  }
};

TEST(BrowserDraw, BrowseModeFrameRowsAndGrid) {
  Fixture f;
  ASSERT_TRUE(f.model.rebuild(kLibrary, 1, 2));
  f.marks.shownBank = 1;
  f.marks.shownSlot = 2;
  const RecordingCanvas c = f.draw();
  EditorCore& core = f.core();
  ASSERT_GE(c.ops.size(), 3u);
  // The background has to be the first op: later ops paint over earlier ones, so a fill recorded
  // after the rows would cover them.
  EXPECT_EQ(c.ops[0].kind, CanvasOp::FillRect);
  EXPECT_EQ(c.ops[0].rect, (RectF{6, 34, 758, 444}));
  EXPECT_EQ(c.ops[0].color, core.role(ColorRole::Panel));
  EXPECT_EQ(c.ops[1].kind, CanvasOp::StrokeRect);
  EXPECT_EQ(c.ops[1].pen, 1.5f);
  const auto all = texts(c);
  struct Want {
    std::u16string text;
    float x, y;
    std::uint32_t color;
  };
  const std::uint32_t lit = core.role(ColorRole::DisplayBottom);
  // Rows are 20 apart and the columns 138.5. Slot index 2 is "003:" at y 65 + 2 * 20 = 105; index
  // 32 starts column 1 at x 207 + 138.5 = 345.5, and index 96 starts column 3 at 207 + 3 * 138.5 =
  // 622.5.
  const Want wants[] = {
      {u"Banks", 13, 36, core.role(ColorRole::HeaderText)},
      {u"Import...", 430, 38, 0xFFFFFFFF}, {u"Library folder", 502, 38, 0xFFFFFFFF},
      {u"Refresh", 620, 38, 0xFFFFFFFF},   {u"Close", 690, 38, 0xFFFFFFFF},
      {u"00:", 12, 64, 0xFFE9D56A},        {u"Factory", 39, 64, 0xFFE0FFFF}, {u"128", 164, 64, 0xFFE0FFFF},
      {u"01:", 12, 84, 0xFF816000},        {u"Pads", 39, 84, lit},           {u"3", 164, 84, lit},
      {u"001:", 207, 65, 0xFFE9D56A},      {u"P0", 243, 65, 0xFFE0FFFF},
      {u"003:", 207, 105, 0xFF816000},     {u"P2", 243, 105, lit},  // the program now playing
      {u"033:", 345.5f, 65, 0xFFE9D56A},   {u"097:", 622.5f, 65, 0xFFE9D56A},
  };
  for (const Want& w : wants) {
    const Text* t = findText(all, w.text, w.x, w.y);
    ASSERT_NE(t, nullptr) << std::string(w.text.begin(), w.text.end());
    EXPECT_EQ(t->color, w.color) << std::string(w.text.begin(), w.text.end());
  }
  EXPECT_EQ(findText(all, u"Write patch", 514, 38), nullptr);
  // The selected bank's row and the playing slot are filled; 80 cells in all, names only where filled.
  EXPECT_EQ(countOps(c, CanvasOp::FillRect, RectF{0, 0, 187, 19}), 1);
  EXPECT_EQ(countOps(c, CanvasOp::FillRect, RectF{0, 0, 136, 18}), 80);  // 128 slots: 32 rows per column, 20 visible
  // Counts "P0", "P1" and "P2"; the length test keeps out "Pads" from the bank list.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Text& t) { return t.text.size() == 2 && t.text[0] == u'P'; }), 3);
  EXPECT_EQ(countOps(c, CanvasOp::StrokeRoundRect, RectF{0, 0, 134.5f, 16.5f}), 0);
}

TEST(BrowserDraw, GridScrollsAndPlayingSlotOnlyInItsBank) {
  Fixture f;
  ASSERT_TRUE(f.model.rebuild(kLibrary, 0, -1));
  // Rows 12 to 31 are now visible. The top left cell is index 12, "013:", and the bottom right one
  // is 3 * 32 + 31 = 127, "128:", at y 65 + 19 * 20 = 445.
  f.model.slotScroll = 12;
  f.marks.shownBank = 1;  // playing elsewhere: nothing lit here
  f.marks.shownSlot = 12;
  const auto all = texts(f.draw());
  EXPECT_NE(findText(all, u"013:", 207, 65), nullptr);
  EXPECT_NE(findText(all, u"128:", 622.5f, 445), nullptr);
  EXPECT_EQ(findText(all, u"013:", 207, 65)->color, 0xFFE9D56A);
  EXPECT_EQ(findText(all, u"001:", 207, 65), nullptr);
}

TEST(BrowserDraw, WriteModeNewUserRowAndReadOnlyWarning) {
  Fixture f;
  f.model.open(true, true, -1);
  ASSERT_TRUE(f.model.rebuild(kLibrary, -1, -1));
  ASSERT_EQ(f.model.selectedBank, kNewUserBank);
  RecordingCanvas c = f.draw();
  auto all = texts(c);
  // The new bank's row follows the two listed banks, so its y is 64 + 2 * 20 = 104.
  for (const auto& [text, x] : {std::pair{u"--:", 12.0f}, {u"User", 39.0f}, {u"new", 164.0f}})
    EXPECT_NE(findText(all, text, x, 104), nullptr) << std::string(text, text + 2);
  EXPECT_NE(findText(all, u"Write patch", 13, 36), nullptr);
  EXPECT_NE(findText(all, u"New bank...", 604, 38), nullptr);
  EXPECT_EQ(findText(all, u"Import...", 430, 38), nullptr);
  EXPECT_EQ(countOps(c, CanvasOp::FillRect, RectF{0, 0, 136, 18}), 80);
  // Slot 0 is the write target; the new bank has no names.
  EXPECT_EQ(findText(all, u"001:", 207, 65)->color, 0xFF816000);
  EXPECT_EQ(findText(all, u"P0", 243, 65), nullptr);

  // The read-only bank chosen by hand: the warning under the grid.
  f.model.selectedBank = 0;
  f.model.selectedSlot = 4;
  // Marks one bank row and one cell as drop targets. Their outlines are 1.5 smaller than the
  // filled boxes: 187 x 19 gives 185.5 x 17.5, and 136 x 18 gives 134.5 x 16.5.
  f.marks.dropBank = 1;
  f.marks.dropSlot = 4;
  c = f.draw();
  all = texts(c);
  ASSERT_NE(findText(all, u"Factory bank is read-only. Choose a user bank.", 213, 445), nullptr);
  EXPECT_EQ(countOps(c, CanvasOp::StrokeRect, RectF{0, 0, 185.5f, 17.5f}), 1);
  EXPECT_EQ(countOps(c, CanvasOp::StrokeRoundRect, RectF{0, 0, 134.5f, 16.5f}), 1);
}

TEST(BrowserDraw, TextsInPlaceOfTheGrid) {
  struct Case {
    int generation;
    std::string listing;
    std::u16string text;
  };
  const Case cases[] = {
      {0, kLibrary, u"Scanning preset banks in the background..."},
      {1, "{\"banks\":[]}", u"Select a bank."},
  };
  for (const Case& k : cases) {
    Fixture f;
    // The first case passes a listing with banks yet expects the scanning text, so the flag must
    // win over the model. In the second the list is known but has no bank to select.
    f.marks.listed = k.generation >= 1;
    ASSERT_TRUE(f.model.rebuild(k.listing, -1, -1));
    const RecordingCanvas c = f.draw();
    const auto all = texts(c);
    const Text* t = findText(all, k.text, 204, 90);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, 0xFFC1DCE0);
    EXPECT_EQ(countOps(c, CanvasOp::FillRect, RectF{0, 0, 136, 18}), 0);
  }
}

TEST(BrowserDraw, HoveredButtonAndClickAreas) {
  Fixture f;
  ASSERT_TRUE(f.model.rebuild(kLibrary, -1, -1));
  f.core().panel().setHover(-1, BrowserRefresh);
  const RecordingCanvas c = f.draw();
  RecordingCanvas hovered, plain;
  drawGradientButton(hovered, f.core().role(ColorRole::Button), RectF{620, 38, 60, 20}, true);
  drawGradientButton(plain, f.core().role(ColorRole::Button), RectF{690, 38, 64, 20}, false);
  const auto contains = [&](const RecordingCanvas& part) {
    // The button's ops must appear as one unbroken run in the same order, equal in kind, rectangle
    // and both colours.
    return std::search(c.ops.begin(), c.ops.end(), part.ops.begin(), part.ops.end(), [](const CanvasOp& a, const CanvasOp& b) {
             return a.kind == b.kind && a.rect == b.rect && a.color == b.color && a.color2 == b.color2;
           }) != c.ops.end();
  };
  EXPECT_TRUE(contains(hovered));
  EXPECT_TRUE(contains(plain));

  struct Case {
    bool write;
    float x, y;
    int zone;
  };
  // The click areas are taller than the drawn buttons: y 37 to 61 against 38 to 58. Zone 0 means
  // no button, as in the gap from x 601 to 604 or where a button belongs to the other mode.
  const Case cases[] = {
      {true, 514, 37, BrowserWrite},    {true, 600.9f, 61, BrowserWrite}, {true, 601, 50, 0},
      {true, 604, 50, BrowserNewBank},  {true, 680, 50, 0},               {true, 430, 50, 0},
      {false, 430, 50, BrowserImport},  {false, 498, 50, 0},              {false, 502, 50, BrowserLibraryFolder},
      {false, 620, 50, BrowserRefresh}, {false, 681, 50, 0},              {false, 759.9f, 50, BrowserClose},
      {true, 690, 50, BrowserClose},    {false, 700, 36.9f, 0},           {false, 700, 61.1f, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(browserButtonAt(k.write, k.x, k.y), k.zone) << k.x << "," << k.y;
  EXPECT_EQ(dragLabelRect(300, 200), (RectF{310, 206, 140, 18}));
}

}  // namespace
}  // namespace vey::browser
