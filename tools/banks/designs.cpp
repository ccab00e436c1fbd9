// The factory designs, group by group, in slot order. Values are plain parameter values; the
// helpers turn musical units (semitones, cents, Hz, beats) into them. amp_gain is left to the
// generator, which matches the loudness of every patch to the bank's.
#include "tools/banks/designs.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

#include "engine/choices.h"
#include "engine/effects/effect_unit.h"
#include "engine/value_tables.h"
#include "tools/banks/audition.h"

namespace vey::banks {

namespace {

// The first index whose table entry is the value; -1 (which no design may keep) when none is.
template <typename Table, typename Value>
std::int32_t firstIndex(const Table& table, Value value, std::size_t count = std::tuple_size_v<Table>) {
  // Linear search, so the lowest index wins where a table holds the same value more than once.
  // Both sides are compared as doubles with a tolerance of 1e-9: the requested value must be one
  // the table really holds, for nothing is rounded to the nearest entry.
  for (std::size_t i = 0; i < count; ++i)
    if (std::fabs(double(table[i]) - double(value)) < 1e-9) return std::int32_t(i);
  // The -1 travels on as an ordinary setting value. buildPatch compares each value with its
  // parameter's range, and that is the first place where a missing entry can show up.
  return -1;
}

// Free-running LFO speed for a rate in Hz (rate = 2^(speed / 12.0367) / 12).
std::int32_t hz(double rate) {
  // Inverts the formula above and rounds to the nearest step. For 5.5 Hz, log2(66) is about 6.044,
  // times 12.0367 gives 72.75, so the speed is 73, which plays at about 5.58 Hz. Rates below 1/12
  // Hz come out negative and are held at 0; rates above about 125 Hz are held at 127. The rate
  // must be above zero.
  const long v = std::lround(12.0367 * std::log2(rate * 12.0));
  return std::int32_t(v < 0 ? 0 : v > 127 ? 127 : v);
}

// Tempo-synced LFO speed for a cycle of that many beats: speed s reads entry 30 * s / 128.
std::int32_t sync(double beats) {
  const std::int32_t entry = firstIndex(tv::LfoSyncBeatTable, beats);
  // Adding 29 before dividing by 30 rounds up, which gives the lowest speed that reads the entry.
  // Entry 10 gives (1280 + 29) / 30 = 43, and 30 * 43 / 128 is 10 again, while 42 would still read
  // entry 9. A beat count that is not in the table returns -1 before this arithmetic can turn it
  // into another number.
  return entry < 0 ? -1 : (entry * 128 + 29) / 30;
}

// Arpeggiator step and delay time for a length in beats.
std::int32_t arpBeat(double beats) { return firstIndex(tv::ArpBeatTable, beats); }
// The arpeggiator and the delay have tables of their own, so an index from one must not be used
// for the other, even for the same number of beats.
std::int32_t delayBeat(double beats) { return firstIndex(tv::DelayBeatTable, beats); }

}  // namespace

// The centre of the fine-tune dead zone is 64; elsewhere the first value that gives the interval.
std::int32_t semitones(int interval) { return interval == 0 ? 64 : firstIndex(tv::Osc2SemitoneTable, interval); }
// Zero is handled apart because a search would stop at the first zero in the table, at the edge of
// the dead zone rather than at its centre. Like semitones, it stands outside the unnamed
// namespaces, so other source files can link to it.
std::int32_t cents(int offset) { return offset == 0 ? 64 : firstIndex(tv::FineCentTable, offset); }

namespace {

// Choices by their labels, as the designs read best; the values come from the engine's enumerations.
template <typename E>
constexpr std::int32_t v(E e) { return std::int32_t(e); }
// The two oscillators have separate shape enumerations, hence kSaw for osc1_shape and kSaw2 for
// osc2_shape. Once converted, all of these are plain integers, so the compiler does not notice
// when a constant is used with the wrong parameter.
constexpr std::int32_t kSine = v(tv::Osc1Shape::Sine), kSaw = v(tv::Osc1Shape::Saw), kPulse = v(tv::Osc1Shape::Pulse),
                       kTri = v(tv::Osc1Shape::Triangle);
constexpr std::int32_t kSaw2 = v(tv::Osc2Shape::Saw), kPulse2 = v(tv::Osc2Shape::Pulse),
                       kTri2 = v(tv::Osc2Shape::Triangle), kNoise = v(tv::Osc2Shape::Noise);
// Values for filter_type. A design that leaves filter_type out gets the parameter's default, since
// groupBase does not set it either.
constexpr std::int32_t kLP12 = v(tv::FilterType::Lp12), kLP24 = v(tv::FilterType::Lp24),
                       kHP12 = v(tv::FilterType::Hp12), kBP12 = v(tv::FilterType::Bp12),
                       kLPDL = v(tv::FilterType::Lpdl);
// Shared by lfo1_type and lfo2_type. groupBase gives lfo1 the sine, while lfo2_type is left to the
// parameter's default until a design names one.
constexpr std::int32_t kLfoSaw = v(tv::LfoType::Saw), kLfoTri = v(tv::LfoType::Triangle),
                       kLfoSquare = v(tv::LfoType::Square), kLfoHold = v(tv::LfoType::RandomHold),
                       kLfoSmooth = v(tv::LfoType::RandomSmooth), kLfoSine = v(tv::LfoType::Sine);
// Values for lfo1_dest and lfo2_dest. They are not interchangeable with the parameter indices
// further down: kToFilter and kToFmDest go into an LFO's destination, kToFilterFreq and kToFm into
// a controller assignment.
constexpr std::int32_t kToOsc2 = v(tv::LfoDest::Osc2), kToPitch = v(tv::LfoDest::Osc12),
                       kToFilter = v(tv::LfoDest::Filter), kToAmp = v(tv::LfoDest::Amp),
                       kToPw = v(tv::LfoDest::PulseWidth), kToFmDest = v(tv::LfoDest::Fm),
                       kToPan = v(tv::LfoDest::Pan);
// Only the designs that send the modulation envelope to FM name a destination; the others switch
// the envelope on and keep the default of mod_env_dest.
constexpr std::int32_t kModToFm = v(tv::ModEnvDest::Fm);
constexpr std::int32_t kAD1 = tv::kEffectAd1, kAD2 = tv::kEffectAd2, kDD = tv::kEffectDd, kCOMP = tv::kEffectComp,
                       kDECI = tv::kEffectDeci, kRM = tv::kEffectRm,
                       kPH1 = tv::kEffectPh1, kPH2 = tv::kEffectPh2, kPH3 = tv::kEffectPh3, kPH4 = tv::kEffectPh4;
// Only these two modes need names here, because a design that should play chords simply leaves
// play_mode at its default.
constexpr std::int32_t kMono = v(tv::PlayMode::Mono), kLegato = v(tv::PlayMode::Legato);
constexpr std::int32_t kArpUpDown = v(tv::ArpType::UpDown), kArpUp = v(tv::ArpType::Up),
                       kArpDown = v(tv::ArpType::Down), kArpRandom = v(tv::ArpType::Random);
constexpr std::int32_t kX = v(tv::DelayType::Cross), kPP = v(tv::DelayType::PingPong);

// Controller sources (the kind in bits 12..15, a control change's number below) and assignment targets.
constexpr std::int32_t kModWheel = v(tv::ControllerSource::ControlChange) << 8 | 1;
// Channel pressure carries no controller number, so the low bits stay zero. In the constant before
// this one the shift binds tighter than the bar, so the 1, the modulation wheel's number, is added
// after shifting.
constexpr std::int32_t kPressure = v(tv::ControllerSource::ChannelPressure) << 8;
// An assignment stores the index of the parameter it moves, so these follow the engine's parameter
// list and not an enumeration of targets.
constexpr std::int32_t kToFilterFreq = tv::param::kFilterFreq, kToLfo1Depth = tv::param::kLfo1Depth,
                       kToLfo1Speed = tv::param::kLfo1Speed, kToLfo2Depth = tv::param::kLfo2Depth,
                       kToFm = tv::param::kOsc1Fm, kToOsc2Pitch = tv::param::kOsc2Pitch,
                       kToChorusRate = tv::param::kChorusRate;

// Position carries meaning here: the designs are pushed in slot order, and the groups' counts, 20
// + 18 + 18 + 16 + 14 + 14 + 12 + 15 + 1, add up to 128. Adding or removing a design moves all
// later ones by a slot and pushes some over the group borders, so replace a design in place or
// change the counts in kFactoryGroups too. An entry needs to list only what differs from groupBase
// or, failing that, from the parameter's default.
std::vector<Design> makeDesigns() {
  std::vector<Design> d;
  // Room for the whole bank, which saves moving the designs as the vector grows. It does not check
  // the number.
  d.reserve(128);

  // ---- Basses: a bass line; mono unless the sound wants chords.
  d.push_back({"Round Bass", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"sub_gain", 60}, {"sub_shape", 0},
                              {"filter_freq", 34}, {"filter_res", 20}, {"filter_amount", 92}, {"filter_decay", 70},
                              {"filter_sustain", 20}, {"play_mode", kMono}}});
  // filter_res and amp_sustain are set in groupBase too, to 10 and 120. The design is applied
  // afterwards, so 96 and 100 are what the patch keeps.
  d.push_back({"Acid Line", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"filter_type", kLPDL}, {"filter_freq", 30},
                             {"filter_res", 96}, {"filter_amount", 100}, {"filter_decay", 66}, {"filter_sustain", 8},
                             {"filter_sat", 40}, {"filter_vel_switch", 1}, {"play_mode", kLegato},
                             {"porta_time", 40}, {"porta_auto", 1}, {"amp_sustain", 100}}});
  // Only the second controller source changes. The wheel stays on lfo1 depth through assignment 1,
  // while pressure now moves the filter instead of the wheel moving lfo1 speed. Throughout the
  // designs, wheel_amount_sens goes with assignment 2 and wheel_speed_sens with assignment 1. The
  // audition plays with controllers at rest, so none of this shows in its figures.
  d.push_back({"Sub Pressure", {{"osc1_shape", kSine}, {"osc_mix", 0}, {"sub_gain", 50}, {"sub_shape", 3},
                                {"filter_type", kLP12}, {"filter_freq", 48}, {"filter_amount", 76},
                                {"filter_decay", 72}, {"filter_sat", 60}, {"play_mode", kMono},
                                {"ctrl_src2", kPressure}, {"ctrl_assign2", kToFilterFreq}, {"wheel_amount_sens", 100}}});
  // Two saws 9 cents apart beat slowly: at the phrase's note 36, about 65.4 Hz, the fundamentals
  // differ by about 0.34 Hz, one cycle in roughly three seconds. Assignment 1 leaves lfo1 depth
  // for the filter, so the wheel no longer brings in vibrato.
  d.push_back({"Reese", {{"osc1_shape", kSaw}, {"osc1_detune", 40}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                         {"osc2_fine", cents(9)}, {"osc_mix", 60}, {"filter_freq", 52}, {"filter_res", 15},
                         {"filter_amount", 70}, {"filter_decay", 80}, {"filter_sustain", 60}, {"play_mode", kMono},
                         {"ctrl_assign1", kToFilterFreq}, {"wheel_speed_sens", 100}}});
  d.push_back({"Fat Unison", {{"osc1_shape", kSaw}, {"osc_mix", 40}, {"osc2_pitch", semitones(-12)},
                              {"osc2_fine", cents(0)}, {"unison_on", 1}, {"unison_voices", 4}, {"unison_detune", 30},
                              {"unison_pan", 90}, {"filter_freq", 40}, {"filter_amount", 88}, {"filter_decay", 72},
                              {"filter_sustain", 30}, {"play_mode", kMono}}});
  d.push_back({"Pluck Bass", {{"osc1_shape", kPulse}, {"osc_pulse_width", 40}, {"osc_mix", 30},
                              {"osc2_pitch", semitones(-12)}, {"filter_freq", 34}, {"filter_res", 35},
                              {"filter_amount", 104}, {"filter_decay", 60}, {"filter_sustain", 10},
                              {"amp_decay", 74}, {"amp_sustain", 60}, {"amp_release", 56}}});
  // In oscillator sync the slave restarts with each cycle of the master, so raising oscillator 2
  // changes the tone colour while the heard pitch stays with oscillator 1. mod_env_dest is left at
  // its default here; compare FM Bass, which names one.
  d.push_back({"Sync Bass", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_sync", 1},
                             {"osc2_pitch", semitones(12)}, {"osc_mix", 100}, {"mod_env_on", 1},
                             {"mod_env_amount", 100}, {"mod_env_decay", 72}, {"filter_freq", 62},
                             {"filter_res", 10}, {"filter_amount", 76}, {"filter_decay", 74}, {"play_mode", kMono}}});
  // Both oscillators run at the same pitch, so the FM sidebands fall on whole multiples of the
  // note and the bass stays in tune. The envelope goes to FM, so the brightness falls after each
  // attack. Assignment 1 also moves to FM depth and takes the wheel away from vibrato.
  d.push_back({"FM Bass", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(0)},
                           {"osc2_fine", cents(0)}, {"osc_mix", 10}, {"osc1_fm", 40}, {"mod_env_on", 1},
                           {"mod_env_dest", kModToFm}, {"mod_env_amount", 104}, {"mod_env_decay", 70},
                           {"filter_type", kLP12}, {"filter_freq", 90}, {"filter_amount", 64}, {"play_mode", kMono},
                           {"ctrl_assign1", kToFm}, {"wheel_speed_sens", 110}}});
  d.push_back({"Rubber Bass", {{"osc1_shape", kTri}, {"osc_mix", 0}, {"sub_gain", 40}, {"sub_shape", 0},
                               {"filter_freq", 30}, {"filter_res", 62}, {"filter_amount", 92}, {"filter_decay", 76},
                               {"filter_sustain", 10}, {"play_mode", kLegato}, {"porta_time", 50},
                               {"porta_auto", 1}}});
  d.push_back({"Drive Bass", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                              {"osc_mix", 50}, {"filter_freq", 44}, {"filter_res", 30}, {"filter_amount", 84},
                              {"filter_decay", 68}, {"effect_on", 1}, {"effect_type", kAD1}, {"effect_ctrl1", 80},
                              {"effect_ctrl2", 90}, {"effect_level", 64}, {"play_mode", kMono}}});
  // A cycle of half a beat is 0.25 s at the audition's 120 bpm, just the distance between notes in
  // the bass phrase. lfo2_key_sync restarts the wave at each note, so the wobble stays in step.
  // The wheel reaches lfo2 depth through assignment 2 and still adds vibrato through assignment 1.
  d.push_back({"Wobble Bass", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(-12)},
                               {"osc2_fine", cents(6)}, {"osc_mix", 50}, {"filter_freq", 24}, {"filter_res", 60},
                               {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToFilter},
                               {"lfo2_type", kLfoSine}, {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(0.5)},
                               {"lfo2_key_sync", 1}, {"lfo2_depth", 70}, {"play_mode", kMono},
                               {"ctrl_assign2", kToLfo2Depth}, {"wheel_amount_sens", 100}}});
  d.push_back({"Hollow Bass", {{"osc1_shape", kPulse}, {"osc_pulse_width", 18}, {"osc_mix", 0}, {"sub_gain", 30},
                               {"sub_shape", 1}, {"filter_freq", 50}, {"filter_res", 30},
                               {"filter_amount", 80}, {"filter_decay", 70}, {"filter_sustain", 40},
                               {"play_mode", kMono}}});
  d.push_back({"Octave Bass", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(12)},
                               {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_freq", 40}, {"filter_res", 25},
                               {"filter_amount", 88}, {"filter_decay", 64}, {"filter_sustain", 20},
                               {"amp_decay", 80}, {"amp_sustain", 80}}});
  d.push_back({"Ring Bass", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_ring", 1},
                             {"osc2_pitch", semitones(7)}, {"osc2_fine", cents(0)}, {"osc_mix", 40},
                             {"filter_freq", 46}, {"filter_res", 20}, {"filter_amount", 84}, {"filter_decay", 68},
                             {"play_mode", kMono}}});
  // The bass phrase leaves a gap of about 0.05 s between notes, so it never has two keys down at
  // once. What legato play does with overlapping notes has to be tried by hand.
  d.push_back({"Glide Bass", {{"osc1_shape", kSaw}, {"osc_mix", 30}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(12)}, {"filter_freq", 46}, {"filter_res", 42},
                              {"filter_amount", 80}, {"filter_decay", 82}, {"filter_sustain", 40},
                              {"play_mode", kLegato}, {"porta_time", 80}, {"porta_auto", 1}}});
  d.push_back({"Soft Sub", {{"osc1_shape", kSine}, {"osc_mix", 0}, {"sub_gain", 40}, {"sub_shape", 1},
                            {"filter_type", kLP12}, {"filter_freq", 70}, {"filter_amount", 64}, {"amp_attack", 20},
                            {"amp_release", 60}, {"play_mode", kMono}}});
  // lfo1 is pointed at the filter while its depth stays at the base's 0, so the growl appears only
  // when the wheel raises the depth. Naming assignment 1 repeats the base; wheel_speed_sens is
  // what changes, from 66 to 127. hz(6) is speed 74.
  d.push_back({"Diode Growl", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                               {"osc_mix", 45}, {"filter_type", kLPDL}, {"filter_freq", 36}, {"filter_res", 76},
                               {"filter_amount", 86}, {"filter_decay", 76}, {"filter_sustain", 30},
                               {"filter_sat", 80}, {"lfo1_dest", kToFilter}, {"ctrl_assign1", kToLfo1Depth},
                               {"lfo1_speed", hz(6)}, {"wheel_speed_sens", 127}, {"play_mode", kMono}}});
  d.push_back({"Punch Bass", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(5)}, {"osc_mix", 50}, {"filter_freq", 36}, {"filter_res", 18},
                              {"filter_amount", 100}, {"filter_decay", 60}, {"filter_sustain", 16},
                              {"filter_sat", 40}, {"effect_on", 1}, {"effect_type", kCOMP}, {"effect_ctrl1", 24},
                              {"effect_ctrl2", 0}, {"effect_level", 110}, {"play_mode", kMono}}});
  // The bass phrase uses velocities 110 and 90, so both velocity settings have a share in the
  // levels measured for this patch. The group's base has amp_vel_sens at 24.
  d.push_back({"Velo Bass", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"sub_gain", 30}, {"sub_shape", 3},
                             {"filter_freq", 28}, {"filter_res", 45}, {"filter_amount", 112}, {"filter_decay", 66},
                             {"filter_sustain", 0}, {"filter_vel_switch", 1}, {"amp_vel_sens", 80}}});
  // The decimator is one of the sources of DC named in groupBase, so this design relies on the
  // base's eq_tone of 65 and should not override it.
  d.push_back({"Crushed Bass", {{"osc1_shape", kPulse}, {"osc_pulse_width", 48}, {"osc_mix", 0}, {"sub_gain", 40},
                                {"sub_shape", 3}, {"filter_freq", 56}, {"filter_amount", 80}, {"filter_decay", 70},
                                {"effect_on", 1}, {"effect_type", kDECI}, {"effect_ctrl1", 16},
                                {"effect_ctrl2", 56}, {"effect_level", 90}, {"play_mode", kMono}}});

  // ---- Leads: a melody; the modulation wheel brings vibrato in.
  d.push_back({"Saw Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                            {"osc2_fine", cents(7)}, {"osc_mix", 64}, {"filter_freq", 78}, {"filter_res", 20},
                            {"filter_amount", 78}, {"filter_decay", 80}, {"filter_sustain", 60},
                            {"play_mode", kLegato}, {"porta_time", 24}, {"delay_on", 1}, {"delay_type", kPP},
                            {"delay_time", delayBeat(0.75)}, {"delay_feedback", 40}, {"delay_dry_wet", 24}}});
  d.push_back({"Square Lead", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                               {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_type", kLP12},
                               {"filter_freq", 84}, {"filter_amount", 74}, {"filter_decay", 78},
                               {"filter_sustain", 70}, {"play_mode", kMono}}});
  d.push_back({"Sync Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_sync", 1},
                             {"osc2_pitch", semitones(12)}, {"osc_mix", 110}, {"mod_env_on", 1},
                             {"mod_env_amount", 108}, {"mod_env_decay", 84}, {"filter_freq", 92},
                             {"filter_amount", 70}, {"play_mode", kLegato}, {"ctrl_assign2", kToOsc2Pitch},
                             {"wheel_amount_sens", 100}}});
  d.push_back({"Unison Lead", {{"osc1_shape", kSaw}, {"osc_mix", 30}, {"osc2_pitch", semitones(12)},
                               {"unison_on", 1}, {"unison_voices", 6}, {"unison_detune", 40},
                               {"unison_pan", 110}, {"filter_freq", 86}, {"filter_amount", 72},
                               {"filter_decay", 80}, {"filter_sustain", 70}, {"play_mode", kMono},
                               {"porta_time", 30}}});
  d.push_back({"Stack Lead", {{"osc1_shape", kSaw}, {"osc1_detune", 70}, {"osc_mix", 0}, {"filter_freq", 84},
                              {"filter_res", 15}, {"filter_amount", 72}, {"filter_decay", 84},
                              {"filter_sustain", 60}, {"play_mode", kLegato}, {"porta_time", 20},
                              {"chorus_on", 1}, {"chorus_type", 2}}});
  // Ring modulation yields the sum and the difference of two pitches. A fifth up is close to a
  // ratio of 3 to 2, so the fundamentals give nearly 2.5 and 0.5 times the note, the latter an
  // octave below it. Detuning oscillator 2 would move both products, hence cents(0).
  d.push_back({"Ring Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kTri2}, {"osc2_ring", 1},
                             {"osc2_pitch", semitones(7)}, {"osc2_fine", cents(0)}, {"osc_mix", 54},
                             {"filter_freq", 88}, {"filter_amount", 70}, {"play_mode", kMono},
                             {"delay_on", 1}, {"delay_time", delayBeat(0.5)}, {"delay_dry_wet", 20}}});
  // Nineteen semitones are an octave and a fifth, a ratio of about 2.997, so the sidebands lie
  // near whole multiples of the note. osc_mix is 0, yet oscillator 2 gets a shape and a pitch, for
  // FM needs a modulator as well as a carrier.
  d.push_back({"FM Lead", {{"osc1_shape", kSine}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(19)},
                           {"osc_mix", 0}, {"osc1_fm", 70}, {"filter_type", kLP12}, {"filter_freq", 108},
                           {"filter_amount", 64}, {"play_mode", kMono}, {"ctrl_assign2", kToFm},
                           {"wheel_amount_sens", 110}}});
  // A depth of 1 gives a slight vibrato without the wheel, since the base has already set lfo1 to
  // sine, pitch and speed 73. Soft Sine Lead and Whistle do the same.
  d.push_back({"Glide Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                              {"osc_mix", 50}, {"filter_freq", 80}, {"filter_res", 30}, {"filter_amount", 76},
                              {"filter_decay", 82}, {"filter_sustain", 50}, {"play_mode", kLegato},
                              {"porta_time", 90}, {"porta_auto", 1}, {"lfo1_depth", 1}}});
  d.push_back({"Soft Sine Lead", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                                  {"osc2_fine", cents(0)}, {"osc_mix", 24}, {"filter_type", kLP12},
                                  {"filter_freq", 100}, {"filter_amount", 64}, {"amp_attack", 40},
                                  {"lfo1_depth", 1}, {"delay_on", 1}, {"delay_time", delayBeat(0.75)},
                                  {"delay_dry_wet", 30}}});
  d.push_back({"Diode Scream", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_fine", cents(10)},
                                {"osc2_pitch", semitones(0)}, {"osc_mix", 64}, {"filter_type", kLPDL},
                                {"filter_freq", 70}, {"filter_res", 92}, {"filter_amount", 80},
                                {"filter_decay", 86}, {"filter_sustain", 50}, {"filter_sat", 70},
                                {"effect_on", 1}, {"effect_type", kAD2}, {"effect_ctrl1", 60},
                                {"effect_ctrl2", 100}, {"play_mode", kMono}}});
  // The square wave and hz(8), speed 79, only prepare lfo1: its depth stays at the base's 0, so
  // the trill is heard when the wheel is raised. The decimator makes this design depend on the
  // base's eq_tone as well.
  d.push_back({"Chip Lead", {{"osc1_shape", kPulse}, {"osc_pulse_width", 32}, {"osc2_shape", kPulse2},
                             {"osc2_pitch", semitones(12)}, {"osc2_fine", cents(0)}, {"osc_mix", 30},
                             {"filter_type", kLP12}, {"filter_freq", 120}, {"filter_amount", 64},
                             {"effect_on", 1}, {"effect_type", kDECI}, {"effect_ctrl1", 3},
                             {"effect_ctrl2", 40}, {"effect_level", 100}, {"play_mode", kMono},
                             {"lfo1_type", kLfoSquare}, {"lfo1_speed", hz(8)}}});
  d.push_back({"Whistle", {{"osc1_shape", kSine}, {"osc2_shape", kNoise}, {"osc_mix", 10}, {"filter_type", kLP12},
                           {"filter_freq", 80}, {"filter_res", 30}, {"filter_amount", 64},
                           {"filter_kbd_track", 127}, {"amp_attack", 30}, {"play_mode", kMono},
                           {"lfo1_depth", 1}}});
  // Pressure and the wheel now both act on lfo1 depth, one through each assignment. Nothing is
  // left on lfo1 speed, which stays at the base's 73.
  d.push_back({"Breath Flute", {{"osc1_shape", kTri}, {"osc2_shape", kNoise}, {"osc_mix", 18},
                                {"filter_type", kLP12}, {"filter_freq", 76}, {"filter_amount", 74},
                                {"filter_attack", 50}, {"filter_decay", 80}, {"filter_sustain", 70},
                                {"amp_attack", 46}, {"amp_release", 70}, {"play_mode", kMono},
                                {"ctrl_src2", kPressure}, {"ctrl_assign2", kToLfo1Depth},
                                {"wheel_amount_sens", 70}}});
  d.push_back({"Hard Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(7)},
                             {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_freq", 88}, {"filter_res", 25},
                             {"filter_amount", 74}, {"filter_sustain", 60}, {"effect_on", 1},
                             {"effect_type", kDD}, {"effect_ctrl1", 90}, {"effect_ctrl2", 100}, {"effect_level", 36},
                             {"play_mode", kMono}}});
  d.push_back({"Pressure Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                 {"osc2_fine", cents(5)}, {"osc_mix", 64}, {"filter_freq", 60},
                                 {"filter_res", 40}, {"filter_amount", 76}, {"filter_decay", 84},
                                 {"filter_sustain", 40}, {"play_mode", kLegato}, {"ctrl_src2", kPressure},
                                 {"ctrl_assign2", kToFilterFreq}, {"wheel_amount_sens", 110}}});
  // hz(2) is speed 55, close to 2 Hz, so the wah turns about once in half a second. The rate is in
  // Hz because the design does not switch lfo2_tempo_sync on; a value from sync would need it.
  d.push_back({"Wah Lead", {{"osc1_shape", kSaw}, {"osc_mix", 20}, {"osc2_pitch", semitones(-12)},
                            {"filter_freq", 54}, {"filter_res", 74}, {"filter_amount", 64}, {"lfo2_on", 1},
                            {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoTri}, {"lfo2_speed", hz(2)},
                            {"lfo2_depth", 80}, {"play_mode", kMono}}});
  d.push_back({"Phase Lead", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                              {"osc_mix", 40}, {"filter_freq", 90}, {"filter_amount", 68}, {"effect_on", 1},
                              {"effect_type", kPH2}, {"effect_ctrl1", 90}, {"effect_ctrl2", 40},
                              {"effect_level", 80}, {"play_mode", kLegato}}});
  // Three eighths of a beat are 0.1875 s at 120 bpm. The audition ends by the voices, not by the
  // echoes, so with feedback at 70 the render may stop while repeats can still be heard.
  d.push_back({"Echo Lead", {{"osc1_shape", kPulse}, {"osc_pulse_width", 50}, {"osc2_shape", kSaw2},
                             {"osc2_fine", cents(8)}, {"osc2_pitch", semitones(0)}, {"osc_mix", 50},
                             {"filter_freq", 82}, {"filter_amount", 74}, {"filter_decay", 80},
                             {"filter_sustain", 50}, {"delay_on", 1}, {"delay_type", kX},
                             {"delay_time", delayBeat(0.375)}, {"delay_feedback", 70}, {"delay_dry_wet", 44},
                             {"play_mode", kMono}}});

  // ---- Pads: a held chord; slow attacks, long releases, chorus and delay for width.
  d.push_back({"Warm Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                            {"osc2_fine", cents(8)}, {"osc_mix", 64}, {"filter_freq", 54}, {"filter_amount", 72},
                            {"filter_attack", 80}, {"filter_decay", 96}, {"filter_sustain", 60},
                            {"filter_release", 90}, {"amp_attack", 78}, {"amp_release", 92}, {"chorus_on", 1},
                            {"chorus_type", 2}}});
  d.push_back({"Supersaw Pad", {{"osc1_shape", kSaw}, {"osc1_detune", 84}, {"osc_mix", 0}, {"filter_freq", 76},
                                {"filter_amount", 64}, {"amp_attack", 70}, {"amp_release", 92},
                                {"chorus_on", 1}, {"chorus_type", 4}, {"delay_on", 1},
                                {"delay_time", delayBeat(0.75)}, {"delay_dry_wet", 20}}});
  d.push_back({"Glass Pad", {{"osc1_shape", kTri}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(19)},
                             {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_type", kHP12}, {"filter_freq", 50},
                             {"filter_amount", 64}, {"amp_attack", 64}, {"amp_release", 94}, {"chorus_on", 1},
                             {"chorus_type", 3}, {"delay_on", 1}, {"delay_type", kPP},
                             {"delay_time", delayBeat(0.5)}, {"delay_dry_wet", 30}}});
  // Pulse width has an effect only on pulse waves, so both oscillators must stay pulses for the
  // LFO to act on the whole sound. hz(0.6) is speed 34, a cycle of about 1.7 s, which fits into
  // the 3 s chord.
  d.push_back({"PWM Pad", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_fine", cents(6)},
                           {"osc2_pitch", semitones(0)}, {"osc_mix", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToPw},
                           {"lfo2_type", kLfoTri}, {"lfo2_speed", hz(0.6)}, {"lfo2_depth", 90},
                           {"filter_freq", 64}, {"filter_amount", 66}, {"amp_attack", 72}, {"amp_release", 90},
                           {"chorus_on", 1}, {"chorus_type", 2}}});
  d.push_back({"Dark Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                            {"osc_mix", 50}, {"filter_freq", 36}, {"filter_res", 30}, {"filter_amount", 84},
                            {"filter_attack", 92}, {"filter_decay", 100}, {"filter_sustain", 40},
                            {"amp_attack", 80}, {"amp_release", 94}, {"chorus_on", 1}}});
  // The chord phrase holds five notes, so four unison voices make twenty layers at once. A larger
  // stack here multiplies with the chord, unlike in the mono leads.
  d.push_back({"Unison Pad", {{"osc1_shape", kSaw}, {"osc_mix", 30}, {"osc2_pitch", semitones(12)},
                              {"unison_on", 1}, {"unison_voices", 4}, {"unison_detune", 50}, {"unison_pan", 127},
                              {"filter_freq", 70}, {"filter_amount", 64}, {"amp_attack", 74},
                              {"amp_release", 90}}});
  d.push_back({"Shimmer Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                               {"osc_mix", 60}, {"filter_type", kHP12}, {"filter_freq", 62}, {"filter_res", 30},
                               {"filter_amount", 64}, {"amp_attack", 80}, {"amp_release", 94},
                               {"chorus_on", 1}, {"chorus_type", 4}, {"delay_on", 1}, {"delay_type", kPP},
                               {"delay_time", delayBeat(0.375)}, {"delay_feedback", 70},
                               {"delay_dry_wet", 40}}});
  // hz(0.25) is speed 19, a cycle of about four seconds, while the chord is held for three. The
  // audition therefore hears only part of the sweep before the release begins, and the matched
  // level rests on that part.
  d.push_back({"Sweep Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                             {"osc2_fine", cents(10)}, {"osc_mix", 64}, {"filter_freq", 40}, {"filter_res", 50},
                             {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToFilter},
                             {"lfo2_type", kLfoTri}, {"lfo2_speed", hz(0.25)}, {"lfo2_depth", 70},
                             {"amp_attack", 70}, {"amp_release", 92}, {"chorus_on", 1}}});
  d.push_back({"Choir Pad", {{"osc1_shape", kPulse}, {"osc_pulse_width", 30}, {"osc2_shape", kSaw2},
                             {"osc2_fine", cents(6)}, {"osc2_pitch", semitones(0)}, {"osc_mix", 50},
                             {"filter_type", kBP12}, {"filter_freq", 72}, {"filter_res", 46},
                             {"filter_amount", 64}, {"amp_attack", 76}, {"amp_release", 90}, {"lfo1_depth", 1},
                             {"lfo1_speed", hz(4.5)}, {"chorus_on", 1}, {"chorus_type", 4}}});
  d.push_back({"Diode Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(7)},
                             {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_type", kLPDL},
                             {"filter_freq", 48}, {"filter_res", 60}, {"filter_amount", 80},
                             {"filter_attack", 90}, {"filter_decay", 100}, {"filter_sustain", 50},
                             {"amp_attack", 76}, {"amp_release", 92}, {"chorus_on", 1}}});
  d.push_back({"Phaser Pad", {{"osc1_shape", kSaw}, {"osc1_detune", 40}, {"osc_mix", 0}, {"filter_freq", 80},
                              {"filter_amount", 64}, {"amp_attack", 72}, {"amp_release", 92}, {"effect_on", 1},
                              {"effect_type", kPH4}, {"effect_ctrl1", 100}, {"effect_ctrl2", 30},
                              {"effect_level", 90}}});
  d.push_back({"Wind Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kNoise}, {"osc_mix", 40}, {"filter_type", kBP12},
                            {"filter_freq", 66}, {"filter_res", 60}, {"filter_amount", 64}, {"lfo2_on", 1},
                            {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoSmooth}, {"lfo2_speed", hz(0.5)},
                            {"lfo2_depth", 40}, {"amp_attack", 82}, {"amp_release", 94}, {"chorus_on", 1}}});
  d.push_back({"Fifths Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(7)},
                              {"osc2_fine", cents(4)}, {"osc_mix", 50}, {"filter_freq", 60}, {"filter_amount", 70},
                              {"filter_attack", 76}, {"filter_decay", 90}, {"filter_sustain", 70},
                              {"amp_attack", 74}, {"amp_release", 90}, {"chorus_on", 1}, {"chorus_type", 2}}});
  d.push_back({"Ring Pad", {{"osc1_shape", kTri}, {"osc2_shape", kSaw2}, {"osc2_ring", 1},
                            {"osc2_pitch", semitones(12)}, {"osc2_fine", cents(3)}, {"osc_mix", 50},
                            {"filter_freq", 70}, {"filter_amount", 64}, {"amp_attack", 78}, {"amp_release", 92},
                            {"chorus_on", 1}, {"delay_on", 1}, {"delay_dry_wet", 24}}});
  // The envelope's attack of 96 lets the FM grow slowly after the key goes down, where FM Bass
  // leaves the attack at its default. osc1_fm 20 is the amount that is there from the start.
  d.push_back({"Slow FM Pad", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                               {"osc2_fine", cents(0)}, {"osc_mix", 20}, {"osc1_fm", 20}, {"mod_env_on", 1},
                               {"mod_env_dest", kModToFm}, {"mod_env_amount", 90}, {"mod_env_attack", 96},
                               {"mod_env_decay", 100}, {"filter_type", kLP12}, {"filter_freq", 100},
                               {"filter_amount", 64}, {"amp_attack", 76}, {"amp_release", 94},
                               {"chorus_on", 1}}});
  d.push_back({"Drift Pad", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                             {"osc2_fine", cents(6)}, {"osc_mix", 64}, {"filter_freq", 58}, {"filter_amount", 64},
                             {"amp_attack", 76}, {"amp_release", 92}, {"lfo2_on", 1}, {"lfo2_dest", kToPan},
                             {"lfo2_type", kLfoSine}, {"lfo2_speed", hz(0.3)}, {"lfo2_depth", 100}}});
  d.push_back({"Soft Pad", {{"osc1_shape", kTri}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(0)},
                            {"osc2_fine", cents(7)}, {"osc_mix", 64}, {"filter_type", kLP12}, {"filter_freq", 64},
                            {"filter_amount", 64}, {"amp_attack", 80}, {"amp_release", 92}, {"chorus_on", 1}}});
  // Chorus, a delay with feedback 76 and a long release all stretch the tail.
  // releaseAllowanceSeconds covers only the amplitude envelope, from amp_release, and the audition
  // judges silence by the voices; the effects count in neither.
  d.push_back({"Space Pad", {{"osc1_shape", kSaw}, {"osc1_detune", 50}, {"osc2_shape", kPulse2},
                             {"osc2_pitch", semitones(12)}, {"osc_mix", 30}, {"filter_freq", 62},
                             {"filter_amount", 70}, {"filter_attack", 84}, {"filter_decay", 96},
                             {"filter_sustain", 60}, {"amp_attack", 80}, {"amp_release", 94},
                             {"delay_on", 1}, {"delay_type", kPP}, {"delay_time", delayBeat(0.75)},
                             {"delay_feedback", 76}, {"delay_dry_wet", 44}, {"chorus_on", 1},
                             {"chorus_type", 4}}});

  // ---- Keys and plucks: chord stabs and a run; no sustain, the sound rings out.
  d.push_back({"Tine Piano", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                              {"osc2_fine", cents(0)}, {"osc_mix", 20}, {"osc1_fm", 24}, {"mod_env_on", 1},
                              {"mod_env_dest", kModToFm}, {"mod_env_amount", 96}, {"mod_env_decay", 80},
                              {"filter_type", kLP12}, {"filter_freq", 110}, {"filter_amount", 64},
                              {"amp_decay", 96}, {"amp_sustain", 0}, {"amp_release", 74}, {"amp_vel_sens", 60},
                              {"chorus_on", 1}}});
  // The stabs last 0.3 s, shorter than this sound is meant to ring. Once the key is up amp_release
  // takes over from amp_decay, so the plucks in this group that should ring on have releases above
  // the base's 60. With amp_sustain at 0, a key held for long falls silent by itself.
  d.push_back({"Poly Pluck", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(7)}, {"osc_mix", 64}, {"filter_freq", 44}, {"filter_res", 24},
                              {"filter_amount", 100}, {"filter_decay", 66}, {"filter_sustain", 0},
                              {"amp_decay", 82}, {"amp_sustain", 0}, {"amp_release", 72}}});
  d.push_back({"Clavi", {{"osc1_shape", kPulse}, {"osc_pulse_width", 22}, {"osc_mix", 0}, {"filter_type", kHP12},
                         {"filter_freq", 40}, {"filter_res", 30}, {"filter_amount", 84}, {"filter_decay", 64},
                         {"filter_sustain", 20}, {"amp_decay", 78}, {"amp_sustain", 24}, {"amp_release", 56},
                         {"amp_vel_sens", 60}}});
  d.push_back({"Harpsichord", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(12)},
                               {"osc2_fine", cents(0)}, {"osc_mix", 50}, {"filter_type", kHP12},
                               {"filter_freq", 46}, {"filter_amount", 64}, {"amp_decay", 86}, {"amp_sustain", 0},
                               {"amp_release", 70}}});
  // amp_sustain 127 replaces the base's 120, so the organ holds its full level as long as the key
  // is down. Assignment 2 sends the wheel to the chorus rate, which needs chorus_on to be heard;
  // the wheel's vibrato stays on assignment 1.
  d.push_back({"Drawbar Organ", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                                 {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"sub_gain", 30}, {"sub_shape", 0},
                                 {"filter_type", kLP12}, {"filter_freq", 110}, {"filter_amount", 64},
                                 {"amp_sustain", 127}, {"amp_release", 50}, {"chorus_on", 1},
                                 {"chorus_type", 4}, {"chorus_rate", 90}, {"ctrl_assign2", kToChorusRate},
                                 {"wheel_amount_sens", 100}}});
  // Nineteen semitones and 10 cents are a ratio of about 3.014. Ring modulation turns that into
  // about 2.014 and 4.014 times the note, just off whole multiples, which gives the clang of a
  // bell. cents(0) would remove most of it.
  d.push_back({"Bell Keys", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_ring", 1},
                             {"osc2_pitch", semitones(19)}, {"osc2_fine", cents(10)}, {"osc_mix", 50},
                             {"filter_type", kLP12}, {"filter_freq", 120}, {"filter_amount", 64},
                             {"amp_decay", 100}, {"amp_sustain", 0}, {"amp_release", 84}, {"delay_on", 1},
                             {"delay_type", kPP}, {"delay_dry_wet", 24}}});
  d.push_back({"Marimba", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(24)},
                           {"osc2_fine", cents(0)}, {"osc_mix", 24}, {"filter_type", kLP12}, {"filter_freq", 90},
                           {"filter_amount", 64}, {"amp_decay", 78}, {"amp_sustain", 0}, {"amp_release", 70},
                           {"amp_vel_sens", 50}}});
  d.push_back({"Wide Pluck", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"unison_on", 1}, {"unison_voices", 3},
                              {"unison_detune", 34}, {"unison_pan", 127}, {"filter_freq", 50},
                              {"filter_amount", 96}, {"filter_decay", 70}, {"filter_sustain", 0},
                              {"amp_decay", 84}, {"amp_sustain", 0}, {"amp_release", 74}, {"delay_on", 1},
                              {"delay_type", kPP}, {"delay_time", delayBeat(0.75)}, {"delay_dry_wet", 26}}});
  d.push_back({"Stack Keys", {{"osc1_shape", kPulse}, {"osc1_detune", 30}, {"osc_mix", 0}, {"filter_freq", 60},
                              {"filter_amount", 90}, {"filter_decay", 80}, {"filter_sustain", 30},
                              {"amp_decay", 90}, {"amp_sustain", 50}, {"amp_release", 72}}});
  d.push_back({"Mallet", {{"osc1_shape", kTri}, {"osc_mix", 0}, {"filter_type", kLP12}, {"filter_freq", 60},
                          {"filter_amount", 96}, {"filter_decay", 62}, {"filter_sustain", 0}, {"amp_decay", 80},
                          {"amp_sustain", 0}, {"amp_release", 72}, {"amp_vel_sens", 70}}});
  d.push_back({"Hammer Keys", {{"osc1_shape", kSaw}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(12)},
                               {"osc2_fine", cents(0)}, {"osc_mix", 40}, {"filter_freq", 56},
                               {"filter_amount", 94}, {"filter_decay", 76}, {"filter_sustain", 10},
                               {"filter_vel_switch", 1}, {"amp_decay", 92}, {"amp_sustain", 10},
                               {"amp_release", 74}, {"amp_vel_sens", 60}}});
  d.push_back({"Dirty Keys", {{"osc1_shape", kPulse}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(5)}, {"osc_mix", 50}, {"filter_freq", 62},
                              {"filter_amount", 84}, {"filter_decay", 78}, {"filter_sustain", 40},
                              {"amp_decay", 88}, {"amp_sustain", 30}, {"amp_release", 66}, {"effect_on", 1},
                              {"effect_type", kAD2}, {"effect_ctrl1", 70}, {"effect_ctrl2", 80}}});
  d.push_back({"Koto", {{"osc1_shape", kPulse}, {"osc_pulse_width", 14}, {"osc_mix", 0}, {"filter_type", kBP12},
                        {"filter_freq", 80}, {"filter_res", 50}, {"filter_amount", 84}, {"filter_decay", 70},
                        {"filter_sustain", 0}, {"amp_decay", 88}, {"amp_sustain", 0}, {"amp_release", 76}}});
  // The shift of 12 adds to semitones(24): the phrase's top note, 79, puts oscillator 2 at 79 + 12
  // + 24 = 115, about 6.3 kHz. A low filter_freq would take that away, hence 120.
  d.push_back({"Music Box", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(24)},
                             {"osc2_fine", cents(0)}, {"osc_mix", 30}, {"osc_key_shift", 12},
                             {"filter_type", kLP12}, {"filter_freq", 120}, {"filter_amount", 64},
                             {"amp_decay", 92}, {"amp_sustain", 0}, {"amp_release", 82}, {"delay_on", 1},
                             {"delay_type", kPP}, {"delay_time", delayBeat(0.5)}, {"delay_dry_wet", 30}}});
  d.push_back({"Sync Keys", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_sync", 1},
                             {"osc2_pitch", semitones(7)}, {"osc_mix", 90}, {"mod_env_on", 1},
                             {"mod_env_amount", 94}, {"mod_env_decay", 76}, {"filter_freq", 74},
                             {"filter_amount", 80}, {"filter_decay", 78}, {"filter_sustain", 20},
                             {"amp_decay", 86}, {"amp_sustain", 20}, {"amp_release", 70}}});
  d.push_back({"Phased Piano", {{"osc1_shape", kSine}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                                {"osc2_fine", cents(0)}, {"osc_mix", 16}, {"osc1_fm", 16}, {"mod_env_on", 1},
                                {"mod_env_dest", kModToFm}, {"mod_env_amount", 90}, {"mod_env_decay", 78},
                                {"filter_type", kLP12}, {"filter_freq", 100}, {"filter_amount", 64},
                                {"amp_decay", 94}, {"amp_sustain", 0}, {"amp_release", 74}, {"effect_on", 1},
                                {"effect_type", kPH1}, {"effect_ctrl1", 80}, {"effect_ctrl2", 50},
                                {"effect_level", 70}}});

  // ---- Brass and strings: a held chord.
  d.push_back({"Brass Section", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                 {"osc2_fine", cents(6)}, {"osc_mix", 64}, {"filter_freq", 46},
                                 {"filter_amount", 86}, {"filter_attack", 56}, {"filter_decay", 80},
                                 {"filter_sustain", 64}, {"amp_attack", 40}, {"amp_release", 72},
                                 {"lfo1_speed", hz(5)}}});
  d.push_back({"Soft Horns", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(4)}, {"osc_mix", 50}, {"filter_type", kLP12},
                              {"filter_freq", 44}, {"filter_amount", 80}, {"filter_attack", 66},
                              {"filter_decay", 84}, {"filter_sustain", 60}, {"amp_attack", 56},
                              {"amp_release", 78}, {"chorus_on", 1}}});
  d.push_back({"Unison Brass", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"unison_on", 1}, {"unison_voices", 3},
                                {"unison_detune", 26}, {"unison_pan", 100}, {"filter_freq", 50},
                                {"filter_amount", 84}, {"filter_attack", 54}, {"filter_decay", 82},
                                {"filter_sustain", 60}, {"amp_attack", 36}, {"amp_release", 72}}});
  // Filter and amplitude both rise slowly, so much of the 3 s chord is the swell itself. The RMS
  // is averaged from the first frame, so the quiet start counts in the loudness.
  d.push_back({"Brass Swell", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(-12)},
                               {"osc2_fine", cents(5)}, {"osc_mix", 50}, {"filter_freq", 36},
                               {"filter_res", 20}, {"filter_amount", 96}, {"filter_attack", 88},
                               {"filter_decay", 100}, {"filter_sustain", 80}, {"amp_attack", 80},
                               {"amp_release", 80}}});
  // The one design that sets eq_tone. It replaces the base's 65, which is there for sync, the
  // diode ladder and the decimator; this patch uses none of the three. Keep that in mind before
  // copying the setting to another design.
  d.push_back({"Bright Brass", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                                {"osc2_fine", cents(0)}, {"osc_mix", 34}, {"filter_freq", 64},
                                {"filter_amount", 84}, {"filter_attack", 44}, {"filter_decay", 76},
                                {"filter_sustain", 70}, {"amp_attack", 30}, {"amp_release", 70},
                                {"eq_tone", 80}}});
  d.push_back({"String Ensemble", {{"osc1_shape", kSaw}, {"osc1_detune", 50}, {"osc_mix", 0},
                                   {"filter_type", kLP12}, {"filter_freq", 76}, {"filter_amount", 64},
                                   {"amp_attack", 70}, {"amp_release", 88}, {"chorus_on", 1},
                                   {"chorus_type", 4}}});
  // lfo1_depth 1 makes the vibrato permanent, and hz(5) gives speed 71 in place of the base's 73.
  // The wheel still acts on the depth through assignment 1.
  d.push_back({"Slow Strings", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                {"osc2_fine", cents(9)}, {"osc_mix", 64}, {"filter_type", kLP12},
                                {"filter_freq", 70}, {"filter_amount", 64}, {"amp_attack", 86},
                                {"amp_release", 92}, {"chorus_on", 1}, {"chorus_type", 3}, {"lfo1_depth", 1},
                                {"lfo1_speed", hz(5)}}});
  d.push_back({"Pizzicato", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                             {"osc2_fine", cents(6)}, {"osc_mix", 64}, {"filter_type", kLP12}, {"filter_freq", 60},
                             {"filter_amount", 90}, {"filter_decay", 66}, {"filter_sustain", 0}, {"amp_decay", 76},
                             {"amp_sustain", 0}, {"amp_release", 66}, {"chorus_on", 1}}});
  // The shift of -12 lowers the phrase, so its lowest note, 48, sounds as 36, about 65 Hz. The
  // played keys stay the same, which matters when note numbers and pitches are compared.
  d.push_back({"Cello Section", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                 {"osc2_fine", cents(5)}, {"osc_mix", 64}, {"osc_key_shift", -12},
                                 {"filter_freq", 60}, {"filter_amount", 70}, {"filter_attack", 60},
                                 {"filter_decay", 90}, {"filter_sustain", 70}, {"amp_attack", 64},
                                 {"amp_release", 84}, {"lfo1_depth", 1}, {"lfo1_speed", hz(5.5)},
                                 {"chorus_on", 1}}});
  // osc_mix is 0, so the pulse width LFO has only oscillator 1 to work on and oscillator 2 needs
  // no shape. hz(1.2) is speed 46, about 1.2 Hz.
  d.push_back({"PWM Strings", {{"osc1_shape", kPulse}, {"osc_mix", 0}, {"lfo2_on", 1}, {"lfo2_dest", kToPw},
                               {"lfo2_type", kLfoTri}, {"lfo2_speed", hz(1.2)}, {"lfo2_depth", 70},
                               {"filter_type", kLP12}, {"filter_freq", 80}, {"filter_amount", 64},
                               {"amp_attack", 72}, {"amp_release", 88}, {"chorus_on", 1}, {"chorus_type", 2}}});
  d.push_back({"Octave Strings", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                                  {"osc2_fine", cents(4)}, {"osc_mix", 44}, {"filter_type", kLP12},
                                  {"filter_freq", 74}, {"filter_amount", 64}, {"amp_attack", 74},
                                  {"amp_release", 90}, {"chorus_on", 1}, {"chorus_type", 4}}});
  d.push_back({"Unison Strings", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"unison_on", 1}, {"unison_voices", 4},
                                  {"unison_detune", 40}, {"unison_pan", 127}, {"filter_type", kLP12},
                                  {"filter_freq", 72}, {"filter_amount", 64}, {"amp_attack", 76},
                                  {"amp_release", 90}}});
  d.push_back({"Phased Strings", {{"osc1_shape", kSaw}, {"osc1_detune", 36}, {"osc_mix", 0},
                                  {"filter_type", kLP12}, {"filter_freq", 78}, {"filter_amount", 64},
                                  {"amp_attack", 70}, {"amp_release", 90}, {"effect_on", 1},
                                  {"effect_type", kPH3}, {"effect_ctrl1", 90}, {"effect_ctrl2", 24},
                                  {"effect_level", 80}}});
  // lfo2 moves the level, so the measured RMS is the mean over the tremolo, not its loudest
  // moment. hz(6) is speed 74, about six dips a second. With the motion on lfo2, lfo1 stays free
  // for the wheel's vibrato.
  d.push_back({"Tremolo Strings", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                   {"osc2_fine", cents(7)}, {"osc_mix", 64}, {"filter_type", kLP12},
                                   {"filter_freq", 72}, {"filter_amount", 64}, {"amp_attack", 60},
                                   {"amp_release", 86}, {"lfo2_on", 1}, {"lfo2_dest", kToAmp},
                                   {"lfo2_type", kLfoSine}, {"lfo2_speed", hz(6)}, {"lfo2_depth", 60},
                                   {"chorus_on", 1}}});

  // ---- Arpeggios: the arpeggiator plays the held chord in time.
  d.push_back({"Arp Pluck", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                             {"osc1_shape", kSaw}, {"osc_mix", 0}, {"filter_freq", 44}, {"filter_res", 30},
                             {"filter_amount", 96}, {"filter_decay", 64}, {"filter_sustain", 0},
                             {"amp_decay", 76}, {"amp_sustain", 0}}});
  // The arpeggiator is switched on by groupBase, not here, so an arpeggio design names only its
  // type, step and range. The same settings moved to another group would need arp_on as well.
  d.push_back({"Up Down Saw", {{"arp_type", kArpUpDown}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 2},
                               {"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                               {"osc2_fine", cents(8)}, {"osc_mix", 64}, {"filter_freq", 60},
                               {"filter_amount", 80}, {"filter_decay", 68}, {"filter_sustain", 20}}});
  // A step of a quarter beat is 0.125 s at 120 bpm, and the delay of 0.75 beats is exactly three
  // steps, so the echoes land on later notes.
  d.push_back({"Random Bleeps", {{"arp_type", kArpRandom}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 2},
                                 {"arp_gate", 40}, {"osc1_shape", kPulse}, {"osc_mix", 0}, {"filter_type", kLP12},
                                 {"filter_freq", 100}, {"filter_amount", 64}, {"delay_on", 1},
                                 {"delay_type", kPP}, {"delay_time", delayBeat(0.75)}, {"delay_dry_wet", 30}}});
  // 1.0 / 3 is computed as a double and matched within 1e-9, so a rounded literal such as 0.333
  // would miss the entry and give -1. At 120 bpm each step lasts about 0.167 s, 18 steps over the
  // held chord.
  d.push_back({"Triplet Arp", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(1.0 / 3)}, {"arp_oct_range", 1},
                               {"osc1_shape", kTri}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(12)},
                               {"osc_mix", 30}, {"filter_type", kLP12}, {"filter_freq", 80},
                               {"filter_amount", 80}, {"filter_decay", 70}, {"filter_sustain", 20}}});
  d.push_back({"Down Arp", {{"arp_type", kArpDown}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                            {"osc1_shape", kSaw}, {"osc_mix", 0}, {"sub_gain", 30}, {"filter_freq", 50},
                            {"filter_res", 40}, {"filter_amount", 90}, {"filter_decay", 66},
                            {"filter_sustain", 10}}});
  // Steps of half a beat against a delay of 0.75 beats: the first echo falls midway between two
  // notes and the second on a note. Changing one of the two times alone loses that pattern.
  d.push_back({"Echo Arp", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.5)}, {"arp_oct_range", 1},
                            {"osc1_shape", kPulse}, {"osc_pulse_width", 40}, {"osc_mix", 0}, {"filter_freq", 70},
                            {"filter_amount", 84}, {"filter_decay", 68}, {"filter_sustain", 10},
                            {"amp_decay", 80}, {"amp_sustain", 0}, {"delay_on", 1}, {"delay_type", kPP},
                            {"delay_time", delayBeat(0.75)}, {"delay_feedback", 70}, {"delay_dry_wet", 44}}});
  d.push_back({"Gated Arp", {{"arp_type", kArpUpDown}, {"arp_beat", arpBeat(0.125)}, {"arp_gate", 30},
                             {"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                             {"osc_mix", 40}, {"filter_freq", 74}, {"filter_amount", 70}}});
  d.push_back({"Sync Arp", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                            {"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_sync", 1},
                            {"osc2_pitch", semitones(12)}, {"osc_mix", 100}, {"mod_env_on", 1},
                            {"mod_env_amount", 96}, {"mod_env_decay", 68}, {"filter_freq", 80},
                            {"filter_amount", 70}}});
  d.push_back({"FM Arp", {{"arp_type", kArpUpDown}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                          {"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(7)},
                          {"osc2_fine", cents(0)}, {"osc_mix", 10}, {"osc1_fm", 30}, {"mod_env_on", 1},
                          {"mod_env_dest", kModToFm}, {"mod_env_amount", 100}, {"mod_env_decay", 68},
                          {"filter_type", kLP12}, {"filter_freq", 110}, {"filter_amount", 64}}});
  d.push_back({"Acid Arp", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 2},
                            {"osc1_shape", kSaw}, {"osc_mix", 0}, {"filter_type", kLPDL}, {"filter_freq", 36},
                            {"filter_res", 90}, {"filter_amount", 96}, {"filter_decay", 64},
                            {"filter_sustain", 10}, {"filter_sat", 40}}});
  // Same interval as Bell Keys but without the 10 cents, so the ring products stay close to whole
  // multiples of the note. delay_time is not set, so the delay keeps its default length.
  d.push_back({"Bell Arp", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                            {"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_ring", 1},
                            {"osc2_pitch", semitones(19)}, {"osc2_fine", cents(0)}, {"osc_mix", 40},
                            {"osc_key_shift", 12}, {"filter_type", kLP12}, {"filter_freq", 120},
                            {"filter_amount", 64}, {"amp_decay", 86}, {"amp_sustain", 0}, {"delay_on", 1},
                            {"delay_type", kPP}, {"delay_dry_wet", 30}}});
  d.push_back({"Wide Arp", {{"arp_type", kArpUpDown}, {"arp_beat", arpBeat(0.25)}, {"arp_oct_range", 1},
                            {"osc1_shape", kSaw}, {"osc_mix", 0}, {"unison_on", 1}, {"unison_voices", 4},
                            {"unison_detune", 36}, {"unison_pan", 127}, {"filter_freq", 56},
                            {"filter_amount", 90}, {"filter_decay", 66}, {"filter_sustain", 10}}});
  // At 62.5 ms a step the 3 s chord takes 48 steps. The four held notes alone would go round
  // twelve times in that span, so the octave range, the widest in the group, keeps the run from
  // repeating so soon.
  d.push_back({"Octave Runner", {{"arp_type", kArpUp}, {"arp_beat", arpBeat(0.125)}, {"arp_oct_range", 3},
                                 {"osc1_shape", kPulse}, {"osc_pulse_width", 30}, {"osc_mix", 0},
                                 {"filter_freq", 66}, {"filter_amount", 80}, {"filter_decay", 64},
                                 {"filter_sustain", 10}}});
  d.push_back({"Slow Arp", {{"arp_type", kArpUpDown}, {"arp_beat", arpBeat(0.5)}, {"arp_oct_range", 1},
                            {"osc1_shape", kTri}, {"osc2_shape", kSaw2}, {"osc2_fine", cents(6)},
                            {"osc2_pitch", semitones(0)}, {"osc_mix", 40}, {"filter_type", kLP12},
                            {"filter_freq", 70}, {"filter_amount", 80}, {"filter_decay", 76},
                            {"amp_release", 80}, {"chorus_on", 1}, {"delay_on", 1},
                            {"delay_time", delayBeat(1.0)}, {"delay_dry_wet", 30}}});

  // ---- Sequences and motion: the LFOs move the held notes.
  d.push_back({"Trance Gate", {{"osc1_shape", kSaw}, {"osc1_detune", 50}, {"osc_mix", 0}, {"filter_freq", 74},
                               {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToAmp},
                               {"lfo2_type", kLfoSquare}, {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(0.25)},
                               {"lfo2_depth", 127}, {"lfo2_key_sync", 1}, {"delay_on", 1},
                               {"delay_time", delayBeat(0.75)}, {"delay_dry_wet", 20}}});
  // sync(0.25) restarts the saw every 0.125 s at 120 bpm, 24 pulses over the 3 s drone. The drone
  // has only one attack, so the rhythm comes from lfo2 alone; lfo2_key_sync makes the first pulse
  // begin with the notes.
  d.push_back({"Filter Pulse", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                                {"osc2_fine", cents(8)}, {"osc_mix", 64}, {"filter_freq", 30},
                                {"filter_res", 50}, {"filter_amount", 64}, {"lfo2_on", 1},
                                {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoSaw}, {"lfo2_tempo_sync", 1},
                                {"lfo2_speed", sync(0.25)}, {"lfo2_depth", 70}, {"lfo2_key_sync", 1}}});
  // Random-hold steps come four to the beat. lfo2_key_sync is not set, unlike in Filter Pulse, so
  // where the first step falls within its cycle is left to the parameter's default.
  d.push_back({"Sample Hold", {{"osc1_shape", kSaw}, {"osc_mix", 30}, {"osc2_pitch", semitones(-12)},
                               {"filter_freq", 40}, {"filter_res", 70}, {"filter_amount", 64}, {"lfo2_on", 1},
                               {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoHold}, {"lfo2_tempo_sync", 1},
                               {"lfo2_speed", sync(0.25)}, {"lfo2_depth", 70}}});
  d.push_back({"Smooth Random", {{"osc1_shape", kPulse}, {"osc2_shape", kSaw2}, {"osc2_fine", cents(5)},
                                 {"osc2_pitch", semitones(0)}, {"osc_mix", 50}, {"filter_freq", 44},
                                 {"filter_res", 54}, {"filter_amount", 64}, {"lfo2_on", 1},
                                 {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoSmooth}, {"lfo2_speed", hz(3)},
                                 {"lfo2_depth", 60}, {"chorus_on", 1}}});
  // Three cycles to the beat, about 0.167 s each at 120 bpm. As in Triplet Arp, the third has to
  // be written as 1.0 / 3 to match the table entry.
  d.push_back({"Wobble Chords", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(-12)},
                                 {"osc_mix", 40}, {"filter_freq", 28}, {"filter_res", 56}, {"filter_amount", 64},
                                 {"lfo2_on", 1}, {"lfo2_dest", kToFilter}, {"lfo2_type", kLfoTri},
                                 {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(1.0 / 3)}, {"lfo2_depth", 76},
                                 {"lfo2_key_sync", 1}}});
  d.push_back({"Auto Pan", {{"osc1_shape", kTri}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                            {"osc_mix", 30}, {"filter_type", kLP12}, {"filter_freq", 80}, {"filter_amount", 64},
                            {"lfo2_on", 1}, {"lfo2_dest", kToPan}, {"lfo2_type", kLfoSine},
                            {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(1)}, {"lfo2_depth", 127},
                            {"amp_release", 80}}});
  // The two LFOs use different clocks: lfo2 runs in beats because lfo2_tempo_sync is on, while
  // lfo1 takes a rate in Hz, speed 22. A speed from the wrong helper can pass the range check and
  // simply play at another rate. lfo1 leaves its pitch destination here, so the wheel acts on the
  // filter motion instead of on vibrato.
  d.push_back({"PWM Motion", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(-12)},
                              {"osc_mix", 40}, {"filter_freq", 70}, {"filter_amount", 64}, {"lfo2_on", 1},
                              {"lfo2_dest", kToPw}, {"lfo2_type", kLfoSaw}, {"lfo2_tempo_sync", 1},
                              {"lfo2_speed", sync(0.5)}, {"lfo2_depth", 110}, {"lfo1_dest", kToFilter},
                              {"lfo1_type", kLfoTri}, {"lfo1_speed", hz(0.3)}, {"lfo1_depth", 30}}});
  // Two beats are one second at 120 bpm, so the FM rises and falls three times over the drone.
  // osc1_fm 10 keeps a little FM in the patch itself.
  d.push_back({"FM Motion", {{"osc1_shape", kSine}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(7)},
                             {"osc_mix", 20}, {"osc1_fm", 10}, {"filter_type", kLP12}, {"filter_freq", 96},
                             {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToFmDest},
                             {"lfo2_type", kLfoTri}, {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(2)},
                             {"lfo2_depth", 70}}});
  // The destination is the pitch of oscillator 2, where small depths are already audible against
  // oscillator 1; hence 2, compared with 40 to 127 for lfo2 on filter, amplitude and pan. hz(0.2)
  // is speed 15, a cycle of about five seconds.
  d.push_back({"Osc2 Drift", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(7)},
                              {"osc2_fine", cents(0)}, {"osc_mix", 50}, {"filter_freq", 64},
                              {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToOsc2},
                              {"lfo2_type", kLfoTri}, {"lfo2_speed", hz(0.2)}, {"lfo2_depth", 2},
                              {"chorus_on", 1}}});
  d.push_back({"Phaser Drift", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(12)},
                                {"osc_mix", 40}, {"filter_freq", 84}, {"filter_amount", 64}, {"effect_on", 1},
                                {"effect_type", kPH4}, {"effect_ctrl1", 120}, {"effect_ctrl2", 10},
                                {"effect_level", 110}}});
  // Pulses come every 0.5 beats and echoes every 0.375, so they drift apart and meet again after
  // 1.5 beats: three pulses, four echoes. A high delay_feedback is needed for the fourth echo to
  // be heard.
  d.push_back({"Tempo Echoes", {{"osc1_shape", kPulse}, {"osc_mix", 0}, {"filter_freq", 60},
                                {"filter_amount", 84}, {"filter_decay", 70}, {"filter_sustain", 20},
                                {"lfo2_on", 1}, {"lfo2_dest", kToAmp}, {"lfo2_type", kLfoSaw},
                                {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(0.5)}, {"lfo2_depth", 120},
                                {"lfo2_key_sync", 1}, {"delay_on", 1}, {"delay_type", kPP},
                                {"delay_time", delayBeat(0.375)}, {"delay_feedback", 76},
                                {"delay_dry_wet", 50}}});
  // The square wave moves oscillator 2 between two pitches, changing every half beat. Through ring
  // modulation even a depth of 1 shifts both the sum and the difference tones, so the step is
  // heard as a change of colour.
  d.push_back({"Ring Motion", {{"osc1_shape", kTri}, {"osc2_shape", kSaw2}, {"osc2_ring", 1},
                               {"osc2_pitch", semitones(5)}, {"osc_mix", 60}, {"filter_freq", 76},
                               {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToOsc2},
                               {"lfo2_type", kLfoSquare}, {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(1)},
                               {"lfo2_depth", 1}, {"chorus_on", 1}}});

  // ---- Effects and noises: one held note.
  d.push_back({"Noise Sweep", {{"osc2_shape", kNoise}, {"osc_mix", 127}, {"filter_freq", 40}, {"filter_res", 60},
                               {"filter_amount", 110}, {"filter_attack", 90}, {"filter_decay", 100},
                               {"filter_sustain", 0}, {"filter_kbd_track", 0}}});
  // Noise has no pitch, so osc1_shape and osc2_pitch are not set. The narrow band-pass at
  // resonance 90 gives the whistle, and the smooth random LFO at hz(0.8), speed 39, moves it.
  d.push_back({"Wind", {{"osc2_shape", kNoise}, {"osc_mix", 127}, {"filter_type", kBP12}, {"filter_freq", 70},
                        {"filter_res", 90}, {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToFilter},
                        {"lfo2_type", kLfoSmooth}, {"lfo2_speed", hz(0.8)}, {"lfo2_depth", 50},
                        {"amp_attack", 70}, {"amp_release", 90}}});
  d.push_back({"Laser Zap", {{"osc1_shape", kSaw}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(12)},
                             {"osc_mix", 127}, {"mod_env_on", 1}, {"mod_env_amount", 127}, {"mod_env_decay", 70}, {"filter_freq", 100},
                             {"filter_amount", 64}, {"amp_decay", 86}, {"amp_sustain", 0}, {"delay_on", 1},
                             {"delay_type", kPP}, {"delay_time", delayBeat(0.375)}, {"delay_dry_wet", 34}}});
  // lfo1_dest is not named because groupBase already points lfo1 at the pitch. hz(0.7) is speed
  // 37, a cycle of about 1.4 s, so the 2 s note holds one full rise and fall and part of the next.
  d.push_back({"Siren", {{"osc1_shape", kTri}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(12)},
                         {"osc_mix", 30}, {"filter_type", kLP12}, {"filter_freq", 100}, {"filter_amount", 64},
                         {"lfo1_type", kLfoTri}, {"lfo1_speed", hz(0.7)}, {"lfo1_depth", 40}}});
  // Four beats last 2 s at 120 bpm, the length of the note in this group's phrase, so the audition
  // hears one whole ramp. lfo1_key_sync starts it with the key; without it the jump back could
  // fall in the middle of the note. lfo1 keeps its pitch destination from the base, and
  // lfo1_tempo_sync is needed for sync(4) to be read as beats.
  d.push_back({"Riser", {{"osc1_shape", kSaw}, {"osc2_shape", kNoise}, {"osc_mix", 60}, {"mod_env_on", 1},
                         {"osc2_pitch", semitones(0)}, {"filter_freq", 30}, {"filter_res", 40},
                         {"filter_amount", 120}, {"filter_attack", 100}, {"filter_decay", 110},
                         {"filter_sustain", 127}, {"lfo1_type", kLfoSaw}, {"lfo1_tempo_sync", 1},
                         {"lfo1_speed", sync(4)}, {"lfo1_depth", 12}, {"lfo1_key_sync", 1}, {"amp_attack", 84},
                         {"unison_on", 1}, {"unison_voices", 4}, {"unison_detune", 60}}});
  // The two swells run at about 0.4 and 0.25 Hz, speeds 27 and 19, so they keep drifting against
  // each other. Their cycles last about 2.5 and 4 s; the 2 s note of the phrase covers neither in
  // full.
  d.push_back({"Ocean", {{"osc2_shape", kNoise}, {"osc_mix", 127}, {"filter_type", kLP12}, {"filter_freq", 70},
                         {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToAmp}, {"lfo2_type", kLfoSine},
                         {"lfo2_speed", hz(0.4)}, {"lfo2_depth", 100}, {"lfo1_dest", kToFilter},
                         {"lfo1_type", kLfoSine}, {"lfo1_speed", hz(0.25)}, {"lfo1_depth", 40},
                         {"amp_attack", 80}, {"amp_release", 94}, {"chorus_on", 1}}});
  // Eleven semitones and 30 cents are a ratio of about 1.921, so ring modulation gives about 0.92
  // and 2.92 times the note. Neither is a multiple of it, and that makes the hit metallic.
  d.push_back({"Metal Hit", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_ring", 1},
                             {"osc2_pitch", semitones(11)}, {"osc2_fine", cents(30)}, {"osc_mix", 64},
                             {"osc1_fm", 50}, {"filter_type", kHP12}, {"filter_freq", 44}, {"filter_amount", 64},
                             {"amp_decay", 88}, {"amp_sustain", 0}, {"amp_release", 80}}});
  d.push_back({"Robot Voice", {{"osc1_shape", kSaw}, {"osc_mix", 0}, {"filter_type", kBP12}, {"filter_freq", 74},
                               {"filter_res", 50}, {"filter_amount", 64}, {"lfo2_on", 1}, {"lfo2_dest", kToFilter},
                               {"lfo2_type", kLfoHold}, {"lfo2_tempo_sync", 1}, {"lfo2_speed", sync(0.25)},
                               {"lfo2_depth", 50}, {"effect_on", 1}, {"effect_type", kRM},
                               {"effect_ctrl1", 60}, {"effect_level", 100}}});
  d.push_back({"Lo-Fi Crush", {{"osc1_shape", kSaw}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(7)},
                               {"osc_mix", 40}, {"filter_freq", 90}, {"filter_amount", 64}, {"effect_on", 1},
                               {"effect_type", kDECI}, {"effect_ctrl1", 12}, {"effect_ctrl2", 64},
                               {"effect_level", 127}}});
  // Differs from Laser Zap mainly in time: mod_env_decay is 96 against 70, with the same
  // mod_env_amount of 127 and the same default destination. Both put osc_mix at 127.
  d.push_back({"Pitch Drop", {{"osc1_shape", kTri}, {"osc2_shape", kSaw2}, {"osc2_pitch", semitones(0)},
                              {"osc_mix", 127}, {"mod_env_on", 1}, {"mod_env_amount", 127},
                              {"mod_env_decay", 96}, {"filter_freq", 90}, {"filter_amount", 64},
                              {"amp_decay", 96}, {"amp_sustain", 0}, {"amp_release", 80}}});
  // The square wave switches the pitch twice per cycle: hz(4) is speed 67, about 3.95 Hz, so it
  // changes roughly every 0.127 s and the 2 s note holds nearly eight cycles.
  d.push_back({"Alarm", {{"osc1_shape", kPulse}, {"osc2_shape", kPulse2}, {"osc2_pitch", semitones(7)},
                         {"osc_mix", 40}, {"filter_type", kLP12}, {"filter_freq", 96}, {"filter_amount", 64},
                         {"lfo1_type", kLfoSquare}, {"lfo1_speed", hz(4)}, {"lfo1_depth", 11}}});
  // One random step per eighth of a beat, 62.5 ms at 120 bpm, so the 2 s note brings 32 pitches.
  // They come from lfo1, whose destination is still the base's pitch.
  d.push_back({"Bubbles", {{"osc1_shape", kSine}, {"osc_mix", 0}, {"filter_type", kLP12}, {"filter_freq", 110},
                           {"filter_amount", 64}, {"lfo1_type", kLfoHold}, {"lfo1_tempo_sync", 1},
                           {"lfo1_speed", sync(0.125)}, {"lfo1_depth", 30}, {"delay_on", 1},
                           {"delay_type", kPP}, {"delay_time", delayBeat(0.375)}, {"delay_feedback", 60},
                           {"delay_dry_wet", 40}}});
  // filter_kbd_track 0 keeps the cutoff the same on every key, and noise has no pitch of its own,
  // so the keys sound much alike. This is the one design that names kLP24, so it would keep that
  // filter even if the default of filter_type changed.
  d.push_back({"Thunder", {{"osc2_shape", kNoise}, {"osc_mix", 127}, {"osc_key_shift", -24},
                           {"filter_type", kLP24}, {"filter_freq", 30}, {"filter_res", 30}, {"filter_amount", 96},
                           {"filter_decay", 100}, {"filter_sustain", 0}, {"filter_kbd_track", 0},
                           {"amp_decay", 104}, {"amp_sustain", 0}, {"amp_release", 94}, {"filter_sat", 60}}});
  d.push_back({"Radio Tuning", {{"osc1_shape", kSaw}, {"osc2_shape", kNoise}, {"osc_mix", 50}, {"osc2_ring", 1},
                                {"filter_type", kBP12}, {"filter_freq", 84}, {"filter_res", 70},
                                {"filter_amount", 64}, {"lfo1_type", kLfoSmooth}, {"lfo1_speed", hz(1.5)},
                                {"lfo1_depth", 20}, {"lfo2_on", 1}, {"lfo2_dest", kToFilter},
                                {"lfo2_type", kLfoSmooth}, {"lfo2_speed", hz(0.7)}, {"lfo2_depth", 40}}});
  // The shift of -24 turns the phrase's note 60 into 36, about 65 Hz, where a kick belongs.
  // osc_mix 127 leans fully to oscillator 2, so its shape counts for more than the sine of
  // oscillator 1.
  d.push_back({"Synth Kick", {{"osc1_shape", kSine}, {"osc2_shape", kTri2}, {"osc2_pitch", semitones(0)},
                              {"osc2_fine", cents(0)}, {"osc_mix", 127}, {"osc_key_shift", -24},
                              {"mod_env_on", 1}, {"mod_env_amount", 110}, {"mod_env_decay", 62},
                              {"filter_type", kLP12}, {"filter_freq", 80}, {"filter_amount", 64},
                              {"amp_decay", 84}, {"amp_sustain", 0}, {"amp_release", 70}}});

  // ---- The plain starting point: every parameter at its default.
  d.push_back({"Init", {}});
  // The empty settings of Init stay empty all the way: groupBase returns nothing for the last
  // group, so buildPatch leaves the patch as Patch{} made it, apart from name, colour and version.
  return d;
}

}  // namespace

const std::vector<Design>& factoryDesigns() {
  // A local static is built on the first call and only once, even with several threads, and lives
  // to the end of the program. References to single designs therefore stay valid.
  static const std::vector<Design> designs = makeDesigns();
  return designs;
}

std::vector<Setting> groupBase(int group) {
  // kFactoryGroups has nine groups and the last is Init, so groups 0 to 7 get the base and 8 gets
  // none. Indices outside the array are answered with an empty list too, which keeps the name
  // lookup further down within bounds.
  if (group < 0 || group >= int(kFactoryGroups.size()) - 1) return {};
  // A quiet starting point: no LFO at work until a design asks; the modulation wheel brings in a
  // light vibrato (assignment 1 on lfo1 depth) and speeds it (assignment 2 on lfo1 speed).
  std::vector<Setting> base = {
      {"lfo1_on", 1},          {"lfo1_dest", kToPitch}, {"lfo1_type", kLfoSine},   {"lfo1_speed", hz(5.5)},
      {"lfo1_depth", 0},       {"lfo2_on", 0},          {"wheel_speed_sens", 66},  {"wheel_amount_sens", 68},
      {"ctrl_src1", kModWheel}, {"ctrl_assign1", kToLfo1Depth}, {"ctrl_src2", kModWheel},
      {"ctrl_assign2", kToLfo1Speed},    {"filter_res", 10},      {"amp_vel_sens", 24},      {"amp_decay", 80},
      {"amp_sustain", 120},    {"amp_release", 60},     {"osc2_fine", cents(0)},   {"filter_release", 60},
      // An 11 Hz high-pass in the tone filter keeps sync, the diode ladder and the decimator free of DC.
      {"eq_tone", 65},
  };
  // The group is recognised by its name, so renaming it in kFactoryGroups leaves arp_on out of all
  // its patches without an error. string_view compares the text; comparing two char pointers would
  // not.
  if (std::string_view(kFactoryGroups[std::size_t(group)].name) == "Arpeggios") base.push_back({"arp_on", 1});
  return base;
}

// Turns a design into a full patch in three layers: the defaults, the group's base, then the
// design's own settings. It returns false at the first bad setting, with the reason in error;
// patch is then only partly filled and must not be used. On success error is left untouched. group
// must be a valid index into kFactoryGroups, since it is used before any check.
bool buildPatch(const Design& design, int group, Patch& patch, std::string& error) {
  // Starts afresh, so nothing from an earlier use of the caller's object gets into the new patch.
  patch = Patch{};
  patch.name = design.name;
  patch.color = kFactoryGroups[std::size_t(group)].color;
  patch.version = kPatchFormatVersion;
  // Reports failure through its result, so each loop below can stop at once. The index found in
  // ParamTable is also the index into patch.values, so both must keep the same order.
  const auto apply = [&](const Setting& s) {
    for (int i = 0; i < tv::kParamCount; ++i) {
      const tv::ParamInfo& row = tv::ParamTable[std::size_t(i)];
      // The id is compared as text and must match exactly, case included. A misspelt key matches
      // no row, runs off the end of the loop and is reported below.
      if (std::string_view(row.id) != s.key) continue;
      // Both limits are allowed values. A -1 from firstIndex is refused here for a parameter whose
      // minimum is 0, which turns a beat, semitone or cent value missing from its table into an
      // error instead of a wrong sound.
      if (s.value < row.minValue || s.value > row.maxValue) {
        error = std::string(s.key) + " = " + std::to_string(s.value) + " is outside its range";
        return false;
      }
      patch.values[std::size_t(i)] = s.value;
      return true;
    }
    error = std::string("no parameter named ") + s.key;
    return false;
  };
  // The base must come first, because a later setting overwrites an earlier one with the same key.
  // For Acid Line, filter_res becomes 10 here and 96 in the next loop; in the other order the base
  // would undo the design.
  for (const Setting& s : groupBase(group))
    if (!apply(s)) return false;
  // A key listed twice within one design follows the same rule: the last value stays.
  for (const Setting& s : design.settings)
    if (!apply(s)) return false;
  return true;
}

}  // namespace vey::banks
