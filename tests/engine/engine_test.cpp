// The engine object: a fresh engine's state, parameter clamping and ignored ids, controllers,
// the two controller assignments, sample rate and tempo rules, and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <limits>
#include <memory>

#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"
#include "engine/start_phase_tables.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;

// Two copies of the parameters are checked because they can differ later: rawParams() holds what
// was set, while params() also carries the controller offsets. They agree on a fresh engine
// because those offsets are 0.
TEST(Engine, FreshEngineHoldsTheDefaults) {
  auto e = makeEngine();
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(e->rawParams()[i], ParamTable[i].defaultValue) << i;
    EXPECT_EQ(e->params()[i], ParamTable[i].defaultValue) << i;
  }
  // The default assignments point at lfo1 depth and speed but move nothing while the wheel is at 0.
  EXPECT_EQ(e->modTargets()[0], param::kLfo1Depth);
  EXPECT_EQ(e->modTargets()[1], param::kLfo1Speed);
  EXPECT_EQ(e->sampleRate(), 44100.0);
  EXPECT_EQ(e->tempo, 120.0);
  EXPECT_EQ(e->smoothers().masterGain(), 1.0);
  EXPECT_EQ(e->masterGainTarget, 1.0);
  // Current and target start out equal, so a new engine has no gain ramp left to run.
  EXPECT_EQ(e->smoothers().ampGain().current(), double(AmpGainTable[68]));
  EXPECT_EQ(e->smoothers().ampGain().target(), double(AmpGainTable[68]));
  EXPECT_EQ(e->smoothers().cutoff().current(), 32.0);
  EXPECT_EQ(e->blockLength, 0x7FFFFFFFFFFFFFFFull);
  EXPECT_EQ(e->noteAllocator().cursor(), -1);
  EXPECT_EQ(e->arpeggiator().rng(), 0x9E3779B9u);
  EXPECT_EQ(e->voiceActivityBits(), 0u);
  for (int i = 0; i < kVoiceCount; ++i) {
    // Start phases come from tables indexed by voice and are compared exactly, so the starting
    // point of each voice is reproducible. The stack phases are kept in accumulator form, hence
    // the conversion before that comparison.
    EXPECT_EQ(e->voices[i].osc1Phase, double(Osc1StartPhaseTable[i]));
    EXPECT_EQ(e->voices[i].osc2Phase, double(Osc2StartPhaseTable[i]));
    EXPECT_EQ(e->voices[i].stackPhases[0], phaseToAccumulator(StackStartPhaseTable[i][0]));
    EXPECT_EQ(e->voices[i].glideCountdown, 16);
    EXPECT_EQ(e->voices[i].noiseState, 461422u);
    EXPECT_EQ(e->voices[i].stackDetuneCache, -1);
    EXPECT_EQ(e->voices[i].sampleRate, 44100.0);
  }
  EXPECT_EQ(e->lfo(0).curRandom, 0.09065111493691802);
  EXPECT_EQ(e->smoothers().lfoAmp(1).lastType, -1);
}

TEST(Engine, SetParameterClampsAndIgnoresUnknownIds) {
  struct Case { int id, value, stored; };
  // The rows share one engine. The two kFilterFreq rows show that a clamped value (200 stored as
  // 127) does not stop the next in-range value, 100, from being stored unchanged.
  const Case cases[] = {
      {param::kOsc1Shape, 9, 3},          {param::kOscKeyShift, -100, -24}, {param::kCtrlSrc1, 70000, 65535},
      {param::kCtrlAssign2, -7, -1},      {param::kPolyphony, 0, 1},        {param::kFilterFreq, 200, 127},
      {param::kFilterFreq, 100, 100},
  };
  auto e = makeEngine();
  for (const Case& c : cases) {
    e->setParameter(c.id, c.value);
    EXPECT_EQ(e->rawParams()[c.id], c.stored) << c.id << " <- " << c.value;
    EXPECT_EQ(e->params()[c.id], c.stored) << c.id << " <- " << c.value;
  }
  const auto before = e->params();
  const auto rawBefore = e->rawParams();
  e->noteOn(60, 100);  // queued, and must stay queued
  // An unknown id has to be rejected before any side effect, including the start of queued notes;
  // the pending count of 1 below checks that. The last id is the smallest int, written as a
  // subtraction because 2147483648 does not fit in an int.
  for (int id : {-1, 99, 1000, -2147483647 - 1}) e->setParameter(id, 5);
  EXPECT_EQ(e->params(), before);
  EXPECT_EQ(e->rawParams(), rawBefore);
  EXPECT_EQ(e->noteAllocator().pendingCount(), 1);
}

TEST(Engine, FadeOutParksValuesUnclamped) {
  auto e = makeEngine();
  std::vector<float> l(1200), r(1200);
  e->beginPatchTransition();
  e->render(l.data(), r.data(), 500);  // well inside the 25 ms fade
  ASSERT_EQ(e->transition().state(), TransitionState::FadeOut);
  ASSERT_EQ(e->transition().elapsed(), 500u);
  // While fading out, the live value stays at its default of 32 and the request is parked as
  // given. Clamping 200 to 127 happens only when the value lands.
  e->setParameter(param::kFilterFreq, 200);
  EXPECT_EQ(e->params()[param::kFilterFreq], 32);
  EXPECT_TRUE(e->transition().isParked(param::kFilterFreq));
  EXPECT_EQ(e->transition().parkedValue(param::kFilterFreq), 200);
  e->setParameter(param::kDelayTone, 3);  // an id in the second word of the mask
  EXPECT_TRUE(e->transition().isParked(param::kDelayTone));
  // The neighbouring id must stay unmarked, which would catch a wrong bit or word index in the
  // mask.
  EXPECT_FALSE(e->transition().isParked(param::kDelayTone - 1));
  EXPECT_EQ(e->transition().elapsed(), 0u);

  // At 44.1 kHz, 25 ms is about 1103 frames. These 700 would not be enough alone, but 500 + 700 =
  // 1200 are, so zeroing elapsed() on a parked change must not start the fade over.
  e->render(l.data(), r.data(), 700);  // the fade ends: the parked values land, clamped
  ASSERT_EQ(e->transition().state(), TransitionState::Silent);
  EXPECT_EQ(e->params()[param::kFilterFreq], 127);
  EXPECT_FALSE(e->transition().anyParked());
  // Moves elapsed() off 0 first; otherwise the check that the next change resets it would pass
  // without proving anything.
  e->render(l.data(), r.data(), 100);
  ASSERT_EQ(e->transition().state(), TransitionState::Silent);
  ASSERT_GT(e->transition().elapsed(), 0u);
  e->setParameter(param::kFilterFreq, 50);  // applied at once, and the silence is extended
  EXPECT_EQ(e->params()[param::kFilterFreq], 50);
  EXPECT_EQ(e->transition().elapsed(), 0u);
}

TEST(Engine, ControlChangeMasksClampsAndRoutes) {
  auto e = makeEngine();
  // Controller numbers wrap to seven bits (191 & 127 = 63), whereas values are clamped: 200
  // becomes 127, not the 72 that masking would give.
  e->controlChange(191, 5);
  EXPECT_EQ(e->controller(63), 5);
  e->controlChange(7, 200);
  EXPECT_EQ(e->controller(7), 127);
  e->controlChange(7, -5);
  EXPECT_EQ(e->controller(7), 0);
  e->noteOn(60, 100);
  e->controlChange(2, 1);  // any controller starts the queued notes first
  EXPECT_EQ(e->noteAllocator().pendingCount(), 0);
}

TEST(Engine, SustainPedalThreshold) {
  struct Step { int value; int pedal; };
  // The steps run on one engine, so 64, 63, 64 shows a plain threshold without hysteresis.
  // Out-of-range values are clamped and still land on the expected side.
  const Step steps[] = {{100, 1}, {64, 1}, {63, 0}, {64, 1}, {127, 1}, {0, 0}, {200, 1}, {-5, 0}};
  auto e = makeEngine();
  for (const Step& s : steps) {
    e->controlChange(64, s.value);
    EXPECT_EQ(e->sustainPedal, s.pedal) << s.value;
  }
}

TEST(Engine, PedalReleaseSkipsKeysStillHeld) {
  auto e = makeEngine();
  e->controlChange(64, 127);
  e->noteOn(60, 100);
  // A note-on with velocity 0 counts as a note-off. With the pedal down, the key is marked as
  // sustained instead of ending.
  e->noteOn(60, 0);
  e->noteOn(62, 100);
  e->noteOn(62, 0);
  // Striking the key again clears its sustained mark, so the pedal release, which acts on marked
  // keys, must leave it held.
  e->noteOn(62, 90);  // struck again and held through the pedal release
  EXPECT_EQ(e->keySustained[60], 1);
  EXPECT_EQ(e->keySustained[62], 0);
  e->controlChange(64, 10);
  EXPECT_EQ(e->keySustained[60], 0);
  EXPECT_EQ(e->keyHeld[62], 1);
}

TEST(Engine, ControllerAssignments) {
  // With the wheel, the offset is k * value * 128 / 8001, rounded to nearest, where k is sens - 64
  // from 64 up and sens - 63 from 63 down. Sensitivity 127 gives k = 63, so value 64 adds 64.504,
  // rounded to 65, and 32 becomes 97. At value 127 the product 63 * 127 is 8001, so the offset is
  // exactly 128. Sensitivity 0 gives k = -63 and the same span downwards.
  struct Case {
    const char* what;
    int src, target, sens, cc1, bend, pressure, base;
    int expected;
  };
  const Case cases[] = {
      {"wheel half way, full sensitivity", 45057, param::kFilterFreq, 127, 64, 0, 0, 32, 97},
      {"sensitivity 0 inverts and clamps", 45057, param::kFilterFreq, 0, 127, 0, 0, 32, 0},
      {"full range spans exactly 128", 45057, param::kFilterFreq, 127, 127, 0, 0, 0, 127},
      {"63 is the dead zone", 45057, param::kFilterFreq, 63, 127, 0, 0, 32, 32},
      {"64 is the dead zone", 45057, param::kFilterFreq, 64, 127, 0, 0, 32, 32},
      {"pitch bend source", 0xE000, param::kFilterFreq, 127, 0, 8191, 0, 10, 127},
      {"pitch bend down", 0xE000, param::kFilterFreq, 127, 0, -8192, 0, 100, 0},
      {"channel pressure source", 0xD000, param::kFilterFreq, 127, 0, 0, 64, 32, 97},
      {"no source", -1, param::kFilterFreq, 127, 127, 0, 0, 32, 32},
      {"small offsets round to nearest", 45057, param::kFilterFreq, 65, 63, 0, 0, 32, 33},  // y = 1.0079
      {"negative offsets too", 45057, param::kFilterFreq, 62, 63, 0, 0, 32, 31},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    // Turns off the second assignment, which is active by default, so that only the first can move
    // a parameter.
    e->setParameter(param::kCtrlAssign2, -1);
    e->setParameter(param::kCtrlSrc1, c.src);
    e->setParameter(param::kCtrlAssign1, c.target);
    // Despite its name, this parameter scales the first assignment whatever its source;
    // kWheelAmountSens does so for the second.
    e->setParameter(param::kWheelSpeedSens, c.sens);
    e->setParameter(c.target, c.base);
    e->controlChange(1, c.cc1);
    e->setPitchBend(c.bend);
    e->setChannelPressure(c.pressure);
    EXPECT_EQ(e->params()[c.target], c.expected) << c.what;
    // The offset goes into the effective copy only. The raw value stays at the base, so the offset
    // can be recomputed or removed without drift.
    EXPECT_EQ(e->rawParams()[c.target], c.base) << c.what;
  }
}

TEST(Engine, AssignmentTargetsOutsideTheControllerRangeAreIgnored) {
  for (int target : {int(param::kOsc1Shape), int(param::kOscKeyShift), int(param::kPolyphony), int(param::kCtrlSrc1), -1, 99, 65535}) {
    auto e = makeEngine();
    e->setParameter(param::kCtrlAssign1, target);
    e->setParameter(param::kWheelSpeedSens, 127);
    e->controlChange(1, 127);
    // A refused target reads back as -1, the same as no assignment, even with the wheel and the
    // sensitivity at full.
    EXPECT_EQ(e->modTargets()[0], -1) << target;
    for (int i = 0; i < kParamCount; ++i) {
      if (i == param::kLfo1Speed) continue;  // still moved by the second, default assignment
      EXPECT_EQ(e->params()[i], e->rawParams()[i]) << target << " row " << i;
    }
  }
}

TEST(Engine, AssignmentsStackAndRestoreTheirOldTarget) {
  auto e = makeEngine();
  e->setParameter(param::kCtrlAssign1, param::kFilterFreq);
  e->setParameter(param::kCtrlAssign2, param::kFilterFreq);
  e->setParameter(param::kWheelSpeedSens, 127);
  e->setParameter(param::kWheelAmountSens, 80);  // k = 16
  e->controlChange(1, 64);                        // +65, then +16·64·128/8001 = 16.38 -> +16
  EXPECT_EQ(e->params()[param::kFilterFreq], 32 + 65 + 16);
  // After this line each target carries one offset, and after the next both sit on resonance.
  // Cutoff has to return to its raw 32, and resonance becomes 22 + 81 = 103, below the 127 limit
  // that would hide a lost or doubled offset.
  e->setParameter(param::kCtrlAssign1, param::kFilterRes);
  e->setParameter(param::kCtrlAssign2, param::kFilterRes);
  EXPECT_EQ(e->params()[param::kFilterFreq], 32);
  EXPECT_EQ(e->params()[param::kFilterRes], 22 + 65 + 16);
}

TEST(Engine, BendAndPressureAreClampedWhereStored) {
  auto e = makeEngine();
  const std::pair<int, int> bends[] = {{-8192, -8192}, {8191, 8191}, {100000, 8191}, {-2147483647 - 1, -8192}};
  for (auto [in, out] : bends) {
    e->setPitchBend(in);
    EXPECT_EQ(e->pitchBend, out);
  }
  const std::pair<int, int> pressures[] = {{0, 0}, {127, 127}, {1000000, 127}, {-1, 0}};
  for (auto [in, out] : pressures) {
    e->setChannelPressure(in);
    EXPECT_EQ(e->channelPressure, out);
  }
  // Written directly, as the processor does, then the assignments are recomputed.
  e->setParameter(param::kCtrlSrc1, 0xD000);
  e->setParameter(param::kCtrlAssign1, param::kFilterFreq);
  e->setParameter(param::kWheelSpeedSens, 127);
  // Direct writes bypass the clamping setters, so applyControllerAssignments() has to clamp the
  // members themselves before using them. Pressure then counts as 127, and the +128 offset takes
  // the cutoff to its limit of 127.
  e->channelPressure = 2147483647;
  e->pitchBend = -2147483647;
  e->applyControllerAssignments();
  EXPECT_EQ(e->channelPressure, 127);
  EXPECT_EQ(e->pitchBend, -8192);
  EXPECT_EQ(e->params()[param::kFilterFreq], 127);
}

TEST(Engine, SampleRateRules) {
  const double inf = std::numeric_limits<double>::infinity();
  // Zero, negative and non-finite rates fall back to 44100, while finite rates that are too high
  // are capped at 768000. Infinity therefore gives 44100, not the cap. Fractional rates are kept.
  const std::pair<double, double> cases[] = {
      {48000, 48000},     {0, 44100},         {-1, 44100},       {-48000, 44100},
      {std::nan(""), 44100}, {inf, 44100},    {-inf, 44100},     {10e6, 768000},
      {768000, 768000},   {22050.5, 22050.5},
  };
  auto e = makeEngine();
  // One engine takes all the rates in turn, so the 0 that follows 48000 shows that a bad rate
  // selects 44100 instead of keeping the previous one.
  for (auto [in, out] : cases) {
    e->setSampleRate(in);
    EXPECT_EQ(e->sampleRate(), out) << in;
    // The tables are handed out as shared pointers, so the comparisons below test identity: every
    // voice must point at the same set that this call returns, not at an equal copy.
    const auto tables = WaveTableSet::forSampleRate(out);
    for (const Voice& v : e->voices) {
      EXPECT_EQ(v.sampleRate, out) << in;
      EXPECT_EQ(v.waveTables, tables) << in;
      EXPECT_EQ(v.filter.sampleRate, out) << in;
      EXPECT_EQ(v.filter.tables, FilterTables::forSampleRate(out)) << in;
    }
  }
}

TEST(Engine, TempoRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {
      {140, 140}, {0, 120}, {-1, 120}, {std::nan(""), 120}, {inf, 120}, {-inf, 120},
      // Only a tempo a song can have: 1 to 999 BPM.
      {1, 1}, {999, 999}, {0.5, 120}, {999.5, 120}, {1e6, 120}, {1e300, 120},
  };
  auto e = makeEngine();
  float l[8], r[8];
  // Because 140 comes first, the 0 after it proves that a bad tempo becomes 120 and does not leave
  // the last good one in place.
  for (auto [in, out] : cases) {
    e->setTempo(in);
    EXPECT_EQ(e->tempo, out) << in;
    e->tempo = in;  // written directly, as the processor does
    // A direct write skips setTempo(), so render() has to apply the same rule and store the
    // corrected tempo back.
    e->render(l, r, 8);
    EXPECT_EQ(e->tempo, out) << in;
  }
}

TEST(Engine, ResetClearsControllersAndKeysButKeepsThePatch) {
  auto e = makeEngine();
  e->setParameter(param::kFilterFreq, 90);
  e->controlChange(1, 127);
  e->controlChange(64, 127);
  e->setPitchBend(4000);
  e->setChannelPressure(50);
  e->noteOn(60, 99);
  e->noteOn(61, 98);
  e->noteOn(61, 0);
  float l[64], r[64];
  e->render(l, r, 64);
  e->noteOn(62, 97);  // still queued at the reset
  // These two preconditions give the later checks meaning: a voice is sounding and the wheel has
  // moved lfo1 depth, so reset() has something to clear.
  ASSERT_NE(e->voiceActivityBits(), 0u);
  ASSERT_NE(e->params()[param::kLfo1Depth], e->rawParams()[param::kLfo1Depth]);
  e->reset();
  EXPECT_EQ(e->noteAllocator().pendingCount(), 0);
  EXPECT_EQ(e->pitchBend, 0);
  EXPECT_EQ(e->channelPressure, 0);
  EXPECT_EQ(e->sustainPedal, 0);
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(e->controller(k), 0);
    EXPECT_EQ(e->keyHeld[k], 0);
    EXPECT_EQ(e->keySustained[k], 0);
  }
  // Reset clears the held keys but not the last velocity of a note, nor the patch: the cutoff set
  // to 90 survives below.
  EXPECT_EQ(e->noteAllocator().velocity(60), 99);  // kept
  EXPECT_EQ(e->params()[param::kFilterFreq], 90);
  EXPECT_EQ(e->params()[param::kLfo1Depth], e->rawParams()[param::kLfo1Depth]);  // wheel offset gone
  EXPECT_EQ(e->voiceActivityBits(), 0u);
}

TEST(Engine, ControlPathsAllocateNothing) {
  auto e = makeEngine();
  // Counting starts after the engine is built, so the allocations of its construction are left
  // out.
  vey::test::AllocationCounter counter;
  // Sweeps every id at its maximum, then every controller number, so that a branch that allocates
  // for a single id would show up in the count.
  for (int i = 0; i < kParamCount; ++i) e->setParameter(i, ParamTable[i].maxValue);
  for (int c = 0; c < 128; ++c) e->controlChange(c, c);
  e->setPitchBend(1234);
  e->setChannelPressure(12);
  e->setTempo(99);
  e->applyControllerAssignments();
  (void)e->voiceActivityBits();
  e->reset();
  EXPECT_EQ(counter.count(), 0u);
}
