// One control of the patch panel: a rectangle of the canvas tied to one parameter (or none), drawn and
// edited by its type.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "editor/geometry.h"

namespace vey {

inline constexpr int kParamCount = 99;  // patch parameters 0..98

enum class ControlType : std::int32_t {
  Knob = 0,          // rotary knob, caption below; dragged vertically
  Toggle = 1,        // button with an LED; switches an on/off parameter
  StepButton = 2,    // steps its parameter by +1, wrapping
  ValueDisplay = 3,  // dark display with the value text
  WaveOption = 4,    // small button with a waveform icon, standing for one value
  Option = 5,        // LED with a caption, standing for one value
  SectionSwitch = 6, // section number badge
  Label = 7,         // static caption
};

struct Control {
  Control() = default;
  Control(ControlType t, std::int32_t p, RectF r, std::int32_t v = 0, std::u16string l = {}, std::int32_t f = 0)
      : type(t), param(p), rect(r), value(v), label(std::move(l)), flag(f) {}

  ControlType type = ControlType::Knob;
  std::int32_t param = -1;
  RectF rect;
  std::int32_t value = 0;  // the value an option or waveform button stands for
  std::u16string label;
  std::int32_t flag = 0;   // an option's LED side (1 = right), a waveform button's icon id
};

}  // namespace vey
