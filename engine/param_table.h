// The patch parameter table: the one definition of every patch parameter, indexed by id 0..98.
// Patch files, the processor state, the program bank and the MIDI-learn map store values by this index,
// so the order of the rows never changes.
#pragma once

#include <array>
#include <cstdint>

namespace vey::tv {

// Gives each patch parameter its keys, range, default and flags in one constant table, and names
// the row numbers so that code can address a value without a literal index. A patch in use is a
// plain array of integers: defaultParamValues() makes one from the table, and the engine then
// reads it as params[param::kPlayMode]. Table and enum are tied together by position alone, so a
// row and its enumerator have to be added or edited as a pair. Nothing here clamps a value; the
// ranges are data for the code that reads them.
struct ParamInfo {
  const char* id;        // key in snake case: MIDI-learn file and editor key
  const char* name;      // display name
  // Both bounds are inclusive, and the default lies within them in every row. The minimum is not
  // always 0: osc2_shape starts at 1, unison_voices at 2 and osc_key_shift at -24, so a value
  // cannot be taken as a zero-based index without checking its row.
  std::int32_t minValue;
  std::int32_t maxValue;
  std::int32_t defaultValue;
  std::int32_t flags;    // kParamAutomatable or 0
};

// Bit value for ParamInfo::flags; the rows spell it as a literal 1. The rows with 0 are the four
// controller source and assignment entries (86 to 89) and polyphony (94).
inline constexpr std::int32_t kParamAutomatable = 1;
// ParamTable takes its length from this number and not from its rows. Too many rows fail to
// compile, but with too few the tail is filled with null strings and zeros. A new parameter
// therefore needs this count, a row at the end, an enumerator and the static_assert in
// param_table.cpp changed together.
inline constexpr int kParamCount = 99;

// Engine code uses some values directly as lookup indices, such as
// AmpGainTable[p[param::kAmpGain]] and UnisonDetuneTable[p[param::kUnisonDetune]], so widening a
// range here also means checking the tables it indexes. The number after each row is its id,
// written for the reader only; the compiler does not check it.
inline constexpr std::array<ParamInfo, kParamCount> ParamTable = {{
    {"osc1_shape", "osc1 shape", 0, 3, 2, 1},  // 0
    {"osc2_shape", "osc2 shape", 1, 4, 1, 1},  // 1
    {"osc2_pitch", "osc2 pitch", 0, 127, 51, 1},  // 2
    {"osc2_fine", "osc2 fine tune", 0, 127, 81, 1},  // 3
    {"osc2_kbd_track", "osc2 kbd track", 0, 1, 1, 1},  // 4
    {"osc_mix", "osc mix", 0, 127, 69, 1},  // 5
    {"osc2_sync", "osc2 sync", 0, 1, 0, 1},  // 6
    {"osc2_ring", "osc2 ring modulation", 0, 1, 0, 1},  // 7
    {"osc_pulse_width", "osc pulse width", 0, 127, 64, 1},  // 8
    {"osc_key_shift", "osc key shift", -24, 24, 0, 1},  // 9
    {"mod_env_on", "osc mod env on/off", 0, 1, 0, 1},  // 10
    {"mod_env_amount", "osc mod env amount", 0, 127, 64, 1},  // 11
    {"mod_env_attack", "osc mod env attack", 0, 127, 0, 1},  // 12
    {"mod_env_decay", "osc mod env decay", 0, 127, 0, 1},  // 13
    {"filter_type", "filter type", 0, 4, 1, 1},  // 14
    {"filter_attack", "filter attack", 0, 127, 0, 1},  // 15
    {"filter_decay", "filter decay", 0, 127, 40, 1},  // 16
    {"filter_sustain", "filter sustain", 0, 127, 21, 1},  // 17
    {"filter_release", "filter release", 0, 127, 69, 1},  // 18
    {"filter_freq", "filter freq", 0, 127, 32, 1},  // 19
    {"filter_res", "filter resonance", 0, 127, 22, 1},  // 20
    {"filter_amount", "filter amount", 0, 127, 83, 1},  // 21
    {"filter_kbd_track", "filter kbd track", 0, 127, 64, 1},  // 22
    {"filter_sat", "filter saturation", 0, 127, 0, 1},  // 23
    {"filter_vel_switch", "filter velocity switch", 0, 1, 0, 1},  // 24
    {"amp_attack", "amp attack", 0, 127, 0, 1},  // 25
    {"amp_decay", "amp decay", 0, 127, 64, 1},  // 26
    {"amp_sustain", "amp sustain", 0, 127, 107, 1},  // 27
    {"amp_release", "amp release", 0, 127, 78, 1},  // 28
    {"amp_gain", "amp gain", 0, 127, 68, 1},  // 29
    {"amp_vel_sens", "amp velocity sens", 0, 127, 0, 1},  // 30
    {"arp_type", "arpeggiator type", 1, 4, 1, 1},  // 31
    {"arp_oct_range", "arpeggiator oct range", 0, 3, 0, 1},  // 32
    {"arp_beat", "arpeggiator beat", 0, 18, 11, 1},  // 33
    {"arp_gate", "arpeggiator gate", 0, 127, 64, 1},  // 34
    {"delay_time", "delay time", 0, 19, 8, 1},  // 35
    {"delay_feedback", "delay feedback", 0, 127, 51, 1},  // 36
    {"delay_dry_wet", "delay dry/wet", 0, 127, 20, 1},  // 37
    {"play_mode", "play mode type", 0, 2, 0, 1},  // 38
    {"porta_time", "portament time", 0, 127, 0, 1},  // 39
    {"bend_range", "pitch bend range", 0, 24, 12, 1},  // 40
    {"lfo1_dest", "lfo1 destination", 1, 7, 3, 1},  // 41
    {"lfo1_type", "lfo1 type", 0, 5, 5, 1},  // 42
    {"lfo1_speed", "lfo1 speed", 0, 127, 48, 1},  // 43
    {"lfo1_depth", "lfo1 depth", 0, 127, 19, 1},  // 44
    {"osc1_fm", "osc1 FM", 0, 127, 0, 1},  // 45
    {"lfo2_dest", "lfo2 destination", 1, 7, 5, 1},  // 46
    {"lfo2_type", "lfo2 type", 0, 5, 1, 1},  // 47
    {"lfo2_speed", "lfo2 speed", 0, 127, 64, 1},  // 48
    {"lfo2_depth", "lfo2 depth", 0, 127, 64, 1},  // 49
    {"wheel_speed_sens", "midi ctrl sens1", 0, 127, 74, 1},  // 50
    {"wheel_amount_sens", "midi ctrl sens2", 0, 127, 74, 1},  // 51
    {"chorus_time", "chorus delay time", 0, 127, 64, 1},  // 52
    {"chorus_depth", "chorus depth", 0, 127, 64, 1},  // 53
    {"chorus_rate", "chorus rate", 0, 127, 50, 1},  // 54
    {"chorus_feedback", "chorus feedback", 0, 127, 64, 1},  // 55
    {"chorus_level", "chorus level", 0, 127, 40, 1},  // 56
    {"lfo1_on", "lfo1 on/off", 0, 1, 1, 1},  // 57
    {"lfo2_on", "lfo2 on/off", 0, 1, 1, 1},  // 58
    {"arp_on", "arpeggiator on/off", 0, 1, 0, 1},  // 59
    {"eq_tone", "equalizer tone", 0, 127, 64, 1},  // 60
    {"eq_freq", "equalizer freq", 0, 127, 64, 1},  // 61
    {"eq_level", "equalizer level", 0, 127, 64, 1},  // 62
    {"eq_q", "equalizer Q", 0, 127, 64, 1},  // 63
    {"chorus_type", "chorus type", 1, 4, 2, 1},  // 64
    {"delay_on", "delay on/off", 0, 1, 0, 1},  // 65
    {"chorus_on", "chorus on/off", 0, 1, 0, 1},  // 66
    {"lfo1_tempo_sync", "lfo1 tempo sync", 0, 1, 0, 1},  // 67
    {"lfo1_key_sync", "lfo1 key sync", 0, 1, 0, 1},  // 68
    {"lfo2_tempo_sync", "lfo2 tempo sync", 0, 1, 0, 1},  // 69
    {"lfo2_key_sync", "lfo2 key sync", 0, 1, 0, 1},  // 70
    {"mod_env_dest", "osc mod dest", 0, 2, 0, 1},  // 71
    {"osc_fine_tune", "osc1,2 fine tune", 0, 127, 64, 1},  // 72
    {"unison_on", "unison mode", 0, 1, 0, 1},  // 73
    {"porta_auto", "portament auto mode", 0, 1, 0, 1},  // 74
    {"unison_detune", "unison detune", 0, 127, 22, 1},  // 75
    {"osc1_detune", "osc1 detune", 0, 127, 0, 1},  // 76
    {"effect_on", "effect on/off", 0, 1, 0, 1},  // 77
    {"effect_type", "effect type", 0, 9, 0, 1},  // 78
    {"effect_ctrl1", "effect control1", 0, 127, 64, 1},  // 79
    {"effect_ctrl2", "effect control2", 0, 127, 64, 1},  // 80
    {"effect_level", "effect level/mix", 0, 127, 64, 1},  // 81
    {"delay_type", "delay type", 0, 2, 0, 1},  // 82
    {"delay_spread", "delay time spread", 0, 127, 66, 1},  // 83
    {"unison_pan", "unison pan spread", 0, 127, 64, 1},  // 84
    {"unison_pitch", "unison pitch", 0, 48, 24, 1},  // 85
    {"ctrl_src1", "midi ctrl src1", -1, 65535, 45057, 0},  // 86
    {"ctrl_assign1", "midi ctrl assign1", -1, 65535, 44, 0},  // 87
    {"ctrl_src2", "midi ctrl src2", -1, 65535, 45057, 0},  // 88
    {"ctrl_assign2", "midi ctrl assign2", -1, 65535, 43, 0},  // 89
    {"pan", "pan", 0, 127, 64, 1},  // 90
    {"osc_phase", "osc phase shift", 0, 127, 0, 1},  // 91
    {"unison_phase", "unison phase shift", 0, 127, 0, 1},  // 92
    {"unison_voices", "unison voice num", 2, 8, 2, 1},  // 93
    {"polyphony", "polyphony", 1, 32, 16, 0},  // 94
    {"sub_gain", "osc1 sub gain", 0, 127, 0, 1},  // 95
    {"sub_shape", "osc1 sub shape", 0, 3, 1, 1},  // 96
    {"sub_octave", "osc1 sub octave", 0, 1, 1, 1},  // 97
    {"delay_tone", "delay tone", 0, 127, 64, 1},  // 98
}};

// Every parameter at its table default, by id.
constexpr std::array<std::int32_t, kParamCount> defaultParamValues() {
  std::array<std::int32_t, kParamCount> values{};
  // The index is the id on both sides, so values[94] becomes 16, the polyphony default. The array
  // is returned by value, and changing it leaves the table untouched.
  for (int i = 0; i < kParamCount; ++i) values[i] = ParamTable[i].defaultValue;
  return values;
}

// Parameter ids by name, for code that reads or writes one parameter: param::kFilterFreq.
namespace param {
// The enum is unscoped so that an id converts to int and indexes an array without a cast, while
// the surrounding namespace keeps the names out of vey::tv. Each number must equal the position of
// its row: kPolyphony = 94 picks the "polyphony" row. No compile-time check compares the two, so a
// wrong number would silently read another parameter.
enum Id : int {
  kOsc1Shape = 0,
  kOsc2Shape = 1,
  kOsc2Pitch = 2,
  kOsc2Fine = 3,
  kOsc2KbdTrack = 4,
  kOscMix = 5,
  kOsc2Sync = 6,
  kOsc2Ring = 7,
  kOscPulseWidth = 8,
  kOscKeyShift = 9,
  kModEnvOn = 10,
  kModEnvAmount = 11,
  kModEnvAttack = 12,
  kModEnvDecay = 13,
  kFilterType = 14,
  kFilterAttack = 15,
  kFilterDecay = 16,
  kFilterSustain = 17,
  kFilterRelease = 18,
  kFilterFreq = 19,
  kFilterRes = 20,
  kFilterAmount = 21,
  kFilterKbdTrack = 22,
  kFilterSat = 23,
  kFilterVelSwitch = 24,
  kAmpAttack = 25,
  kAmpDecay = 26,
  kAmpSustain = 27,
  kAmpRelease = 28,
  kAmpGain = 29,
  kAmpVelSens = 30,
  kArpType = 31,
  kArpOctRange = 32,
  kArpBeat = 33,
  kArpGate = 34,
  kDelayTime = 35,
  kDelayFeedback = 36,
  kDelayDryWet = 37,
  kPlayMode = 38,
  kPortaTime = 39,
  // At the default of 12, a pitchBend of 8191 gives 8191 / 128 = 63 and so 12 * 63 / 63 = 12
  // semitones; -8192 gives -64, which renderSpan clamps to -63 for an even -12.
  kBendRange = 40,
  kLfo1Dest = 41,
  kLfo1Type = 42,
  kLfo1Speed = 43,
  kLfo1Depth = 44,
  // This id splits the two LFO groups, so destination, type, speed and depth of LFO 2 lie 5 above
  // those of LFO 1. The on switches are 1 apart and the sync switches 2 apart, so no single offset
  // leads from one LFO to the other.
  kOsc1Fm = 45,
  kLfo2Dest = 46,
  kLfo2Type = 47,
  kLfo2Speed = 48,
  kLfo2Depth = 49,
  kWheelSpeedSens = 50,
  kWheelAmountSens = 51,
  kChorusTime = 52,
  kChorusDepth = 53,
  kChorusRate = 54,
  kChorusFeedback = 55,
  kChorusLevel = 56,
  kLfo1On = 57,
  kLfo2On = 58,
  kArpOn = 59,
  kEqTone = 60,
  kEqFreq = 61,
  kEqLevel = 62,
  kEqQ = 63,
  kChorusType = 64,
  kDelayOn = 65,
  kChorusOn = 66,
  kLfo1TempoSync = 67,
  kLfo1KeySync = 68,
  kLfo2TempoSync = 69,
  kLfo2KeySync = 70,
  kModEnvDest = 71,
  kOscFineTune = 72,
  kUnisonOn = 73,
  // startNote asks for a glide only when this is 0 and kPortaTime is above 0.
  kPortaAuto = 74,
  kUnisonDetune = 75,
  kOsc1Detune = 76,
  kEffectOn = 77,
  kEffectType = 78,
  kEffectCtrl1 = 79,
  kEffectCtrl2 = 80,
  kEffectLevel = 81,
  kDelayType = 82,
  kDelaySpread = 83,
  // 64 is the neutral point: startNote computes (value - 64) / 64, so 0 gives -1 and 127 gives
  // about 0.98, and values below 64 mirror the spread.
  kUnisonPan = 84,
  // Stored with an offset of 24, so 0..48 means -24..24 and the default of 24 means no shift. Only
  // the odd-numbered members of a unison group take it.
  kUnisonPitch = 85,
  kCtrlSrc1 = 86,
  kCtrlAssign1 = 87,
  kCtrlSrc2 = 88,
  kCtrlAssign2 = 89,
  kPan = 90,
  kOscPhase = 91,
  kUnisonPhase = 92,
  // The minimum of 2 matters because startNote spreads the group by dividing by (voices - 1).
  // Polyphony still limits how many voices start.
  kUnisonVoices = 93,
  kPolyphony = 94,
  kSubGain = 95,
  kSubShape = 96,
  kSubOctave = 97,
  kDelayTone = 98,
};
}  // namespace param

}  // namespace vey::tv
