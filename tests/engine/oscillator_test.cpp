// Oscillators and pitch: the tuning measured from the output at every rate, the pitch arithmetic
// (fine tune, key shift, osc2 transposition and tracking, glide and bend steps), rows and muting,
// the waveform reads, noise, the sub oscillator and the mix levels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "engine/voice/oscillator.h"
#include "tests/engine/param_fixtures.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;

namespace {

// Fine tune at 64 adds nothing to the pitch and a sub gain of 0 leaves osc1 unblended, so a test
// that needs either one sets it on top of this base.
test::Params defaults() { return test::paramsWith({{param::kOscFineTune, 64}, {param::kSubGain, 0}}); }

// Frequency from the output: crossings of zero in one direction, interpolated between frames.
double measuredHz(const std::vector<double>& y, double rate, bool rising) {
  double first = -1, last = -1;
  int count = 0;
  for (std::size_t i = 1; i < y.size(); ++i) {
    // The comparison is strict on one side and inclusive on the other, so a sample that is exactly
    // zero counts once: in -1, 0, 1 the step from -1 to 0 is a crossing and the step from 0 to 1
    // is not.
    const bool cross = rising ? (y[i - 1] < 0 && y[i] >= 0) : (y[i - 1] > 0 && y[i] <= 0);
    if (!cross) continue;
    // The straight line between the two frames gives the fraction: from -1 to 3 it is -1 / (-1 -
    // 3) = 0.25 past frame i - 1. The signs cancel, so the same formula serves falling crossings.
    const double t = (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
    if (count == 0) first = t;
    last = t;
    ++count;
  }
  return (count - 1) / (last - first) * rate;
}

// A semitone is 100 cents, so the tolerance of 0.1 used below is about 0.025 Hz at 440 Hz.
double cents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

}  // namespace

TEST(Oscillators, Note69SoundsAt440HzAtEveryRate) {
  for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    auto tables = WaveTableSet::forSampleRate(rate);
    for (int shape : {0, 1, 3}) {
      auto p = defaults();
      p[param::kOsc1Shape] = shape;
      // Osc2 plays the saw in the pass where osc1 has shape 0, so its check below expects a
      // falling crossing there, while osc1 is measured on a rising one.
      p[param::kOsc2Shape] = shape == 0 ? 1 : shape;
      // Pitch 64 and fine 64 together transpose osc2 by nothing, so both oscillators should sound
      // the played note.
      p[param::kOsc2Pitch] = 64;
      p[param::kOsc2Fine] = 64;
      const OscCall call = setupOscillators({69, 69.0, 0.0, rate, 0.0}, p.data(), *tables);
      const OscIncrements inc = staticIncrements(call, 0, 0);
      double ph1 = 0, ps = 0, ph2 = 0;
      std::uint32_t noise = kNoiseSeed;
      std::vector<double> o1, o2;
      // Two seconds hold about 880 cycles. Even a whole frame of error at one end would be 1 part
      // in 44100 at the lowest rate, about 0.04 cents, which still fits the tolerance.
      for (int i = 0; i < int(rate) * 2; ++i) {
        o2.push_back(call.osc2(ph2, noise, call.pulseWidth));
        o1.push_back(call.osc1(ph1, call.pulseWidth));
        advancePhases(ph1, ps, ph2, inc);
      }
      // The saw falls through zero cleanly at half a cycle; sine and triangle rise through it at 0.
      EXPECT_NEAR(cents(measuredHz(o1, rate, shape != 1), 440.0), 0.0, 0.1) << rate << " shape " << shape;
      EXPECT_NEAR(cents(measuredHz(o2, rate, shape == 3), 440.0), 0.0, 0.1) << rate << " osc2 " << shape;
    }
  }
}

TEST(Oscillators, IncrementsAndBendSteps) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  p[param::kOsc2Pitch] = 64;
  p[param::kOsc2Fine] = 64;
  p[param::kSubOctave] = 0;
  OscCall c = setupOscillators({69, 69.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  OscIncrements inc = staticIncrements(c, 0, 0);
  // Osc1's increment is cut down to a multiple of 2^-27: 440 / 44100 * 2^27 is about 1339133.79,
  // and 1339133 / 2^27 is the value expected here.
  EXPECT_EQ(inc.osc1, 0.009977318346500397);
  EXPECT_DOUBLE_EQ(inc.osc2, 440.0 / 44100.0);
  EXPECT_NE(inc.osc2, inc.osc1);  // osc2 is not quantised
  // With sub octave 0 the sub takes over the quantised osc1 increment exactly, so the two can't
  // drift apart.
  EXPECT_EQ(inc.sub, inc.osc1);

  struct Bend { double semitones; std::int32_t steps; double ratio; std::int32_t row; };
  // The ratio moves in steps of 1/128 octave, cut toward zero: 2 semitones are 21.33 steps, so 21
  // and a ratio of 2^(21/128). A bend of 0.05 is 0.53 steps and gives 0, where rounding would give
  // 1; -0.05 also gives 0, where flooring would give -1. The table row follows the bend itself, 69
  // + 2 = 71.
  const Bend bends[] = {{2.0, 21, 1.1204377524096067, 71}, {12.0, 128, 2.0, 81}, {-12.0, -128, 0.5, 57},
                        {0.05, 0, 1.0, 69}, {-0.05, 0, 1.0, 69}};
  for (const Bend& b : bends) {
    c = setupOscillators({69, 69.0, 0.0, 44100.0, b.semitones}, p.data(), *tables);
    EXPECT_EQ(c.bendSteps, b.steps) << b.semitones;
    EXPECT_NEAR(c.bendRatio, b.ratio, 1e-15) << b.semitones;
    EXPECT_EQ(c.osc1Row, b.row) << b.semitones;
    EXPECT_EQ(c.osc2Row, b.row) << b.semitones;
    inc = staticIncrements(c, 0, 0);
    // The bend ratio multiplies the increment before the cut to 2^-27. Cutting first and bending
    // afterwards could leave a value off that grid.
    EXPECT_EQ(inc.osc1, quantizeOsc1Increment(440.0 / 44100.0 * b.ratio));
  }
  // LFO pitch steps: osc1+2 moves both, osc2 only osc2; 128 steps are an octave.
  c = setupOscillators({69, 69.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  inc = staticIncrements(c, 128, 0);
  EXPECT_EQ(inc.osc1, quantizeOsc1Increment(880.0 / 44100.0));
  EXPECT_DOUBLE_EQ(inc.osc2, 880.0 / 44100.0);
  // The third argument reaches osc2 alone: -128 steps halve its increment, while osc1 keeps its
  // unbent value to the last bit.
  inc = staticIncrements(c, 0, -128);
  EXPECT_EQ(inc.osc1, 0.009977318346500397);
  EXPECT_DOUBLE_EQ(inc.osc2, 220.0 / 44100.0);
  // A third of 2^27 is 44739242.67, which must come out as 44739242; rounding to nearest would
  // give 44739243.
  EXPECT_EQ(quantizeOsc1Increment(1.0 / 3.0) * 134217728.0, std::trunc(134217728.0 / 3.0));
}

// The distance from glide pitch to note is rounded away from zero to a multiple of 0.09375: 0.2 is
// 2.13 steps and becomes 3, or 0.28125. An exact multiple stays put, and so does one that is 1e-12
// too large, so rounding noise doesn't cost a whole step.
TEST(Oscillators, GlideOffsetSteps) {
  const struct { double d; double want; } cases[] = {
      {0.2, 0.28125}, {0.1875, 0.1875}, {-0.05, -0.09375}, {0.0, 0.0}, {0.09375 + 1e-12, 0.09375}, {-3.0, -3.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(glideOffset(60 + c.d, 60), c.want) << c.d;
}

TEST(Oscillators, PitchOfTheCall) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  struct Case {
    int note; double glide; double detune; int keyShift; int fine; int osc2Pitch; int osc2Fine; int track;
    double pitch1; double pitch2;
  };
  // Fine tune is flat around its middle: 64 adds nothing, 61 takes off 0.01 and 70 adds 0.04. In
  // the third row the glide of 0.2 becomes 0.28125, and detune is added on top. Without tracking
  // osc2 drops the note, key shift and detune but still follows fine tune, as the fifth row shows.
  // Osc2 pitch spans -60 at 0 to +60 at 127.
  const Case cases[] = {
      {60, 60, 0, 0, 64, 51, 81, 1, 60, 48.15},         // the defaults: osc2 at pitch1 - 11.85
      {60, 60, 0, 12, 64, 64, 64, 1, 72, 72},           // key shift moves both with tracking
      {60, 60.2, 0.1, 0, 70, 64, 64, 1, 60.28125 + 0.04 + 0.1, 60.28125 + 0.04 + 0.1},
      {40, 40, 0.3, 5, 64, 64, 64, 0, 45.3, 57},        // no tracking: fixed note 57 (220 Hz)
      {40, 40, 0, 0, 0, 0, 127, 0, 40 - 0.62, 57 - 0.62 - 60 + 0.61},
      {60, 60, 0, 0, 61, 127, 67, 1, 59.99, 59.99 + 60 + 0.01},
  };
  for (const Case& c : cases) {
    auto p = defaults();
    p[param::kOscKeyShift] = c.keyShift;
    p[param::kOscFineTune] = c.fine;
    p[param::kOsc2Pitch] = c.osc2Pitch;
    p[param::kOsc2Fine] = c.osc2Fine;
    p[param::kOsc2KbdTrack] = c.track;
    const OscCall call = setupOscillators({c.note, c.glide, c.detune, 44100.0, 0.0}, p.data(), *tables);
    EXPECT_NEAR(call.pitch1, c.pitch1, 1e-12) << c.note << " " << c.keyShift;
    EXPECT_NEAR(call.pitch2, c.pitch2, 1e-12) << c.note << " " << c.keyShift;
    // The increment comes from equal temperament around note 69: pitch 57 is one octave down, so
    // 220 / 44100.
    EXPECT_NEAR(call.base2, std::exp2((c.pitch2 - 69) / 12) * 440 / 44100, 1e-15);
  }
}

TEST(Oscillators, RowsAndMuting) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  p[param::kOsc2Pitch] = 64;
  p[param::kOsc2Fine] = 64;
  p[param::kOscKeyShift] = 1;
  p[param::kSubGain] = 50;
  OscCall c = setupOscillators({127, 127.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  // Note 127 plus a key shift of 1 is past the top of the range. Osc1 is then muted and its row is
  // held at 127, which keeps the table index valid; the sub goes silent with it despite its gain
  // of 50.
  EXPECT_EQ(c.note1, 128);
  EXPECT_TRUE(c.osc1Muted);
  EXPECT_EQ(c.osc1Row, 127);
  EXPECT_EQ(c.osc1(0.3, 0.5), 0.0);
  EXPECT_EQ(c.sub(0.3), 0.0);
  std::uint32_t noise = kNoiseSeed;
  EXPECT_TRUE(c.osc2Muted);  // osc2 tracks osc1 here
  EXPECT_EQ(c.osc2(0.3, noise, 0.5), 0.0);
  // Shape 4 is noise, which has no pitch, so the out-of-range note doesn't mute it.
  p[param::kOsc2Shape] = 4;
  c = setupOscillators({127, 127.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  EXPECT_FALSE(c.osc2Muted);
  EXPECT_NE(c.osc2(0.3, noise, 0.5), 0.0);
  // osc2 sounds while osc1 is muted when its own note stays in range.
  p[param::kOsc2Shape] = 1;
  // Osc2 pitch 0 lies 60 semitones below osc1, so osc2 lands on 128 - 60 = 68 and isn't muted.
  p[param::kOsc2Pitch] = 0;
  c = setupOscillators({127, 127.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  EXPECT_FALSE(c.osc2Muted);
  EXPECT_NE(c.osc2(0.3, noise, 0.5), 0.0);
  // Low notes read row 0 and are never muted; rounding halves away from zero.
  p[param::kOscKeyShift] = -24;
  // 10 - 24 = -14 lies below the tables, and the row is held at 0.
  c = setupOscillators({10, 10.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  EXPECT_EQ(c.osc1Row, 0);
  EXPECT_FALSE(c.osc1Muted);
  p[param::kOscKeyShift] = 0;
  c = setupOscillators({60, 60.0, 0.5, 44100.0, 0.0}, p.data(), *tables);
  EXPECT_EQ(c.note1, 61);
  c = setupOscillators({60, 60.0, 0.0, 44100.0, -0.5}, p.data(), *tables);
  EXPECT_EQ(c.note1, 60);  // 59.5 rounds away from zero
  // The notes round as std::lround does, on both sides of zero and next to the halves.
  p[param::kOsc2Pitch] = 70;  // osc2 rounds a pitch of its own
  // Notes 0 and 1 reach the negative halves, where rounding methods differ: note 0 with bend -0.5
  // must give -1, while adding a half and flooring would give 0.
  for (int note : {0, 1, 60, 127}) {
    for (double bend : {-24.5, -1.5, -0.5000000001, -0.5, -0.4999999999, 0.0, 0.4999999999, 0.5, 2.5, 24.5}) {
      c = setupOscillators({note, double(note), 0.0, 44100.0, bend}, p.data(), *tables);
      EXPECT_EQ(c.note1, std::lround(c.pitch1 + bend)) << note << " " << bend;
      EXPECT_EQ(c.note2, std::lround(c.pitch2 + bend)) << note << " " << bend;
    }
  }
}

TEST(Oscillators, SubOscillator) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  p[param::kSubGain] = 127;
  p[param::kSubOctave] = 1;
  p[param::kSubShape] = 3;
  // The sub must ignore this setting: its pulse is compared below with a read at width 0.5.
  p[param::kOscPulseWidth] = 20;
  OscCall c = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  // One octave down means both a row 12 lower, 60 - 12 = 48, and half the osc1 increment. The row
  // and the pitch have to move together, since the row is chosen for the note that sounds.
  EXPECT_EQ(c.subRow, 48);
  const OscIncrements inc = staticIncrements(c, 0, 0);
  EXPECT_EQ(inc.sub, inc.osc1 * 0.5);
  for (double ph : {0.0, 0.1, 0.6, 0.99}) EXPECT_EQ(c.sub(ph), readPulse(tables->saw[48], ph, 0.5));
  EXPECT_DOUBLE_EQ(c.subFrac, 127.0 / 159.0);
  // The two shares add up to one, so osc1 keeps 32/159, about a fifth, even with the sub at full
  // gain.
  EXPECT_DOUBLE_EQ(c.blend(1.0, 0.0), 32.0 / 159.0);

  // The setting and the code stored in the call are numbered differently: setting 3, the pulse
  // tested above, becomes code 2.
  const struct { int shape; std::int32_t code; } shapes[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}};
  for (const auto& s : shapes) {
    p[param::kSubShape] = s.shape;
    p[param::kSubOctave] = 0;
    c = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
    EXPECT_EQ(c.subCode, s.code);
    EXPECT_EQ(c.subRow, 60);
  }
  p[param::kSubGain] = 0;
  c = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
  EXPECT_EQ(c.sub(0.25), 0.0);
  // With gain 0 the blend returns osc1 exactly, even when a nonzero sub value is passed in.
  EXPECT_EQ(c.blend(0.7, 0.3), 0.7);
}

TEST(Oscillators, PulseWidthAndShape) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  // The width is the setting over 254, so 127 is half a cycle. Settings 0 and 1 would fall below
  // the minimum and are both held at 1.25/254.
  const struct { int value; double width; } widths[] = {
      {0, 1.25 / 254}, {1, 1.25 / 254}, {2, 2.0 / 254}, {127, 0.5}, {127 - 1, 126.0 / 254}};
  for (const auto& w : widths) {
    p[param::kOscPulseWidth] = w.value;
    EXPECT_DOUBLE_EQ(setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables).pulseWidth, w.width);
  }
  EXPECT_EQ(clampPulseWidth(2.0), kMaxPulseWidth);
  EXPECT_EQ(clampPulseWidth(-1.0), kMinPulseWidth);
  // Near +w for the first 1 - w of the cycle, near w - 1 for its last w, no DC.
  const WaveTable& saw = tables->saw[40];
  for (double w : {0.5, 0.25, 0.1}) {
    double mean = 0;
    const int n = 4096;
    // Sampling at the midpoints (i + 0.5) / n keeps the reads off the cycle's ends. For w = 0.25
    // the expected shape is 0.25 over three quarters and -0.75 over one quarter, which cancels to
    // 0.
    for (int i = 0; i < n; ++i) mean += readPulse(saw, (i + 0.5) / n, w) / n;
    EXPECT_NEAR(mean, 0.0, 2e-3) << w;
    // Both reads sit in the middle of a flat part, as far from its edges as possible: for w = 0.25
    // at phases 0.375 and 0.875.
    EXPECT_NEAR(readPulse(saw, (1 - w) / 2, w), w, 0.03) << w;
    EXPECT_NEAR(readPulse(saw, 1 - w / 2, w), w - 1, 0.03) << w;
  }
}

TEST(Oscillators, SineNoiseAndCubicReads) {
  EXPECT_EQ(readSine(0.0), 0.0);
  // The peak falls about 5.6e-8 short of 1, inside the 1e-7 allowed in the sweep below.
  EXPECT_EQ(readSine(0.25), 0.9999999437410511);
  EXPECT_EQ(readSine(0.5), 0.0);
  // The second half of the cycle starts at negative zero. The comparison above can't see that,
  // because -0.0 == 0.0.
  EXPECT_TRUE(std::signbit(readSine(0.5)));
  EXPECT_EQ(readSine(0.75), -0.9999999437410511);
  for (double ph = 0; ph < 1; ph += 0.01) EXPECT_NEAR(readSine(ph), std::sin(2 * std::numbers::pi * ph), 1e-7);

  std::uint32_t state = kNoiseSeed;
  // A fixed seed makes the sequence repeatable: sixteen low values, then high, low, high. The loop
  // after it checks that the state stays within 20 bits.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nextNoise(state), -kNoiseLevel) << i;
  EXPECT_EQ(nextNoise(state), kNoiseLevel);
  EXPECT_EQ(nextNoise(state), -kNoiseLevel);
  EXPECT_EQ(nextNoise(state), kNoiseLevel);
  for (int i = 0; i < 100000; ++i) {
    nextNoise(state);
    ASSERT_LT(state, 1u << 20);
  }

  // A phase that rounds up to a whole cycle reads the copy of the first segment.
  auto tables = WaveTableSet::forSampleRate(44100.0);
  const WaveTable& t = tables->saw[60];
  EXPECT_EQ(readCubic(t, 1.0), t.segments[0].y);
  EXPECT_EQ(readCubic(t, 5.0 / t.size), t.segments[5].y);
  // A phase of 5.25 / size lies a quarter of the way into segment 5. The fraction is held as a
  // float so that the expected polynomial is evaluated in float, which the exact comparison
  // depends on.
  const float f = 0.25f;
  const CubicSegment& s = t.segments[5];
  EXPECT_EQ(readCubic(t, 5.25 / t.size), ((s.c3 * f + s.c2) * f + s.c1) * f + s.y);
}

TEST(Oscillators, MixLevels) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  // Mix over 127 is osc2's share and osc1 takes the rest: 64 gives 63/127 and 64/127. Sub gain
  // leaves both levels alone, because the sub is carved out of osc1's share.
  const struct { int mix; int sub; double l1; double l2; } cases[] = {
      {0, 0, 1, 0}, {0, 90, 1, 0}, {127, 0, 0, 1}, {127, 127, 0, 1}, {64, 0, 63.0 / 127, 64.0 / 127}};
  for (const auto& c : cases) {
    p[param::kOscMix] = c.mix;
    p[param::kSubGain] = c.sub;
    const OscCall call = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
    EXPECT_DOUBLE_EQ(call.osc1Level, c.l1) << c.mix << " " << c.sub;
    EXPECT_DOUBLE_EQ(call.osc2Level, c.l2) << c.mix << " " << c.sub;
  }
  for (int mix : {10, 64, 100})
    for (int sub : {1, 32, 127}) {
      p[param::kOscMix] = mix;
      p[param::kSubGain] = sub;
      const OscCall c = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *tables);
      // osc1, sub and osc2 weights add up to one.
      EXPECT_NEAR(c.osc1Level * (1 - c.subFrac) + c.osc1Level * c.subFrac + c.osc2Level, 1.0, 1e-15);
    }
}

TEST(Oscillators, PhasesStayInACycleAndFramesDoNotAllocate) {
  auto tables = WaveTableSet::forSampleRate(44100.0);
  auto p = defaults();
  p[param::kSubGain] = 40;
  p[param::kOsc2Shape] = 4;
  const OscCall c = setupOscillators({100, 100.0, 0.0, 44100.0, 3.0}, p.data(), *tables);
  double a = 0.9, b = 0.5, d = 0.2;
  std::uint32_t noise = kNoiseSeed;
  // Counting starts after the setup, so only the per-frame work has to be free of allocations.
  vey::test::AllocationCounter counter;
  double sum = 0;
  // The second set has negative steps and one of more than a cycle, so the wrap must cope with
  // both directions and with several cycles: subtracting 1 once would leave 2.5 out of range.
  for (OscIncrements inc : {staticIncrements(c, 5, -3), OscIncrements{-0.3, 2.5, -1.75}}) {
    for (int i = 0; i < 1000; ++i) {
      sum += c.osc2(d, noise, c.pulseWidth) + c.blend(c.osc1(a, c.pulseWidth), c.sub(b));
      advancePhases(a, b, d, inc);
      ASSERT_TRUE(a >= 0 && a < 1 && b >= 0 && b < 1 && d >= 0 && d < 1);
    }
  }
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}
