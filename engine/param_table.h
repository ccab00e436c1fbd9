// The patch parameter table: the one definition of every patch parameter, indexed by id 0..kParamCount-1.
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

inline constexpr std::int32_t kParamAutomatable = 1;

// Every patch parameter, one row each, in id order (a row's place is its id): the `param::` name, the key,
// the display name, min, max, default, flags. The `param::` enum, `ParamTable` and `kParamCount` are all
// made from this list, so a name and its row cannot disagree.
//
// To add a parameter, touch:
//   - this list: append a row (never insert: patches, state, program bank and MIDI learn keep values by id);
//   - engine/engine.cpp, Engine::setParameter: what the engine does with the value;
//   - plugin/init_patch.h: its value in the Init patch;
//   - plugin/param_text.cpp: its value text, unless it reads as a plain number;
//   - plugin/param_ids.h: host ids are row ids and the volume holds 99, so a row past 98 needs its own;
//   - storage/patch_text.h: kPatchFormatVersion, as a file of one version holds exactly kParamCount values;
//   - editor/panel_layout.cpp: its control (value displays, popups and option groups by name in
//     editor/panel_input.cpp and editor/panel_draw.cpp).
#define VEY_TV_PARAMS(X) \
  X(kOsc1Shape,       "osc1_shape", "osc1 shape", 0, 3, 2, 1) \
  X(kOsc2Shape,       "osc2_shape", "osc2 shape", 1, 4, 1, 1) \
  X(kOsc2Pitch,       "osc2_pitch", "osc2 pitch", 0, 127, 51, 1) \
  X(kOsc2Fine,        "osc2_fine", "osc2 fine tune", 0, 127, 81, 1) \
  X(kOsc2KbdTrack,    "osc2_kbd_track", "osc2 kbd track", 0, 1, 1, 1) \
  X(kOscMix,          "osc_mix", "osc mix", 0, 127, 69, 1) \
  X(kOsc2Sync,        "osc2_sync", "osc2 sync", 0, 1, 0, 1) \
  X(kOsc2Ring,        "osc2_ring", "osc2 ring modulation", 0, 1, 0, 1) \
  X(kOscPulseWidth,   "osc_pulse_width", "osc pulse width", 0, 127, 64, 1) \
  X(kOscKeyShift,     "osc_key_shift", "osc key shift", -24, 24, 0, 1) \
  X(kModEnvOn,        "mod_env_on", "osc mod env on/off", 0, 1, 0, 1) \
  X(kModEnvAmount,    "mod_env_amount", "osc mod env amount", 0, 127, 64, 1) \
  X(kModEnvAttack,    "mod_env_attack", "osc mod env attack", 0, 127, 0, 1) \
  X(kModEnvDecay,     "mod_env_decay", "osc mod env decay", 0, 127, 0, 1) \
  X(kFilterType,      "filter_type", "filter type", 0, 4, 1, 1) \
  X(kFilterAttack,    "filter_attack", "filter attack", 0, 127, 0, 1) \
  X(kFilterDecay,     "filter_decay", "filter decay", 0, 127, 40, 1) \
  X(kFilterSustain,   "filter_sustain", "filter sustain", 0, 127, 21, 1) \
  X(kFilterRelease,   "filter_release", "filter release", 0, 127, 69, 1) \
  X(kFilterFreq,      "filter_freq", "filter freq", 0, 127, 32, 1) \
  X(kFilterRes,       "filter_res", "filter resonance", 0, 127, 22, 1) \
  X(kFilterAmount,    "filter_amount", "filter amount", 0, 127, 83, 1) \
  X(kFilterKbdTrack,  "filter_kbd_track", "filter kbd track", 0, 127, 64, 1) \
  X(kFilterSat,       "filter_sat", "filter saturation", 0, 127, 0, 1) \
  X(kFilterVelSwitch, "filter_vel_switch", "filter velocity switch", 0, 1, 0, 1) \
  X(kAmpAttack,       "amp_attack", "amp attack", 0, 127, 0, 1) \
  X(kAmpDecay,        "amp_decay", "amp decay", 0, 127, 64, 1) \
  X(kAmpSustain,      "amp_sustain", "amp sustain", 0, 127, 107, 1) \
  X(kAmpRelease,      "amp_release", "amp release", 0, 127, 78, 1) \
  X(kAmpGain,         "amp_gain", "amp gain", 0, 127, 68, 1) \
  X(kAmpVelSens,      "amp_vel_sens", "amp velocity sens", 0, 127, 0, 1) \
  X(kArpType,         "arp_type", "arpeggiator type", 1, 4, 1, 1) \
  X(kArpOctRange,     "arp_oct_range", "arpeggiator oct range", 0, 3, 0, 1) \
  X(kArpBeat,         "arp_beat", "arpeggiator beat", 0, 18, 11, 1) \
  X(kArpGate,         "arp_gate", "arpeggiator gate", 0, 127, 64, 1) \
  X(kDelayTime,       "delay_time", "delay time", 0, 19, 8, 1) \
  X(kDelayFeedback,   "delay_feedback", "delay feedback", 0, 127, 51, 1) \
  X(kDelayDryWet,     "delay_dry_wet", "delay dry/wet", 0, 127, 20, 1) \
  X(kPlayMode,        "play_mode", "play mode type", 0, 2, 0, 1) \
  X(kPortaTime,       "porta_time", "portament time", 0, 127, 0, 1) \
  X(kBendRange,       "bend_range", "pitch bend range", 0, 24, 12, 1) \
  X(kLfo1Dest,        "lfo1_dest", "lfo1 destination", 1, 7, 3, 1) \
  X(kLfo1Type,        "lfo1_type", "lfo1 type", 0, 5, 5, 1) \
  X(kLfo1Speed,       "lfo1_speed", "lfo1 speed", 0, 127, 48, 1) \
  X(kLfo1Depth,       "lfo1_depth", "lfo1 depth", 0, 127, 19, 1) \
  X(kOsc1Fm,          "osc1_fm", "osc1 FM", 0, 127, 0, 1) \
  X(kLfo2Dest,        "lfo2_dest", "lfo2 destination", 1, 7, 5, 1) \
  X(kLfo2Type,        "lfo2_type", "lfo2 type", 0, 5, 1, 1) \
  X(kLfo2Speed,       "lfo2_speed", "lfo2 speed", 0, 127, 64, 1) \
  X(kLfo2Depth,       "lfo2_depth", "lfo2 depth", 0, 127, 64, 1) \
  X(kWheelSpeedSens,  "wheel_speed_sens", "midi ctrl sens1", 0, 127, 74, 1) \
  X(kWheelAmountSens, "wheel_amount_sens", "midi ctrl sens2", 0, 127, 74, 1) \
  X(kChorusTime,      "chorus_time", "chorus delay time", 0, 127, 64, 1) \
  X(kChorusDepth,     "chorus_depth", "chorus depth", 0, 127, 64, 1) \
  X(kChorusRate,      "chorus_rate", "chorus rate", 0, 127, 50, 1) \
  X(kChorusFeedback,  "chorus_feedback", "chorus feedback", 0, 127, 64, 1) \
  X(kChorusLevel,     "chorus_level", "chorus level", 0, 127, 40, 1) \
  X(kLfo1On,          "lfo1_on", "lfo1 on/off", 0, 1, 1, 1) \
  X(kLfo2On,          "lfo2_on", "lfo2 on/off", 0, 1, 1, 1) \
  X(kArpOn,           "arp_on", "arpeggiator on/off", 0, 1, 0, 1) \
  X(kEqTone,          "eq_tone", "equalizer tone", 0, 127, 64, 1) \
  X(kEqFreq,          "eq_freq", "equalizer freq", 0, 127, 64, 1) \
  X(kEqLevel,         "eq_level", "equalizer level", 0, 127, 64, 1) \
  X(kEqQ,             "eq_q", "equalizer Q", 0, 127, 64, 1) \
  X(kChorusType,      "chorus_type", "chorus type", 1, 4, 2, 1) \
  X(kDelayOn,         "delay_on", "delay on/off", 0, 1, 0, 1) \
  X(kChorusOn,        "chorus_on", "chorus on/off", 0, 1, 0, 1) \
  X(kLfo1TempoSync,   "lfo1_tempo_sync", "lfo1 tempo sync", 0, 1, 0, 1) \
  X(kLfo1KeySync,     "lfo1_key_sync", "lfo1 key sync", 0, 1, 0, 1) \
  X(kLfo2TempoSync,   "lfo2_tempo_sync", "lfo2 tempo sync", 0, 1, 0, 1) \
  X(kLfo2KeySync,     "lfo2_key_sync", "lfo2 key sync", 0, 1, 0, 1) \
  X(kModEnvDest,      "mod_env_dest", "osc mod dest", 0, 2, 0, 1) \
  X(kOscFineTune,     "osc_fine_tune", "osc1,2 fine tune", 0, 127, 64, 1) \
  X(kUnisonOn,        "unison_on", "unison mode", 0, 1, 0, 1) \
  X(kPortaAuto,       "porta_auto", "portament auto mode", 0, 1, 0, 1) \
  X(kUnisonDetune,    "unison_detune", "unison detune", 0, 127, 22, 1) \
  X(kOsc1Detune,      "osc1_detune", "osc1 detune", 0, 127, 0, 1) \
  X(kEffectOn,        "effect_on", "effect on/off", 0, 1, 0, 1) \
  X(kEffectType,      "effect_type", "effect type", 0, 9, 0, 1) \
  X(kEffectCtrl1,     "effect_ctrl1", "effect control1", 0, 127, 64, 1) \
  X(kEffectCtrl2,     "effect_ctrl2", "effect control2", 0, 127, 64, 1) \
  X(kEffectLevel,     "effect_level", "effect level/mix", 0, 127, 64, 1) \
  X(kDelayType,       "delay_type", "delay type", 0, 2, 0, 1) \
  X(kDelaySpread,     "delay_spread", "delay time spread", 0, 127, 66, 1) \
  X(kUnisonPan,       "unison_pan", "unison pan spread", 0, 127, 64, 1) \
  X(kUnisonPitch,     "unison_pitch", "unison pitch", 0, 48, 24, 1) \
  X(kCtrlSrc1,        "ctrl_src1", "midi ctrl src1", -1, 65535, 45057, 0) \
  X(kCtrlAssign1,     "ctrl_assign1", "midi ctrl assign1", -1, 65535, 44, 0) \
  X(kCtrlSrc2,        "ctrl_src2", "midi ctrl src2", -1, 65535, 45057, 0) \
  X(kCtrlAssign2,     "ctrl_assign2", "midi ctrl assign2", -1, 65535, 43, 0) \
  X(kPan,             "pan", "pan", 0, 127, 64, 1) \
  X(kOscPhase,        "osc_phase", "osc phase shift", 0, 127, 0, 1) \
  X(kUnisonPhase,     "unison_phase", "unison phase shift", 0, 127, 0, 1) \
  X(kUnisonVoices,    "unison_voices", "unison voice num", 2, 8, 2, 1) \
  X(kPolyphony,       "polyphony", "polyphony", 1, 32, 16, 0) \
  X(kSubGain,         "sub_gain", "osc1 sub gain", 0, 127, 0, 1) \
  X(kSubShape,        "sub_shape", "osc1 sub shape", 0, 3, 1, 1) \
  X(kSubOctave,       "sub_octave", "osc1 sub octave", 0, 1, 1, 1) \
  X(kDelayTone,       "delay_tone", "delay tone", 0, 127, 64, 1)

#define VEY_TV_PARAM_ROW(name, key, display, minValue, maxValue, defaultValue, flags) \
  ParamInfo{key, display, minValue, maxValue, defaultValue, flags},
#define VEY_TV_PARAM_ONE(...) +1
#define VEY_TV_PARAM_NAME(name, ...) name,

inline constexpr int kParamCount = 0 VEY_TV_PARAMS(VEY_TV_PARAM_ONE);

inline constexpr std::array<ParamInfo, kParamCount> ParamTable = {{VEY_TV_PARAMS(VEY_TV_PARAM_ROW)}};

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
enum Id : int { VEY_TV_PARAMS(VEY_TV_PARAM_NAME) };
}  // namespace param

#undef VEY_TV_PARAM_ROW
#undef VEY_TV_PARAM_ONE
#undef VEY_TV_PARAM_NAME

}  // namespace vey::tv
