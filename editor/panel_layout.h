// The patch panel's controls, built once in a fixed order, and the MIDI-learn rectangles derived from them.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "editor/control.h"

namespace vey {

// Appends controls; (ox, oy) is a section origin and (cx, cy) a centre relative to it.
class PanelBuilder {
public:
  explicit PanelBuilder(std::vector<Control>& out) : controls(out) {}

  void addKnob(int param, std::u16string_view caption, float ox, float oy, float cx, float cy, float size);
  void addButton(int param, std::u16string_view caption, ControlType type, float ox, float oy, float cx, float cy,
                 float width);
  void addValueDisplay(int param, float ox, float oy, float cx, float cy, float width);
  void addOptionGroup(int param, float ox, float oy, float cx, float cy, std::initializer_list<std::u16string_view> items,
                      int first, bool horizontal, int flag);
  void addWaveSelector(int param, float ox, float oy, float cx, float cy, std::initializer_list<int> values,
                       std::initializer_list<int> icons);
  void addLabel(float x, float y, std::u16string_view text);
  void addSectionSwitch(float x, float y, std::u16string_view text, int param);

private:
  std::vector<Control>& controls;
  Control& add(ControlType type, int param, RectF r, std::u16string_view label = {}, int value = 0, int flag = 0);
};

// The whole panel, in build order.
std::vector<Control> buildLayout();

// Per parameter 0..98 the union of its controls' rectangles grown by 3 (width 0: none), and the parameters
// that have one ordered by area, largest first, ties in ascending parameter order.
void buildLearnRects(const std::vector<Control>& controls, std::array<RectF, kParamCount>& rects,
                     std::vector<int>& order);

}  // namespace vey
