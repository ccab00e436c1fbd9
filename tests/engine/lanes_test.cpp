// Voices rendered in SIMD lanes against the scalar renderer, bit for bit, on every lane path the
// processor runs: groups that do not fill the last lane, voices that end inside a call while the
// others of their lane go on, gliding voices (rendered alone) between laned ones, and calls whose
// variant changes from one sub-block to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/param_table.h"
#include "engine/tables/wave_tables.h"
#include "engine/voice/lanes.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/lane_paths.h"
#include "tests/engine/param_fixtures.h"

namespace vey::tv {
namespace {

using test::Params;
using test::paramsWith;

void expectSameState(const Voice& a, const Voice& b, int k) {
  SCOPED_TRACE(::testing::Message() << "voice " << k);
  EXPECT_EQ(a.osc1Phase, b.osc1Phase);
  EXPECT_EQ(a.osc2Phase, b.osc2Phase);
  EXPECT_EQ(a.subPhase, b.subPhase);
  EXPECT_EQ(a.noiseState, b.noiseState);
  EXPECT_EQ(a.stackPhases, b.stackPhases);
  EXPECT_EQ(a.ampEnv.level, b.ampEnv.level);
  EXPECT_EQ(a.ampEnv.state, b.ampEnv.state);
  EXPECT_EQ(a.filterEnv.level, b.filterEnv.level);
  EXPECT_EQ(a.filterEnv.state, b.filterEnv.state);
  EXPECT_EQ(a.modEnv.level, b.modEnv.level);
  EXPECT_EQ(a.modEnv.state, b.modEnv.state);
  EXPECT_EQ(a.filter.svfLow, b.filter.svfLow);
  EXPECT_EQ(a.filter.svfBand, b.filter.svfBand);
  EXPECT_EQ(a.filter.svfCoef, b.filter.svfCoef);
  EXPECT_EQ(a.filter.ladderCoef, b.filter.ladderCoef);
  EXPECT_EQ(a.filter.ladderFeedback, b.filter.ladderFeedback);
  EXPECT_EQ(0, std::memcmp(a.filter.ladderStages, b.filter.ladderStages, sizeof a.filter.ladderStages));
  EXPECT_EQ(a.filter.ladderOut, b.filter.ladderOut);
  EXPECT_EQ(a.filter.feedbackFollower, b.filter.feedbackFollower);
  EXPECT_EQ(a.filter.feedbackGain, b.filter.feedbackGain);
  EXPECT_EQ(a.filter.outputFollower, b.filter.outputFollower);
  EXPECT_EQ(a.filter.ladderCache.index, b.filter.ladderCache.index);
  EXPECT_EQ(a.filter.diode.states, b.filter.diode.states);
  EXPECT_EQ(a.filter.diode.prevInput, b.filter.diode.prevInput);
  EXPECT_EQ(a.filter.diode.cachedCutoff, b.filter.diode.cachedCutoff);
  EXPECT_EQ(a.filter.svfCache.index, b.filter.svfCache.index);
  EXPECT_EQ(a.ampEnvRamp, b.ampEnvRamp);
  EXPECT_EQ(a.ampRampStep, b.ampRampStep);
  EXPECT_EQ(a.ampRampCount, b.ampRampCount);
  EXPECT_EQ(a.ampRampState, b.ampRampState);
  EXPECT_EQ(a.noteAge, b.noteAge);
  EXPECT_EQ(a.tail, b.tail);
}

struct GroupCase {
  const char* name;
  Params params;
  bool lfo;  // LFO 1 on, values and pitch steps from the fixture's rows
  int velocity = 0;  // every voice at this velocity; 0: each voice its own
};

// `count` voices at different notes, velocities and pans, each released at its own frame so that
// voices end inside calls while the others of their lane still sound; host blocks of 1000 frames
// in calls of varying size. Both sets start alike; `laned` renders the group, `scalar` voice by voice.
void playGroup(const GroupCase& c, int count, double rate, std::vector<std::unique_ptr<Voice>>& scalar,
               std::vector<std::unique_ptr<Voice>>& laned, int total = 6000, int firstNote = 36) {
  auto tables = WaveTableSet::forSampleRate(rate);
  for (auto* set : {&scalar, &laned}) {
    set->clear();
    for (int k = 0; k < count; ++k) {
      auto v = std::make_unique<Voice>();
      v->sampleRate = rate;
      v->waveTables = tables;
      v->filter.setSampleRate(rate);
      v->init(k);
      v->start(firstNote + (k * 5) % 60, c.velocity > 0 ? c.velocity : 30 + (k * 37) % 98, false, c.params.data(), 0, 0.0, (k % 5 - 2) * 0.4, 0.0, k,
               0.0);
      set->push_back(std::move(v));
    }
  }
  std::vector<double> lfoValues(total + 64);
  std::vector<std::int32_t> pitchSteps(total + 64);
  for (int i = 0; i < total + 64; ++i) {
    lfoValues[i] = std::sin(i * 0.0043);
    pitchSteps[i] = (i / 45) % 7 - 3;
  }
  std::vector<float> l1(total), r1(total), l2(total), r2(total);
  const int sizes[] = {64, 17, 40, 1, 64, 33, 64, 7, 63};
  int abs = 0, n = 0;
  while (abs < total) {
    for (std::uint64_t pos = 0; pos < 1000 && abs < total;) {
      const int frames = std::min({sizes[n++ % 9], int(1000 - pos), total - abs});
      for (int k = 0; k < count; ++k) {
        if (abs >= 900 + 211 * k && abs - frames < 900 + 211 * k) {
          scalar[k]->release();
          laned[k]->release();
        }
      }
      const int dest = c.params[param::kLfo1Dest];
      const LfoBuffers lfo{c.lfo ? &lfoValues[abs] : nullptr, nullptr};
      const LfoPitchSteps steps{c.lfo && (dest == 1 || dest == 2) ? &pitchSteps[abs] : nullptr, nullptr};
      const CutoffRamp ramp{50.0 + abs * 0.002, (abs / 500) % 2 ? 0.002 : 0.0};
      std::vector<Voice*> sounding;
      for (int k = 0; k < count; ++k) {
        if (!isActive(*scalar[k])) continue;
        renderVoice(*scalar[k], &l1[abs], &r1[abs], frames, pos, 1000, c.params.data(), 0.3, lfo, steps, ramp, 0.9);
        sounding.push_back(laned[k].get());
      }
      renderVoices(sounding.data(), std::int32_t(sounding.size()), &l2[abs], &r2[abs], frames, pos, 1000,
                   c.params.data(), 0.3, lfo, steps, ramp, 0.9);
      pos += std::uint64_t(frames);
      abs += frames;
    }
  }
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(l1[i], l2[i]) << "frame " << i;
    ASSERT_EQ(r1[i], r2[i]) << "frame " << i;
  }
}

TEST(Lanes, GroupsMatchTheScalarRendererVoiceByVoice) {
  const GroupCase cases[] = {
      {"default patch (Modulated, LP24)", paramsWith({{param::kLfo1Dest, 5}, {param::kLfo1Depth, 60}}), true},
      {"LP12, filter LFO, saturation, noise",
       paramsWith({{param::kFilterType, 0}, {param::kFilterRes, 100}, {param::kFilterSat, 70}, {param::kOsc2Shape, 4},
                   {param::kLfo1Dest, 3}, {param::kLfo1Depth, 127}, {param::kAmpRelease, 30}}),
       true},
      {"HP12 static, amp LFO, sub", paramsWith({{param::kFilterType, 2}, {param::kSubGain, 70}, {param::kLfo1Dest, 4},
                                                {param::kLfo1Depth, 100}, {param::kFilterVelSwitch, 1}}),
       true},
      {"BP12 with a steady filter envelope",
       paramsWith({{param::kFilterType, 3}, {param::kFilterAttack, 0}, {param::kFilterDecay, 0},
                   {param::kFilterSustain, 90}, {param::kAmpVelSens, 127}}),
       false},
      {"stack, LP24 at full resonance, pitch LFO",
       paramsWith({{param::kOsc1Detune, 90}, {param::kOsc1Shape, 2}, {param::kSubGain, 50}, {param::kFilterRes, 127},
                   {param::kLfo1Dest, 2}, {param::kLfo1Depth, 60}}),
       true},
      {"stack, LP12, envelope on pulse width",
       paramsWith({{param::kOsc1Detune, 30}, {param::kFilterType, 0}, {param::kModEnvOn, 1}, {param::kModEnvDest, 2},
                   {param::kModEnvAmount, 10}, {param::kModEnvDecay, 50}}),
       false},
      {"diode ladder", paramsWith({{param::kFilterType, 4}, {param::kFilterRes, 100}}), true},
      {"stack and diode ladder, filter LFO, saturation",
       paramsWith({{param::kOsc1Detune, 96}, {param::kSubGain, 64}, {param::kFilterType, 4}, {param::kFilterRes, 127},
                   {param::kFilterSat, 40}, {param::kLfo1Dest, 3}, {param::kLfo1Depth, 90}}),
       true},
      {"diode ladder with a steady filter envelope",
       paramsWith({{param::kFilterType, 4}, {param::kFilterAttack, 0}, {param::kFilterDecay, 0},
                   {param::kFilterSustain, 70}, {param::kFilterVelSwitch, 1}}),
       false},
      {"sync and FM 50", paramsWith({{param::kOsc2Sync, 1}, {param::kOsc1Fm, 50}}), true},
      {"sync, osc2 an octave up, LFO on pulse width",
       paramsWith({{param::kOsc2Sync, 1}, {param::kOsc2Pitch, 76}, {param::kOsc2Shape, 2}, {param::kLfo1Dest, 5},
                   {param::kLfo1Depth, 90}}),
       true},
      {"ring, sub, LP12", paramsWith({{param::kOsc2Ring, 1}, {param::kSubGain, 90}, {param::kFilterType, 0},
                                      {param::kOscMix, 100}}),
       true},
      {"FM 30, sub an octave down, filter LFO",
       paramsWith({{param::kOsc1Fm, 30}, {param::kSubGain, 60}, {param::kSubOctave, 1}, {param::kLfo1Dest, 3},
                   {param::kLfo1Depth, 80}}),
       true},
      {"FM 127 and sync on noise", paramsWith({{param::kOsc1Fm, 127}, {param::kOsc2Sync, 1}, {param::kOsc2Shape, 4},
                                               {param::kOscMix, 70}}),
       false},
      {"ring and FM on a stack with the sub, LFO on both pitches",
       paramsWith({{param::kOsc2Ring, 1}, {param::kOsc1Fm, 40}, {param::kOsc1Detune, 100}, {param::kSubGain, 90},
                   {param::kOsc2Shape, 2}, {param::kLfo1Dest, 2}, {param::kLfo1Depth, 60}}),
       true},
      {"FM 30 and sync on a stack of pulses, diode ladder, envelope on pitch",
       paramsWith({{param::kOsc1Fm, 30}, {param::kOsc2Sync, 1}, {param::kOsc1Detune, 100}, {param::kOsc1Shape, 2},
                   {param::kSubGain, 90}, {param::kFilterType, 4}, {param::kModEnvOn, 1}, {param::kModEnvDest, 0},
                   {param::kModEnvAmount, 100}, {param::kModEnvDecay, 40}}),
       true},
      {"FM from the LFO alone, LP24 at full resonance",
       paramsWith({{param::kLfo1Dest, 6}, {param::kLfo1Depth, 100}, {param::kFilterRes, 127}}), true},
      {"ring under the envelope's FM alone, which starts and ends at 0",
       paramsWith({{param::kOsc2Ring, 1}, {param::kModEnvOn, 1}, {param::kModEnvDest, 1}, {param::kModEnvAmount, 66},
                   {param::kModEnvAttack, 30}, {param::kOsc2Shape, 4}, {param::kOscMix, 90}}),
       false},
      {"envelopes that settle while held, filter LFO",
       paramsWith({{param::kAmpAttack, 0}, {param::kAmpDecay, 0}, {param::kFilterAttack, 0}, {param::kFilterDecay, 0},
                   {param::kLfo1Dest, 3}, {param::kLfo1Depth, 60}}),
       true},
  };
  for (LanePath path : test::runnableLanePaths()) {
    test::UseLanePath use(path);
    for (const GroupCase& c : cases) {
      for (int count : {1, 2, 3, 5, 7, 8, 9, 11, 16}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << count << " voices, " << lanePathName(path));
        std::vector<std::unique_ptr<Voice>> a, b;
        playGroup(c, count, count % 2 ? 48000.0 : 44100.0, a, b);
        for (int k = 0; k < count; ++k) expectSameState(*a[k], *b[k], k);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The voices of a call work out once what they share (LFO routes, pitch-step ratios, LFO pulse widths,
// the patch's part of the oscillator set-up, the velocity gain) and keep per voice what the modulation
// envelope or the voice's key changes: both kinds side by side against the scalar renderer.
TEST(Lanes, SharedCallSetupGivesEachVoiceItsOwnValues) {
  const GroupCase cases[] = {
      {"envelope and LFO on pulse width",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 2}, {param::kModEnvAmount, 100},
                   {param::kModEnvDecay, 60}, {param::kLfo1Dest, 5}, {param::kLfo1Depth, 80}}),
       true},
      {"negative envelope on pulse width, no LFO",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 2}, {param::kModEnvAmount, 5},
                   {param::kOscPulseWidth, 30}}),
       false},
      {"envelope on pitch, LFO on both pitches",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 0}, {param::kModEnvAmount, 20},
                   {param::kModEnvDecay, 40}, {param::kLfo1Dest, 2}, {param::kLfo1Depth, 50},
                   {param::kAmpVelSens, 100}}),
       true},
      {"envelope on pitch, LFO on osc2's pitch, osc2 off the key, one velocity",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 0}, {param::kModEnvAmount, 90},
                   {param::kOsc2KbdTrack, 0}, {param::kOscMix, 90}, {param::kLfo1Dest, 1}, {param::kLfo1Depth, 70}}),
       true, 100},
      {"envelope on pitch without LFOs, LFO on the amplitude",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 0}, {param::kModEnvAmount, 127},
                   {param::kLfo1Dest, 4}, {param::kLfo1Depth, 90}}),
       true},
      {"LFO on pulse width, osc2 off the key, sub octave, one velocity",
       paramsWith({{param::kLfo1Dest, 5}, {param::kLfo1Depth, 127}, {param::kOsc2KbdTrack, 0},
                   {param::kOsc2Shape, 2}, {param::kOscMix, 64}, {param::kSubGain, 40}, {param::kSubOctave, 1}}),
       true, 64},
      {"LFO on both pitches, steps held or moving within a call, one velocity",
       paramsWith({{param::kLfo1Dest, 2}, {param::kLfo1Depth, 100}, {param::kAmpVelSens, 127}}), true, 90},
      {"stack of pulses, envelope and LFO on pulse width",
       paramsWith({{param::kOsc1Detune, 70}, {param::kOsc1Shape, 2}, {param::kSubGain, 30}, {param::kModEnvOn, 1},
                   {param::kModEnvDest, 2}, {param::kModEnvAmount, 110}, {param::kLfo1Dest, 5},
                   {param::kLfo1Depth, 60}}),
       true},
      {"stack, envelope on pitch, LFO on osc2's pitch",
       paramsWith({{param::kOsc1Detune, 40}, {param::kModEnvOn, 1}, {param::kModEnvDest, 0},
                   {param::kModEnvAmount, 30}, {param::kLfo1Dest, 1}, {param::kLfo1Depth, 40}}),
       true},
      {"crossmod: envelope on FM, LFO on pulse width",
       paramsWith({{param::kModEnvOn, 1}, {param::kModEnvDest, 1}, {param::kModEnvAmount, 100},
                   {param::kLfo1Dest, 5}, {param::kLfo1Depth, 90}, {param::kAmpVelSens, 80}}),
       true},
      {"crossmod: sync and ring on a stack, LFO on both pitches, osc2 off the key",
       paramsWith({{param::kOsc2Sync, 1}, {param::kOsc2Ring, 1}, {param::kOsc1Detune, 50}, {param::kOsc2KbdTrack, 0},
                   {param::kOscMix, 80}, {param::kLfo1Dest, 2}, {param::kLfo1Depth, 60}}),
       true},
  };
  for (LanePath path : test::runnableLanePaths()) {
    test::UseLanePath use(path);
    for (const GroupCase& c : cases) {
      for (int count : {2, 5, 8, 13}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << count << " voices, " << lanePathName(path));
        std::vector<std::unique_ptr<Voice>> a, b;
        playGroup(c, count, 48000.0, a, b);
        for (int k = 0; k < count; ++k) expectSameState(*a[k], *b[k], k);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The laned oscillators, one loop per shape chosen once per call, against the scalar reads: every
// pair of osc1 and osc2 shapes, the sub oscillator off or in each of its shapes, the Static and
// Modulated classes (pulse width or pitch from the LFO, the pitch steps changing inside some calls
// only), with and without the stack; seven voices, so a lane is left empty on the wider paths and a
// voice renders alone on the narrower, whose notes reach above 127 in some lanes and not in others
// (muted rows) and which end one by one inside calls.
TEST(Lanes, OscillatorShapesMatchTheScalarRenderer) {
  for (LanePath path : test::runnableLanePaths()) {
    if (path == LanePath::Scalar) continue;
    test::UseLanePath use(path);
    for (int combo = 0; combo < 4 * 4 * 5 * 4; ++combo) {
      const int osc1 = combo % 4, osc2 = 1 + combo / 4 % 4, sub = combo / 16 % 5, variant = combo / 80;
      const bool modulated = variant % 2 != 0, stack = variant / 2 != 0;
      const Params params = paramsWith(
          {{param::kOsc1Shape, osc1}, {param::kOsc2Shape, osc2}, {param::kSubGain, sub == 0 ? 0 : 40 + sub * 10},
           {param::kSubShape, sub == 0 ? 0 : sub - 1}, {param::kSubOctave, combo % 2}, {param::kOscKeyShift, 24},
           {param::kOsc2Pitch, 72}, {param::kOscPulseWidth, 20 + combo % 90}, {param::kOsc1Detune, stack ? 70 : 0},
           {param::kLfo1Dest, combo % 3 == 0 ? 2 : 5}, {param::kLfo1Depth, 90}, {param::kAmpRelease, 8}});
      if (combo == 0) {  // voices 0, 4 and 6: nothing muted, osc2 muted, both muted
        const auto tables = WaveTableSet::forSampleRate(44100.0);
        const auto muted = [&](std::int32_t note) {
          const OscCall o = setupOscillators({note, double(note), 0.0, 44100.0, 0.3}, params.data(), *tables);
          return std::pair{o.osc1Muted, o.osc2Muted};
        };
        ASSERT_EQ(muted(80), std::pair(false, false));
        ASSERT_EQ(muted(100), std::pair(false, true));
        ASSERT_EQ(muted(110), std::pair(true, true));
      }
      const GroupCase c{"", params, modulated};
      SCOPED_TRACE(::testing::Message() << "osc1 " << osc1 << ", osc2 " << osc2 << ", sub " << sub
                                        << (modulated ? ", LFO " : ", static") << (stack ? ", stack" : "") << ", "
                                        << lanePathName(path));
      std::vector<std::unique_ptr<Voice>> a, b;
      playGroup(c, 7, combo % 2 ? 48000.0 : 44100.0, a, b, 2400, 80);
      for (int k = 0; k < 7; ++k) expectSameState(*a[k], *b[k], k);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The laned cross-modulation against the scalar frames: every osc1 shape against every osc2 shape
// (the noise among them), with sync, ring modulation, FM, or sync with FM, the sub oscillator off or on, with and
// without the stack; seven voices as above (muted rows in some lanes, voices ending inside calls). At
// FM 127 from osc2 off the key the top voices' increments pass 0.9 cycles per frame, where the stack
// takes its other form.
TEST(Lanes, CrossModulationShapesMatchTheScalarRenderer) {
  for (LanePath path : test::runnableLanePaths()) {
    if (path == LanePath::Scalar) continue;
    test::UseLanePath use(path);
    for (int combo = 0; combo < 4 * 4 * 4 * 2 * 2; ++combo) {
      const int osc1 = combo % 4, osc2 = 1 + combo / 4 % 4, mode = combo / 16 % 4;
      const bool sub = combo / 64 % 2 != 0, stack = combo / 128 != 0;
      const bool sync = mode == 0 || mode == 3, ring = mode == 1, fm = mode >= 2;
      const Params params = paramsWith(
          {{param::kOsc1Shape, osc1}, {param::kOsc2Shape, osc2}, {param::kOsc2Sync, sync},
           {param::kOsc2Ring, ring}, {param::kOsc1Fm, fm ? (combo % 3 == 0 ? 127 : 20 + combo % 100) : 0}, {param::kSubGain, sub ? 70 : 0},
           {param::kSubShape, combo % 4}, {param::kSubOctave, combo / 7 % 2}, {param::kOscKeyShift, 24},
           {param::kOsc2Pitch, 72 + combo % 9}, {param::kOsc2KbdTrack, combo % 3 == 0 ? 0 : 1}, {param::kOscPulseWidth, 20 + combo % 90},
           {param::kOsc1Detune, stack ? 70 : 0}, {param::kLfo1Dest, combo % 3 == 0 ? 2 : 5}, {param::kLfo1Depth, 90},
           {param::kAmpRelease, 8}});
      const GroupCase c{"", params, combo % 2 == 0};
      SCOPED_TRACE(::testing::Message() << "osc1 " << osc1 << ", osc2 " << osc2 << (sync ? ", sync" : "")
                                        << (ring ? ", ring" : "") << (fm ? ", FM" : "") << (sub ? ", sub" : "")
                                        << (stack ? ", stack" : "") << ", " << lanePathName(path));
      std::vector<std::unique_ptr<Voice>> a, b;
      playGroup(c, 7, combo % 2 ? 48000.0 : 44100.0, a, b, 2400, 80);
      for (int k = 0; k < 7; ++k) expectSameState(*a[k], *b[k], k);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The whole engine: the scalar path and every lane path give the same samples.
std::vector<float> renderEngine(LanePath path, const std::vector<test::Setting>& settings,
                                const std::vector<std::int32_t>& notes, bool staggered) {
  test::UseLanePath use(path);
  auto e = test::makeEngine();
  e->setSampleRate(48000);
  for (const test::Setting& s : settings) e->setParameter(s.id, s.value);
  std::vector<float> out, left(700), right(700);
  static constexpr std::int32_t kBlocks[] = {512, 333, 64, 1, 700, 256, 97};
  std::size_t next = 0;
  for (int b = 0; b < 60; ++b) {
    // Notes start one per block when staggered (so gliding and laned voices mix), all at once otherwise.
    while (next < notes.size() && (!staggered || next <= std::size_t(b))) e->noteOn(notes[next++], 90);
    if (b == 30)
      for (std::size_t k = 0; k < notes.size(); k += 3) e->noteOff(notes[k]);
    const std::int32_t frames = kBlocks[b % 7];
    e->blockPosition = 0;
    e->blockLength = std::uint64_t(frames);
    e->render(left.data(), right.data(), frames);
    out.insert(out.end(), left.begin(), left.begin() + frames);
    out.insert(out.end(), right.begin(), right.begin() + frames);
  }
  return out;
}

TEST(Lanes, EngineOutputIsTheSameOnEveryPath) {
  struct Case {
    const char* name;
    std::vector<test::Setting> settings;
    std::vector<std::int32_t> notes;
    bool staggered;
  };
  std::vector<std::int32_t> many;
  for (int k = 0; k < 32; ++k) many.push_back(30 + k * 2);
  const Case cases[] = {
      {"default, 32 voices", {}, many, false},
      {"default, 5 voices", {}, {40, 47, 52, 55, 59}, false},
      {"unison of 7 with fast LFOs on pitch and amp",
       {{param::kUnisonOn, 1}, {param::kUnisonVoices, 7}, {param::kUnisonDetune, 60}, {param::kLfo1Dest, 2},
        {param::kLfo1Speed, 110}, {param::kLfo1Depth, 30}, {param::kLfo2Dest, 4}, {param::kLfo2Speed, 120}},
       {48, 55},
       false},
      {"glide: gliding voices between laned ones",
       {{param::kPortaTime, 60}, {param::kAmpRelease, 20}},
       {40, 52, 47, 59, 64, 45, 71, 50, 55, 62, 43, 66},
       true},
      {"slow pitch LFO: Static and Modulated sub-blocks in turn",
       {{param::kLfo1Dest, 1}, {param::kLfo1Speed, 20}, {param::kLfo1Depth, 3}, {param::kLfo2On, 0},
        {param::kFilterType, 0}},
       {40, 44, 47, 52, 56, 59, 64, 68, 71},
       false},
      {"heaviest: unison stack, diode ladder swept by an LFO, pitch LFO",
       {{param::kUnisonOn, 1}, {param::kUnisonVoices, 8}, {param::kOsc1Detune, 96}, {param::kSubGain, 64},
        {param::kFilterType, 4}, {param::kFilterRes, 90}, {param::kLfo1Dest, 3}, {param::kLfo1Speed, 100},
        {param::kLfo1Depth, 90}, {param::kLfo2Dest, 2}, {param::kLfo2Speed, 90}, {param::kLfo2Depth, 20}},
       {40, 47, 52},
       false},
      {"sync and FM, 32 voices", {{param::kOsc2Sync, 1}, {param::kOsc1Fm, 30}, {param::kOsc2Pitch, 70}}, many, false},
      {"glide under ring and FM: gliding voices between laned ones",
       {{param::kPortaTime, 60}, {param::kAmpRelease, 20}, {param::kOsc2Ring, 1}, {param::kOsc1Fm, 10}},
       {40, 52, 47, 59, 64, 45, 71, 50, 55, 62, 43, 66},
       true},
      {"stack, diode ladder, FM 30, sub 90 in unison",
       {{param::kUnisonOn, 1}, {param::kUnisonVoices, 6}, {param::kOsc1Detune, 100}, {param::kFilterType, 4},
        {param::kOsc1Fm, 30}, {param::kSubGain, 90}},
       {40, 47, 52},
       false},
      {"stack with LP24 and short releases",
       {{param::kOsc1Detune, 80}, {param::kSubGain, 60}, {param::kAmpRelease, 5}, {param::kFilterRes, 110}},
       many,
       true},
  };
  for (const Case& c : cases) {
    const std::vector<float> reference = renderEngine(LanePath::Scalar, c.settings, c.notes, c.staggered);
    for (LanePath path : test::runnableLanePaths()) {
      if (path == LanePath::Scalar) continue;
      const std::vector<float> out = renderEngine(path, c.settings, c.notes, c.staggered);
      ASSERT_EQ(out.size(), reference.size());
      for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], reference[i]) << c.name << " on the " << lanePathName(path) << " path, sample " << i;
    }
  }
}

// The laned rebuild against DiodeLadder::rebuild, with lanes that pivot and lanes that do not in one
// group (the couplings of the renderer's tables never swap rows, so this is where swaps are seen).
TEST(Lanes, DiodeRebuildInLanesMatchesTheScalarRebuild) {
  std::vector<std::pair<double, double>> pairs;
  for (double v : {50.0, 2000.0, 1e4, 89125.0, 1e5, 1e6, 1e7})
    for (double g : {0.0, 4.0, -150.0, -184.0, -400.0}) pairs.push_back({v, g});
  for (LanePath path : test::runnableLanePaths()) {
    const int width = laneWidth(path);
    for (double rate : {22050.0, 48000.0}) {
      for (std::size_t first = 0; first < pairs.size(); first += std::size_t(width)) {
        const int count = int(std::min<std::size_t>(std::size_t(width), pairs.size() - first));
        std::vector<DiodeLadder> laned(count), scalar(count);
        std::vector<DiodeLadder*> ptrs;
        std::vector<double> v, g;
        for (int k = 0; k < count; ++k) {
          ptrs.push_back(&laned[k]);
          v.push_back(pairs[first + k].first);
          g.push_back(pairs[first + k].second);
          scalar[k].rebuild(v[k], g[k], rate);
        }
        rebuildDiodeLadders(path, ptrs.data(), count, v.data(), g.data(), rate);
        for (int k = 0; k < count; ++k) {
          SCOPED_TRACE(::testing::Message() << lanePathName(path) << " v " << v[k] << " g " << g[k] << " at " << rate);
          EXPECT_EQ(laned[k].stepMatrix, scalar[k].stepMatrix);
          EXPECT_EQ(laned[k].solveMatrix, scalar[k].solveMatrix);
          EXPECT_EQ(laned[k].solveColumns, scalar[k].solveColumns);
          EXPECT_EQ(laned[k].inputCoef, scalar[k].inputCoef);
        }
      }
    }
  }
}

// Doubles bit for bit (so a zero's sign counts), any NaN matching any NaN: which of two NaN operands
// an instruction passes on follows the operand order the compiler picks.
bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
bool same(double a, double b) { return sameBits(a, b); }
template <std::size_t N>
bool same(const std::array<double, N>& a, const std::array<double, N>& b) {
  for (std::size_t i = 0; i < N; ++i)
    if (!sameBits(a[i], b[i])) return false;
  return true;
}
bool same(const DiodeLadder::Matrix& a, const DiodeLadder::Matrix& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// Every field of the diode ladders, bit for bit, after the laned renderer: the update's cache, the
// output scale and the matrices, which the lanes keep through the call and store when it ends. The
// voices' cutoffs differ, so their caches miss at different frames: lanes are due one at a time and
// several at once.
TEST(Lanes, DiodeLadderStateMatchesTheScalarUpdate) {
  const GroupCase cases[] = {
      {"filter LFO", paramsWith({{param::kFilterType, 4}, {param::kFilterRes, 127}, {param::kLfo1Dest, 3},
                                 {param::kLfo1Depth, 90}}),
       true},
      {"stack, envelope sweep", paramsWith({{param::kOsc1Detune, 96}, {param::kFilterType, 4}, {param::kFilterRes, 40},
                                            {param::kFilterAttack, 20}, {param::kFilterDecay, 60}}),
       false},
  };
  for (LanePath path : test::runnableLanePaths()) {
    test::UseLanePath use(path);
    for (const GroupCase& c : cases) {
      for (int count : {2, 3, 4, 6, 8, 13}) {
        for (double rate : {22050.0, 48000.0}) {
          SCOPED_TRACE(::testing::Message() << c.name << ", " << count << " voices at " << rate << ", "
                                            << lanePathName(path));
          std::vector<std::unique_ptr<Voice>> a, b;
          playGroup(c, count, rate, a, b);
          for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(::testing::Message() << "voice " << k);
            const DiodeLadder& x = a[k]->filter.diode;
            const DiodeLadder& y = b[k]->filter.diode;
            EXPECT_TRUE(same(x.states, y.states));
            EXPECT_TRUE(same(x.prevInput, y.prevInput));
            EXPECT_TRUE(same(x.outputScale, y.outputScale));
            EXPECT_TRUE(same(x.cachedCoef, y.cachedCoef));
            EXPECT_TRUE(same(x.cachedFeedback, y.cachedFeedback));
            EXPECT_TRUE(same(x.inputCoef, y.inputCoef));
            EXPECT_TRUE(same(x.cachedCutoff, y.cachedCutoff));
            EXPECT_EQ(x.cachedRes, y.cachedRes);
            EXPECT_TRUE(same(x.cachedRate, y.cachedRate));
            EXPECT_TRUE(same(x.stepMatrix, y.stepMatrix));
            EXPECT_TRUE(same(x.solveMatrix, y.solveMatrix));
            EXPECT_TRUE(same(x.solveColumns, y.solveColumns));
          }
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The laned rebuild, bit for bit, on groups where the lanes part ways: rows whose factor is zero in
// some lanes only or in all of them (no coupling, no feedback), pivots that swap in some lanes, and
// lanes with non-finite couplings next to finite ones.
TEST(Lanes, DiodeRebuildInLanesMatchesBitForBitWhereLanesDiffer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Group {
    const char* name;
    std::vector<std::pair<double, double>> lanes;  // (v, g)
  };
  const Group groups[] = {
      {"no feedback anywhere", {{50.0, 0.0}, {2000.0, 0.0}, {1e4, 0.0}, {89125.0, 0.0}}},
      {"no coupling next to coupling", {{0.0, 0.0}, {2000.0, 4.0}, {0.0, 3.0}, {1e5, -150.0}}},
      {"swaps in some lanes", {{1e7, -400.0}, {50.0, 4.0}, {1e6, -184.0}, {2000.0, 0.0}, {1e7, 0.0}, {1e5, 4.0}}},
      {"swaps in every lane", {{1e7, -400.0}, {1e6, -400.0}, {1e7, -184.0}, {1e6, -150.0}}},
      {"non-finite lanes", {{nan, 4.0}, {2000.0, 4.0}, {inf, -150.0}, {1e4, nan}, {-2000.0, 4.0}}},
  };
  for (LanePath path : test::runnableLanePaths()) {
    const std::size_t width = std::size_t(laneWidth(path));
    for (const Group& group : groups) {
      for (double rate : {22050.0, 44100.0, 96000.0}) {
        for (std::size_t first = 0; first < group.lanes.size(); first += width) {
          const int count = int(std::min(width, group.lanes.size() - first));
          std::vector<DiodeLadder> laned(count), scalar(count);
          std::vector<DiodeLadder*> ptrs;
          std::vector<double> v, g;
          for (int k = 0; k < count; ++k) {
            ptrs.push_back(&laned[k]);
            v.push_back(group.lanes[first + k].first);
            g.push_back(group.lanes[first + k].second);
            scalar[k].rebuild(v[k], g[k], rate);
          }
          rebuildDiodeLadders(path, ptrs.data(), count, v.data(), g.data(), rate);
          for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(::testing::Message() << group.name << ", " << lanePathName(path) << " v " << v[k] << " g "
                                              << g[k] << " at " << rate);
            EXPECT_TRUE(same(laned[k].stepMatrix, scalar[k].stepMatrix));
            EXPECT_TRUE(same(laned[k].solveMatrix, scalar[k].solveMatrix));
            EXPECT_TRUE(same(laned[k].solveColumns, scalar[k].solveColumns));
            EXPECT_TRUE(same(laned[k].inputCoef, scalar[k].inputCoef));
          }
        }
      }
    }
  }
}

TEST(Lanes, PathsAndTheirWidths) {
  EXPECT_TRUE(lanePathRuns(LanePath::Scalar));
  EXPECT_TRUE(lanePathRuns(lanePath()));
  EXPECT_EQ(laneWidth(LanePath::Scalar), 1);
  EXPECT_EQ(laneWidth(LanePath::Sse2), 2);
  EXPECT_EQ(laneWidth(LanePath::Avx2), 4);
  EXPECT_EQ(laneWidth(LanePath::Avx512), 8);
  for (LanePath p : kLanePaths) {
    if (lanePathRuns(p)) continue;
    const LanePath before = lanePath();
    EXPECT_FALSE(setLanePath(p));
    EXPECT_EQ(lanePath(), before);
  }
  for (std::int32_t index = 0; index < 18; ++index) {
    EXPECT_TRUE(variantHasLanes(index)) << index;
  }
  std::cout << "lane paths here:";
  for (LanePath p : test::runnableLanePaths()) std::cout << ' ' << lanePathName(p);
  std::cout << "; in use: " << lanePathName(lanePath()) << '\n';
}

}  // namespace
}  // namespace vey::tv
