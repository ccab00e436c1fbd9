// Parameter metadata and value texts. The expected texts were worked out from the formatting rules with
// printf-style rounding (exact binary value, ties to even); the suite runs natively and under Wine, so
// both C runtimes are held to the same bytes.
#include "plugin/param_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "plugin/init_patch.h"

namespace vey {
namespace {

// A row's texts depend on the table's range and default as well as on the formatter, so changing
// either one in the table can fail a row here. For osc1_shape the range 0..3 with default 2 gives
// the values 0, 2, 3, 1 and 2, hence sine, pulse, triangle, saw and pulse.
TEST(ParamText, EveryParameterAtItsEndsDefaultAndTwoInteriorValues) {
  // Values: min, table default, max, min + span/3, min + 2*span/3; effect type 0, tempo sync off.
  const struct {
    int id;
    // The order must match the values array in the loop below, since the two are paired by index:
    // minimum, default, maximum, one third, two thirds.
    std::array<const char*, 5> texts;
  } rows[] = {
      {0, {"sine", "pulse", "triangle", "saw", "pulse"}},  // osc1_shape
      {1, {"saw", "saw", "noise", "pulse", "triangle"}},  // osc2_shape
      {2, {"-60 st", "-12 st", "+60 st", "-21 st", "+19 st"}},  // osc2_pitch
      {3, {"-62 ct", "+15 ct", "+61 ct", "-20 ct", "+18 ct"}},  // osc2_fine
      {4, {"off", "on", "on", "off", "off"}},  // osc2_kbd_track
      {5, {"0", "69", "127", "42", "84"}},  // osc_mix
      {6, {"off", "off", "on", "off", "off"}},  // osc2_sync
      {7, {"off", "off", "on", "off", "off"}},  // osc2_ring
      {8, {"0", "64", "127", "42", "84"}},  // osc_pulse_width
      {9, {"-24 st", "0 st", "+24 st", "-8 st", "+8 st"}},  // osc_key_shift
      {10, {"off", "off", "on", "off", "off"}},  // mod_env_on
      {11, {"-64", "0", "+63", "-22", "+20"}},  // mod_env_amount
      {12, {"0", "0", "127", "42", "84"}},  // mod_env_attack
      {13, {"0", "0", "127", "42", "84"}},  // mod_env_decay
      {14, {"LP12", "LP24", "LPDL", "LP24", "HP12"}},  // filter_type
      {15, {"0", "0", "127", "42", "84"}},  // filter_attack
      {16, {"0", "40", "127", "42", "84"}},  // filter_decay
      {17, {"0", "21", "127", "42", "84"}},  // filter_sustain
      {18, {"0", "69", "127", "42", "84"}},  // filter_release
      {19, {"0", "32", "127", "42", "84"}},  // filter_freq
      {20, {"0", "22", "127", "42", "84"}},  // filter_res
      {21, {"-64", "+19", "+63", "-22", "+20"}},  // filter_amount
      {22, {"0", "64", "127", "42", "84"}},  // filter_kbd_track
      {23, {"0", "0", "127", "42", "84"}},  // filter_sat
      {24, {"off", "off", "on", "off", "off"}},  // filter_vel_switch
      {25, {"0", "0", "127", "42", "84"}},  // amp_attack
      {26, {"0", "64", "127", "42", "84"}},  // amp_decay
      {27, {"0", "107", "127", "42", "84"}},  // amp_sustain
      {28, {"0", "78", "127", "42", "84"}},  // amp_release
      {29, {"0", "68", "127", "42", "84"}},  // amp_gain
      {30, {"0", "0", "127", "42", "84"}},  // amp_vel_sens
      {31, {"up&down", "up&down", "random", "up", "down"}},  // arp_type
      {32, {"1 oct", "1 oct", "4 oct", "2 oct", "3 oct"}},  // arp_oct_range
      {33, {"1 bar", "1/8", "1/64T", "1/2T", "1/16."}},  // arp_beat
      {34, {"0", "64", "127", "42", "84"}},  // arp_gate
      {35, {"min", "1/8", "1 bar", "1/8T", "1/4"}},  // delay_time
      {36, {"0", "51", "127", "42", "84"}},  // delay_feedback
      {37, {"0", "20", "127", "42", "84"}},  // delay_dry_wet
      {38, {"poly", "poly", "legato", "poly", "mono"}},  // play_mode
      {39, {"0", "0", "127", "42", "84"}},  // porta_time
      {40, {"0 st", "12 st", "24 st", "8 st", "16 st"}},  // bend_range
      {41, {"osc2", "filter", "pan", "filter", "p/w"}},  // lfo1_dest
      {42, {"saw", "sine", "sine", "triangle", "random (S&H)"}},  // lfo1_type
      {43, {"0.08 Hz", "1.32 Hz", "125.0 Hz", "0.94 Hz", "10.5 Hz"}},  // lfo1_speed
      {44, {"0", "19", "127", "42", "84"}},  // lfo1_depth
      {45, {"0", "0", "127", "42", "84"}},  // osc1_fm
      {46, {"osc2", "p/w", "pan", "filter", "p/w"}},  // lfo2_dest
      {47, {"saw", "triangle", "sine", "triangle", "random (S&H)"}},  // lfo2_type
      {48, {"0.08 Hz", "3.32 Hz", "125.0 Hz", "0.94 Hz", "10.5 Hz"}},  // lfo2_speed
      {49, {"0", "64", "127", "42", "84"}},  // lfo2_depth
      {50, {"-64", "+10", "+63", "-22", "+20"}},  // wheel_speed_sens
      {51, {"-64", "+10", "+63", "-22", "+20"}},  // wheel_amount_sens
      {52, {"0", "64", "127", "42", "84"}},  // chorus_time
      {53, {"0", "64", "127", "42", "84"}},  // chorus_depth
      {54, {"0", "50", "127", "42", "84"}},  // chorus_rate
      {55, {"-64", "0", "+63", "-22", "+20"}},  // chorus_feedback
      {56, {"0", "40", "127", "42", "84"}},  // chorus_level
      {57, {"off", "on", "on", "off", "off"}},  // lfo1_on
      {58, {"off", "on", "on", "off", "off"}},  // lfo2_on
      {59, {"off", "off", "on", "off", "off"}},  // arp_on
      {60, {"-64", "0", "+63", "-22", "+20"}},  // eq_tone
      {61, {"0", "64", "127", "42", "84"}},  // eq_freq
      {62, {"-64", "0", "+63", "-22", "+20"}},  // eq_level
      {63, {"0", "64", "127", "42", "84"}},  // eq_q
      {64, {"x1", "x2", "x4", "x2", "x2"}},  // chorus_type
      {65, {"off", "off", "on", "off", "off"}},  // delay_on
      {66, {"off", "off", "on", "off", "off"}},  // chorus_on
      {67, {"off", "off", "on", "off", "off"}},  // lfo1_tempo_sync
      {68, {"off", "off", "on", "off", "off"}},  // lfo1_key_sync
      {69, {"off", "off", "on", "off", "off"}},  // lfo2_tempo_sync
      {70, {"off", "off", "on", "off", "off"}},  // lfo2_key_sync
      {71, {"osc2", "osc2", "p/w", "osc2", "FM"}},  // mod_env_dest
      {72, {"-62 ct", "0 ct", "+61 ct", "-20 ct", "+18 ct"}},  // osc_fine_tune
      {73, {"off", "off", "on", "off", "off"}},  // unison_on
      {74, {"off", "off", "on", "off", "off"}},  // porta_auto
      {75, {"0", "22", "127", "42", "84"}},  // unison_detune
      {76, {"0", "0", "127", "42", "84"}},  // osc1_detune
      {77, {"off", "off", "on", "off", "off"}},  // effect_on
      {78, {"AD1", "AD1", "PH4", "DECI", "PH1"}},  // effect_type
      {79, {"0", "64", "127", "42", "84"}},  // effect_ctrl1
      {80, {"0", "64", "127", "42", "84"}},  // effect_ctrl2
      {81, {"0", "64", "127", "42", "84"}},  // effect_level
      {82, {"ST", "ST", "PP", "ST", "X"}},  // delay_type
      {83, {"-64", "+2", "+63", "-22", "+20"}},  // delay_spread
      {84, {"-64", "0", "+63", "-22", "+20"}},  // unison_pan
      {85, {"-24 st", "0 st", "+24 st", "-8 st", "+8 st"}},  // unison_pitch
      {86, {"-1", "45057", "65535", "21844", "43689"}},  // ctrl_src1
      {87, {"-1", "44", "65535", "21844", "43689"}},  // ctrl_assign1
      {88, {"-1", "45057", "65535", "21844", "43689"}},  // ctrl_src2
      {89, {"-1", "43", "65535", "21844", "43689"}},  // ctrl_assign2
      {90, {"-64", "0", "+63", "-22", "+20"}},  // pan
      {91, {"0", "0", "127", "42", "84"}},  // osc_phase
      {92, {"0", "0", "127", "42", "84"}},  // unison_phase
      {93, {"2", "2", "8", "4", "6"}},  // unison_voices
      {94, {"1", "16", "32", "11", "21"}},  // polyphony
      {95, {"0", "0", "127", "42", "84"}},  // sub_gain
      {96, {"sine", "triangle", "square", "triangle", "saw"}},  // sub_shape
      {97, {"0 oct", "-1 oct", "-1 oct", "0 oct", "0 oct"}},  // sub_octave
      {98, {"-64", "0", "+63", "-22", "+20"}},  // delay_tone
      {99, {"-inf dB", "+0.0 dB", "+10.9 dB", "-4.5 dB", "+3.6 dB"}},  // volume
  };
  // One row for each id from 0 to 99, the volume included. The size is asserted first, so that a
  // forgotten row stops the test instead of leaving a parameter unchecked.
  ASSERT_EQ(std::size(rows), 100u);
  for (const auto& row : rows) {
    const tv::ParamInfo& info = paramInfoOf(row.id);
    // Taken in 64 bits so that neither the difference nor its doubling below can overflow. Both
    // divisions drop the remainder: for ctrl_src1, from -1 to 65535, the span is 65536, and the
    // interior values are -1 + 21845 = 21844 and -1 + 43690 = 43689.
    const std::int64_t span = std::int64_t{info.maxValue} - info.minValue;
    const std::int32_t values[5] = {info.minValue, info.defaultValue, info.maxValue,
                                    static_cast<std::int32_t>(info.minValue + span / 3),
                                    static_cast<std::int32_t>(info.minValue + 2 * span / 3)};
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(formatParamValue(row.id, values[k], false, 0), row.texts[k]) << info.id << " = " << values[k];
  }
}

// What happens outside the range depends on the kind of parameter. Shape and type lists fall back
// to the bare number (osc2_shape 0 gives "0"), beats, octaves and LFO speeds are held at the
// nearest end, a switch is on for anything but zero, and centred values just go on counting. An
// unknown id such as 150 gives the bare number as well.
TEST(ParamText, ValuesThatDependOnContextOrLieOutsideTheRange) {
  // Effect types 6 to 9 read the level as a signed percentage around 64, types below that as a
  // plain number; 5 and 9 are tested as the edges. The lower side has 64 steps and the upper 63,
  // so both ends reach 100%: 32 gives -32 / 64 = -50%, while 96 gives 32 / 63 = +51%.
  constexpr int kPh1 = 6;
  const struct {
    int id;
    std::int32_t value;
    // Turns an LFO speed from a frequency into a note length. The 128 speeds share 30 lengths by
    // speed * 30 / 128 rounded down: 4 gives 0 (16 bars), 5 gives 1 (12 bars), 123 gives 28 and
    // 124 gives 29.
    bool sync;
    std::int32_t effectType;
    const char* expected;
  } cases[] = {
      {0, 2, false, 0, "pulse"},          {1, 0, false, 0, "0"},  // below the list's base
      {14, 4, false, 0, "LPDL"},          {41, 7, false, 0, "pan"},
      {64, 0, false, 0, "0"},             {64, 3, false, 0, "x2"},
      {97, 1, false, 0, "-1 oct"},        {11, 65, false, 0, "+1"},
      {11, 0, false, 0, "-64"},           {9, -24, false, 0, "-24 st"},
      {9, 5, false, 0, "+5 st"},          {85, 48, false, 0, "+24 st"},
      {40, 12, false, 0, "12 st"},        {3, 64, false, 0, "0 ct"},
      {2, 64, false, 0, "0 st"},          {2, -5, false, 0, "-60 st"},
      {2, 500, false, 0, "+60 st"},       {32, 0, false, 0, "1 oct"},
      {33, 11, false, 0, "1/8"},          {33, 99, false, 0, "1/64T"},
      {35, 0, false, 0, "min"},           {35, 19, false, 0, "1 bar"},
      {6, -1, false, 0, "on"},            {43, 0, false, 0, "0.08 Hz"},
      {43, 63, false, 0, "3.14 Hz"},      {43, 64, false, 0, "3.32 Hz"},
      {43, 83, false, 0, "9.92 Hz"},      {43, 84, false, 0, "10.5 Hz"},
      {43, 126, false, 0, "118.0 Hz"},    {43, 127, false, 0, "125.0 Hz"},
      {43, 100000, false, 0, "125.0 Hz"}, {48, -100000, false, 0, "0.08 Hz"},  // clamped before the power
      {43, 0, true, 0, "16 bars"},        {43, 4, true, 0, "16 bars"},
      {43, 5, true, 0, "12 bars"},        {48, 123, true, 0, "1/32T"},
      {48, 124, true, 0, "1/64T"},        {48, 127, true, 0, "1/64T"},
      {81, 0, false, kPh1, "-100%"},      {81, 32, false, kPh1, "-50%"},
      {81, 63, false, kPh1, "-2%"},       {81, 64, false, 9, "0%"},
      {81, 65, false, kPh1, "+2%"},       {81, 96, false, kPh1, "+51%"},
      {81, 127, false, kPh1, "+100%"},    {81, 96, false, 0, "96"},
      {81, 96, false, 5, "96"},           {99, 0, false, 0, "-inf dB"},
      {99, -7, false, 0, "-inf dB"},      {99, 1, false, 0, "-63.9 dB"},
      {99, 2, false, 0, "-46.7 dB"},      {99, 63, false, 0, "-0.2 dB"},
      {99, 64, false, 0, "+0.0 dB"},      {99, 65, false, 0, "+0.2 dB"},
      {99, 127, false, 0, "+10.9 dB"},    {99, 1000, false, 0, "+10.9 dB"},
      {150, 7, false, 0, "7"},            {-3, -2, false, 0, "-2"},
      // Arithmetic on the extremes of an int must not overflow.
      {11, INT32_MIN, false, 0, "-2147483712"},
      {81, INT32_MIN, false, kPh1, "-3355443300%"},
      {1, INT32_MIN, false, 0, "-2147483648"},
  };
  // The extreme rows need arithmetic wider than 32 bits. INT32_MIN - 64 is -2147483712, already
  // below the range of an int, and as a percentage it becomes -2147483712 * 100 / 64 =
  // -3355443300.
  for (const auto& c : cases)
    EXPECT_EQ(formatParamValue(c.id, c.value, c.sync, c.effectType), c.expected)
        << "id " << c.id << " value " << c.value << " sync " << c.sync << " effect " << c.effectType;
}

// A beat is a quarter note. A dot lengthens a note by half, two dots by three quarters, and T
// takes two thirds of it, so 1/2.. is 3.5 beats and 1/4T is two thirds of a beat. That is why
// 1/2T, at 4/3 beats, sorts between 1/4. and 1/4.
TEST(ParamText, BeatTablesAsNoteLengths) {
  const char* arp[] = {"1 bar", "1/2..", "1/2.", "1/2", "1/4..", "1/4.", "1/2T", "1/4", "1/8..", "1/8.",
                       "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64T"};
  // After "min" this is the arpeggiator list backwards: entry i equals arp[19 - i] for i from 1 to
  // 19. A length added to one list shifts the indices, and with them the meaning of stored values.
  const char* delay[] = {"min",  "1/64T", "1/32T", "1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T",
                         "1/8.", "1/8..", "1/4",   "1/2T", "1/4.",  "1/4..", "1/2", "1/2.",  "1/2..", "1 bar"};
  // Entries 11 to 29 repeat the arpeggiator list from "1 bar" down to "1/64T"; the eleven before
  // them are longer than a bar.
  const char* lfo[] = {"16 bars", "12 bars", "9 bars", "8 bars", "6 bars", "4.5 bars", "4 bars", "3 bars",
                       "2.25 bars", "2 bars", "1/1.", "1 bar", "1/2..", "1/2.", "1/2", "1/4..", "1/4.", "1/2T",
                       "1/4", "1/8..", "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/16T", "1/32", "1/32T",
                       "1/64T"};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(formatParamValue(tv::param::kArpBeat, i, false, 0), arp[i]) << i;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(formatParamValue(tv::param::kDelayTime, i, false, 0), delay[i]) << i;
  for (int k = 0; k < 30; ++k) {
    // The first speed of index k is k*128/30 rounded up.
    const int speed = (k * 128 + 29) / 30;
    // Testing the first speed of each step pins the boundaries, where a rounding slip would show.
    // For k = 1 the speed is 157 / 30 = 5, for k = 29 it is 3741 / 30 = 124; one speed lower still
    // belongs to the step before.
    EXPECT_EQ(formatParamValue(tv::param::kLfo2Speed, speed, true, 0), lfo[k]) << k;
  }
}

// Lengths that fit no note name fall back to bars, to a fraction of a whole note or to a count of
// beats. 18 beats are 18 / 4 = 4.5 bars, 1.25 beats are 5/16, and 12.5 beats are 3.125 bars,
// printed as 3.12. The match must be close to exact: 3.999 is not taken for a bar, though its
// printed number rounds to 4.
TEST(ParamText, BeatsOutsideTheTables) {
  const struct {
    double beats;
    const char* expected;
  } cases[] = {
      {6, "1/1."},     {7, "1/1.."},     {18, "4.5 bars"}, {12.5, "3.12 bars"},  // a tie rounds to even
      {1.25, "5/16"},  {2.5, "5/8"},     {5, "5 beat"},    {3.999, "4 beat"},
      {0, "0 beat"},   {0.1, "0.1 beat"}, {4, "1 bar"},    {64, "16 bars"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatBeats(c.beats), c.expected) << c.beats;
  // Zero carries no sign, so a centred control reads "0" and not "+0".
  EXPECT_EQ(formatSigned(0), "0");
  EXPECT_EQ(formatSigned(-5), "-5");
  EXPECT_EQ(formatSigned(1), "+1");
}

TEST(ParamText, FrequenciesAndDecibelsStayClearOfRoundingTies) {
  // The last bits of pow and log10 differ between C runtimes; a text changes only if a value sits
  // next to a rounding tie, which none does.
  for (int v = 0; v < 128; ++v) {
    // Repeats the curve behind the speed texts, from 1/12 Hz at 0 to about 125 Hz at 127. If that
    // formula changes, this copy has to follow, or the check says nothing about the texts shown.
    const double f = std::pow(2.0, v / 12.0367) / 12.0;
    // Texts below 10 Hz have two decimals and the others one, so this scale moves the last printed
    // digit to the units place. A rounding tie is then a fractional part of exactly 0.5.
    const double scaled = f * (f < 10.0 ? 100.0 : 10.0);
    EXPECT_GT(std::fabs(scaled - std::floor(scaled) - 0.5), 1e-4) << "speed " << v;
    // Volume 0 is written as "-inf dB", with no digits that could round.
    if (v == 0) continue;
    // Decibels are 20 * log10(gain) with one decimal, so a factor of 200 gives tenths of a
    // decibel. floor keeps the fractional part within 0..1 for negative levels too, which makes
    // the same tie test work for them.
    const double db10 = 200.0 * std::log10(static_cast<double>(tv::VolumeGainTable[v]));
    EXPECT_GT(std::fabs(db10 - std::floor(db10) - 0.5), 1e-4) << "volume " << v;
  }
}

TEST(ParamText, LabelsFollowTheEffectType) {
  // Indexed by effect type, then by the controls 79, 80 and 81. The first three types share their
  // labels, and so do the last four.
  const std::array<const char*, 3> expected[10] = {
      {"dist amount", "LPF cutoff", "level"},  {"dist amount", "LPF cutoff", "level"},
      {"dist amount", "LPF cutoff", "level"},  {"sample rate", "bit depth", "mix"},
      {"mod freq", "unused", "mix"},           {"comp depth", "attack time", "level"},
      {"LFO depth", "LFO freq", "feedback"},   {"LFO depth", "LFO freq", "feedback"},
      {"LFO depth", "LFO freq", "feedback"},   {"LFO depth", "LFO freq", "feedback"},
  };
  for (int t = 0; t < 10; ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_STREQ(paramLabelOf(79 + k, t), expected[t][k]) << t << " " << k;
    // The parameters on either side of the three controls keep their names for each type, which
    // catches an id range that is one too wide.
    EXPECT_STREQ(paramLabelOf(78, t), "effect type");
    EXPECT_STREQ(paramLabelOf(82, t), "delay type");
  }
  // An effect type outside 0..9 gives the plain names.
  EXPECT_STREQ(paramLabelOf(80, 10), "effect control2");
  EXPECT_STREQ(paramLabelOf(81, -1), "effect level/mix");
  EXPECT_STREQ(paramLabelOf(99, 3), "volume");
}

// An unknown id is held at the nearest end of the patch parameters: -5 reads as id 0 and 150 as id
// 98, the delay tone. The volume, id 99, has its own answer and must be recognised before that
// clamp. formatParamValue differs here, as it prints the bare number for an unknown id.
TEST(ParamText, RangesResetValuesAndNames) {
  const struct {
    int id;
    ParamRange range;
    const char* name;
  } cases[] = {
      {99, {0, 127, 64}, "volume"},
      {0, {0, 3, 1}, "osc1 shape"},  // the Init value, while the table default is 2
      {-5, {0, 3, 1}, "osc1 shape"},
      {150, {0, 127, 64}, "delay tone"},
      {19, {0, 127, 127}, "filter freq"},
      {86, {-1, 65535, 45057}, "midi ctrl src1"},
      {89, {-1, 65535, 49}, "midi ctrl assign2"},
  };
  for (const auto& c : cases) {
    const ParamRange r = paramRangeOf(c.id);
    EXPECT_EQ(r.minValue, c.range.minValue) << c.id;
    EXPECT_EQ(r.maxValue, c.range.maxValue) << c.id;
    EXPECT_EQ(r.resetValue, c.range.resetValue) << c.id;
    EXPECT_STREQ(paramNameOf(c.id), c.name) << c.id;
  }
  // Reset values come from the Init patch and limits from the parameter table, two sources that
  // can drift apart. This loop catches an Init value that no longer fits its range.
  for (int id = 0; id < tv::kParamCount; ++id) {
    const ParamRange r = paramRangeOf(id);
    EXPECT_GE(r.resetValue, r.minValue) << id;
    EXPECT_LE(r.resetValue, r.maxValue) << id;
  }
}

}  // namespace
}  // namespace vey
