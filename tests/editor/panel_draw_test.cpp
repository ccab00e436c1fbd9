// Control drawing through the recording canvas: knob geometry and pointer angles, LEDs, buttons, displays,
// waveform buttons and icons, and what a value change repaints.
#include "editor/panel_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "editor/editor_core.h"
#include "editor/recording_canvas.h"
#include "tests/editor/panel_fixture.h"

namespace vey {
namespace {

using themes::ColorRole;
using test::Panel;

// Reduces a recording to the order of its drawing operations, for checks where colours and
// positions are looked at separately.
std::vector<CanvasOp::Kind> kinds(const RecordingCanvas& c) {
  std::vector<CanvasOp::Kind> out;
  for (const CanvasOp& op : c.ops) out.push_back(op.kind);
  return out;
}

TEST(PanelDraw, KnobPointerAngleAndLength) {
  Panel p;
  struct Case {
    int param, value;
    // Measured with y pointing down, so 130 is at the lower left, -90 straight up and 50 at the
    // lower right: a clockwise sweep of 280 degrees.
    double degrees;
  };
  // For 19 at 64 of 127 the sweep gives 130 + 280 * 64 / 127 = 271.1, which is -88.9, just right
  // of the top. Values outside the range stop at the ends: 200 draws like 127 and -5 like 0.
  // Parameter 24 covers the whole sweep from 0 to 1.
  const Case cases[] = {
      {19, 0, 130},      {19, 127, 50},      {19, 200, 50},   {19, -5, 130},   {19, 64, -90 + 280.0 * 0.5 / 127},
      {19, 63, -90 - 280.0 * 0.5 / 127},     {24, 0, 130},    {24, 1, 50},     {5, 10, 130},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.param * 1000 + k.value);
    // Each case borrows the same knob and changes just its parameter, so the centre and size below
    // hold for all of them while the value range varies.
    Control c = p.control(19, ControlType::Knob);
    c.param = k.param;
    p.model.params[static_cast<std::size_t>(k.param)] = k.value;
    const RecordingCanvas canvas = p.draw(c, true);
    ASSERT_EQ(canvas.ops.size(), 1u);
    const CanvasOp& op = canvas.ops[0];
    ASSERT_EQ(op.kind, CanvasOp::Polyline);
    EXPECT_EQ(op.color, p.core->role(ColorRole::KnobDial));
    EXPECT_FLOAT_EQ(op.pen, 2);
    ASSERT_EQ(op.points.size(), 2u);
    const double cx = 344, cy = 118 + 117, half = 12;  // filter_freq: centre (324 + 20, 118 + 117), size 24
    double angle = std::atan2(op.points[1].y - cy, op.points[1].x - cx) * 180 / std::numbers::pi;
    const double want = k.degrees > 180 ? k.degrees - 360 : k.degrees;
    EXPECT_NEAR(angle, want, 0.01);
    // The pointer starts a little off the centre and stops short of the edge: with a half size of
    // 12 it runs from 2.16 to 10.08 units.
    EXPECT_NEAR(std::hypot(op.points[0].x - cx, op.points[0].y - cy), 0.18 * half, 1e-3);
    EXPECT_NEAR(std::hypot(op.points[1].x - cx, op.points[1].y - cy), 0.84 * half, 1e-3);
  }
}

TEST(PanelDraw, KnobStaticPartDotsBodyRimCaption) {
  Panel p;
  struct Case {
    int param;
    double cx, cy, ring;
  };
  const Case cases[] = {{61, 572, 149, 12.0}, {19, 344, 235, 14.1}, {99, 25, 513, 15.4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.param);
    const RecordingCanvas canvas = p.draw(p.control(k.param, ControlType::Knob), false);
    // The fixed part is eleven scale dots, then body, rim and caption, in that order, so the
    // indexes below depend on the dots coming first.
    ASSERT_EQ(canvas.ops.size(), 14u);
    for (int i = 0; i < 11; ++i) {
      const CanvasOp& dot = canvas.ops[static_cast<std::size_t>(i)];
      EXPECT_EQ(dot.kind, CanvasOp::FillEllipse);
      EXPECT_FLOAT_EQ(dot.rect.w, 1.6f);
      EXPECT_EQ(dot.color, withAlpha(p.core->role(ColorRole::Label), 0x4D));
      // An ellipse is recorded by its top left corner; adding half of the 1.6 diameter gives the
      // dot's centre, here relative to the knob's.
      const double x = dot.rect.x + 0.8 - k.cx, y = dot.rect.y + 0.8 - k.cy;
      EXPECT_NEAR(std::hypot(x, y), k.ring, 1e-3);
      // Ten steps of 28 degrees make up the pointer's 280 degree sweep. The remainder folds angles
      // into atan2's range: dot 5 is at 270, compared as -90, and dot 10 at 410, compared as 50.
      EXPECT_NEAR(std::atan2(y, x) * 180 / std::numbers::pi, std::remainder(130.0 + 28 * i, 360), 1e-2);
    }
    EXPECT_EQ(canvas.ops[11].kind, CanvasOp::FillEllipseRadial);
    EXPECT_EQ(canvas.ops[11].color, p.core->role(ColorRole::KnobGradient));
    EXPECT_EQ(canvas.ops[11].color2, p.core->role(ColorRole::KnobBody));
    EXPECT_EQ(canvas.ops[12].kind, CanvasOp::StrokeEllipse);
    EXPECT_EQ(canvas.ops[12].color, scaledColor(p.core->role(ColorRole::Panel), 0.5f));
    EXPECT_EQ(canvas.ops[13].kind, CanvasOp::FillText);
  }
}

TEST(PanelDraw, GradientButtonAndHighlight) {
  RecordingCanvas canvas;
  drawGradientButton(canvas, 0xFF363630u, RectF{0, 0, 10, 10}, false);
  drawGradientButton(canvas, 0xFF363630u, RectF{0, 0, 10, 10}, true);
  // Each button records two operations, so 0 and 1 are the plain one and 2 and 3 the highlighted
  // one. The highlight lightens both gradient colours: in the second, 0x36 becomes 0x44 and 0x30
  // becomes 0x3E.
  ASSERT_EQ(canvas.ops.size(), 4u);
  EXPECT_EQ(canvas.ops[0].color, 0xFF4A4A45u);
  EXPECT_EQ(canvas.ops[0].color2, 0xFF363630u);
  EXPECT_EQ(canvas.ops[1].color, 0xAA000000u);
  EXPECT_EQ(canvas.ops[2].color, 0xFF575751u);
  EXPECT_EQ(canvas.ops[2].color2, 0xFF44443Eu);
}

TEST(PanelDraw, ToggleLedOnAndOff) {
  Panel p;
  const Control& ring = p.control(7, ControlType::Toggle);
  const std::uint32_t led = p.core->role(ColorRole::Led);
  RecordingCanvas off = p.draw(ring, true);
  EXPECT_EQ(kinds(off), (std::vector<CanvasOp::Kind>{CanvasOp::FillEllipse, CanvasOp::StrokeEllipse}));
  EXPECT_EQ(off.ops[0].color, scaledColor(led, 0.3f));
  // The LED has a radius of 2.8 around a point 8 right of and 8.5 below the control's corner.
  EXPECT_EQ(off.ops[0].rect, (RectF{ring.rect.x + 8 - 2.8f, ring.rect.y + 8.5f - 2.8f, 5.6f, 5.6f}));
  EXPECT_EQ(off.ops[1].color, 0x82000000u);
  p.model.params[7] = 1;
  RecordingCanvas on = p.draw(ring, true);
  // Switched on, two faint halos are drawn before the LED, so its own colour moves from index 0 to
  // index 2.
  ASSERT_EQ(on.ops.size(), 4u);
  EXPECT_EQ(on.ops[0].color, withAlpha(led, 0x16));
  EXPECT_EQ(on.ops[1].color, withAlpha(led, 0x28));
  EXPECT_EQ(on.ops[2].color, led);
  // Hovered, the body and caption come again, lighter, before the LED.
  RecordingCanvas hovered = p.draw(ring, true, true);
  // Three operations for the button and its caption, then the four of the lit LED. The button has
  // to be repainted first, or it would cover the LED.
  ASSERT_EQ(hovered.ops.size(), 7u);
  EXPECT_EQ(hovered.ops[0].color2, liftedColor(p.core->role(ColorRole::Button), 0.93f, 17.85f));
  EXPECT_EQ(hovered.ops[2].kind, CanvasOp::FillText);
}

TEST(PanelDraw, OptionLedSideAndSelection) {
  Panel p;
  // Makes option 3 of this parameter the selected one before drawing; an option is lit when its
  // own value equals the parameter's.
  p.model.params[46] = 3;
  const std::uint32_t radio = p.core->role(ColorRole::Radio);
  struct Case {
    int param, value;
    float ledX;
    bool lit;
  };
  // LFO destinations: the LED alone, centred; filter type: LED at the left; second LFO: flag 1 but centred.
  const Case cases[] = {{41, 1, 123 + 7, false}, {46, 3, 187 + 7, true}, {14, 0, 498 + 7, true}, {38, 2, 567 + 7, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.param);
    const RecordingCanvas canvas = p.draw(p.control(k.param, ControlType::Option, k.value), true);
    // A lit LED comes after its two halos, an unlit one is the first operation. Reading index 0
    // for a lit one would measure a halo instead.
    const CanvasOp& led = canvas.ops[k.lit ? 2 : 0];
    EXPECT_NEAR(led.rect.x + led.rect.w / 2, k.ledX, 1e-4);
    EXPECT_EQ(led.color, k.lit ? radio : scaledColor(radio, 0.42f));
    EXPECT_FLOAT_EQ(led.rect.w, 8.8f);
  }
  // The LFO destination LEDs carry no caption; the sub-octave option's caption follows its LED.
  EXPECT_TRUE(p.draw(p.control(41, ControlType::Option, 1), false).ops.empty());
  const RecordingCanvas sub = p.draw(p.control(97, ControlType::Option, 1), false);
  ASSERT_EQ(sub.ops.size(), 1u);
  EXPECT_EQ(sub.ops[0].rect, (RectF{275, 102, 34, 12}));
}

TEST(PanelDraw, DisplayTexts) {
  Panel p;
  p.model.params[9] = -5;
  p.model.params[40] = 7;
  p.model.params[78] = 2;
  struct Case {
    int param;
    std::u16string text;
  };
  for (const Case& k : {Case{9, u"-5"}, Case{40, u"07"}, Case{78, u"v78=2"}}) {
    const RecordingCanvas canvas = p.draw(p.control(k.param, ControlType::ValueDisplay), true);
    ASSERT_EQ(canvas.ops.size(), 1u);
    // The display draws its text as a glyph outline, not as a text operation, so the outline goes
    // back into a TextPath from which the fixture can read the characters. The cases cover a
    // negative number and one padded to two digits, 7 as "07".
    TextPath path;
    path.path = canvas.ops[0].outline;
    EXPECT_EQ(test::outlineText(path), k.text);
    EXPECT_EQ(canvas.ops[0].color, p.core->role(ColorRole::DisplayText));
  }
}

TEST(PanelDraw, WaveButtonsAndIcons) {
  Panel p;
  // A waveform button: lit when its value is the parameter's, with a glow; the LFO type always lit,
  // its icon following the value (type 3: the five-step stair).
  p.model.params[0] = 2;
  const RecordingCanvas lit = p.draw(p.control(0, ControlType::WaveOption, 2), true);
  const RecordingCanvas dark = p.draw(p.control(0, ControlType::WaveOption, 1), true);
  // The glow adds three operations in front, so the face of the lit button is at index 3 and that
  // of the dark one at index 0. The icon comes last in both, dark on the lit face and light on the
  // dark one.
  EXPECT_EQ(lit.ops.size(), 6u);
  EXPECT_EQ(dark.ops.size(), 3u);
  EXPECT_EQ(lit.ops[3].color, p.core->role(ColorRole::DisplayText));
  EXPECT_EQ(lit.ops.back().color, 0xFF101719u);
  EXPECT_EQ(dark.ops[0].color, p.core->role(ColorRole::Button));
  EXPECT_EQ(dark.ops.back().color, 0xFFDDDDDDu);
  EXPECT_EQ(dark.ops.back().points.size(), 3u);  // saw
  p.model.params[42] = 3;
  // No option value is passed here, and the six operations show the lit form. Value 3 draws the
  // ten-point stair that icon id 7 gives below, while icon id 3 is a triangle, so parameter values
  // and icon ids are separate numberings.
  const RecordingCanvas lfo = p.draw(p.control(42, ControlType::WaveOption), true);
  ASSERT_EQ(lfo.ops.size(), 6u);
  EXPECT_EQ(lfo.ops.back().kind, CanvasOp::Polyline);
  EXPECT_EQ(lfo.ops.back().points.size(), 10u);

  struct Icon {
    int id;
    CanvasOp::Kind kind;
    std::vector<PointF> points;
  };
  const Icon icons[] = {
      {1, CanvasOp::Polyline, {{0, 10}, {0, 0}, {20, 10}}},
      {5, CanvasOp::Polyline, {{0, 10}, {0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}}},
      {3, CanvasOp::Polyline, {{0, 10}, {10, 0}, {20, 10}}},
      {7, CanvasOp::Polyline, {{0, 6}, {4, 6}, {4, 1}, {8, 1}, {8, 8}, {12, 8}, {12, 3.5f}, {16, 3.5f}, {16, 9.5f}, {20, 9.5f}}},
  };
  for (const Icon& icon : icons) {
    RecordingCanvas canvas;
    // A box of 20 by 10 at the origin makes the recorded points directly readable as the icon's
    // shape.
    drawWaveIcon(canvas, 1.7f, 0xFF000000u, icon.id, RectF{0, 0, 20, 10});
    ASSERT_EQ(canvas.ops.size(), 1u) << icon.id;
    EXPECT_EQ(canvas.ops[0].kind, icon.kind);
    ASSERT_EQ(canvas.ops[0].points.size(), icon.points.size()) << icon.id;
    for (std::size_t i = 0; i < icon.points.size(); ++i) {
      EXPECT_NEAR(canvas.ops[0].points[i].x, icon.points[i].x, 1e-4) << icon.id << " " << i;
      EXPECT_NEAR(canvas.ops[0].points[i].y, icon.points[i].y, 1e-4) << icon.id << " " << i;
    }
  }
  // The rounded stair: a continuous run of Béziers from (0, 6) to (20, 9.5), corners 1.4 units wide.
  RecordingCanvas smooth;
  drawWaveIcon(smooth, 1.7f, 0xFF000000u, 8, RectF{0, 0, 20, 10});
  ASSERT_EQ(smooth.ops.size(), 1u);
  const std::vector<PointF>& b = smooth.ops[0].points;
  // A run of cubic Béziers has one start point and three more for each curve, so the count leaves
  // 1 when divided by 3. Point 3 therefore ends the first piece, at 4 - 1.4 = 2.6.
  ASSERT_EQ(b.size() % 3, 1u);
  EXPECT_EQ(b.front(), (PointF{0, 6}));
  EXPECT_NEAR(b.back().x, 20, 1e-4);
  EXPECT_NEAR(b[3].x, 4 - 1.4f, 1e-4);  // the first run stops short of the corner
  RecordingCanvas nothing;
  // An id without an icon draws nothing.
  drawWaveIcon(nothing, 1.7f, 0xFF000000u, 9, RectF{0, 0, 20, 10});
  EXPECT_TRUE(nothing.ops.empty());
}

TEST(PanelDraw, SectionSwitchStates) {
  Panel p;
  struct Case {
    int param, value;
    std::uint32_t body, caption;
  };
  // A section whose parameter is -1 has no switch: it has the body of a section that is on, with a
  // white caption. Setting parameter 57 in the loop does not affect that row.
  const Case cases[] = {{-1, 0, 0xFF0F1111u, 0xFFFFFFFFu}, {57, 1, 0xFF0F1111u, 0xFFFFDA59u}, {57, 0, 0xFF393939u, 0xFF777777u}};
  for (const Case& k : cases) {
    Control c = p.control(57, ControlType::SectionSwitch);
    c.param = k.param;
    p.model.params[57] = k.value;
    const RecordingCanvas canvas = p.draw(c, true);
    ASSERT_EQ(canvas.ops.size(), 3u);
    EXPECT_EQ(canvas.ops[0].color2, k.body);
    EXPECT_EQ(canvas.ops[2].color, k.caption);
  }
}

TEST(PanelDraw, AValueChangeRepaintsEveryControlOfItsParameter) {
  Panel p;
  p.core->attached(&p.window);
  // Attaching may itself ask for repaints, so the list is emptied to count just those caused by
  // the parameter.
  p.window.rects.clear();
  p.core->invalidateParam(71);  // the step button and its three options
  EXPECT_EQ(p.window.rects.size(), 4u);
  p.window.rects.clear();
  p.core->invalidateParam(19);
  ASSERT_EQ(p.window.rects.size(), 1u);
  const RectF r = controlRepaintRect(p.control(19, ControlType::Knob));
  // The panel is laid out in 770 by 560 units and these factors turn them into window pixels.
  // Index 0 of a recorded rectangle is its left edge and index 3 its bottom; the tolerance just
  // above 1 allows for rounding to whole pixels.
  const double sx = static_cast<double>(p.core->viewRect().width()) / 770, sy = static_cast<double>(p.core->viewRect().height()) / 560;
  // The knob grown by 5 (its caption included), in window pixels with the shell's 2-pixel margin.
  EXPECT_NEAR(p.window.rects[0][0], r.x * sx - 2, 1.01);
  EXPECT_NEAR(p.window.rects[0][3], (r.y + r.h) * sy + 2, 1.01);
}

}  // namespace
}  // namespace vey
