// The tempo delay: its time in beats at the host tempo (to the frame), spread, balance, the three
// routings, feedback, flush, sleep and the set-up for a new rate, measured with impulses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/effects/tempo_delay.h"
#include "engine/value_tables.h"
#include "tests/engine/effect_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::Stereo;

Params delayParams(int time, int feedback, int dryWet, int type = kDelayStraight, int spread = 64, int tone = 64) {
  return test::paramsWith({{param::kDelayOn, 1}, {param::kDelayTime, time}, {param::kDelayFeedback, feedback},
                           {param::kDelayDryWet, dryWet}, {param::kDelayType, type},
                           {param::kDelaySpread, spread}, {param::kDelayTone, tone}});
}

struct DelayRig {
  TempoDelay delay;
  Params p;
  double tempo = 120.0;
  explicit DelayRig(const Params& params, double rate = 44100.0) : p(params) { delay.setSampleRate(rate); }
  test::Process run() {
    return [this](float* l, float* r, int n) { delay.process(l, r, n, p.data(), tempo); };
  }
  Stereo impulse(std::size_t frames, bool leftOnly = false) {
    Stereo s(frames);
    s.l[0] = 1.0f;
    if (!leftOnly) s.r[0] = 1.0f;
    test::runBlocks(run(), s, 4096);
    return s;
  }
};

// Frames of every sample above `floor` in x.
std::vector<std::size_t> hits(const std::vector<float>& x, float floor = 1e-6f) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > floor) at.push_back(i);
  return at;
}

TEST(TempoDelayTables, ToneCorners) {
  EXPECT_EQ(DelayToneTable.size(), 128u);
  for (int i = 0; i <= 63; ++i) {
    const double want = 200.046 * std::pow(22000.15 / 200.046, i / 63.0);
    EXPECT_NEAR(DelayToneTable[i], want, want * 3e-4) << i;
  }
  EXPECT_EQ(DelayToneTable[64], 0.0f);
  EXPECT_EQ(DelayToneTable[65], 10.1288f);
  EXPECT_EQ(DelayToneTable[100], 435.35f);
  EXPECT_EQ(DelayToneTable[127], 8000.1f);
}

TEST(TempoDelayTime, EchoLandsOnTheBeatToTheFrame) {
  const struct { double tempo, rate; int time, spread; std::size_t left, right; } cases[] = {
      {120, 44100, 8, 64, 11024, 11024},    // half a beat: 4 * floor(2756.25)
      {120, 44100, 0, 64, 4, 4},            // the 0.1 ms minimum
      {97, 48000, 12, 64, 29688, 29688},    // one beat: 4 * floor(7422.68)
      {10, 44100, 12, 64, 132300, 132300},  // below 20 BPM plays as 20
      {20, 44100, 19, 64, 396900, 396900},  // 4 beats = 12 s, cut at the 9 s line
      {NAN, 44100, 8, 64, 11024, 11024},    // a non-finite tempo plays as 120
      {INFINITY, 44100, 8, 64, 11024, 11024},
      {120, 44100, 8, 127, 11024 + 4410, 11024},
      {120, 44100, 8, 1, 11024, 11024 + 4410},
      {120, 44100, 8, 65, 11028, 11024},
      {120, 44100, 0, 127, 4410, 4},        // the spread alone when it is longer
      {140, 96000, 16, 43, 82284, 82284 + 96},  // 2 beats; 21 steps of spread = 1 ms
  };
  for (const auto& c : cases) {
    DelayRig rig(delayParams(c.time, 0, 127, kDelayStraight, c.spread), c.rate);
    rig.tempo = c.tempo;
    Stereo out = rig.impulse(std::max(c.left, c.right) + 100);
    EXPECT_EQ(hits(out.l), std::vector<std::size_t>{c.left}) << c.tempo << " " << c.time << " " << c.spread;
    EXPECT_EQ(hits(out.r), std::vector<std::size_t>{c.right}) << c.tempo << " " << c.time << " " << c.spread;
    EXPECT_EQ(out.l[c.left], 1.0f);
  }
}

TEST(TempoDelayTime, ChangesGlide) {
  DelayRig rig(delayParams(8, 0, 64));
  Stereo s = test::noise(4410, 0.1);
  test::runBlocks(rig.run(), s);
  ASSERT_EQ(rig.delay.time[0], 11024.0);
  rig.p[param::kDelayTime] = 12;  // to 22048 frames
  Stereo t = test::noise(9482, 0.1);  // 0.215 s
  test::runBlocks(rig.run(), t);
  EXPECT_NEAR(rig.delay.time[0], 22048.0 - 11024.0 * std::exp(-1.0), 2.0);
}

TEST(TempoDelayMix, DryAndWetFollowTheBalance) {
  const struct { int dryWet; double dry, wet; } cases[] = {
      {0, 1.0, 0.0}, {64, 1.0, 64 / 64.5}, {65, 62 / 63.0, 1.0}, {127, 0.0, 1.0}};
  for (const auto& c : cases) {
    DelayRig rig(delayParams(0, 0, c.dryWet));
    Stereo out = rig.impulse(16);
    EXPECT_FLOAT_EQ(out.l[0], c.dry) << c.dryWet;
    EXPECT_FLOAT_EQ(out.l[4], c.wet) << c.dryWet;
  }
}

TEST(TempoDelayRouting, StraightCrossedAndPingPong) {
  const std::size_t tl = 11024 + 4410, tr = 11024;  // spread 127 makes the left side longer
  {
    DelayRig rig(delayParams(8, 0, 127, kDelayStraight, 127));
    Stereo out = rig.impulse(40000, true);
    EXPECT_EQ(hits(out.l), std::vector<std::size_t>{tl});
    EXPECT_TRUE(hits(out.r).empty());
  }
  {
    DelayRig rig(delayParams(8, 0, 127, kDelayCrossed, 127));
    Stereo out = rig.impulse(40000, true);
    EXPECT_TRUE(hits(out.l).empty());
    EXPECT_EQ(hits(out.r), std::vector<std::size_t>{tr});
  }
  {
    DelayRig rig(delayParams(8, 0, 127, kDelayPingPong, 127));
    Stereo out = rig.impulse(80000, true);
    EXPECT_EQ(hits(out.l), std::vector<std::size_t>{tl});
    EXPECT_EQ(hits(out.r), std::vector<std::size_t>{tl + tr});
    EXPECT_FLOAT_EQ(out.l[tl], 0.5f);
    EXPECT_FLOAT_EQ(out.r[tl + tr], 0.5f);
  }
}

TEST(TempoDelayRouting, FeedbackScalesEachRepeat) {
  for (int type : {kDelayStraight, kDelayCrossed, kDelayPingPong}) {
    DelayRig rig(delayParams(5, 64, 127, type));  // a quarter beat: 5512 frames
    Stereo out = rig.impulse(5 * 5512 + 10);
    const std::vector<float>& ch = type == kDelayPingPong ? out.r : out.l;
    const std::size_t first = type == kDelayPingPong ? 2 * 5512 : 5512;
    const std::size_t step = type == kDelayPingPong ? 2 * 5512 : 5512;  // ping-pong repeats after both sides
    EXPECT_NEAR(ch[first + step] / ch[first], 64 / 127.0, 1e-6) << type;
  }
}

TEST(TempoDelayFlush, FadesOutDiscardsAndFadesBackIn) {
  DelayRig rig(delayParams(8, 0, 127));
  Stereo warm(20000, 1.0f);
  test::runBlocks(rig.run(), warm);
  ASSERT_EQ(warm.l.back(), 1.0f);  // the DC echo
  rig.delay.startFlush();
  const int length = rig.delay.flushLength;
  EXPECT_EQ(length, 661);
  Stereo head(10, 1.0f);
  rig.delay.process(head.l.data(), head.r.data(), 10, rig.p.data(), 120.0);
  rig.delay.startFlush();  // a running flush is not restarted
  EXPECT_EQ(rig.delay.flushCountdown, length - 10);
  for (int i = 0; i < 10; ++i) ASSERT_NEAR(head.l[i], (length - 1 - i) / double(length), 1e-6) << i;
  Stereo s(length + 11024 + length + 100, 1.0f);
  test::runBlocks(rig.run(), s, 512);
  for (int i = 0; i < length - 10 - 1; ++i) ASSERT_NEAR(s.l[i], (length - 11 - i) / double(length), 1e-6) << i;
  // The lines are discarded at the flush's end; the new input fades in over the same length.
  const int end = length - 11;
  for (int i = end; i < end + 11024; ++i) ASSERT_EQ(s.l[i], 0.0f) << i;
  for (int i = 0; i < length; ++i) ASSERT_NEAR(s.l[end + 11024 + i], double(i) / length, 1e-6) << i;
  EXPECT_EQ(s.l.back(), 1.0f);
}

TEST(TempoDelaySleep, SilenceSleepsAndTheNextNoteStartsWithEmptyLines) {
  DelayRig rig(delayParams(8, 0, 100));
  Stereo first = rig.impulse(4096);
  EXPECT_FALSE(rig.delay.asleep);  // the echo is still owed
  Stereo silence(3 * 4096);
  test::runBlocks(rig.run(), silence);
  EXPECT_EQ(hits(silence.l), std::vector<std::size_t>{11024 - 4096});
  EXPECT_TRUE(rig.delay.asleep);

  // While asleep the buffers are left alone and aux buffers are cleared.
  Stereo aux(64, 0.3f), quiet(64);
  rig.delay.process(quiet.l.data(), quiet.r.data(), 64, rig.p.data(), 120.0, aux.l.data(), aux.r.data());
  EXPECT_EQ(aux.l, std::vector<float>(64, 0.0f));

  // A longer time chosen while asleep is in place when the next note wakes the delay.
  rig.p[param::kDelayTime] = 12;
  Stereo wait(44100 * 5);
  test::runBlocks(rig.run(), wait, 4096);
  Stereo next = rig.impulse(30000);
  const std::vector<std::size_t> at = hits(next.l, 1e-4f);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], 0u);
  EXPECT_EQ(at[1], 22048u);
}

TEST(TempoDelayAux, EchoesGoToTheAuxBuffers) {
  DelayRig rig(delayParams(0, 50, 64));
  Stereo in = test::noise(2048, 0.5), main = in, aux(2048);
  for (int pos = 0; pos < 2048; pos += 256)
    rig.delay.process(main.l.data() + pos, main.r.data() + pos, 256, rig.p.data(), 120.0, aux.l.data() + pos, aux.r.data() + pos);
  EXPECT_EQ(main.l, in.l);  // dry 1, no echo
  EXPECT_NEAR(aux.l[4], in.l[0] * (64 / 64.5), 1e-6);
}

TEST(TempoDelayLowRate, ShortestDelayReadsTheNewestFrame) {
  DelayRig rig(delayParams(0, 0, 127), 8000.0);
  Stereo in = test::noise(8000 * 10, 0.5);  // more than fills the 9 s lines
  Stereo out = in;
  test::runBlocks(rig.run(), out);
  for (std::size_t i = 80000 - 1000; i < 80000; ++i) ASSERT_EQ(out.l[i], in.l[i - 1]) << i;
}

TEST(TempoDelayRate, NewRateClearsTheLinesAndAFailedOneChangesNothing) {
  DelayRig rig(delayParams(8, 120, 64));
  Stereo s = test::noise(44100, 0.5);
  test::runBlocks(rig.run(), s);
  rig.delay.setSampleRate(48000.0);
  EXPECT_EQ(rig.delay.lineL.size(), 432004u);
  EXPECT_TRUE(std::all_of(rig.delay.lineL.begin(), rig.delay.lineL.end(), [](float x) { return x == 0.0f; }));
  EXPECT_EQ(rig.delay.time[0], -1.0);

  test::runBlocks(rig.run(), s);
  const std::vector<float> before = rig.delay.lineR;
  EXPECT_THROW(rig.delay.setSampleRate(1e300), std::bad_alloc);
  EXPECT_EQ(rig.delay.sampleRate, 48000.0);
  EXPECT_EQ(rig.delay.lineR, before);
}

}  // namespace
}  // namespace vey::tv
