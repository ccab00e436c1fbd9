// What the values of the choice parameters mean, with the labels the value texts show for them,
// and the decoding of the controller-assignment codes.
#pragma once

#include <array>
#include <cstdint>

namespace vey::tv {

// Names the integer values of the choice parameters and holds the texts shown for them. Each label
// array follows the numeric order of its parameter's values, starting at the lowest, so an
// enumerator and its label must be moved or added together. The values themselves are what
// parameters carry, so renumbering changes the meaning of existing settings. controllerSourceKind
// stands apart and sorts controller codes by kind.
enum class Osc1Shape : std::int32_t { Sine = 0, Saw = 1, Pulse = 2, Triangle = 3 };
// Starts at 1, so Noise = 4 finds its label at index 3.
enum class Osc2Shape : std::int32_t { Saw = 1, Pulse = 2, Triangle = 3, Noise = 4 };
// The order differs from Osc1Shape: 1 is a triangle here and a saw there, so the numbers cannot be
// passed between the two.
enum class SubShape : std::int32_t { Sine = 0, Triangle = 1, Saw = 2, Square = 3 };
enum class FilterType : std::int32_t { Lp12 = 0, Lp24 = 1, Hp12 = 2, Bp12 = 3, Lpdl = 4 };
enum class LfoType : std::int32_t { Saw = 0, Triangle = 1, Square = 2, RandomHold = 3, RandomSmooth = 4, Sine = 5 };
enum class LfoDest : std::int32_t { Osc2 = 1, Osc12 = 2, Filter = 3, Amp = 4, PulseWidth = 5, Fm = 6, Pan = 7 };
// Numbered independently of LfoDest, where Fm is 6 and PulseWidth is 5.
enum class ModEnvDest : std::int32_t { Osc2 = 0, Fm = 1, PulseWidth = 2 };
// arpNextPosition switches on these numbers as literals and treats anything but 2, 3 and 4 as
// up&down.
enum class ArpType : std::int32_t { UpDown = 1, Up = 2, Down = 3, Random = 4 };
enum class PlayMode : std::int32_t { Poly = 0, Mono = 1, Legato = 2 };
// `effect_type` values: EffectType beside the effect unit (engine/effects/effect_unit.h).
enum class DelayType : std::int32_t { Stereo = 0, Cross = 1, PingPong = 2 };
enum class ChorusType : std::int32_t { X1 = 1, X2 = 2, X2b = 3, X4 = 4 };

// Labels, indexed by value minus the row's minimum.
inline constexpr std::array<const char*, 4> kOsc1ShapeLabels = {"sine", "saw", "pulse", "triangle"};
inline constexpr std::array<const char*, 4> kOsc2ShapeLabels = {"saw", "pulse", "triangle", "noise"};
inline constexpr std::array<const char*, 4> kSubShapeLabels = {"sine", "triangle", "saw", "square"};
inline constexpr std::array<const char*, 2> kSubOctaveLabels = {"0 oct", "-1 oct"};
inline constexpr std::array<const char*, 5> kFilterTypeLabels = {"LP12", "LP24", "HP12", "BP12", "LPDL"};
inline constexpr std::array<const char*, 6> kLfoTypeLabels = {"saw",           "triangle",         "square",
                                                              "random (S&H)", "random (smooth)", "sine"};
inline constexpr std::array<const char*, 7> kLfoDestLabels = {"osc2", "osc1+2", "filter", "amp", "p/w", "FM", "pan"};
inline constexpr std::array<const char*, 3> kModEnvDestLabels = {"osc2", "FM", "p/w"};
inline constexpr std::array<const char*, 4> kArpTypeLabels = {"up&down", "up", "down", "random"};
inline constexpr std::array<const char*, 3> kPlayModeLabels = {"poly", "mono", "legato"};
inline constexpr std::array<const char*, 10> kEffectTypeLabels = {"AD1", "AD2", "DD",  "DECI", "RM",
                                                                  "COMP", "PH1", "PH2", "PH3", "PH4"};
inline constexpr std::array<const char*, 3> kDelayTypeLabels = {"ST", "X", "PP"};
// X2 and X2b share a text, but both entries are needed to keep X4 at index 3.
inline constexpr std::array<const char*, 4> kChorusTypeLabels = {"x1", "x2", "x2", "x4"};
inline constexpr std::array<const char*, 2> kSwitchLabels = {"off", "on"};

// Kind of a controller source code (`ctrl_src1`, `ctrl_src2`): bits 12..15 of the value.
enum class ControllerSource : std::int32_t { None = 0, ControlChange = 0xB0, ChannelPressure = 0xD0, PitchBend = 0xE0 };

// The shift and mask keep bits 12 to 15 only: 0xB34A becomes 0xB3, then 0xB0, a control change.
// The low byte plays no part here, and a code of 0 gives None.
constexpr ControllerSource controllerSourceKind(std::int32_t code) {
  switch ((code >> 8) & 0xF0) {
    case 0xB0: return ControllerSource::ControlChange;
    case 0xD0: return ControllerSource::ChannelPressure;
    case 0xE0: return ControllerSource::PitchBend;
    default: return ControllerSource::None;
  }
}

}  // namespace vey::tv
