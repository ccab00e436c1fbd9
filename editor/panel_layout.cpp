/*
 * Builds the panel's list of controls from fixed canvas positions and derives one enclosing
 * rectangle per parameter from it. The PanelBuilder helpers turn a section origin plus a centre
 * offset into a rectangle and append the control to the caller's vector. buildLayout calls them
 * section by section, and the order matters, since presses and the wheel search the list from its
 * end. Several controls may share one parameter, such as a step button and its options;
 * buildLearnRects merges these into one area.
 */
#include "editor/panel_layout.h"

#include <algorithm>

#include "plugin/param_ids.h"

namespace vey {

namespace p = tv::param;

// The returned reference lasts only until the vector grows past its capacity, so don't keep it
// across another add. The meaning of value and flag depends on the type: a wave option keeps its
// icon in flag.
Control& PanelBuilder::add(ControlType type, int param, RectF r, std::u16string_view label, int value, int flag) {
  Control& c = controls.emplace_back();
  c.type = type;
  c.param = param;
  c.rect = r;
  c.label = std::u16string(label);
  c.value = value;
  c.flag = flag;
  return c;
}

// The centre is that of a square 1.3 * s wide, and the box reaches further down than up. For s =
// 24 it spans 15.6 to the left, right and top of the centre but 24 below it.
void PanelBuilder::addKnob(int param, std::u16string_view caption, float ox, float oy, float cx, float cy, float s) {
  add(ControlType::Knob, param, RectF{ox + cx - 0.65f * s, oy + cy - 0.65f * s, 1.3f * s, 1.65f * s}, caption);
}

void PanelBuilder::addButton(int param, std::u16string_view caption, ControlType type, float ox, float oy, float cx,
                             float cy, float w) {
  // A box 17 high, centred on the point; 8.5 is half of that.
  add(type, param, RectF{ox + cx - w / 2, oy + cy - 8.5f, w, 17}, caption);
}

// Uses the same box as a button. For the type displays its width also becomes the popup's cell
// width.
void PanelBuilder::addValueDisplay(int param, float ox, float oy, float cx, float cy, float w) {
  add(ControlType::ValueDisplay, param, RectF{ox + cx - w / 2, oy + cy - 8.5f, w, 17});
}

// Adds one Option control per item, all with the same parameter; a press on one sets first plus
// its index. The items are centred on the point, so five at a spacing of 14 sit at -28, -14, 0, 14
// and 28.
void PanelBuilder::addOptionGroup(int param, float ox, float oy, float cx, float cy,
                                  std::initializer_list<std::u16string_view> items, int first, bool horizontal,
                                  int flag) {
  const bool wideVertical = param == p::kFilterType || param == p::kArpType || param == p::kArpOctRange || param == p::kPlayMode;
  // Along the main axis each spacing must be at least the box size chosen below, or neighbours
  // overlap. The 44 for kModEnvDest equals its box width, so those boxes just touch.
  const float s = horizontal ? (param == p::kModEnvDest ? 44.0f : 38.0f) : (wideVertical ? 14.0f : 13.0f);
  const float n = static_cast<float>(items.size());
  int i = 0;
  for (std::u16string_view item : items) {
    const float shift = (static_cast<float>(i) - (n - 1) / 2) * s;
    const float X = ox + cx + (horizontal ? shift : 0), Y = oy + cy + (horizontal ? 0 : shift);
    RectF r;
    if (param == p::kFilterType || param == p::kModEnvDest) r = RectF{X - 22, Y - 6, 44, 12};
    else if (param == p::kLfo1Dest || param == p::kLfo2Dest) r = RectF{X - 7, Y - 6, 14, 12};
    else if (param == p::kSubOctave) r = RectF{ox + cx - 42 + 54.0f * static_cast<float>(i), oy + cy - 6, 50, 12};
    else if (horizontal) r = RectF{X - s / 2, Y - 6, s, 12};
    else r = RectF{X - 15, Y - 6, 65, 12};
    add(ControlType::Option, param, r, item, first + i, flag);
    ++i;
  }
}

// Lays out a grid of two by two, filled left to right and then down, with gaps of 3 between the
// boxes. It has room for four values; a fifth would land on the third.
void PanelBuilder::addWaveSelector(int param, float ox, float oy, float cx, float cy, std::initializer_list<int> values,
                                   std::initializer_list<int> icons) {
  const float X = ox + cx, Y = oy + cy;
  const int* icon = icons.begin();
  int i = 0;
  for (int v : values) {
    const float x = (i % 2 == 0) ? X - 25.5f : X + 1.5f;
    const float y = i < 2 ? Y - 16.5f : Y + 1.5f;
    // Value and icon are separate, as the same shape may have different numbers in different
    // parameters. If the icon list is shorter than the values, the rest get icon 0.
    add(ControlType::WaveOption, param, RectF{x, y, 24, 15}, {}, v, icon != icons.end() ? *icon++ : 0);
    ++i;
  }
}

void PanelBuilder::addLabel(float x, float y, std::u16string_view text) {
  // Parameter -1 keeps labels out of presses, hover, the wheel and the merged rectangles, so a
  // label may overlap a control without blocking it.
  add(ControlType::Label, -1, RectF{x - 40, y - 8, 80, 16}, text);
}

// With param -1 this is just a section number that ignores the pointer; with a real id a press
// toggles that parameter.
void PanelBuilder::addSectionSwitch(float x, float y, std::u16string_view text, int param) {
  add(ControlType::SectionSwitch, param, RectF{x - 8, y - 8, 16, 16}, text);
}

std::vector<Control> buildLayout() {
  std::vector<Control> controls;
  // Only saves reallocation while the list is filled; more controls than this still work.
  controls.reserve(163);
  PanelBuilder b(controls);
  constexpr auto Toggle = ControlType::Toggle;
  constexpr auto Step = ControlType::StepButton;

  // Each section sets its own origin, and the offsets that follow count from it. Moving a section
  // means changing this one pair.
  float ox = 6, oy = 34;  // oscillators
  b.addSectionSwitch(ox + 14, oy + 36, u"1", -1);
  b.addWaveSelector(p::kOsc1Shape, ox, oy, 54, 44, {0, 1, 2, 3}, {0, 1, 2, 3});
  b.addKnob(p::kOsc1Detune, u"det", ox, oy, 104, 40, 24);
  b.addKnob(p::kOsc1Fm, u"FM", ox, oy, 146, 40, 24);
  b.addLabel(ox + 194, oy + 24, u"sub");
  b.addWaveSelector(p::kSubShape, ox, oy, 216, 48, {0, 1, 2, 3}, {0, 3, 1, 5});
  b.addKnob(p::kSubGain, u"sub", ox, oy, 282, 40, 24);
  b.addOptionGroup(p::kSubOctave, ox, oy, 242, 74, {u"0oct", u"-1oct"}, 0, true, 0);
  b.addSectionSwitch(ox + 14, oy + 98, u"2", -1);
  // Here the values run from 1 to 4, so the first button sets 1, not 0.
  b.addWaveSelector(p::kOsc2Shape, ox, oy, 54, 102, {1, 2, 3, 4}, {1, 2, 3, 4});
  b.addButton(p::kOsc2Ring, u"ring", Toggle, ox, oy, 108, 98, 40);
  b.addButton(p::kOsc2Sync, u"sync", Toggle, ox, oy, 154, 98, 40);
  b.addValueDisplay(p::kOscKeyShift, ox, oy, 260, 94, 32);
  b.addLabel(ox + 260, oy + 110, u"key shift");
  b.addButton(p::kOsc2KbdTrack, u"track", Toggle, ox, oy, 36, 140, 52);
  b.addKnob(p::kOsc2Pitch, u"pitch", ox, oy, 104, 136, 24);
  b.addKnob(p::kOsc2Fine, u"fine", ox, oy, 146, 136, 24);
  b.addKnob(p::kOscMix, u"mix", ox, oy, 238, 136, 24);
  b.addKnob(p::kOscPulseWidth, u"p/w", ox, oy, 282, 136, 24);
  b.addButton(p::kModEnvOn, u"m.env", Toggle, ox, oy, 36, 184, 52);
  b.addKnob(p::kModEnvAttack, u"A", ox, oy, 104, 184, 24);
  b.addKnob(p::kModEnvDecay, u"D", ox, oy, 146, 184, 24);
  b.addKnob(p::kModEnvAmount, u"amt", ox, oy, 188, 184, 24);
  // The button and the options after it edit one parameter: the button steps through the values
  // and wraps, while an option sets its own.
  b.addButton(p::kModEnvDest, u"dest.", Step, ox, oy, 36, 220, 52);
  b.addOptionGroup(p::kModEnvDest, ox, oy, 131, 220, {u"osc2", u"FM", u"p/w"}, 0, true, 0);
  b.addKnob(p::kOscPhase, u"phase", ox, oy, 238, 201, 24);
  b.addKnob(p::kOscFineTune, u"tune", ox, oy, 282, 201, 24);

  ox = 6, oy = 278;  // LFOs
  b.addSectionSwitch(ox + 14, oy + 30, u"1", p::kLfo1On);
  b.addSectionSwitch(ox + 298, oy + 30, u"2", p::kLfo2On);
  // One button per LFO, which opens a popup instead of setting a value, so the stored 0 is never
  // written. popupLayout finds it by type and parameter and hangs the popup below it, with cells
  // as wide as this box, 26.
  controls.push_back(Control{ControlType::WaveOption, p::kLfo1Type, RectF{ox + 29, oy + 22, 26, 17}, 0, {}, 0});
  controls.push_back(Control{ControlType::WaveOption, p::kLfo2Type, RectF{ox + 257, oy + 22, 26, 17}, 0, {}, 0});
  b.addButton(p::kLfo1Dest, u"dst", Step, ox, oy, 78, 30, 32);
  b.addButton(p::kLfo2Dest, u"dst", Step, ox, oy, 234, 30, 32);
  b.addKnob(p::kLfo1Speed, u"spd", ox, oy, 30, 62, 24);
  b.addKnob(p::kLfo1Depth, u"amt", ox, oy, 76, 62, 24);
  b.addKnob(p::kLfo2Speed, u"spd", ox, oy, 236, 62, 24);
  b.addKnob(p::kLfo2Depth, u"amt", ox, oy, 282, 62, 24);
  b.addLabel(ox + 52, oy + 99, u"-sync-");
  b.addLabel(ox + 260, oy + 99, u"-sync-");
  b.addButton(p::kLfo1TempoSync, u"tempo", Toggle, ox, oy, 32, 114, 56);
  b.addButton(p::kLfo1KeySync, u"key", Toggle, ox, oy, 84, 114, 36);
  b.addButton(p::kLfo2TempoSync, u"tempo", Toggle, ox, oy, 236, 114, 56);
  b.addButton(p::kLfo2KeySync, u"key", Toggle, ox, oy, 288, 114, 36);
  static constexpr std::u16string_view kDest[] = {u"osc2", u"osc1,2", u"filter", u"amp", u"p/w", u"FM", u"pan"};
  // The named list keeps its array alive for both calls below.
  const auto dests = {kDest[0], kDest[1], kDest[2], kDest[3], kDest[4], kDest[5], kDest[6]};
  // Values start at 1, so the seven rows set 1 to 7. Both lists use the same rows, and the last
  // argument tells the left list from the right one.
  b.addOptionGroup(p::kLfo1Dest, ox, oy, 124, 72, dests, 1, false, 0);
  b.addOptionGroup(p::kLfo2Dest, ox, oy, 188, 72, dests, 1, false, 1);
  // The rows must line up with the option boxes: those are centred on 72 with a spacing of 13, so
  // the first is at 72 - 3 * 13 = 33, as here.
  for (int k = 0; k < 7; ++k) b.addLabel(ox + 156, oy + 33 + 13.0f * static_cast<float>(k), kDest[k]);

  ox = 6, oy = 412;  // wheel and MIDI controllers
  b.addLabel(ox + 32, oy + 28, u"p.b range");
  b.addValueDisplay(p::kBendRange, ox, oy, 32, 46, 30);
  b.addLabel(ox + 82, oy + 30, u"src1");
  b.addLabel(ox + 82, oy + 51, u"src2");
  // These four displays open menus on a press, ignore the wheel and are left out by
  // buildLearnRects. The tests for that use the id range kCtrlSrc1 to kCtrlAssign2.
  b.addValueDisplay(p::kCtrlSrc1, ox, oy, 158, 30, 120);
  b.addValueDisplay(p::kCtrlSrc2, ox, oy, 158, 51, 120);
  b.addLabel(ox + 228, oy + 30, u"->");
  b.addLabel(ox + 228, oy + 51, u"->");
  b.addValueDisplay(p::kCtrlAssign1, ox, oy, 298, 30, 120);
  b.addValueDisplay(p::kCtrlAssign2, ox, oy, 298, 51, 120);
  b.addKnob(p::kWheelSpeedSens, u"sens1", ox, oy, 400, 34, 22);
  b.addKnob(p::kWheelAmountSens, u"sens2", ox, oy, 446, 34, 22);

  ox = 324, oy = 34;  // amplifier
  b.addKnob(p::kAmpAttack, u"A", ox, oy, 20, 40, 24);
  b.addKnob(p::kAmpDecay, u"D", ox, oy, 55, 40, 24);
  b.addKnob(p::kAmpSustain, u"S", ox, oy, 90, 40, 24);
  b.addKnob(p::kAmpRelease, u"R", ox, oy, 125, 40, 24);
  b.addKnob(p::kAmpGain, u"gain", ox, oy, 162, 40, 24);
  b.addKnob(p::kAmpVelSens, u"vel", ox, oy, 198, 40, 24);

  ox = 324, oy = 118;  // filter
  b.addKnob(p::kFilterAttack, u"A", ox, oy, 20, 44, 24);
  b.addKnob(p::kFilterDecay, u"D", ox, oy, 52, 44, 24);
  b.addKnob(p::kFilterSustain, u"S", ox, oy, 84, 44, 24);
  b.addKnob(p::kFilterRelease, u"R", ox, oy, 116, 44, 24);
  b.addKnob(p::kFilterAmount, u"amt", ox, oy, 150, 44, 24);
  b.addButton(p::kFilterType, u"type", Step, ox, oy, 196, 44, 36);
  b.addOptionGroup(p::kFilterType, ox, oy, 196, 96, {u"LP12", u"LP24", u"HP12", u"BP12", u"LPDL"}, 0, false, 0);
  b.addKnob(p::kFilterFreq, u"frq", ox, oy, 20, 117, 24);
  b.addKnob(p::kFilterRes, u"res", ox, oy, 52, 117, 24);
  b.addKnob(p::kFilterSat, u"sat", ox, oy, 84, 117, 24);
  b.addKnob(p::kFilterKbdTrack, u"trk", ox, oy, 116, 117, 24);
  b.addButton(p::kFilterVelSwitch, u"vel", Toggle, ox, oy, 116, 84, 36);

  ox = 324, oy = 278;  // arpeggiator
  b.addButton(p::kArpOn, u"ON", Toggle, ox, oy, 28, 30, 44);
  b.addButton(p::kArpType, u"type", Step, ox, oy, 78, 30, 40);
  b.addButton(p::kArpOctRange, u"range", Step, ox, oy, 128, 30, 44);
  // The type counts from 1 but the octave range from 0, so "updown" sets 1 and "1oct" sets 0.
  b.addOptionGroup(p::kArpType, ox, oy, 40, 78, {u"updown", u"up", u"down", u"random"}, 1, false, 0);
  b.addOptionGroup(p::kArpOctRange, ox, oy, 126, 78, {u"1oct", u"2oct", u"3oct", u"4oct"}, 0, false, 0);
  b.addKnob(p::kArpBeat, u"beat", ox, oy, 190, 36, 24);
  b.addKnob(p::kArpGate, u"gate", ox, oy, 190, 88, 24);

  ox = 548, oy = 34;  // effect
  b.addButton(p::kEffectOn, u"ON", Toggle, ox, oy, 25, 31, 40);
  b.addValueDisplay(p::kEffectType, ox, oy, 25, 53, 40);
  b.addKnob(p::kEffectCtrl1, u"ctl1", ox, oy, 108, 40, 24);
  b.addKnob(p::kEffectCtrl2, u"ctl2", ox, oy, 150, 40, 24);
  b.addKnob(p::kEffectLevel, u"level", ox, oy, 192, 40, 24);

  ox = 548, oy = 118;  // equalizer and pan
  b.addKnob(p::kEqFreq, u"freq", ox, oy, 24, 31, 22);
  b.addKnob(p::kEqLevel, u"level", ox, oy, 66, 31, 22);
  b.addKnob(p::kEqQ, u"Q", ox, oy, 108, 31, 22);
  b.addKnob(p::kEqTone, u"tone", ox, oy, 150, 31, 22);
  b.addKnob(p::kPan, u"L-R", ox, oy, 192, 31, 22);

  ox = 548, oy = 180;  // tempo delay
  b.addButton(p::kDelayOn, u"ON", Toggle, ox, oy, 23, 27, 40);
  b.addValueDisplay(p::kDelayType, ox, oy, 23, 47, 40);
  b.addKnob(p::kDelayTime, u"time", ox, oy, 68, 31, 22);
  b.addKnob(p::kDelaySpread, u"sprd", ox, oy, 100, 31, 22);
  b.addKnob(p::kDelayFeedback, u"fdbk", ox, oy, 132, 31, 22);
  b.addKnob(p::kDelayTone, u"tone", ox, oy, 164, 31, 22);
  b.addKnob(p::kDelayDryWet, u"d/w", ox, oy, 196, 31, 22);

  ox = 548, oy = 242;  // chorus
  b.addButton(p::kChorusOn, u"ON", Toggle, ox, oy, 23, 27, 40);
  // Its popup and the wheel both leave out value 3.
  b.addValueDisplay(p::kChorusType, ox, oy, 23, 47, 40);
  b.addKnob(p::kChorusTime, u"time", ox, oy, 68, 31, 22);
  b.addKnob(p::kChorusDepth, u"depth", ox, oy, 100, 31, 22);
  b.addKnob(p::kChorusRate, u"rate", ox, oy, 132, 31, 22);
  b.addKnob(p::kChorusFeedback, u"fdbk", ox, oy, 164, 31, 22);
  b.addKnob(p::kChorusLevel, u"level", ox, oy, 196, 31, 22);

  ox = 548, oy = 304;  // voice
  b.addOptionGroup(p::kPlayMode, ox, oy, 34, 46, {u"poly", u"mono", u"legato"}, 0, false, 0);
  // A value display without a popup or menu, so it drags up and down like a knob.
  b.addValueDisplay(p::kPolyphony, ox, oy, 130, 38, 30);
  b.addLabel(ox + 130, oy + 55, u"poly");
  b.addButton(p::kUnisonOn, u"unison", Toggle, ox, oy, 36, 100, 56);
  b.addLabel(ox + 153, oy + 77, u"portamento");
  // No caption of its own; the "portamento" label above names it.
  b.addKnob(p::kPortaTime, u"", ox, oy, 128, 100, 24);
  b.addButton(p::kPortaAuto, u"auto", Toggle, ox, oy, 176, 100, 46);
  b.addValueDisplay(p::kUnisonVoices, ox, oy, 24, 144, 26);
  b.addLabel(ox + 24, oy + 161, u"num");
  b.addKnob(p::kUnisonDetune, u"det", ox, oy, 68, 142, 24);
  b.addKnob(p::kUnisonPhase, u"phase", ox, oy, 106, 142, 24);
  b.addKnob(p::kUnisonPan, u"sprd", ox, oy, 144, 142, 24);
  b.addKnob(p::kUnisonPitch, u"pitch", ox, oy, 182, 142, 24);

  // Lies within the display row's height, so a press gets here only after displayRowClick has
  // turned it down.
  b.addKnob(static_cast<int>(kVolumeParamId), u"vol", 6, 484, 19, 29, 26);  // volume
  return controls;
}

// Fills rects with one padded area per parameter and order with the ids that have one, largest
// first. Earlier contents of both are discarded.
void buildLearnRects(const std::vector<Control>& controls, std::array<RectF, kParamCount>& rects,
                     std::vector<int>& order) {
  // Zero width marks a parameter without a control yet; both loops below depend on it.
  rects.fill(RectF{});
  order.clear();
  for (const Control& c : controls) {
    // The bounds test also guards the index into rects.
    if (c.param < 0 || c.param >= kParamCount || (c.param >= p::kCtrlSrc1 && c.param <= p::kCtrlAssign2) || c.type == ControlType::Label)
      continue;
    RectF& r = rects[static_cast<std::size_t>(c.param)];
    if (r.w <= 0) {
      r = c.rect;
      continue;
    }
    // Grows the area to cover both boxes. The four boxes of kOsc1Shape merge into x 34.5, y 61.5,
    // 51 wide and 33 high.
    const float left = std::min(r.x, c.rect.x), top = std::min(r.y, c.rect.y);
    const float right = std::max(r.x + r.w, c.rect.x + c.rect.w), bottom = std::max(r.y + r.h, c.rect.y + c.rect.h);
    r = RectF{left, top, right - left, bottom - top};
  }
  for (int p = 0; p < kParamCount; ++p) {
    RectF& r = rects[static_cast<std::size_t>(p)];
    if (r.w <= 0) continue;
    // Padding waits until all boxes are merged, so each area grows by 3 per side just once.
    r = RectF{r.x - 3, r.y - 3, r.w + 6, r.h + 6};
    order.push_back(p);
  }
  const auto area = [&](int p) { return rects[static_cast<std::size_t>(p)].w * rects[static_cast<std::size_t>(p)].h; };
  // Largest first puts a small area after a larger one that encloses it. The stable sort keeps
  // equal areas in id order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
}

}  // namespace vey
