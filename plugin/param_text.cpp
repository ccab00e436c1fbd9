// Parameter metadata and value texts.
#include "plugin/param_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/choices.h"
#include "engine/value_tables.h"
#include "plugin/init_patch.h"

namespace vey {
namespace {

namespace p = tv::param;

// Turns parameter ids and plain values into names, ranges and display texts. formatParamValue ties
// the helpers together: a patch id is tried as a named choice, then as a switch, then as a centred
// value, and what remains is chosen by id, with a plain number as the last resort. The results
// come from constant tables and the arguments alone, so no state is kept and calls need no order.
std::string decimal(std::int64_t n) {
  char buffer[24];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// printf's "%.Nf" and "%.Ng" with the exact binary value rounded half to even, whatever the C runtime.
std::string fixed(double x, int digits) {
  char buffer[400];  // room for any finite double in fixed notation
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, digits);
  return r.ec == std::errc{} ? std::string(buffer, r.ptr) : std::string();
}

std::string general(double x, int digits) {
  char buffer[48];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
  return r.ec == std::errc{} ? std::string(buffer, r.ptr) : std::string();
}

bool near(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

// An index outside the table gets the nearest end entry, so a value beyond the range still has a
// text.
template <std::size_t N>
double entryAt(const std::array<double, N>& table, std::int64_t index) {
  return table[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, N - 1))];
}

template <std::size_t N>
std::int32_t entryAt(const std::array<std::int32_t, N>& table, std::int64_t index) {
  return table[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, N - 1))];
}

// The names of a choice parameter, listed from the row's minimum.
std::span<const char* const> valueNames(int id) {
  switch (id) {
    case p::kOsc1Shape: return tv::kOsc1ShapeLabels;
    case p::kOsc2Shape: return tv::kOsc2ShapeLabels;
    case p::kFilterType: return tv::kFilterTypeLabels;
    case p::kArpType: return tv::kArpTypeLabels;
    case p::kPlayMode: return tv::kPlayModeLabels;
    case p::kLfo1Dest: case p::kLfo2Dest: return tv::kLfoDestLabels;
    case p::kLfo1Type: case p::kLfo2Type: return tv::kLfoTypeLabels;
    case p::kChorusType: return tv::kChorusTypeLabels;
    case p::kModEnvDest: return tv::kModEnvDestLabels;
    case p::kEffectType: return tv::kEffectTypeLabels;
    case p::kDelayType: return tv::kDelayTypeLabels;
    case p::kSubShape: return tv::kSubShapeLabels;
    case p::kSubOctave: return tv::kSubOctaveLabels;
    // The empty span tells formatParamValue to go on to the other kinds of value.
    default: return {};
  }
}

bool isSwitch(int id) {
  switch (id) {
    case p::kOsc2KbdTrack: case p::kOsc2Sync: case p::kOsc2Ring: case p::kModEnvOn: case p::kFilterVelSwitch:
    case p::kLfo1On: case p::kLfo2On: case p::kArpOn: case p::kDelayOn: case p::kChorusOn:
    case p::kLfo1TempoSync: case p::kLfo1KeySync: case p::kLfo2TempoSync: case p::kLfo2KeySync:
    case p::kUnisonOn: case p::kPortaAuto: case p::kEffectOn:
      return true;
    default: return false;
  }
}

// Values whose middle, 64, means no offset.
bool isCentred(int id) {
  switch (id) {
    case p::kModEnvAmount: case p::kFilterAmount: case p::kWheelSpeedSens: case p::kWheelAmountSens:
    case p::kChorusFeedback: case p::kEqTone: case p::kEqLevel: case p::kDelaySpread: case p::kUnisonPan:
    case p::kPan: case p::kDelayTone:
      return true;
    default: return false;
  }
}

// With tempo sync the speed selects a beat length, otherwise a frequency that grows exponentially:
// 0 gives "0.08 Hz" and 127 gives "125.0 Hz".
std::string lfoSpeedText(std::int32_t value, bool tempoSync) {
  // Clamped first: an unclamped speed makes a frequency of dozens of digits.
  const std::int32_t v = std::clamp(value, 0, 127);
  if (tempoSync) return formatBeats(tv::LfoSyncBeatTable[static_cast<std::size_t>(tv::lfoSyncBeatIndex(v))]);
  const double f = std::pow(2.0, v / 12.0367) / 12.0;
  return fixed(f, f < 10.0 ? 2 : 1) + " Hz";
}

// Phaser feedback as a percentage each side of the middle, halves away from zero.
std::string phaserFeedbackText(std::int32_t value) {
  const std::int64_t offset = static_cast<std::int64_t>(value) - 64;
  // The two sides differ in length, 64 steps below the middle and 63 above, so each has its own
  // divisor and both ends reach 100%.
  const std::int64_t d = value < 64 ? 64 : 63;
  // Integer rounding: adding d before dividing by 2d rounds a half up, and the sign is put back
  // afterwards. Value 56 is 8 steps below, exactly 12.5%, so (1600 + 64) / 128 = 13 and the text
  // is "-13%".
  const std::int64_t magnitude = (std::llabs(offset) * 100 * 2 + d) / (2 * d);
  return formatSigned(offset < 0 ? -magnitude : magnitude) + "%";
}

std::string volumeText(std::int32_t value) {
  if (value <= 0) return "-inf dB";
  const double gain = tv::VolumeGainTable[static_cast<std::size_t>(std::min(value, 127))];
  const double db = 20.0 * std::log10(gain);
  // The sign is read before rounding, so a plus is added exactly when fixed prints no minus of its
  // own: -0.04 gives "-0.0 dB", a gain of 1 gives "+0.0 dB".
  std::string text = std::signbit(db) ? "" : "+";
  text += fixed(db, 1);
  text += " dB";
  return text;
}

}  // namespace

// The volume has a row outside the patch table, so its id is tested before the clamp. Other ids
// beyond the table get the nearest row, which keeps the reference valid.
const tv::ParamInfo& paramInfoOf(int id) {
  if (id == kVolumeTextId) return VolumeParamInfo;
  return tv::ParamTable[static_cast<std::size_t>(std::clamp(id, 0, tv::kParamCount - 1))];
}

// For a patch parameter the third figure is the Init patch's value, not the row's defaultValue;
// the volume uses its own default.
ParamRange paramRangeOf(int id) {
  if (id == kVolumeTextId) return {VolumeParamInfo.minValue, VolumeParamInfo.maxValue, VolumeParamInfo.defaultValue};
  const int index = std::clamp(id, 0, tv::kParamCount - 1);
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(index)];
  return {row.minValue, row.maxValue, InitPatchValues[static_cast<std::size_t>(index)]};
}

const char* paramNameOf(int id) { return paramInfoOf(id).name; }

// The effect controls are labelled by effect type. An unknown type, or an id outside this group,
// falls back to the fixed name. The subtraction relies on the ids of the group being consecutive.
const char* paramLabelOf(int id, std::int32_t effectType) {
  if (id >= p::kEffectCtrl1 && id <= p::kEffectLevel && effectType >= 0 &&
      effectType < static_cast<std::int32_t>(FxParamLabels.size()))
    return FxParamLabels[static_cast<std::size_t>(effectType)][static_cast<std::size_t>(id - p::kEffectCtrl1)];
  return paramNameOf(id);
}

// Zero gets no sign: 5 gives "+5", 0 gives "0".
std::string formatSigned(std::int64_t n) {
  std::string text = n >= 1 ? "+" : "";
  text += decimal(n);
  return text;
}

// Names count from base: with base 1, value 3 takes the name at index 2. A value outside the list
// is shown as a number.
std::string pickValueName(std::int64_t value, std::span<const char* const> names, std::int64_t base) {
  const std::int64_t at = value - base;
  if (at >= 0 && at < static_cast<std::int64_t>(names.size())) return names[static_cast<std::size_t>(at)];
  return decimal(value);
}

// x counts quarter notes and b is the same length in whole notes, with a bar taken as four beats.
// The simplest notation is tried first, and a length that fits none is printed in beats.
std::string formatBeats(double x) {
  const double b = 0.25 * x;
  // 4 gives "1 bar" and 10 gives "2.5 bars", while lengths in between are written as notes: 6
  // gives "1/1.".
  if (x >= 7.999999 || near(x, 4.0, 1e-6)) {
    if (near(b, std::round(b), 1e-6)) return fixed(b, 0) + (near(b, 1.0, 1e-6) ? " bar" : " bars");
    return general(b, 3) + " bars";
  }
  // t is the length measured in 1/n notes: 1 is plain, 2/3 a triplet, 3/2 dotted, 7/4 double
  // dotted. So 1.5 beats stop at n = 4 with "1/4.".
  for (int n = 1; n <= 512; n *= 2) {
    const double t = n * b;
    std::string note = "1/";
    note += decimal(n);
    if (near(t, 1.0, 1e-4)) return note;
    if (near(1.5 * t, 1.0, 1e-4)) return note + "T";
    if (near(t / 1.5, 1.0, 1e-4)) return note + ".";
    if (near(t / 1.75, 1.0, 1e-4)) return note + "..";
  }
  // The smallest denominator wins: 2.5 beats are 0.625 of a whole note, which misses at 4 and
  // gives "5/8". m starts at 2 because 1/d was covered above.
  for (int d = 4; d <= 512; d *= 2) {
    for (int m = 2; m < d; ++m) {
      if (near(b * d, m, 1e-4)) return decimal(m) + "/" + decimal(d);
    }
  }
  return general(x, 3) + " beat";
}

std::string formatParamValue(int id, std::int32_t value, bool tempoSync, std::int32_t effectType) {
  // Widened so that the offsets added or subtracted below cannot overflow at the ends of the
  // 32-bit range.
  const std::int64_t v = value;
  if (id >= 0 && id < tv::kParamCount) {
    if (const auto names = valueNames(id); !names.empty())
      return pickValueName(v, names, tv::ParamTable[static_cast<std::size_t>(id)].minValue);
    if (isSwitch(id)) return value != 0 ? "on" : "off";
    if (isCentred(id)) return formatSigned(v - 64);
  }
  // Outside the range test above, because the volume's id must reach its case too.
  switch (id) {
    case p::kOsc2Pitch: return formatSigned(entryAt(tv::Osc2SemitoneTable, v)) + " st";
    case p::kOsc2Fine: case p::kOscFineTune: return formatSigned(entryAt(tv::FineCentTable, v)) + " ct";
    case p::kOscKeyShift: return formatSigned(v) + " st";
    case p::kBendRange: return decimal(v) + " st";
    // 24 is the middle here: 24 gives "0 st" and 36 gives "+12 st".
    case p::kUnisonPitch: return formatSigned(v - 24) + " st";
    case p::kArpOctRange: return decimal(v + 1) + " oct";
    case p::kArpBeat: return formatBeats(entryAt(tv::ArpBeatTable, v));
    case p::kDelayTime: return value == 0 ? "min" : formatBeats(entryAt(tv::DelayBeatTable, v));
    case p::kLfo1Speed: case p::kLfo2Speed: return lfoSpeedText(value, tempoSync);
    case p::kEffectLevel: return effectType > 5 ? phaserFeedbackText(value) : decimal(v);
    case kVolumeTextId: return volumeText(value);
    default: return decimal(v);
  }
}

}  // namespace vey
