// The chorus and flanger: base delay, comb feedback, the LFO-driven taps of each type, the aux
// path for delay echoes, sleep, and the set-up for a new rate. A ramp input reads a tap's delay
// straight off the output, since linear interpolation of a ramp is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/effects/chorus.h"
#include "engine/fp_mode.h"
#include "tests/engine/effect_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSlope = 4e-5;  // of the ramp input, per frame: within full scale for 25000 frames

Params chorusParams(int type, int time, int depth, int rate, int feedback = 64, int level = 127) {
  return test::paramsWith({{param::kChorusOn, 1}, {param::kChorusType, type}, {param::kChorusTime, time},
                           {param::kChorusDepth, depth}, {param::kChorusRate, rate},
                           {param::kChorusFeedback, feedback}, {param::kChorusLevel, level}});
}

struct ChorusRig {
  Chorus chorus;
  Params p;
  explicit ChorusRig(const Params& params, double rate = 44100.0) : p(params) { chorus.setSampleRate(rate); }
  test::Process run() { return test::processOf(chorus, p); }
};

Stereo ramp(std::size_t n) {
  Stereo s(n);
  for (std::size_t i = 0; i < n; ++i) s.l[i] = s.r[i] = static_cast<float>(kSlope * double(i));
  return s;
}

// Delay of the (sum of the) taps at frame i: out = x + sum over taps of x(i - t).
double tapDelay(const std::vector<float>& in, const std::vector<float>& out, std::size_t i, int taps = 1) {
  return ((taps + 1) * double(in[i]) - double(out[i])) / kSlope;
}

TEST(ChorusTables, EntriesAndCounts) {
  EXPECT_EQ(ChorusDelayTable.size(), 128u);
  EXPECT_EQ(ChorusDelayTable[0], 2);
  EXPECT_EQ(ChorusDelayTable[63], 643);
  EXPECT_EQ(ChorusDelayTable[64], 666);
  EXPECT_EQ(ChorusDelayTable[127], 1323);
  EXPECT_EQ(ChorusCorrFreqs.size(), 4u);
  EXPECT_EQ(ChorusCorrGains.size(), 4u);
  EXPECT_EQ(ChorusCorrGains[3], 0.62);
}

TEST(ChorusLfo, RateCurve) {
  EXPECT_EQ(Chorus::lfoRate(0), 0.01);
  EXPECT_NEAR(Chorus::lfoRate(1), 0.021636988961695164, 1e-12);
  EXPECT_NEAR(Chorus::lfoRate(64), 2.9409, 1e-12);
  EXPECT_NEAR(Chorus::lfoRate(127), 399.72719056757325, 1e-9);
}

TEST(ChorusComb, BaseDelayAndFeedbackSign) {
  const struct { double rate; int time, feedback; std::size_t d; double k; } cases[] = {
      {48000, 0, 64, 2, 0.0},      // 2 * 48000 / 44100 = 2.18
      {44100, 127, 64, 1323, 0.0}, {96000, 64, 64, 1450, 0.0},
      {44100, 9, 0, 12, -0.99},    {44100, 9, 127, 12, 63 * 0.99 / 64}};
  for (const auto& c : cases) {
    ChorusRig rig(chorusParams(1, c.time, 0, 64, c.feedback), c.rate);
    Stereo s(4 * c.d + 1);
    s.l[0] = s.r[0] = 1.0f;
    test::runBlocks(rig.run(), s);
    EXPECT_EQ(s.l[0], 1.0f);
    for (std::size_t i = 1; i < s.size(); ++i) {
      const double want = i % c.d ? 0.0 : std::pow(c.k, double(i / c.d - 1));
      ASSERT_NEAR(s.l[i], want, 1e-6) << c.rate << " " << c.time << " " << i;
      ASSERT_EQ(s.l[i], s.r[i]);
    }
  }
}

TEST(ChorusTaps, SingleTapTypesFollowTheLfo) {
  const double rate = 44100.0, r = Chorus::lfoRate(64), d = 666.0;
  for (int type : {1, 2}) {
    ChorusRig rig(chorusParams(type, 64, 127, 64));  // full depth: the taps swing between 0 and 2d
    Stereo in = ramp(20000), out = in;
    test::runBlocks(rig.run(), out, 4096);
    for (std::size_t i = 1400; i < in.size(); i += 7) {
      const double w = kTwoPi * r * double(i) / rate;
      ASSERT_NEAR(tapDelay(in.l, out.l, i), std::max(0.0, d + d * std::sin(w)), 0.02) << type << " " << i;
      const double right = type == 1 ? d + d * std::sin(w) : d - d * std::cos(w);
      ASSERT_NEAR(tapDelay(in.r, out.r, i), std::max(0.0, right), 0.02) << type << " " << i;
    }
  }
  // Types 2 and 3 are one and the same.
  ChorusRig two(chorusParams(2, 40, 90, 70, 30, 100)), three(chorusParams(3, 40, 90, 70, 30, 100));
  Stereo a = test::noise(9000, 0.5), b = a;
  test::runBlocks(two.run(), a);
  test::runBlocks(three.run(), b);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(ChorusTaps, QuadTypeMixesFourTapsInQuadrature) {
  const double rate = 44100.0, r = Chorus::lfoRate(64), d = 666.0, c = 0.09275716649312171 * d;
  ChorusRig rig(chorusParams(4, 64, 64, 64));
  Stereo in = ramp(12000), out = in;
  test::runBlocks(rig.run(), out, 4096);
  for (std::size_t i = 1000; i < in.size(); i += 5) {
    const double w = kTwoPi * r * double(i) / rate;
    ASSERT_NEAR(tapDelay(in.l, out.l, i, 2), 2 * d + c * (std::sin(w) - std::cos(w)), 0.03) << i;
    ASSERT_NEAR(tapDelay(in.r, out.r, i, 2), 2 * d + c * (std::cos(w) - std::sin(w)), 0.03) << i;
  }
}

TEST(ChorusTaps, FastLfoExcursionIsCorrected) {
  ChorusRig rig(chorusParams(1, 127, 127, 127));
  Stereo in = ramp(8000), out = in;
  test::runBlocks(rig.run(), out, 4096);
  double lo = 1e9, hi = -1e9;
  for (std::size_t i = 3000; i < in.size(); ++i) {
    lo = std::min(lo, tapDelay(in.l, out.l, i));
    hi = std::max(hi, tapDelay(in.l, out.l, i));
  }
  EXPECT_NEAR(hi - 1323.0, 820.49, 0.5);  // 1323 * 0.6202
  EXPECT_NEAR(1323.0 - lo, 820.49, 0.5);
}

TEST(ChorusAux, DelayEchoesPassAtUnityWhateverTheLevel) {
  ChorusRig rig(chorusParams(1, 9, 0, 64, 64, 0));  // d = 12
  Stereo main(64), aux(64);
  aux.l[0] = 0.5f;
  aux.r[3] = -0.25f;
  rig.chorus.process(main.l.data(), main.r.data(), 64, rig.p.data(), aux.l.data(), aux.r.data());
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(main.l[i], i == 12 ? 0.5f : 0.0f) << i;
    ASSERT_EQ(main.r[i], i == 15 ? -0.25f : 0.0f) << i;
  }
  // Without aux buffers after calls with them, the aux lines are cleared.
  Stereo next(8);
  rig.chorus.process(next.l.data(), next.r.data(), 8, rig.p.data());
  EXPECT_TRUE(std::all_of(rig.chorus.lines[2].begin(), rig.chorus.lines[2].end(), [](float x) { return x == 0.0f; }));
}

TEST(ChorusSleep, FallsAsleepKeepsItsLfoAndWakes) {
  ChorusRig rig(chorusParams(2, 64, 64, 90, 100));
  const std::size_t n = rig.chorus.lines[0].size();
  Stereo burst = test::noise(512, 0.5);
  test::runBlocks(rig.run(), burst);
  Stereo silence(n + 60000);  // the feedback tail dies first
  test::runBlocks(rig.run(), silence);
  ASSERT_TRUE(rig.chorus.asleep);
  for (const auto& line : rig.chorus.lines) EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](float x) { return x == 0.0f; }));

  const double phase = rig.chorus.lfoPhase;
  Stereo quiet(1000);
  rig.chorus.process(quiet.l.data(), quiet.r.data(), 1000, rig.p.data());
  EXPECT_NEAR(rig.chorus.lfoPhase, frac(phase + 1000 * Chorus::lfoRate(90) / 44100.0), 1e-12);
  rig.chorus.advanceLfo(500, rig.p.data());  // the chain's call while the chorus is off
  EXPECT_NEAR(rig.chorus.lfoPhase, frac(phase + 1500 * Chorus::lfoRate(90) / 44100.0), 1e-12);

  Stereo note(16);
  note.l[0] = 1.0f;
  rig.chorus.process(note.l.data(), note.r.data(), 16, rig.p.data());
  EXPECT_FALSE(rig.chorus.asleep);
}

TEST(ChorusRate, NewRateClearsTheLinesAndAFailedOneChangesNothing) {
  ChorusRig rig(chorusParams(4, 100, 100, 100, 120));
  Stereo s = test::noise(8192, 0.5);
  test::runBlocks(rig.run(), s);
  rig.chorus.setSampleRate(48000.0);
  EXPECT_EQ(rig.chorus.lines[1].size(), 3844u);
  for (const auto& line : rig.chorus.lines) EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](float x) { return x == 0.0f; }));
  Stereo silent(4096);
  test::runBlocks(rig.run(), silent);
  EXPECT_TRUE(std::all_of(silent.l.begin(), silent.l.end(), [](float x) { return x == 0.0f; }));

  test::runBlocks(rig.run(), s);
  const Chorus::Lines before = rig.chorus.lines;
  EXPECT_THROW(rig.chorus.setSampleRate(1e300), std::bad_alloc);
  EXPECT_EQ(rig.chorus.lines, before);
  EXPECT_EQ(rig.chorus.sampleRate, 48000.0);
}

TEST(ChorusBounds, ExtremeSettingsStayInsideTheLinesAndFinite) {
  DenormalGuard ftz;  // as render runs the effects
  for (double rate : {22050.0, 44100.0, 192000.0})
    for (int lfo : {0, 1, 64, 127})
      for (int feedback : {0, 127}) {
        ChorusRig rig(chorusParams(4, 127, 127, lfo, feedback), rate);
        Stereo s = test::noise(20000, 1.0, lfo + feedback);
        test::runBlocks(rig.run(), s, 4096);
        EXPECT_TRUE(test::allFinite(s)) << rate << " " << lfo << " " << feedback;
      }
}

// Feedback near 1 on the shortest line makes a comb that would lift a steady input up to
// 1 / (1 - |k|) times (100 at chorus_feedback 0, 39 at 127). The lines store no more than 1.5 from
// inputs within 1, so an output is bounded by its dry part plus 1.5 for every tap it reads: 2.5 for
// one tap, 4 for the quad type's two or for one tap and the delay's echoes through it, 7 for the
// quad type with echoes (which without feedback already reaches 5). The resonance still rings the
// lines up into the knee, and the ringing dies once the input stops.
TEST(ChorusBounds, FullFeedbackOnTheShortestLineStaysWithinItsBound) {
  DenormalGuard ftz;  // as render runs the effects
  enum Signal { Impulse, Resonance, Noise };
  double loudest[2] = {};  // without and with echoes
  for (double rate : {22050.0, 44100.0, 48000.0, 192000.0})
    for (int type : {3, 4})
      for (int feedback : {0, 127})
        for (bool echoes : {false, true})
          for (Signal signal : {Impulse, Resonance, Noise}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, type " << type << ", feedback " << feedback
                                              << (echoes ? ", echoes" : "") << ", signal " << int(signal));
            ChorusRig rig(chorusParams(type, 0, 0, 64, feedback, 127), rate);
            // The delay's echoes at the worst: the input itself, in phase and at full scale.
            const test::Process run = !echoes ? rig.run() : [&rig](float* l, float* r, int n) {
              const std::vector<float> echoL(l, l + n), echoR(r, r + n);
              rig.chorus.process(l, r, n, rig.p.data(), echoL.data(), echoR.data());
            };
            const double d = std::round(2.0 * rate / 44100.0);
            // The comb's lowest resonance above DC: the period fits the line (k > 0) or fits it
            // twice (k < 0); a cosine, so that one at half the rate is full scale too.
            const double hz = feedback > 64 ? rate / d : rate / (2.0 * d);
            const std::size_t n = std::size_t(0.25 * rate);
            Stereo s = signal == Noise ? test::noise(n, 1.0, unsigned(rate) + type) : Stereo(n);
            for (std::size_t i = 0; signal == Resonance && i < n; ++i)
              s.l[i] = s.r[i] = float(std::cos(kTwoPi * hz * double(i) / rate));
            if (signal == Impulse) s.l[0] = s.r[0] = 1.0f;
            Stereo tail(std::size_t(0.1 * rate));
            test::runBlocks(run, s, 512);
            if (signal == Resonance) {
              const auto& line = rig.chorus.lines[0];
              EXPECT_GT(std::fabs(*std::max_element(line.begin(), line.end(), [](float a, float b) {
                          return std::fabs(a) < std::fabs(b);
                        })),
                        1.3f);
            }
            test::runBlocks(run, tail, 512);
            double peak = 0.0;
            for (std::size_t i = 0; i < n; ++i)
              peak = std::max({peak, double(std::fabs(s.l[i])), double(std::fabs(s.r[i]))});
            loudest[echoes] = std::max(loudest[echoes], peak);
            EXPECT_TRUE(test::allFinite(s));
            EXPECT_LE(peak, 1.0 + 1.5 * (type == 4 ? 2 : 1) * (echoes ? 2 : 1));
            EXPECT_LT(std::fabs(tail.l.back()), 1e-6);
          }
  std::printf("loudest chorus output at the worst settings: %.3f, %.3f with echoes\n", loudest[0], loudest[1]);
}

// The stored sum is untouched up to magnitude 1, or up to the input's when that is louder (so a line
// without feedback stores its input at any level); above, it bends away smoothly, never reaching
// 1.5 times the knee.
TEST(ChorusBounds, TheLinesStoreEverySumWithinTheKneeAsItIs) {
  for (double x : {0.0, -0.0, 1e-30, 0.25, -0.7, 0.999999999, 1.0, -1.0}) EXPECT_EQ(limitStored(x, 0.0), x) << x;
  for (double x : {1.7, -2.5, 40.0}) EXPECT_EQ(limitStored(x, x), x) << x;
  EXPECT_EQ(limitStored(2.0, -3.0), 2.0);
  for (double knee : {1.0, 3.0}) {
    const double input = knee == 1.0 ? 0.5 : -knee;
    EXPECT_NEAR(limitStored(knee + 1e-6, input), knee + 1e-6, 1e-11);  // slope 1 at the knee
    double last = knee;
    for (double x : {1.01, 1.5, 2.0, 40.0, 1e6, 1e300, HUGE_VAL}) {
      const double y = limitStored(knee * x, input);
      EXPECT_GT(y, last - 1e-15) << knee << " " << x;
      EXPECT_LE(y, 1.5 * knee) << knee << " " << x;
      EXPECT_EQ(limitStored(-knee * x, input), -y) << knee << " " << x;
      last = y;
    }
    EXPECT_EQ(limitStored(HUGE_VAL, input), 1.5 * knee);
  }
}

}  // namespace
}  // namespace vey::tv
