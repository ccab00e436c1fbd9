// The envelope side of a voice: note start, release, retrigger and kill, and the amplitude gain
// smoothing on the 256-frame grid of the host block.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/param_table.h"
#include "engine/voice.h"
#include "tests/engine/param_fixtures.h"

using namespace vey::tv;

namespace {

using S = EnvelopeState;

test::Params patch(int attack, int decay, int sustain, int release) {
  return test::paramsWith({{param::kAmpAttack, attack}, {param::kAmpDecay, decay}, {param::kAmpSustain, sustain},
                           {param::kAmpRelease, release}});
}

double quantized(double v) { return std::floor(v * 2048.0) / 2048.0; }

// One rendered frame of the envelope side: the ampEnv step, then the smoothed gain.
double frame(Voice& v, std::uint64_t pos, std::uint64_t blockLength) {
  v.ampEnv.step();
  return v.smoothAmpGain(pos, blockLength);
}

}  // namespace

TEST(VoiceEnvelopes, NoteStartConfiguresAndTriggersAllThree) {
  auto p = patch(10, 20, 107, 30);
  p[param::kFilterSustain] = 21;
  p[param::kModEnvAttack] = 5;
  p[param::kModEnvDecay] = 6;
  Voice v;
  v.sampleRate = 48000.0;
  EXPECT_TRUE(v.startEnvelopes(p.data()));
  EXPECT_EQ(v.ampEnv.state, S::Attack);
  EXPECT_EQ(v.ampEnv.targetOffset, 0.0);
  EXPECT_EQ(v.ampEnv.endThreshold, kEnvelopeMargin);
  EXPECT_EQ(v.ampEnv.sampleRate, 48000.0);
  EXPECT_EQ(v.ampEnv.sustainLevel, 0.68212890625);
  EXPECT_EQ(v.filterEnv.state, S::Attack);
  EXPECT_DOUBLE_EQ(v.filterEnv.sustainLevel, 21.0 / 127.0);
  EXPECT_EQ(v.filterEnv.targetOffset, kEnvelopeMargin);
  EXPECT_EQ(v.modEnv.state, S::Attack);
  EXPECT_EQ(v.modEnv.sustainLevel, 0.0);
  EXPECT_EQ(v.modEnv.attackSetting, 5);
  // A voice taken over while sounding attacks from its level and reports that it was busy.
  v.ampEnv.level = 0.6;
  v.noteAge = 256;
  v.ampRampCount = 7;
  EXPECT_FALSE(v.startEnvelopes(p.data()));
  EXPECT_EQ(v.ampEnv.level, 0.6);
  EXPECT_EQ(v.noteAge, 0);
  EXPECT_EQ(v.ampRampCount, 0);
}

TEST(VoiceEnvelopes, StartResetsTheFilterOnlyOfAnIdleVoice) {
  auto p = patch(0, 64, 107, 78);
  Voice v;
  v.filter.setSampleRate(44100.0);
  v.filter.svfLow = 0.5;
  v.start(60, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  EXPECT_EQ(v.filter.svfLow, 0.0);
  v.filter.svfLow = 0.5;
  v.start(62, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);  // still sounding
  EXPECT_EQ(v.filter.svfLow, 0.5);
}

TEST(VoiceEnvelopes, ReleaseRetriggerAndKill) {
  auto p = patch(0, 64, 107, 78);
  Voice v;
  v.startEnvelopes(p.data());
  v.gate = true;
  for (int i = 0; i < 100; ++i) v.ampEnv.step(), v.filterEnv.step(), v.modEnv.step();
  const double modLevel = v.modEnv.level;
  const S modState = v.modEnv.state;
  v.release();
  EXPECT_FALSE(v.gate);
  EXPECT_EQ(v.ampEnv.state, S::Release);
  EXPECT_EQ(v.filterEnv.state, S::Release);
  EXPECT_EQ(v.modEnv.state, modState);  // the modulation envelope runs on

  v.noteAge = 256;
  v.ampRampCount = 5;
  v.retrigger();
  EXPECT_EQ(v.ampEnv.state, S::Attack);
  EXPECT_EQ(v.filterEnv.state, S::Attack);
  EXPECT_EQ(v.modEnv.state, S::Attack);
  EXPECT_EQ(v.modEnv.level, modLevel);
  EXPECT_EQ(v.noteAge, 256);
  EXPECT_EQ(v.ampRampCount, 5);

  v.gate = true;
  v.tail = true;
  const double filterLevel = v.filterEnv.level;
  v.kill();
  EXPECT_EQ(v.ampEnv.state, S::Idle);
  EXPECT_EQ(v.ampEnv.level, 0.0);
  EXPECT_FALSE(v.tail);
  EXPECT_TRUE(v.gate);
  EXPECT_EQ(v.filterEnv.state, S::Attack);
  EXPECT_EQ(v.filterEnv.level, filterLevel);
}

TEST(AmpSmoothing, FollowsTheLevelForTheFirst255FramesAndInAttack) {
  auto p = patch(5, 0, 40, 0);  // quick attack and decay, so every stage passes early
  Voice v;
  v.startEnvelopes(p.data());
  for (std::uint64_t pos = 0; pos < 255; ++pos) {
    const double g = frame(v, pos, 4096);
    ASSERT_EQ(g, v.ampEnv.level) << pos;
  }
  // From the first grid point with the voice ready, a sustained level becomes its quantised value.
  double g = 0;
  for (std::uint64_t pos = 255; pos < 1024; ++pos) g = frame(v, pos, 4096);
  EXPECT_EQ(v.ampEnv.state, S::DecaySustain);
  EXPECT_EQ(g, quantized(v.ampEnv.sustainLevel));
  // A retrigger hands the gain straight back to the level.
  v.retrigger();
  g = frame(v, 1024 + 100, 4096);
  EXPECT_EQ(g, v.ampEnv.level);
}

TEST(AmpSmoothing, SegmentsRunBetweenGridPointsOfTheHostBlock) {
  auto p = patch(0, 90, 0, 90);  // a long decay towards 0
  Voice v;
  v.startEnvelopes(p.data());
  std::vector<double> gains;
  std::vector<double> levels;
  for (std::uint64_t pos = 0; pos < 1000; ++pos) {
    gains.push_back(frame(v, pos, 1000));
    levels.push_back(v.ampEnv.level);
  }
  // Straight lines from 256 on: each grid point starts from the quantised level there.
  for (std::uint64_t at : {256u, 512u, 768u}) {
    EXPECT_EQ(gains[at], quantized(levels[at])) << at;
    const double step = gains[at + 1] - gains[at];
    for (std::uint64_t i = at + 1; i < std::min<std::uint64_t>(at + 256, 1000); ++i)
      ASSERT_NEAR(gains[i] - gains[i - 1], step, 1e-15) << i;
  }
  // The segment from 768 runs to the block's end: 232 frames.
  Voice w;
  w.startEnvelopes(p.data());
  for (std::uint64_t pos = 0; pos <= 768; ++pos) frame(w, pos, 1000);
  EXPECT_EQ(w.ampRampCount, 232);
  // At a segment's last frame the gain stands one step short of the next grid point's value.
  EXPECT_NEAR(gains[511] + (gains[511] - gains[510]), gains[512], 1e-12);
  // A new host block begins with a grid point.
  const double first = frame(v, 0, 1000);
  EXPECT_EQ(first, quantized(v.ampEnv.level));
  EXPECT_EQ(v.ampRampCount, 256);
}

TEST(AmpSmoothing, NoteOffMidSegmentStartsAReleaseSegmentAtOnce) {
  auto p = patch(0, 100, 127, 40);
  Voice v;
  v.startEnvelopes(p.data());
  double g = 0;
  for (std::uint64_t pos = 0; pos < 300; ++pos) g = frame(v, pos, 4096);
  const double standing = v.ampEnvRamp;
  EXPECT_EQ(g, standing);
  v.release();
  // Expected target: the level 212 steps into the release, quantised.
  Envelope ahead = v.ampEnv;
  ahead.step();
  for (int i = 0; i < 212; ++i) ahead.step();
  g = frame(v, 300, 4096);
  EXPECT_EQ(g, standing);  // the new segment starts where the old one stood
  EXPECT_EQ(v.ampRampCount, 212);
  EXPECT_EQ(v.ampRampState, int(S::Release));
  for (std::uint64_t pos = 301; pos < 512; ++pos) g = frame(v, pos, 4096);
  EXPECT_NEAR(g + v.ampRampStep, quantized(ahead.level), 1e-12);
  g = frame(v, 512, 4096);
  EXPECT_EQ(g, quantized(v.ampEnv.level));
  EXPECT_NEAR(g, quantized(ahead.level), 1e-12);
}

TEST(AmpSmoothing, FinishedReleaseGivesZero) {
  auto p = patch(0, 0, 60, 0);
  Voice v;
  v.startEnvelopes(p.data());
  for (std::uint64_t pos = 0; pos < 600; ++pos) frame(v, pos, 4096);
  v.release();
  double g = 1;
  std::uint64_t pos = 600;
  while (v.ampEnv.state != S::Idle && pos < 100000) g = frame(v, pos++, 4096);
  EXPECT_EQ(g, 0.0);
  EXPECT_EQ(frame(v, pos, 4096), 0.0);
}
