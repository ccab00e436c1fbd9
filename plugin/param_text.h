// Parameter metadata and value texts for the editor: ranges with their reset values, display names,
// the labels that follow the chosen effect type, and the display text of a value (units, signed offsets,
// note lengths, frequencies, decibels, names of choices). Ids 0..98 are the patch parameters, 99 the
// volume. Numbers are formatted with std::to_chars, never the C runtime's printf, so the Windows build
// and the native build produce the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/param_table.h"
#include "plugin/param_ids.h"

namespace vey {

inline constexpr int kVolumeTextId = static_cast<int>(kVolumeParamId);

// Parameter 99 described like a patch parameter, for ranges and names.
inline constexpr tv::ParamInfo VolumeParamInfo = {"volume", "volume", 0, 127, 64, 1};

// Labels of "effect_ctrl1", "effect_ctrl2" and "effect_level" (ids 79..81) by effect type 0..9.
inline constexpr std::array<std::array<const char*, 3>, 10> FxParamLabels = {{
    {"dist amount", "LPF cutoff", "level"},
    {"dist amount", "LPF cutoff", "level"},
    {"dist amount", "LPF cutoff", "level"},
    {"sample rate", "bit depth", "mix"},
    {"mod freq", "unused", "mix"},
    {"comp depth", "attack time", "level"},
    {"LFO depth", "LFO freq", "feedback"},
    {"LFO depth", "LFO freq", "feedback"},
    {"LFO depth", "LFO freq", "feedback"},
    {"LFO depth", "LFO freq", "feedback"},
}};

// The row of id 99 or of the patch parameter id clamped to 0..98.
const tv::ParamInfo& paramInfoOf(int id);

struct ParamRange {
  std::int32_t minValue = 0;
  std::int32_t maxValue = 0;
  std::int32_t resetValue = 0;  // InitPatchValues, not the table default; 64 for the volume
};
ParamRange paramRangeOf(int id);

// Display name (static text); ids outside 0..99 answer for the clamped patch parameter.
const char* paramNameOf(int id);

// The name, or for ids 79..81 under effect types 0..9 the label that effect gives the control.
const char* paramLabelOf(int id, std::int32_t effectType);

// The text of a value. tempoSync matters for the two LFO speeds, effectType for "effect_level".
std::string formatParamValue(int id, std::int32_t value, bool tempoSync, std::int32_t effectType);

// The name at value - base when it lies in the list, else the plain decimal value.
std::string pickValueName(std::int64_t value, std::span<const char* const> names, std::int64_t base);

// A length in beats as a note value ("1/8T", "1/4.", "5/16"), in bars from two bars up, else in beats.
std::string formatBeats(double beats);

// "+n" for n >= 1, plain decimal otherwise.
std::string formatSigned(std::int64_t n);

}  // namespace vey
