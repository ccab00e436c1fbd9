// The host-visible parameter id space and the conversions between normalised and plain values.
// Processor and controller both use these, so a value means the same on either side.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/param_table.h"

namespace vey {

inline constexpr std::uint32_t kVolumeParamId = 99;
inline constexpr std::uint32_t kPitchBendParamId = 1000;
inline constexpr std::uint32_t kChannelPressureParamId = 1001;
inline constexpr std::uint32_t kMidiCcParamIdBase = 1100;  // + controller 0..127
inline constexpr std::uint32_t kLastCcParamId = 1300;
inline constexpr std::uint32_t kVoiceBitsParamId = 1301;  // .. 1304, one 16-bit quarter each
inline constexpr std::uint32_t kProgramParamId = 1400;
inline constexpr std::uint32_t kProgramChangedParamId = 1401;

inline constexpr std::int32_t kVolumeDefault = 64;
inline constexpr double kPackedScale = 1048576.0;  // 2^20: 7-bit payload plus a 13-bit counter

// A value that is not finite counts as 0, so no conversion ever casts NaN or infinity.
inline double finiteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

// lround for conversions of finite, clamped inputs.
inline std::int32_t roundHalfAway(double x) { return static_cast<std::int32_t>(std::lround(x)); }

// Normalised -> plain for a range min..max (patch parameters, the volume).
inline std::int32_t rangeToPlain(double x, std::int32_t minValue, std::int32_t maxValue) {
  const double clamped = std::clamp(finiteOrZero(x), 0.0, 1.0);
  const std::int64_t span = static_cast<std::int64_t>(maxValue) - minValue;
  const std::int64_t step = static_cast<std::int64_t>(std::floor(static_cast<double>(span + 1) * clamped));
  return static_cast<std::int32_t>(minValue + std::min(step, span));
}

// Plain -> normalised for a range; 0 when the range is a single value.
inline double rangeToNormalized(std::int32_t v, std::int32_t minValue, std::int32_t maxValue) {
  if (maxValue <= minValue)
    return 0.0;
  const std::int32_t clamped = std::clamp(v, minValue, maxValue);
  return static_cast<double>(static_cast<std::int64_t>(clamped) - minValue) /
         static_cast<double>(static_cast<std::int64_t>(maxValue) - minValue);
}

inline std::int32_t patchParamToPlain(int index, double x) {
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(std::clamp(index, 0, tv::kParamCount - 1))];
  return rangeToPlain(x, row.minValue, row.maxValue);
}

inline double patchParamToNormalized(int index, std::int32_t v) {
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(std::clamp(index, 0, tv::kParamCount - 1))];
  return rangeToNormalized(v, row.minValue, row.maxValue);
}

inline std::int32_t volumeToPlain(double x) { return rangeToPlain(x, 0, 127); }
inline double volumeToNormalized(std::int32_t v) { return std::clamp(v, 0, 127) / 127.0; }

// Pitch bend: -8192..8191.
inline std::int32_t pitchBendToPlain(double x) {
  const double clamped = std::clamp(finiteOrZero(x), -1.0, 2.0);  // bounded before the cast
  const std::int32_t d = roundHalfAway(16383.0 * clamped);
  return d >= 16384 ? 8191 : std::max(d, 0) - 8192;
}

// Channel pressure, MIDI controllers and the program list: 0..127.
inline std::int32_t sevenBitToPlain(double x) {
  const double clamped = std::clamp(finiteOrZero(x), -1.0, 2.0);
  return std::clamp(roundHalfAway(127.0 * clamped), 0, 127);
}

// Packed outputs (1300, 1401): payload in bits 0..6, counter in bits 7..19.
inline double packedToNormalized(std::int32_t payload, std::int32_t seq) {
  return static_cast<double>((payload & 0x7F) + 128 * (seq & 0x1FFF)) / kPackedScale;
}
inline std::int32_t packedPayload(double x) {
  return roundHalfAway(std::clamp(finiteOrZero(x), 0.0, 1.0) * kPackedScale) & 0x7F;
}

// Voice activity quarters (1301..1304).
inline double voiceQuarterToNormalized(std::uint32_t quarter) { return (quarter & 0xFFFF) / 65535.0; }
inline std::uint32_t voiceQuarterFromNormalized(double x) {
  return static_cast<std::uint32_t>(roundHalfAway(std::clamp(finiteOrZero(x), 0.0, 1.0) * 65535.0));
}

// A learned controller value c (0..127) drives a parameter across its whole range.
inline std::int32_t learnedValue(int index, std::int32_t c) {
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(std::clamp(index, 0, tv::kParamCount - 1))];
  const std::int64_t span = static_cast<std::int64_t>(row.maxValue) - row.minValue;
  return static_cast<std::int32_t>(row.minValue + (span * std::clamp(c, 0, 127) + 63) / 127);
}

}  // namespace vey
