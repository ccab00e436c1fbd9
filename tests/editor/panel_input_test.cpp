// Panel input through the portable core: knob drags (coarse and fine) with one edit gesture each, the
// double-click reset, toggles, step buttons, options, the wheel with its target lock, value popups,
// hover and MIDI-learn selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "editor/key_codes.h"
#include "editor/panel_draw.h"
#include "tests/editor/panel_fixture.h"

namespace vey {
namespace {

using test::editLog;
using test::Panel;

using Log = std::vector<std::string>;

// The centre of the first control of a parameter and type.
std::pair<float, float> centre(const Panel& p, int param, ControlType type, int value = 0) {
  const Control& c = p.control(param, type, value);
  return {c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2};
}

TEST(PanelInput, KnobDragIsOneGesture) {
  struct Case {
    float dy;
    bool fine;
    int start, want;
  };
  // 180 units sweep 0..127 (900 with the fine modifier); clamped at the ends; halves round away from 0.
  const Case cases[] = {{-90, false, 0, 64}, {-180, false, 0, 127}, {-400, false, 60, 127}, {50, false, 60, 25},
                        {-90, true, 10, 23}, {900, true, 127, 0},   {-1, false, 64, 65},   {-0.7f, false, 64, 64}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dy);
    Panel p;
    p.model.params[19] = k.start;
    const auto [x, y] = centre(p, 19, ControlType::Knob);
    EXPECT_TRUE(p.core->onMouseDown(x, y, false));
    p.core->onMouseMove(x, y + k.dy / 2, k.fine);
    p.core->onMouseMove(x, y + k.dy, k.fine);
    EXPECT_TRUE(p.core->onMouseUp());
    EXPECT_FALSE(p.core->onMouseUp());
    EXPECT_EQ(p.model.params[19], k.want);
    ASSERT_GE(editLog().size(), 2u);
    EXPECT_EQ(editLog().front(), "begin 19");
    EXPECT_EQ(editLog().back(), "end 19");
    for (std::size_t i = 1; i + 1 < editLog().size(); ++i) EXPECT_EQ(editLog()[i].rfind("set 19 ", 0), 0u);
  }
  // The view removed while the knob is held: the gesture ends with it, and a release after that ends none.
  Panel p;
  p.core->attached(&p.window);
  const auto [x, y] = centre(p, 19, ControlType::Knob);
  ASSERT_TRUE(p.core->onMouseDown(x, y, false));
  p.core->removing();
  EXPECT_FALSE(p.core->onMouseUp());
  EXPECT_EQ(editLog(), (Log{"begin 19", "end 19"}));
}

TEST(PanelInput, ClicksByControlType) {
  Panel p;
  auto click = [&](int param, ControlType type, int value = 0, bool twice = false) {
    editLog().clear();
    const auto [x, y] = centre(p, param, type, value);
    EXPECT_FALSE(p.core->onMouseDown(x, y, twice));
  };
  p.model.params[19] = 5;
  click(19, ControlType::Knob, 0, true);  // double click: the reset value
  EXPECT_EQ(editLog(), (Log{"begin 19", "set 19 100", "end 19"}));
  click(7, ControlType::Toggle);
  EXPECT_EQ(p.model.params[7], 1);
  click(7, ControlType::Toggle);
  EXPECT_EQ(p.model.params[7], 0);
  p.model.params[71] = 127;
  click(71, ControlType::StepButton);  // wraps past the maximum
  EXPECT_EQ(p.model.params[71], 0);
  click(14, ControlType::Option, 3);
  EXPECT_EQ(p.model.params[14], 3);
  click(0, ControlType::WaveOption, 2);
  EXPECT_EQ(p.model.params[0], 2);
  p.model.params[57] = 1;
  click(57, ControlType::SectionSwitch);
  EXPECT_EQ(p.model.params[57], 0);
  click(86, ControlType::ValueDisplay);  // the controller source opens its menu, not a drag
  EXPECT_TRUE(editLog().empty());
  EXPECT_EQ(p.core->panel().dragParam(), -1);
}

TEST(PanelInput, WheelStepsAndTargetLock) {
  Panel p;
  p.model.params[19] = 50;
  const auto [kx, ky] = centre(p, 19, ControlType::Knob);
  const auto [tx, ty] = centre(p, 7, ControlType::Toggle);
  p.clock.time = 1000;
  p.core->onMouseWheel(3, kx, ky);  // one step whatever the size
  EXPECT_EQ(p.model.params[19], 51);
  p.clock.time += 100;
  p.core->onMouseWheel(-1, kx, ky);
  EXPECT_EQ(p.model.params[19], 50);
  // Within 300 ms another target is blocked and the lock extends.
  const auto [rx, ry] = centre(p, 20, ControlType::Knob);
  p.clock.time += 250;
  p.core->onMouseWheel(1, rx, ry);
  EXPECT_EQ(p.model.params[20], 0);
  p.clock.time += 299;
  p.core->onMouseWheel(1, rx, ry);
  EXPECT_EQ(p.model.params[20], 0);
  p.clock.time += 300;
  p.core->onMouseWheel(1, rx, ry);
  EXPECT_EQ(p.model.params[20], 1);
  // Buttons take no wheel; the chorus type skips 3.
  EXPECT_EQ(p.core->panel().wheelTarget(tx, ty), -1);
  const auto [cx, cy] = centre(p, 64, ControlType::ValueDisplay);
  p.model.params[64] = 2;
  p.clock.time += 1000;
  p.core->onMouseWheel(1, cx, cy);
  EXPECT_EQ(p.model.params[64], 4);
}

TEST(PanelInput, ValuePopups) {
  Panel p;
  const auto [x, y] = centre(p, 78, ControlType::ValueDisplay);
  p.core->onMouseDown(x, y, false);
  ASSERT_EQ(p.core->panel().popupParam(), 78);
  const PanelInteraction::ValuePopup popup = p.core->panel().popupLayout();
  EXPECT_EQ(popup.values, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(popup.cellsPerColumn, 5);
  EXPECT_EQ(popup.columnCount, 2);
  const Control& display = p.control(78, ControlType::ValueDisplay);
  EXPECT_FLOAT_EQ(popup.y, display.rect.y + display.rect.h + 0.5f);
  // Second column, third row: value 7; the click closes the popup and sets the value.
  const float cx = popup.x + popup.cellWidth * 1.5f, cy = popup.y + 17 * 2.5f;
  p.core->onMouseMove(cx, cy, false);
  EXPECT_EQ(p.core->panel().popupHover(), 7);
  p.core->onMouseDown(cx, cy, false);
  EXPECT_EQ(p.core->panel().popupParam(), -1);
  EXPECT_EQ(p.model.params[78], 7);
  // The LFO type popup offers its types in their own order; the chorus type never offers 3.
  p.core->panel().openPopup(42);
  EXPECT_EQ(p.core->panel().popupLayout().values, (std::vector<int>{0, 1, 5, 2, 3, 4}));
  p.core->panel().openPopup(64);
  for (int v : p.core->panel().popupLayout().values) EXPECT_NE(v, 3);
  // A click outside the cells only closes it.
  editLog().clear();
  p.core->onMouseDown(5, 5, false);
  EXPECT_EQ(p.core->panel().popupParam(), -1);
  EXPECT_TRUE(editLog().empty());
}

TEST(PanelInput, HoverAndLearnSelection) {
  Panel p;
  p.core->attached(&p.window);
  const auto [tx, ty] = centre(p, 7, ControlType::Toggle);
  p.window.rects.clear();
  p.core->onMouseMove(tx, ty, false);
  EXPECT_EQ(p.core->controls()[static_cast<std::size_t>(p.core->panel().hoverControl())].param, 7);
  EXPECT_EQ(p.window.rects.size(), 1u);
  p.core->onMouseMove(tx, ty, false);  // no change, no repaint
  EXPECT_EQ(p.window.rects.size(), 1u);
  p.core->onMouseMove(500, 500, false);
  EXPECT_EQ(p.core->panel().hoverControl(), -1);
  EXPECT_EQ(p.core->panel().hoverZone(), 5);  // the write button
  p.core->onMouseLeave();
  EXPECT_EQ(p.core->panel().hoverZone(), 0);

  // In learn mode a click selects the smallest learn rectangle under the pointer and edits nothing;
  // a double click clears a learnt controller.
  p.core->setMidiLearnMode(true);
  editLog().clear();
  const auto [ox, oy] = centre(p, 71, ControlType::Option, 1);
  p.core->onMouseDown(ox, oy, false);
  EXPECT_EQ(p.core->midiLearn().selected(), 71);
  EXPECT_TRUE(editLog().empty());
  const auto [kx, ky] = centre(p, 19, ControlType::Knob);
  p.model.ccs[19] = 74;
  p.core->setMidiLearnMode(true);  // learn mode reads the controllers as it opens
  p.core->onMouseDown(kx, ky, true);
  EXPECT_EQ(p.core->midiLearn().selected(), 19);
  EXPECT_EQ(p.core->midiLearn().cc(19), 0);
  EXPECT_EQ(p.model.learnt, (std::vector<std::pair<int, int>>{{19, 0}}));
  EXPECT_EQ(p.core->tooltipStatus().statusText(), u"MIDI LEARN: param 19 cleared");
  p.core->onMouseDown(600, 500, false);  // "Exit MIDI Learn"
  EXPECT_FALSE(p.core->midiLearn().active());
}

TEST(PanelInput, AnOpenPopupRepaintsWhenItsParameterChanges) {
  Panel p;
  p.core->attached(&p.window);
  p.core->panel().openPopup(78);
  p.window.clear();
  p.core->panel().invalidatePopup();
  const std::array<int, 4> popup = p.window.rects.at(0);
  auto repaintsPopup = [&] {
    const bool found = std::find(p.window.rects.begin(), p.window.rects.end(), popup) != p.window.rects.end();
    p.window.clear();
    return found;
  };
  p.window.clear();
  p.model.params[78] = 3;  // the host or a controller changed it: the timer finds it
  p.core->onTimer();
  EXPECT_TRUE(repaintsPopup());
  p.core->onParamChanged(78);
  EXPECT_TRUE(repaintsPopup());
  p.core->onParamChanged(77);
  p.model.params[77] = 1;
  p.core->onTimer();
  EXPECT_FALSE(repaintsPopup());
}

TEST(PanelInput, LearnModeClosesTheBrowserFirst) {
  Panel p;
  p.core->openBrowser(true);
  p.core->setMidiLearnMode(true);
  EXPECT_FALSE(p.core->browser().isOpen());
  EXPECT_FALSE(p.core->browser().writeMode());
  EXPECT_TRUE(p.core->midiLearn().active());
}

TEST(PanelInput, EscapeClosesTheInnermostStateFirst) {
  Panel p;
  p.core->setMidiLearnMode(true);
  p.core->panel().openPopup(78);
  p.core->tooltipStatus().showTooltip(-1, u"tip", 0, 0);
  EXPECT_FALSE(p.core->handleKey(Key::Escape, true));  // a command modifier leaves the key to the host...
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());          // ...but still hides the tooltip
  EXPECT_TRUE(p.core->tooltipStatus().tooltipText().empty());
  EXPECT_EQ(p.core->panel().popupParam(), 78);
  EXPECT_TRUE(p.core->handleKey(Key::Escape, false));
  EXPECT_EQ(p.core->panel().popupParam(), -1);
  EXPECT_TRUE(p.core->midiLearn().active());
  p.core->openBrowser(true);
  EXPECT_TRUE(p.core->handleKey(Key::Escape, false));
  EXPECT_FALSE(p.core->browser().isOpen());
  EXPECT_FALSE(p.core->browser().writeMode());
  EXPECT_TRUE(p.core->midiLearn().active());
  p.core->midiLearn().select(19);
  EXPECT_TRUE(p.core->handleKey(Key::Escape, false));
  EXPECT_FALSE(p.core->midiLearn().active());
  EXPECT_EQ(p.core->midiLearn().selected(), -1);
  EXPECT_FALSE(p.core->handleKey(Key::Escape, false));  // nothing left to close
  EXPECT_FALSE(p.core->handleKey(Key::Left, false));  // arrows and Enter are the browser's only
  EXPECT_FALSE(p.core->handleKey(Key::Enter, false));
  p.core->openBrowser(false);
  EXPECT_TRUE(p.core->handleKey(Key::Enter, false));
  EXPECT_FALSE(p.core->browser().isOpen());
}

TEST(PanelInput, HostKeyCodesMapToTheEditorsKeys) {
  struct Case {
    std::int16_t code, modifiers;
    bool handled;
  };
  // With a popup open only Escape is handled, so the mapping shows in which codes close it.
  const Case cases[] = {
      {6, 0, true},   {6, 1, true},  {6, 2, false}, {6, 4, false}, {6, 8, false},
      {4, 0, false},  {19, 0, false}, {11, 0, false}, {14, 0, false}, {0, 0, false}, {65, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code * 100 + k.modifiers);
    Panel p;
    p.core->panel().openPopup(78);
    EXPECT_EQ(p.core->onKeyDown(0, k.code, k.modifiers), k.handled);
    EXPECT_EQ(p.core->panel().popupParam(), k.handled ? -1 : 78);
  }
  // In the browser, Return and Enter both close it.
  for (std::int16_t code : {std::int16_t{4}, std::int16_t{19}}) {
    Panel p;
    p.core->openBrowser(false);
    EXPECT_TRUE(p.core->onKeyDown(0, code, 0));
    EXPECT_FALSE(p.core->browser().isOpen());
  }
}

TEST(PanelInput, TooltipDelayAndQuickReshow) {
  Panel p;
  p.core->tooltipStatus().requestTooltip(3, u"first", 100, 100);
  p.clock.time += 499;
  p.core->onTimer();
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());
  p.clock.time += 1;
  p.core->onTimer();
  EXPECT_TRUE(p.core->tooltipStatus().tooltipVisible());
  // A key hides it; the next one asked for within 5 s shows at once, later ones wait again.
  p.core->handleKey(Key::Other, false);
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());
  p.clock.time += 4999;
  p.core->tooltipStatus().requestTooltip(4, u"second", 120, 100);
  EXPECT_TRUE(p.core->tooltipStatus().tooltipVisible());
  EXPECT_EQ(p.core->tooltipStatus().tooltipShowAt(), 0u);
  p.core->tooltipStatus().hideTooltip();
  p.clock.time += 5000;
  p.core->tooltipStatus().requestTooltip(5, u"third", 140, 100);
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());
  EXPECT_EQ(p.core->tooltipStatus().tooltipShowAt(), p.clock.time + 500);
  // Hiding a tooltip not yet shown cancels it and opens no quick window.
  p.core->tooltipStatus().hideTooltip();
  p.clock.time += 600;
  p.core->onTimer();
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());
  p.core->tooltipStatus().requestTooltip(6, u"fourth", 140, 100);
  EXPECT_FALSE(p.core->tooltipStatus().tooltipVisible());
}

}  // namespace
}  // namespace vey
