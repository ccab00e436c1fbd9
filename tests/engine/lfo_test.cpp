// The two LFOs: generator, rates, shapes and pitch steps, free running while off, the amplitude
// resampling forms and the pan law.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;

namespace {

// Runs LFO 1's step over `frames` frames in sub-blocks of 64, as the render loop does.
void runLfos(Engine& e, int frames) {
  // The last sub-block is shortened to what is left: 4410 frames run as 68 blocks of 64 and one of
  // 58. The start offset stays 0 because callers look at the LFO state afterwards, not at the
  // rows.
  for (int pos = 0; pos < frames; pos += 64) e.computeLfos(std::min(64, frames - pos), 0);
}

}  // namespace

TEST(Lfo, GeneratorAndKeySync) {
  auto e = makeEngine();
  // Both fields are moved off their synced values first, so the checks below can pass only if the
  // key sync writes them.
  test::EngineProbe::lfo(*e, 0).phase = 0.3;
  test::EngineProbe::lfoAmp(*e, 0).resetPending = false;
  e->keySyncLfo(0);
  EXPECT_EQ(e->lfo(0).phase, 0.0);
  // The old current value has moved into prevRandom. It is the same number LFO 2 still holds as
  // curRandom, as both generators start alike.
  EXPECT_EQ(e->lfo(0).prevRandom, 0.09065111493691802);
  EXPECT_NEAR(e->lfo(0).curRandom, -0.211862126365304, 1e-15);
  EXPECT_TRUE(e->smoothers().lfoAmp(0).resetPending);
  EXPECT_EQ(e->lfo(1).curRandom, 0.09065111493691802);  // the other LFO is untouched
}

TEST(Lfo, Rates) {
  struct Case { int speed, sync; double tempo, hz; };
  const Case cases[] = {
      {0, 0, 120, 1.0 / 12}, {48, 0, 120, 1.3221}, {127, 0, 120, 125.03},
      {0, 1, 120, 1.0 / 32}, {127, 1, 120, 48.0}, {127, 1, 60, 24.0},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    e->setParameter(param::kLfo1Speed, c.speed);
    e->setParameter(param::kLfo1TempoSync, c.sync);
    e->setTempo(c.tempo);
    test::EngineProbe::lfo(*e, 0).phase = 0.0;
    e->computeLfos(64, 0);
    // Phase gained in 64 frames, scaled back to Hz. The fmod matches the phase wrapping at 1, so
    // rates above 689.06 Hz would fold; the fastest case, 125.03 Hz, gains only about 0.18 of a
    // cycle.
    EXPECT_NEAR(e->lfo(0).phase * 44100.0 / 64.0, std::fmod(c.hz, 44100.0 / 64.0), c.hz * 1e-4) << c.speed;
  }
}

TEST(Lfo, ShapesAndPitchSteps) {
  // Steps are whole numbers whose sign follows the value, and they do not grow linearly with
  // depth: a full swing gives 29 at depth 19 but 640 at depth 127.
  struct Case { int type, depth; double phase, value; int steps; };
  const Case cases[] = {
      {0, 19, 0.0, 1.0, 29},   {0, 1, 0.1, 0.8, 1},    {0, 1, 0.5, 0.0, 0},     {0, 1, 0.9, -0.8, -1},
      {1, 19, 0.0, -1.0, -29}, {1, 19, 0.5, 1.0, 29},  {1, 19, 0.25, 0.0, 0},   {2, 19, 0.25, 1.0, 29},
      {2, 19, 0.5, -1.0, -29}, {5, 19, 0.25, 1.0, 29}, {5, 127, 0.25, 1.0, 640}, {5, 0, 0.25, 1.0, 0},
      {5, 19, 0.75, -1.0, -29},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    e->setParameter(param::kLfo1Dest, 2);
    e->setParameter(param::kLfo1Type, c.type);
    e->setParameter(param::kLfo1Depth, c.depth);
    e->setParameter(param::kCtrlAssign1, -1);
    test::EngineProbe::lfo(*e, 0).phase = c.phase;
    // One frame is enough, because frame 0 is evaluated at the phase just set, before the phase
    // advances.
    const LfoRows rows = e->computeLfos(1, 0);
    // ASSERT stops the test here, since the lines below dereference both rows.
    ASSERT_NE(rows.values[0], nullptr);
    ASSERT_NE(rows.pitchSteps[0], nullptr);
    EXPECT_NEAR(rows.values[0][0], c.value, 1e-12) << c.type << " at " << c.phase;
    EXPECT_EQ(rows.pitchSteps[0][0], c.steps) << c.type << " at " << c.phase << " depth " << c.depth;
  }
}

TEST(Lfo, RowsFollowSwitchAndDestination) {
  auto e = makeEngine();  // lfo1 on, filter; lfo2 on, p/w
  LfoRows rows = e->computeLfos(8, 0);
  EXPECT_NE(rows.values[0], nullptr);
  EXPECT_EQ(rows.pitchSteps[0], nullptr);
  e->setParameter(param::kLfo2On, 0);
  e->setParameter(param::kLfo1Dest, 1);
  rows = e->computeLfos(8, 0);
  EXPECT_NE(rows.pitchSteps[0], nullptr);
  EXPECT_EQ(rows.values[1], nullptr);
  EXPECT_EQ(rows.pitchSteps[1], nullptr);
}

TEST(Lfo, RunsWhileOff) {
  auto e = makeEngine();
  e->setParameter(param::kLfo1On, 0);
  test::EngineProbe::lfo(*e, 0).phase = 0.0;
  runLfos(*e, 4410);
  // Speed is not set here, so this relies on the default being 48, about 1.32 Hz. The 4410 frames
  // are a tenth of a second, which puts the phase near 0.132.
  const double increment = std::pow(2.0, 48 / 12.0367) / 12.0 / 44100.0;
  EXPECT_NEAR(e->lfo(0).phase, std::fmod(4410 * increment, 1.0), 1e-9);
}

TEST(Lfo, RandomValuesMoveOnAtEveryCycleStart) {
  auto e = makeEngine();
  e->setParameter(param::kLfo1Type, 3);
  e->setParameter(param::kLfo1Speed, 127);  // 125 Hz: a cycle every ~353 frames
  test::EngineProbe::lfo(*e, 0).phase = 0.0;
  const double first = e->lfo(0).curRandom;
  const LfoRows rows = e->computeLfos(64, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(rows.values[0][i], first);
  // 64 + 320 = 384 frames in total, just past the first cycle of about 353, so one new value has
  // been drawn.
  runLfos(*e, 320);
  EXPECT_NE(e->lfo(0).curRandom, first);
}

TEST(Lfo, AmpGridFormIsStraightBetweenHostGridKnots) {
  auto e = makeEngine();
  e->setParameter(param::kLfo1Dest, 4);  // amp, sine at 1.3 Hz: grid of 64
  e->blockPosition = 40;                 // knots fall where the host block position is a multiple of 64
  double out[256];
  for (int s = 0; s < 4; ++s) {
    const LfoRows rows = e->computeLfos(64, s * 64);
    for (int i = 0; i < 64; ++i) out[s * 64 + i] = rows.values[0][i];
  }
  // The second difference of a straight line is zero, so any bend between knots shows up here.
  for (int i = 2; i + 1 < 256; ++i) {
    // The slope may change at a knot. With the block position at 40 these are frames 24, 88, 152
    // and 216, none of them on a sub-block edge.
    if ((40 + i) % 64 == 0) continue;  // a knot
    EXPECT_NEAR(out[i + 1] - 2 * out[i] + out[i - 1], 0.0, 1e-12) << i;
  }
}

TEST(Lfo, AmpRampFormEndsOnTheNext256Point) {
  auto e = makeEngine();
  e->setParameter(param::kLfo1Dest, 4);
  e->setParameter(param::kLfo1Type, 2);  // square
  e->setParameter(param::kLfo1Speed, 60);
  e->blockPosition = 0;
  // Speed 60 is about 2.64 Hz, or some 16,700 frames a cycle, so the 512 frames rendered below
  // contain a single jump.
  const double increment = std::pow(2.0, 60 / 12.0367) / 12.0 / 44100.0;
  test::EngineProbe::lfo(*e, 0).phase = 0.5 - 100 * increment;  // the jump to -1 comes 100 frames in
  std::vector<double> out;
  for (int s = 0; s < 8; ++s) {
    const LfoRows rows = e->computeLfos(64, s * 64);
    out.insert(out.end(), rows.values[0], rows.values[0] + 64);
  }
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[99], 1.0);
  EXPECT_LT(out[120], 1.0);   // the jump is judged against the held sample for 64 frames, then ramps
  EXPECT_GT(out[200], -1.0);
  EXPECT_NEAR(out[255], -1.0, 1e-12);  // reached at the grid point
  EXPECT_EQ(out[300], -1.0);
  // The fall must be strict on every frame up to 255, which rules out a step or a plateau before
  // the grid point.
  for (int i = 130; i < 255; ++i) EXPECT_LT(out[i + 1], out[i]) << i;
}

TEST(Lfo, PanLaw) {
  // With p as the summed, depth-scaled LFO value limited to -1..1, the gains for p >= 0 fit right
  // = (1 - p)^3 and left = 1.5 - 0.5 * (1 - p)^3; negative p swaps the sides. For p = 0.5 that is
  // 0.125 and 1.4375. Two full LFOs sum to 2 but give the same gains as 1, and opposite ones
  // cancel to unity.
  struct Case { double a, b; int depthA, depthB; float left, right; };
  const Case cases[] = {
      {0.0, 0.0, 127, 0, 1.0f, 1.0f},     {1.0, 0.0, 127, 0, 1.5f, 0.0f},  {-1.0, 0.0, 127, 0, 0.0f, 1.5f},
      {0.5, 0.0, 127, 0, 1.4375f, 0.125f}, {1.0, -1.0, 127, 127, 1.0f, 1.0f}, {1.0, 1.0, 127, 127, 1.5f, 0.0f},
      {-1.0, -1.0, 127, 127, 0.0f, 1.5f},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    e->setParameter(param::kCtrlAssign1, -1);
    e->setParameter(param::kLfo1Dest, 7);
    e->setParameter(param::kLfo2Dest, 7);
    e->setParameter(param::kLfo1Depth, c.depthA);
    e->setParameter(param::kLfo2Depth, c.depthB);
    const double a[1] = {c.a}, b[1] = {c.b};
    // The inputs are read from index 0 while the gains land at frame 10, the start offset.
    EXPECT_TRUE(e->computeLfoPan(10, 1, {a, b}));
    EXPECT_FLOAT_EQ(e->lfoPanGain(0, 10), c.left) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(e->lfoPanGain(1, 10), c.right) << c.a << " " << c.b;
  }
}

TEST(Lfo, NoPanSourceLeavesUnityGains) {
  auto e = makeEngine();
  // 0.25 is a marker that shows which frames the call writes.
  test::EngineProbe::lfoPanGains(*e, 0).fill(0.25f);
  test::EngineProbe::lfoPanGains(*e, 1).fill(0.25f);
  const double a[64] = {};
  EXPECT_FALSE(e->computeLfoPan(0, 64, {a, nullptr}));  // lfo1 goes to the filter by default
  EXPECT_EQ(e->lfoPanGain(0, 63), 1.0f);
  EXPECT_EQ(e->lfoPanGain(1, 0), 1.0f);
  // Frame 64 lies past the 64 requested, so it keeps the marker.
  EXPECT_EQ(e->lfoPanGain(0, 64), 0.25f);
  e->setParameter(param::kLfo1Dest, 7);
  EXPECT_FALSE(e->computeLfoPan(0, 4, {nullptr, nullptr}));  // an LFO that is off does not pan
}
