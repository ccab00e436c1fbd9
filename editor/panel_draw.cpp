/*
 * Paints the panel's controls and the display's buttons in two layers. drawControlStatic paints
 * what does not depend on a parameter's value, such as knob bodies, captions and display
 * backgrounds; drawControl then paints over it what follows the value or the highlight, such as
 * dials, LEDs and value texts. Section switches and wave options come entirely from the second
 * layer, plain labels entirely from the first. Both layers take knob positions from knobGeometry
 * and must agree on where text makes room for an LED. Nothing is stored here: values and theme
 * colors are read from the EditorCore at each call.
 */
#include "editor/panel_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "editor/editor_core.h"

namespace vey {

namespace p = tv::param;

using themes::ColorRole;

namespace {
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
RectF grown(const RectF& r, float g) { return RectF{r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g}; }
}  // namespace

// Computes c * a + b for each color channel, rounds and clamps it to 0..255. The input's alpha is
// dropped and the result is opaque.
std::uint32_t liftedColor(std::uint32_t argb, float a, float b) {
  auto channel = [&](int shift) {
    const float c = static_cast<float>((argb >> shift) & 0xFF);
    return static_cast<std::uint32_t>(std::clamp(nearestF(c * a + b), 0, 255)) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// The highlight lightens the base color before the gradient is derived from it, so both ends of
// the gradient brighten together.
void drawGradientButton(Canvas& canvas, std::uint32_t color, const RectF& r, bool highlighted) {
  if (highlighted) color = liftedColor(color, 0.93f, 17.85f);
  // 0.9 and 25.5 mix in a tenth of white: a channel of 105 becomes 94.5 + 25.5 = 120, and 255
  // stays 255. The highlight's 0.93 and 17.85 do the same with 7%.
  canvas.fillRoundRectGradient(r, 3, liftedColor(color, 0.9f, 25.5f), color);
  canvas.strokeRoundRect(r, 3, 1, 0xAA000000u);
}

// The parameter lit only adds the halo; the caller picks a dimmer color for an LED that is off.
// The two halo discs go first and overlap, so the glow thickens towards the body. It reaches 3
// units beyond r.
void drawLed(Canvas& canvas, std::uint32_t color, float cx, float cy, float r, bool lit) {
  const auto circle = [&](float radius) { return RectF{cx - radius, cy - radius, 2 * radius, 2 * radius}; };
  if (lit) {
    canvas.fillEllipse(circle(r + 3), withAlpha(color, 0x16));
    canvas.fillEllipse(circle(r + 1.5f), withAlpha(color, 0x28));
  }
  canvas.fillEllipse(circle(r), color);
  canvas.strokeEllipse(circle(r), 0.65f, 0x82000000u);
}

// Draws one waveform scaled to the box, with y growing downwards: y is the top and b the bottom.
// An unknown icon number draws nothing.
void drawWaveIcon(Canvas& canvas, float pen, std::uint32_t color, int icon, const RectF& box) {
  const float x = box.x, y = box.y, w = box.w, h = box.h, b = y + h;
  switch (icon) {
    case 0: {
      // One full period in 24 segments. At k = 6 the sine is 1 and the point touches the top of
      // the box.
      PointF p[25];
      for (int k = 0; k < 25; ++k) {
        const float t = static_cast<float>(k) / 24;
        p[k] = {x + w * t, y + h * (0.5f - 0.5f * std::sin(2 * std::numbers::pi_v<float> * t))};
      }
      canvas.polyline(p, 25, pen, color);
      return;
    }
    case 1:
    case 6: {
      const PointF p[] = {{x, b}, {x, y}, {x + w, b}};
      canvas.polyline(p, 3, pen, color);
      return;
    }
    case 2:
    case 5: {
      // The two pulse shapes differ only in where the level falls, at 30% or 50% of the width.
      const float e = x + (icon == 2 ? 0.3f : 0.5f) * w;
      const PointF p[] = {{x, b}, {x, y}, {e, y}, {e, b}, {x + w, b}, {x + w, y}};
      canvas.polyline(p, 6, pen, color);
      return;
    }
    case 3: {
      const PointF p[] = {{x, b}, {x + 0.5f * w, y}, {x + w, b}};
      canvas.polyline(p, 3, pen, color);
      return;
    }
    case 4: {
      // Fixed levels, as fractions of the height from the top, so the icon looks the same at every
      // repaint.
      static constexpr float v[13] = {0.5f, 0.1f, 0.8f, 0.3f, 0.95f, 0.2f, 0.6f, 0.0f, 0.7f, 0.4f, 0.9f, 0.25f, 0.55f};
      PointF p[13];
      for (int k = 0; k < 13; ++k) p[k] = {x + w * static_cast<float>(k) / 12, y + h * v[k]};
      canvas.polyline(p, 13, pen, color);
      return;
    }
    case 7:
    case 8: {
      const float d = w / 5;
      const float level[5] = {y + h * 0.6f, y + h * 0.1f, y + h * 0.8f, y + h * 0.35f, y + h * 0.95f};
      // Horizontal reach of a rounded corner. An inner run loses it at both ends and keeps 0.3 of
      // its step straight; the first and last runs lose it at one end.
      const float c = icon == 8 ? 0.35f * d : 0;
      if (icon == 7) {
        // Two points per step. Neighboring steps share an x, so the polyline draws the vertical
        // edges without points of their own.
        PointF p[10];
        for (int i = 0; i < 5; ++i) {
          p[2 * i] = {x + static_cast<float>(i) * d, level[i]};
          p[2 * i + 1] = {x + static_cast<float>(i + 1) * d, level[i]};
        }
        canvas.polyline(p, 10, pen, color);
        return;
      }
      // Straight runs as Béziers with their control points on the line, joined by the rounded steps.
      PointF p[28];
      // A chain of cubic curves needs one start point and three more per curve. Five runs and four
      // joins make nine curves, 1 + 9 * 3 = 28 points, which fills the array exactly.
      int n = 0;
      for (int i = 0; i < 5; ++i) {
        const PointF from{x + static_cast<float>(i) * d + (i > 0 ? c : 0), level[i]};
        const PointF to{x + static_cast<float>(i + 1) * d - (i < 4 ? c : 0), level[i]};
        // Only the first run adds its start. Each later one begins where the join before it ended,
        // at X + c on the new level.
        if (n == 0) p[n++] = from;
        p[n++] = from;
        p[n++] = to;
        p[n++] = to;
        if (i < 4) {
          const float X = x + static_cast<float>(i + 1) * d;
          // Both control points lie on the step's edge, one at each level, so the curve leaves and
          // arrives horizontally.
          p[n++] = {X, level[i]};
          p[n++] = {X, level[i + 1]};
          p[n++] = {X + c, level[i + 1]};
        }
      }
      canvas.beziers(p, n, pen, color);
      return;
    }
    default:
      return;
  }
}

// The margin covers what is drawn outside the control's rectangle, such as a wave option's glow,
// whose outermost line lies 2.5 units out and is 1.5 wide. A glow drawn further out needs a larger
// margin, or traces of it would remain.
RectF controlRepaintRect(const Control& c) { return grown(c.rect, 5); }

namespace {

// The diameter of the knob's body and its center.
struct KnobGeometry {
  float d, cx, cy;
};
// The rectangle is 1.3 diameters wide, which leaves room for the ring of dots. The center is as
// far below the top as it is from the sides: a width of 39 gives d = 30 and a center 19.5 in and
// 19.5 down.
KnobGeometry knobGeometry(const Control& c) {
  const float d = c.rect.w / 1.3f;
  return {d, c.rect.x + c.rect.w / 2, c.rect.y + 0.65f * d};
}

void drawButtonBody(EditorCore& core, Canvas& canvas, const Control& c, bool highlighted) {
  drawGradientButton(canvas, core.role(ColorRole::Button), c.rect, highlighted);
  const RectF& r = c.rect;
  // A toggle's caption starts at 12 to clear the LED that drawControl puts at r.x + 8 with radius
  // 2.8.
  const RectF box = c.type == ControlType::Toggle ? RectF{r.x + 12, r.y, r.w - 14, r.h} : r;
  core.drawText(canvas, c.label, box, 10.5f, 0xFFE8E8E8u, true, TextFont::Sans);
}

}  // namespace

void drawControlStatic(EditorCore& core, Canvas& canvas, const Control& c) {
  const RectF& r = c.rect;
  const std::uint32_t label = core.role(ColorRole::Label);
  switch (c.type) {
    case ControlType::Knob: {
      const auto [d, cx, cy] = knobGeometry(c);
      // Radius of the ring of dots, just outside the body: 18 for d = 30, whose body has radius
      // 15. Small knobs use a tighter ring, 10.7 for d = 20.
      const float ring = d <= 22 ? 0.65f * d - 2.3f : 0.65f * d - 1.5f;
      RectF dots[11];
      for (int k = 0; k < 11; ++k) {
        // Eleven dots from 130 to 410 degrees, clockwise because y grows downwards: bottom left,
        // over the top at k = 5 (270), to bottom right. This is the sweep of the dial in
        // drawControl, so a change to one needs the other.
        const float a = static_cast<float>(130 + 28 * k) * kDegree;
        const float px = cx + ring * std::cos(a), py = cy + ring * std::sin(a);
        dots[k] = RectF{px - 0.8f, py - 0.8f, 1.6f, 1.6f};
      }
      canvas.fillEllipses(dots, 11, withAlpha(label, 0x4D));
      const RectF body{cx - d / 2, cy - d / 2, d, d};
      canvas.fillEllipseRadial(body, cx - 0.15f * d, cy - 0.19f * d, core.role(ColorRole::KnobGradient),
                               core.role(ColorRole::KnobBody));
      canvas.strokeEllipse(body, 1, scaledColor(core.role(ColorRole::Panel), 0.5f));
      core.drawText(canvas, c.label, RectF{cx - 25, cy + d / 2 + 1, 50, 12}, 9.5f, label, true, TextFont::Sans);
      return;
    }
    case ControlType::Toggle:
    case ControlType::StepButton:
      drawButtonBody(core, canvas, c, false);
      return;
    case ControlType::ValueDisplay:
      canvas.fillRoundRectGradient(r, 2, core.role(ColorRole::DisplayTop), core.role(ColorRole::DisplayBottom));
      canvas.strokeRoundRect(r, 2, 1, 0xFF0B0B0Bu);
      return;
    case ControlType::Option: {
      // These options show no caption; drawControl centers their LED in the rectangle.
      if (c.param == p::kLfo1Dest || c.param == p::kLfo2Dest) return;
      RectF box;
      // The boxes keep the text off the LED. With flag 0 the LED sits at the left and the text
      // begins after it; otherwise the text comes first and the LED stands at the right edge.
      if (c.param == p::kFilterType) box = RectF{r.x + 13, r.y, r.w - 14, r.h};
      else if (c.flag == 0) box = RectF{r.x + 15, r.y, r.w - 16, r.h};
      else box = RectF{r.x, r.y, r.w - 14, r.h};
      core.drawText(canvas, c.label, box, 9.5f, label, false, TextFont::Sans);
      return;
    }
    case ControlType::Label:
      core.drawText(canvas, c.label, r, 9.5f, label, true, TextFont::Sans);
      return;
    case ControlType::WaveOption:
    case ControlType::SectionSwitch:
      return;
  }
}

// Expects the static layer of the same control beneath it. A highlighted toggle or step button
// paints its whole body again, since the static one is plain.
void drawControl(EditorCore& core, Canvas& canvas, const Control& c, bool highlighted) {
  const RectF& r = c.rect;
  switch (c.type) {
    case ControlType::Knob: {
      const auto [d, cx, cy] = knobGeometry(c);
      // This range stands when the host has no paramRange. The call also fills reset, which
      // drawing does not use.
      std::int32_t min = 0, max = 127, reset = 0;
      if (core.hostApi.paramRange) core.hostApi.paramRange(core.hostApi.context, c.param, &min, &max, &reset);
      // The divisor is at least 1, so a range whose ends are equal cannot divide by zero.
      const float t = static_cast<float>(core.getParam(c.param) - min) / static_cast<float>(std::max(max - min, 1));
      // Maps 0..1 to -230..50 degrees, so a half points straight up at -90. Values outside the
      // range stop at the ends of the sweep.
      const float angle = (t > 1 ? 50.0f : std::max(t, 0.0f) * 280.0f - 230.0f) * kDegree;
      const float ca = std::cos(angle), sa = std::sin(angle), half = d / 2;
      const PointF p[] = {{cx + 0.18f * half * ca, cy + 0.18f * half * sa}, {cx + 0.84f * half * ca, cy + 0.84f * half * sa}};
      canvas.polyline(p, 2, 2, core.role(ColorRole::KnobDial));
      return;
    }
    case ControlType::Toggle: {
      // Must come before the LED, which the body would otherwise cover.
      if (highlighted) drawButtonBody(core, canvas, c, true);
      const std::uint32_t led = core.role(ColorRole::Led);
      const bool on = core.getParam(c.param) != 0;
      drawLed(canvas, on ? led : scaledColor(led, 0.3f), r.x + 8, r.y + r.h / 2, 2.8f, on);
      return;
    }
    case ControlType::StepButton:
      if (highlighted) drawButtonBody(core, canvas, c, true);
      return;
    case ControlType::ValueDisplay: {
      std::u16string text;
      // These two show at least two characters: 3 reads "03" and -5 reads "-5". The buffer holds
      // any 32-bit number, and the digits are ASCII, so each char widens directly to UTF-16.
      if (c.param == p::kOscKeyShift || c.param == p::kBendRange) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(core.getParam(c.param)));
        text.assign(buf, buf + std::char_traits<char>::length(buf));
      } else {
        text = core.valueText(c.param);
      }
      core.drawText(canvas, text, RectF{r.x + 1, r.y + 1, r.w - 2, r.h - 2}, 11, core.role(ColorRole::DisplayText), true,
                    TextFont::Mono);
      return;
    }
    case ControlType::Option: {
      // Options of one parameter act as a radio group: the one whose value equals the parameter's
      // is lit.
      const bool selected = core.getParam(c.param) == c.value;
      const float x = (c.param == p::kLfo1Dest || c.param == p::kLfo2Dest) ? r.x + r.w / 2 : c.flag != 0 ? r.x + r.w - 7 : r.x + 7;
      const std::uint32_t radio = core.role(ColorRole::Radio);
      drawLed(canvas, selected ? radio : scaledColor(radio, 0.42f), x, r.y + r.h / 2, 4.4f, selected);
      return;
    }
    case ControlType::SectionSwitch: {
      // A negative param marks a section without a switch: it is drawn as on, with a white caption
      // instead of the yellow one.
      const bool on = c.param < 0 || core.getParam(c.param) != 0;
      const std::uint32_t body = on ? 0xFF0F1111u : 0xFF393939u;
      const std::uint32_t caption = c.param < 0 ? 0xFFFFFFFFu : on ? 0xFFFFDA59u : 0xFF777777u;
      drawGradientButton(canvas, body, r, highlighted);
      core.drawText(canvas, c.label, RectF{r.x, r.y + 1, r.w, r.h - 1}, 12, caption, true, TextFont::Sans);
      return;
    }
    case ControlType::WaveOption:
      drawWaveOption(core, canvas, c);
      return;
    case ControlType::Label:
      return;
  }
}

void drawWaveOption(EditorCore& core, Canvas& canvas, const Control& c) {
  // An LFO has its waveform in the parameter and shows it in the box, so the box is lit whatever
  // the value. Other wave options stand for one value each and light up when it is chosen.
  const bool lfo = c.param == p::kLfo1Type || c.param == p::kLfo2Type;
  const bool lit = lfo || core.getParam(c.param) == c.value;
  std::uint32_t body = core.role(ColorRole::Button), icon = 0xFFDDDDDDu;
  if (lit) {
    const std::uint32_t glow = core.role(ColorRole::DisplayText);
    // Three outlines from the outside in, each stronger than the last. Each corner radius is the
    // box's 2 plus the distance, which keeps the lines parallel around the corners.
    canvas.strokeRoundRect(grown(c.rect, 2.5f), 4.5f, 1.5f, withAlpha(glow, 0x14));
    canvas.strokeRoundRect(grown(c.rect, 1.5f), 3.5f, 1.2f, withAlpha(glow, 0x23));
    canvas.strokeRoundRect(grown(c.rect, 0.5f), 2.5f, 1.0f, withAlpha(glow, 0x37));
    body = glow;
    icon = 0xFF101719u;
  }
  canvas.fillRoundRect(c.rect, 2, body);
  canvas.strokeRoundRect(c.rect, 2, 1, 0xAA000000u);
  int id = c.flag;
  // The clamp keeps the table index within 0..5, so a value of 7 shows the last wave. Without
  // paramValue the LFO box shows icon 6.
  if (lfo) id = core.hostApi.paramValue ? kLfoWaveIcons[std::clamp(core.getParam(c.param), 0, 5)] : 6;
  const RectF& r = c.rect;
  drawWaveIcon(canvas, 1.7f, icon, id, RectF{r.x + 4, r.y + 3.5f, r.w - 8, r.h - 7});
}

// Fixed places on the panel; a value outside the enumeration gives an empty rectangle.
RectF displayButtonRect(DisplayButton zone) {
  switch (zone) {
    case DisplayButton::PrevProgram: return RectF{420, 495, 24, 20};
    case DisplayButton::NextProgram: return RectF{449, 495, 24, 20};
    case DisplayButton::WriteButton: return RectF{492, 488, 50, 26};
    case DisplayButton::MenuButton: return RectF{492, 522, 50, 26};
  }
  return RectF{};
}

void drawDisplayButton(EditorCore& core, Canvas& canvas, DisplayButton zone, bool highlighted) {
  const RectF r = displayButtonRect(zone);
  const bool arrow = zone == DisplayButton::PrevProgram || zone == DisplayButton::NextProgram;
  drawGradientButton(canvas, zone == DisplayButton::WriteButton ? 0xFFB81715u : core.role(ColorRole::Button), r,
                     highlighted);
  // Indexed by the zone's number, so the captions must keep the order of the DisplayButton
  // enumerators.
  static constexpr std::u16string_view kCaptions[] = {u"<", u">", u"write", u"menu"};
  core.drawText(canvas, kCaptions[static_cast<int>(zone)], arrow ? RectF{r.x + 1, r.y, r.w - 3, r.h} : r,
                arrow ? 13.0f : 11.0f, 0xFFFFFFFFu, true, TextFont::Sans);
}

}  // namespace vey
