// The dynamic layer's overlays through the recording canvas: value popups, the tooltip's placement and
// look, and the MIDI-learn rectangles, badges and exit button.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/editor_core.h"
#include "editor/panel_draw.h"
#include "editor/recording_canvas.h"
#include "tests/editor/panel_fixture.h"

namespace vey {
namespace {

using themes::ColorRole;
using test::Panel;

// Turns each FillText op's outline back into its string through the fake text helper, in drawing
// order. Other ops are skipped, so an empty result means no text was drawn.
std::vector<std::u16string> texts(const RecordingCanvas& c) {
  std::vector<std::u16string> out;
  for (const CanvasOp& op : c.ops)
    if (op.kind == CanvasOp::FillText) out.push_back(test::outlineText(TextPath{op.outline, {}}));
  return out;
}

// Compares field by field, so a failure names the edge or size that is off; EXPECT_FLOAT_EQ allows
// for rounding in computed positions.
void expectRect(const RectF& got, const RectF& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.w, want.w);
  EXPECT_FLOAT_EQ(got.h, want.h);
}

// Checks the popup's op list by position: six shadow ops, the background at index 6, then cells
// and texts, and the border last. A change in drawPopup's order breaks these indices even if the
// picture looks the same.
TEST(PanelOverlay, PopupShapesCellsAndCurrentValue) {
  struct Case {
    int param, value, columns, rows, highlighted;  // highlighted: the cell index drawn as current
    std::vector<int> values;
  };
  // The fixture reports 0..127 for 82 and 64, so their three-entry lists are not simply that range
  // written out.
  const Case cases[] = {
      {78, 7, 2, 5, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {82, 1, 1, 3, 1, {0, 1, 2}},
      {64, 3, 1, 3, 1, {1, 2, 4}},  // a stored 3 counts as 2
      {64, 9, 1, 3, 2, {1, 2, 4}},  // out of range: clamped to the maximum
  };
  // Each case builds a new Panel, so no popup, parameter value or dirty rectangle carries over.
  // The trace number joins both inputs: parameter 64 with value 3 shows as 6403.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.param * 100 + k.value);
    Panel p;
    p.model.params[static_cast<std::size_t>(k.param)] = k.value;
    p.core->panel().openPopup(k.param);
    const PanelInteraction::ValuePopup layout = p.core->panel().popupLayout();
    ASSERT_EQ(layout.values, k.values);
    // The outer size is whole cells: parameter 78 has 5 rows of 17, so h is 85, and its width is
    // two cells.
    const float w = layout.cellWidth * static_cast<float>(k.columns), h = 17.0f * static_cast<float>(k.rows);
    // The dirty rectangle must cover the popup before drawPopup runs, because a popup outside it
    // is not drawn.
    p.core->setDirtyRect(RectF{0, 0, 770, 560});
    RecordingCanvas c;
    p.core->drawPopup(c);
    // An assert rather than an expect: the lines below index ops 0 to 6 directly.
    ASSERT_GE(c.ops.size(), 7u);
    // The shadow is drawn from the outside in: g runs from 6 down to 1, each layer growing the
    // popup by g on every side and shifted 3 down. The faint layers overlap, so the shadow darkens
    // towards the popup.
    for (int s = 0; s < 6; ++s) {
      const float g = static_cast<float>(6 - s);
      EXPECT_EQ(c.ops[static_cast<std::size_t>(s)].color, 0x0A000000u);
      expectRect(c.ops[static_cast<std::size_t>(s)].rect, RectF{layout.x - g, layout.y + 3 - g, w + 2 * g, h + 2 * g});
    }
    EXPECT_EQ(c.ops[6].kind, CanvasOp::FillRoundRectGradient);
    expectRect(c.ops[6].rect, RectF{layout.x, layout.y, w, h});
    const std::uint32_t text = p.core->role(ColorRole::DisplayText), bottom = p.core->role(ColorRole::DisplayBottom);
    // Exactly one cell is filled, the current value's, and its text is drawn in the bottom colour.
    std::vector<const CanvasOp*> cells;
    // Starts after the shadow and background. The pointers into c.ops stay valid because nothing
    // more is drawn on this canvas.
    for (std::size_t i = 7; i < c.ops.size(); ++i)
      if (c.ops[i].kind == CanvasOp::FillRect) cells.push_back(&c.ops[i]);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->color, text);
    // Cells fill column by column, so the index splits by rows: index 7 with 5 rows gives column
    // 1, row 2.
    const int col = k.highlighted / k.rows, row = k.highlighted % k.rows;
    expectRect(cells[0]->rect, RectF{layout.x + static_cast<float>(col) * layout.cellWidth,
                                     layout.y + static_cast<float>(row) * 17, layout.cellWidth, 17});
    std::vector<std::u16string> want;
    // The expected labels have the form "v78=0", widened character by character, which is enough
    // for ASCII. Comparing the whole list also fixes the order in which the cells are drawn.
    for (int v : k.values) {
      std::string s = "v";
      s.append(std::to_string(k.param)).append("=").append(std::to_string(v));
      want.emplace_back(s.begin(), s.end());
    }
    EXPECT_EQ(texts(c), want);
    int inked = 0;
    for (const CanvasOp& op : c.ops)
      if (op.kind == CanvasOp::FillText) inked += op.color == bottom ? 1 : 0;
    EXPECT_EQ(inked, 1);
    EXPECT_EQ(c.ops.back().kind, CanvasOp::StrokeRect);
    EXPECT_EQ(c.ops.back().color, 0xB3000000u);
    // The border is inset by half a unit on each side, hence w - 1 and h - 1.
    expectRect(c.ops.back().rect, RectF{layout.x + 0.5f, layout.y + 0.5f, w - 1, h - 1});

    // Nothing when the repaint lies elsewhere.
    p.core->setDirtyRect(RectF{0, 0, 5, 5});
    // A new canvas is needed, since c still holds the ops of the first draw.
    RecordingCanvas none;
    p.core->drawPopup(none);
    EXPECT_TRUE(none.ops.empty());
  }
}

// A popup whose cells hold icons instead of text, with the hovered cell and the current cell being
// different ones so that both fills show up in one drawing.
TEST(PanelOverlay, LfoTypePopupDrawsIconsInTheirOrder) {
  Panel p;
  p.model.params[42] = 5;
  p.core->panel().openPopup(42);
  const PanelInteraction::ValuePopup popup = p.core->panel().popupLayout();
  // The point is the middle of the second column's first cell. With three cells per column that is
  // index 3 of 0, 1, 5, 2, 3, 4, so the hover reports the value 2, not the index.
  p.core->panel().updateHover(popup.x + 1.5f * popup.cellWidth, popup.y + 0.5f * popup.cellHeight);
  ASSERT_EQ(p.core->panel().popupHover(), 2);
  RecordingCanvas c;
  p.core->drawPopup(c);
  EXPECT_TRUE(texts(c).empty());
  const std::uint32_t text = p.core->role(ColorRole::DisplayText), bottom = p.core->role(ColorRole::DisplayBottom);
  int hoverFills = 0, currentFills = 0;
  for (const CanvasOp& op : c.ops) {
    if (op.kind != CanvasOp::FillRect) continue;
    hoverFills += op.color == withAlpha(text, 0x33) ? 1 : 0;
    currentFills += op.color == text ? 1 : 0;
  }
  EXPECT_EQ(hoverFills, 1);
  EXPECT_EQ(currentFills, 1);
  // The current value (5) sits third in the order 0, 1, 5, 2, 3, 4: its icon is inked in the bottom colour.
  std::vector<std::uint32_t> iconInks;
  // The 1.5 pen picks out the icon strokes. Neighbouring strokes of one colour are folded into one
  // entry, except bottom-coloured ones, which are all kept; the search below needs just one of
  // them.
  for (const CanvasOp& op : c.ops)
    if ((op.kind == CanvasOp::Polyline || op.kind == CanvasOp::Beziers) && op.pen == 1.5f &&
        (iconInks.empty() || iconInks.back() != op.color || op.color == bottom))
      iconInks.push_back(op.color);
  EXPECT_NE(std::find(iconInks.begin(), iconInks.end(), bottom), iconInks.end());
}

// The expected box follows from the pointer and the text length. The fixture's shaper makes a
// character 1 unit wide, so b is chars + 14. The normal place is 10 right and 18 below the
// pointer: (100, 500) gives (110, 518).
TEST(PanelOverlay, TooltipPlacementAndLook) {
  struct Case {
    float ax, ay;
    int chars;
    float x, y, b;
  };
  // At ay 530 the normal place would end at 548 + 17 = 565, past the 560 high panel, so the box
  // goes 23 above the pointer, to 507. At the right edge x is 770 - 4 - 114 = 652.
  const Case cases[] = {
      {100, 530, 20, 110, 507, 34},   // near the bottom: above the pointer
      {100, 500, 20, 110, 518, 34},   // below it
      {760, 300, 100, 652, 318, 114}, // against the right edge
      {-50, -40, 10, 4, 4, 24},       // held inside the top-left corner
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ax * 1000 + k.ay);
    Panel p;
    p.core->tooltipStatus().showTooltip(-1, std::u16string(static_cast<std::size_t>(k.chars), u'a'), k.ax, k.ay);
    p.core->setDirtyRect(RectF{0, 0, 770, 560});
    RecordingCanvas c;
    p.core->drawTooltip(c);
    // Three shadow layers, the box, its outline and the text, in that order. The outermost shadow
    // is the box grown by 2 and moved 3 down.
    ASSERT_EQ(c.ops.size(), 6u);
    expectRect(c.ops[0].rect, RectF{k.x - 2, k.y + 1, k.b + 4, 21});
    EXPECT_EQ(c.ops[0].color, 0x12000000u);
    EXPECT_EQ(c.ops[2].color, 0x36000000u);
    EXPECT_EQ(c.ops[3].kind, CanvasOp::FillRoundRect);
    expectRect(c.ops[3].rect, RectF{k.x, k.y, k.b, 17});
    EXPECT_EQ(c.ops[3].color, p.core->role(ColorRole::DisplayBottom));
    EXPECT_EQ(c.ops[4].kind, CanvasOp::StrokeRoundRect);
    EXPECT_EQ(c.ops[5].kind, CanvasOp::FillText);
    EXPECT_EQ(c.ops[5].color, 0xFFE0FFFFu);
    expectRect(c.ops[5].rect, RectF{k.x + 5, k.y, k.b - 10, 17});
    // The tooltip's rectangle is larger than the box so that it takes in the shadow: both end at
    // k.y + 22.
    expectRect(p.core->tooltipStatus().tooltipRect(), RectF{k.x - 3, k.y - 3, k.b + 6, 25});
  }
  Panel p;
  // A request on a new panel only starts the delay, so there is nothing to draw yet. Both draws
  // share one canvas, and the single check at the end covers them.
  p.core->tooltipStatus().requestTooltip(-1, u"tip", 0, 0);
  RecordingCanvas hidden;
  p.core->drawTooltip(hidden);  // not yet shown
  p.core->tooltipStatus().showTooltip(-1, u"tip", 0, 0);
  p.core->textPaths.reset();
  p.core->drawTooltip(hidden);  // no outlines
  EXPECT_TRUE(hidden.ops.empty());
}

// Sets up three kinds of rectangle in one drawing: selected without a controller, learnt with a
// one-digit controller, and learnt with a three-digit one. The controllers must be in the model
// before learn mode opens, because that is when they are read.
TEST(PanelOverlay, LearnOverlayOutlinesFillsAndBadges) {
  Panel p;
  ASSERT_FALSE(p.core->midiLearn().order().empty());
  const int selected = 19, learnt1 = p.core->midiLearn().order().front(), learnt3 = p.core->midiLearn().order().back();
  ASSERT_NE(learnt1, selected);
  p.model.ccs[static_cast<std::size_t>(learnt1)] = 7;
  p.model.ccs[static_cast<std::size_t>(learnt3)] = 121;
  p.core->setMidiLearnMode(true);
  p.core->midiLearn().select(selected);
  p.core->setDirtyRect(RectF{0, 0, 770, 560});
  RecordingCanvas c;
  p.core->drawLearnOverlay(c);

  // Collects the ops lying wholly inside a parameter's learn rectangle. Containment is used
  // because outlines are inset; the 0.01 absorbs rounding at the right and bottom edges.
  auto opsIn = [&](int param) {
    const RectF r = p.core->midiLearn().rect(static_cast<std::size_t>(param));
    std::vector<const CanvasOp*> out;
    for (const CanvasOp& op : c.ops)
      if (op.rect.x >= r.x && op.rect.y >= r.y && op.rect.x + op.rect.w <= r.x + r.w + 0.01f &&
          op.rect.y + op.rect.h <= r.y + r.h + 0.01f)
        out.push_back(&op);
    return out;
  };
  // The selected one, not learnt: a 2-unit outline at full alpha, nothing else.
  {
    const RectF r = p.core->midiLearn().rect(selected);
    const auto ops = opsIn(selected);
    // The 2-unit outline is inset by half its pen, so its x is r.x + 1 and its width r.w - 2.
    const auto outline = std::find_if(ops.begin(), ops.end(), [&](const CanvasOp* op) {
      return op->kind == CanvasOp::StrokeRoundRect && op->rect.x == r.x + 1 && op->rect.w == r.w - 2;
    });
    ASSERT_NE(outline, ops.end());
    EXPECT_EQ((*outline)->pen, 2);
    EXPECT_EQ((*outline)->tx, 3);
    EXPECT_EQ((*outline)->color, kLearnColor);
  }
  struct Case {
    int param;
    float badgeWidth;
    std::u16string digits;
  };
  // The badge widths fit 6 units plus 6.2 per digit: 12.2 for "7" and 24.6 for "121".
  for (const Case& k : {Case{learnt1, 12.2f, u"7"}, Case{learnt3, 24.6f, u"121"}}) {
    SCOPED_TRACE(k.param);
    const RectF r = p.core->midiLearn().rect(static_cast<std::size_t>(k.param));
    std::vector<const CanvasOp*> ops;
    // The fill covers the learn rectangle from its own corner, while the badge is centred in it,
    // so matching the corner leaves only the fill.
    for (const CanvasOp& op : c.ops)
      if (op.rect.x == r.x && op.rect.y == r.y && op.kind == CanvasOp::FillRoundRect) ops.push_back(&op);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->color, withAlpha(kLearnColor, 0x66));
    const auto badge = std::find_if(c.ops.begin(), c.ops.end(), [&](const CanvasOp& op) {
      return op.kind == CanvasOp::FillRoundRect && op.color == kLearnColor &&
             std::abs(op.rect.x - (r.x + (r.w - k.badgeWidth) / 2)) < 1e-3f &&
             std::abs(op.rect.y - (r.y + (r.h - 13) / 2)) < 1e-3f;
    });
    ASSERT_NE(badge, c.ops.end());
    EXPECT_NEAR(badge->rect.w, k.badgeWidth, 1e-4);
    EXPECT_FLOAT_EQ(badge->tx, 2.4f);
    // The search starts at the badge, so the first text found is the one drawn next after it. This
    // relies on a badge's digits being drawn before another badge's.
    const auto label = std::find_if(badge, c.ops.end(), [](const CanvasOp& op) { return op.kind == CanvasOp::FillText; });
    ASSERT_NE(label, c.ops.end());
    EXPECT_EQ(test::outlineText(TextPath{label->outline, {}}), k.digits);
  }
  // Unlearnt, unselected rectangles get the faint 1-unit outline; none of them is filled.
  int faint = 0, fills = 0;
  for (const CanvasOp& op : c.ops) {
    faint += op.kind == CanvasOp::StrokeRoundRect && op.color == withAlpha(kLearnColor, 0x99) && op.pen == 1 ? 1 : 0;
    fills += op.kind == CanvasOp::FillRoundRect && op.color == withAlpha(kLearnColor, 0x66) ? 1 : 0;
  }
  // All but the selected rectangle count here, so the two learnt ones carry the faint outline as
  // well as their fill.
  EXPECT_EQ(faint, static_cast<int>(p.core->midiLearn().order().size()) - 1);
  EXPECT_EQ(fills, 2);
}

// Draws the whole dynamic layer in three states of one panel: normal, learn mode, and learn mode
// with the browser open. Each uses its own canvas so that the ops do not mix.
TEST(PanelOverlay, DynamicLayerInLearnModeShowsExitButtonAndHintInsteadOfMeter) {
  Panel p;
  p.core->setDirtyRect(RectF{0, 0, 770, 560});
  RecordingCanvas before;
  p.core->drawDynamicLayer(before);
  // Matches a complete string, not a part of one, against the texts drawn.
  auto has = [](const RecordingCanvas& c, const std::u16string& t) {
    const auto all = texts(c);
    return std::find(all.begin(), all.end(), t) != all.end();
  };
  // The meter is recognised by its one opaque black FillRect; the count of 1 before learn mode
  // shows that the later 0 means something.
  auto meterCells = [](const RecordingCanvas& c) {
    return std::count_if(c.ops.begin(), c.ops.end(),
                         [](const CanvasOp& op) { return op.kind == CanvasOp::FillRect && op.color == 0xFF000000u; });
  };
  EXPECT_FALSE(has(before, u"Exit MIDI Learn"));
  EXPECT_EQ(meterCells(before), 1);

  p.core->setMidiLearnMode(true);
  p.core->setDirtyRect(RectF{0, 0, 770, 560});
  RecordingCanvas learn;
  p.core->drawDynamicLayer(learn);
  EXPECT_TRUE(has(learn, u"Exit MIDI Learn"));
  EXPECT_TRUE(has(learn, u"Select a control, then move a MIDI CC"));
  EXPECT_EQ(meterCells(learn), 0);
  // Nothing is selected here, so the faint outline colour is enough to tell that the overlay was
  // drawn.
  EXPECT_TRUE(std::any_of(learn.ops.begin(), learn.ops.end(), [](const CanvasOp& op) {
    return op.kind == CanvasOp::StrokeRoundRect && op.color == withAlpha(kLearnColor, 0x99);
  }));
  // The open browser hides the overlay but not the exit button.
  p.core->openBrowser(false);
  // The browser is opened after learn mode because entering learn mode closes an open browser;
  // opening it leaves learn mode on.
  RecordingCanvas browsing;
  p.core->drawDynamicLayer(browsing);
  EXPECT_TRUE(has(browsing, u"Exit MIDI Learn"));
  EXPECT_FALSE(std::any_of(browsing.ops.begin(), browsing.ops.end(), [](const CanvasOp& op) {
    return op.kind == CanvasOp::StrokeRoundRect && op.color == withAlpha(kLearnColor, 0x99);
  }));
}

}  // namespace
}  // namespace vey
