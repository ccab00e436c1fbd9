// The voice renderer: variant selection, the Static SVF and ladder variants against a slow per-frame
// evaluation of the same formulas (bit for bit), the end of a voice on the host-block grid, gains and
// pan, zero-frame calls, bounded output in every variant and no allocation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/param_table.h"
#include "engine/tables/wave_tables.h"
#include "engine/value_tables.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "tests/engine/lane_paths.h"
#include "tests/engine/reference_voice.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;

namespace {

using Params = std::array<std::int32_t, kParamCount>;
using S = EnvelopeState;

// Osc1 detune is switched off because a nonzero value selects the stack renderers, while most
// tests here are about the static ones.
Params defaults() {
  Params p{};
  for (int i = 0; i < kParamCount; ++i) p[i] = ParamTable[i].defaultValue;
  p[param::kOsc1Detune] = 0;
  return p;
}

// A note released at frame 2500 then falls silent well before frame 12000, so the runs below
// include the end of the voice.
Params shortRelease() {
  Params p = defaults();
  p[param::kAmpRelease] = 40;  // about 0.13 s to silence
  return p;
}

// The rate, the tables for it and the filter's rate are in place before init and start. The
// remaining start arguments are fixed, so two calls with the same arguments give voices that can
// be compared state for state.
std::unique_ptr<Voice> startedVoice(const Params& p, int note, int velocity, double rate = 44100.0) {
  auto v = std::make_unique<Voice>();
  v->sampleRate = rate;
  v->waveTables = WaveTableSet::forSampleRate(rate);
  v->filter.setSampleRate(rate);
  v->init(3);
  v->start(note, velocity, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  return v;
}

// The frame evaluated slowly: every per-call value recomputed in every frame, no constant-cutoff
// shortcut, the cutoff and the end rule written out from their formulas.
void referenceRender(Voice& v, float* left, float* right, int frames, std::uint64_t position,
                     std::uint64_t blockLength, const std::int32_t* p, double bend, const LfoBuffers& lfo,
                     const LfoPitchSteps& steps, CutoffRamp ramp, double ampGain) {
  // The settings are loaded into the voice once, before the first frame, so a parameter change
  // takes effect at the start of a call.
  DetuneStack::refreshRatios(v, p[param::kOsc1Detune]);
  v.filterEnv.configure(v.sampleRate, p[param::kFilterAttack], p[param::kFilterDecay], p[param::kFilterSustain],
                        p[param::kFilterRelease], 1);
  v.ampEnv.configure(v.sampleRate, p[param::kAmpAttack], p[param::kAmpDecay], p[param::kAmpSustain],
                     p[param::kAmpRelease], 0);
  v.modEnv.configure(v.sampleRate, p[param::kModEnvAttack], p[param::kModEnvDecay], 0, 0, 1);
  DetuneStack::applySubOctave(v, p[param::kSubOctave]);
  // Types 1 and 4 run through the ladder; the others use the state variable filter, whose
  // resonance is set once per call. The ladder takes its resonance with each cutoff lookup
  // instead.
  const bool ladder = p[param::kFilterType] == 1 || p[param::kFilterType] == 4;
  if (!ladder) {
    v.filter.mode = p[param::kFilterType];
    v.filter.svfResonance(p[param::kFilterRes]);
  }
  for (int i = 0; i < frames; ++i) {
    // pos counts from the start of the host block and drives the gain smoothing and the end rule,
    // while i counts from the start of this call and drives the cutoff ramp and the LFO reads.
    const std::uint64_t pos = position + i;
    const OscCall osc = setupOscillators({v.note, v.glidePitch, v.detune, v.sampleRate, bend}, p, *v.waveTables);
    std::int32_t c12 = 0, c2 = 0;
    double lfoFilter = 0, lfoAmp = 1;
    for (int k = 0; k < 2; ++k) {
      const int dest = p[k ? param::kLfo2Dest : param::kLfo1Dest];
      const int depth = p[k ? param::kLfo2Depth : param::kLfo1Depth];
      // An LFO takes part only with a buffer and a depth above 0, whatever its destination.
      if (!lfo[k] || depth <= 0) continue;
      // Only the first pitch step is read, since a static renderer is chosen when the steps are
      // equal throughout the call. Destination 2 moves both oscillators and destination 1 only
      // osc2.
      if (dest == 2 && steps[k]) c12 += steps[k][0];
      if (dest == 1 && steps[k]) c2 += steps[k][0];
      // The LFO's -1..1 becomes 0..1 before the depth scales it, so it can only raise the cutoff:
      // value 0 at depth 127 gives 0.5. Two LFOs add up here, and the sum is held to 1 where it is
      // used.
      if (dest == 3) lfoFilter += (lfo[k][i] + 1) / 2 * (depth / 127.0);
      // The LFO only lowers the amplitude: +1 leaves the factor at 1, and -1 brings it to 1 -
      // depth / 127. Value 0 at depth 127 gives 0.5, and two LFOs multiply.
      if (dest == 4) lfoAmp *= 1 - (depth / 127.0) * (1 - lfo[k][i]) / 2;
    }
    const OscIncrements inc = staticIncrements(osc, c12, c2);
    double u = 0;
    // A silent osc2 can be skipped because its phase advances anyway. Noise has to be read even at
    // level 0, since each read moves noiseState, which is compared after the run.
    if (osc.osc2Level != 0 || osc.osc2Shape == 4) u = osc.osc2(v.osc2Phase, v.noiseState, osc.pulseWidth);
    const double o1 = osc.osc1(v.osc1Phase, osc.pulseWidth);
    const double s = osc.sub(v.subPhase);
    const double mix = osc.blend(o1, s);
    // The phases move after all reads, so the first frame sounds at the phases the voice came in
    // with.
    advancePhases(v.osc1Phase, v.subPhase, v.osc2Phase, inc);

    // The envelope steps before its level is used, so the first frame already has the first step
    // in it. The amplitude envelope follows the same order below.
    v.filterEnv.step();
    // Key tracking is centred on note 48. The product is formed in float and widened later; doing
    // it in double could change the last bits and break the exact comparison.
    const float kt = float(v.note - 48) * FilterKeyTrackTable[p[param::kFilterKbdTrack]];
    const double velScale = p[param::kFilterVelSwitch] ? double(VelocityCurveTable[v.velocity]) : 1.0;
    // Amount 64 is the neutral point and lower amounts close the filter: 110 gives 46 * 1.984 =
    // 91.264 units, and 0 gives -126.976.
    const double envRange = (p[param::kFilterAmount] - 64) * 1.984 * velScale;
    const double base = ramp.start + i * ramp.step + double(kt) * 1.052;
    const double lo = base - 2.1;
    // The envelope moves the cutoff between lo and hi, and only hi is limited. With base 64 and
    // amount 64 the range is 61.9 to 64, so the envelope still opens the filter by 2.1.
    const double hi = std::min(125.0, std::max(-2.0, base + envRange));
    double c = lo + v.filterEnv.level * (hi - lo);
    if (lfoFilter != 0 || p[param::kLfo1Dest] == 3 || p[param::kLfo2Dest] == 3) {
      bool any = false;
      for (int k = 0; k < 2; ++k)
        any |= lfo[k] && p[k ? param::kLfo2Depth : param::kLfo1Depth] > 0 && p[k ? param::kLfo2Dest : param::kLfo1Dest] == 3;
      // The LFO covers a share of the distance left to 125: from 57.9 with lfoFilter 0.5 it adds
      // 33.55 and reaches 91.45. The max with 0 keeps a cutoff already above 125 from being pulled
      // down.
      if (any) c = c + std::min(1.0, lfoFilter) * std::max(0.0, 125.0 - c);
    }
    // The tables have 32 cells per cutoff unit, so 60 reads at 1920. The ends are held at 0 and
    // 127 * 32 = 4064.
    const double x = c > 127 ? 4064.0 : std::max(0.0, c) * 32.0;
    double y;
    const double in = mix * osc.osc1Level + u * osc.osc2Level;
    if (ladder) {
      v.filter.mode = 1;
      v.filter.ladderLookup(x, p[param::kFilterRes]);
      y = v.filter.ladderStep(in);
    } else {
      v.filter.svfLookup(x);
      y = v.filter.svfStep(in);
    }
    y = v.filter.limit(y);
    const double sat = SaturationTable[p[param::kFilterSat]];
    // The curve keeps a level of 1 at 1 and lifts what is below: with sat = 1 an input of 0.5
    // gives 1 / 1.5, about 0.67. It comes after the limiter, and because both steps are nonlinear
    // their order matters.
    if (p[param::kFilterSat] != 0) y = (1 + sat) * y / (1 + sat * std::fabs(y));
    v.ampEnv.step();
    const double g = v.smoothAmpGain(pos, blockLength);
    // Velocity 127 costs nothing. At sensitivity 127 velocity 1 loses 15 * 127 / 64, or 29.77 dB.
    const double dB = -15.0 * (p[param::kAmpVelSens] / 64.0) * (127 - v.velocity) / 126.0;
    const double out = y * g * (ampGain * 0.2 * std::pow(10.0, dB / 20.0)) * lfoAmp;
    // Pan only turns down the far side: -0.5 leaves the left at 1 and halves the right. The
    // samples are added to the buffers, so the caller must clear them or want a mix.
    left[i] += float(out * std::min(1.0, 1.0 - v.pan));
    right[i] += float(out * std::min(1.0, 1.0 + v.pan));
    // The check follows the write, so the frame on which the voice stops is still heard.
    if (!test::referenceKeepsSounding(v, pos, blockLength)) return;
  }
}


// A run of host blocks split into renderer calls of varying size, with LFO values per absolute frame.
struct Scenario {
  Params params = shortRelease();
  int note = 60;
  int velocity = 100;
  double pan = 0.0;
  double bend = 0.0;
  double glide = 0.0;  // glidePitch - note
  // A start value and a change per frame, counted from absolute frame 0; play works out the start
  // for each call.
  CutoffRamp ramp{64.0, 0.0};
  double ampGain = 1.0;
  // 1000 isn't a multiple of 256, so a voice can end at frames 255, 511 or 767 of a block, or at
  // its last frame, 999.
  std::uint64_t blockLength = 1000;
  int totalFrames = 12000;
  int releaseAt = 2500;  // absolute frame of the note-off
  bool lfoOn[2] = {false, false};
  std::int32_t pitchStep = 0;
};

// Renders a run with `render` into left/right; returns the voice for comparison of its state.
template <class Render>
std::unique_ptr<Voice> play(const Scenario& run, Render render, std::vector<float>& left, std::vector<float>& right) {
  auto v = startedVoice(run.params, run.note, run.velocity);
  v->pan = run.pan;
  v->glidePitch = run.note + run.glide;
  std::vector<double> lfoValues[2];
  for (int k = 0; k < 2; ++k) {
    // The 64 extra values leave room for a call of the largest size that starts near the end of
    // the run.
    lfoValues[k].resize(run.totalFrames + 64);
    for (std::size_t i = 0; i < lfoValues[k].size(); ++i) lfoValues[k][i] = std::sin(i * (k ? 0.0021 : 0.0013));
  }
  std::vector<std::int32_t> pitch(run.totalFrames + 64, run.pitchStep);
  left.assign(run.totalFrames, 0.0f);
  right.assign(run.totalFrames, 0.0f);
  // Irregular sizes place call borders at many offsets, including single frames and lengths that
  // aren't a multiple of any wider step. Both renderers get the same split, so state carried
  // between calls is compared as well.
  const int sizes[] = {64, 17, 40, 1, 64, 33, 64, 7};
  int abs = 0, k = 0;
  bool released = false;
  while (abs < run.totalFrames) {
    const std::uint64_t blockStart = std::uint64_t(abs);
    // The position restarts at 0 with each host block while abs runs on. No call may cross the
    // block's end, because the end rule is tied to the block.
    for (std::uint64_t pos = 0; pos < run.blockLength && abs < run.totalFrames;) {
      int n = std::min<int>(sizes[k++ % 8], int(run.blockLength - pos));
      n = std::min(n, run.totalFrames - abs);
      // This cuts the call so that it ends on the release frame: at abs 2480 a call of 64 shrinks
      // to 20. At abs 2500 the difference is 0, and the max gives a one-frame call, which keeps
      // the loop moving while the note-off is sent below.
      if (!released && abs + n > run.releaseAt) n = std::max(1, run.releaseAt - abs);
      if (!released && abs >= run.releaseAt) {
        v->release();
        released = true;
      }
      // A finished voice is no longer rendered, but time goes on, so the rest of both buffers
      // stays at zero.
      if (isActive(*v)) {
        LfoBuffers lfo{run.lfoOn[0] ? &lfoValues[0][abs] : nullptr, run.lfoOn[1] ? &lfoValues[1][abs] : nullptr};
        LfoPitchSteps steps{nullptr, nullptr};
        for (int j = 0; j < 2; ++j) {
          const int dest = run.params[j ? param::kLfo2Dest : param::kLfo1Dest];
          if (run.lfoOn[j] && (dest == 1 || dest == 2)) steps[j] = &pitch[abs];
        }
        // Each call gets the ramp's value at its own first frame, so the cutoff runs on without a
        // jump across call borders: 40 with step 0.01 starts at 50 for abs 1000.
        CutoffRamp ramp{run.ramp.start + abs * run.ramp.step, run.ramp.step};
        render(*v, &left[abs], &right[abs], n, pos, run.blockLength, run.params.data(), run.bend, lfo, steps, ramp,
               run.ampGain);
      }
      pos += std::uint64_t(n);
      abs += n;
    }
    (void)blockStart;
  }
  return v;
}

// Equal sound isn't enough: a difference in phase, envelope or filter state could stay inaudible
// in this run and surface in the next call. That is why the values are compared exactly.
void expectSameVoice(const Voice& a, const Voice& b) {
  EXPECT_EQ(a.osc1Phase, b.osc1Phase);
  EXPECT_EQ(a.osc2Phase, b.osc2Phase);
  EXPECT_EQ(a.subPhase, b.subPhase);
  EXPECT_EQ(a.noiseState, b.noiseState);
  EXPECT_EQ(a.ampEnv.level, b.ampEnv.level);
  EXPECT_EQ(a.ampEnv.state, b.ampEnv.state);
  EXPECT_EQ(a.filterEnv.level, b.filterEnv.level);
  EXPECT_EQ(a.filterEnv.state, b.filterEnv.state);
  EXPECT_EQ(a.filter.svfLow, b.filter.svfLow);
  EXPECT_EQ(a.filter.svfBand, b.filter.svfBand);
  EXPECT_EQ(a.filter.ladderOut, b.filter.ladderOut);
  EXPECT_EQ(a.filter.outputFollower, b.filter.outputFollower);
  EXPECT_EQ(a.tail, b.tail);
  EXPECT_EQ(a.ampEnvRamp, b.ampEnvRamp);
  EXPECT_EQ(a.noteAge, b.noteAge);
}

}  // namespace

TEST(VoiceRenderer, SelectsTheVariant) {
  std::array<double, 64> values{};
  std::array<std::int32_t, 64> flat{}, moving{};
  // One differing entry, at frame 40, makes the pitch move. A 64-frame call sees it, a 40-frame
  // call ends just before it, and a call of one frame has nothing to differ from.
  moving[40] = 1;
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> set;
    bool lfo1;
    const std::int32_t* steps1;
    int frames;
    int index;
  };
  // The variants come in groups of three: within a group 0 is the state variable filter (types 0,
  // 2 and 3), 1 is type 1 and 2 is type 4. Stack with type 1 is 3 + 1 = 4, ring with type 4 is 12
  // + 2 = 14, and FM with detune and type 0 is 15 + 0.
  const Case cases[] = {
      {"default LP24", {}, false, nullptr, 64, 1},
      {"LP12", {{param::kFilterType, 0}}, false, nullptr, 64, 0},
      {"HP12", {{param::kFilterType, 2}}, false, nullptr, 64, 0},
      {"BP12", {{param::kFilterType, 3}}, false, nullptr, 64, 0},
      {"LPDL", {{param::kFilterType, 4}}, false, nullptr, 64, 2},
      {"stack", {{param::kOsc1Detune, 5}}, false, nullptr, 64, 4},
      {"sync", {{param::kOsc2Sync, 1}}, false, nullptr, 64, 13},
      {"ring", {{param::kOsc2Ring, 1}, {param::kFilterType, 4}}, false, nullptr, 64, 14},
      {"fm", {{param::kOsc1Fm, 1}, {param::kOsc1Detune, 1}, {param::kFilterType, 0}}, false, nullptr, 64, 15},
      {"mod env", {{param::kModEnvOn, 1}}, false, nullptr, 64, 7},
      {"mod env on FM", {{param::kModEnvOn, 1}, {param::kModEnvDest, 1}}, false, nullptr, 64, 13},
      {"lfo p/w", {{param::kLfo1Dest, 5}}, true, nullptr, 64, 7},
      {"lfo p/w, depth 0", {{param::kLfo1Dest, 5}, {param::kLfo1Depth, 0}}, true, nullptr, 64, 1},
      {"lfo p/w, off", {{param::kLfo1Dest, 5}}, false, nullptr, 64, 1},
      {"lfo FM", {{param::kLfo1Dest, 6}, {param::kOsc1Detune, 9}}, true, nullptr, 64, 16},
      {"lfo pitch flat", {{param::kLfo1Dest, 2}}, true, flat.data(), 64, 1},
      {"lfo pitch moving", {{param::kLfo1Dest, 1}}, true, moving.data(), 64, 7},
      {"moving beyond the call", {{param::kLfo1Dest, 2}}, true, moving.data(), 40, 1},
      {"one frame never moves", {{param::kLfo1Dest, 2}}, true, moving.data() + 40, 1, 1},
      {"lfo filter", {{param::kLfo1Dest, 3}}, true, nullptr, 64, 1},
  };
  for (const Case& c : cases) {
    Params p = defaults();
    // LFO 2 is silenced so that the index depends on nothing but the settings listed in the case.
    p[param::kLfo2Depth] = 0;
    for (auto [id, value] : c.set) p[id] = value;
    const LfoBuffers lfo{c.lfo1 ? values.data() : nullptr, nullptr};
    const LfoPitchSteps steps{c.steps1, nullptr};
    EXPECT_EQ(voiceRendererIndex(p.data(), c.frames, lfo, steps), c.index) << c.what;
  }
  EXPECT_EQ(VoiceRendererTable.size(), 18u);
  for (VoiceRenderer r : VoiceRendererTable) EXPECT_NE(r, nullptr);
}

TEST(VoiceRenderer, RouteLists) {
  std::array<double, 4> a{}, b{};
  std::array<std::int32_t, 4> s{};
  Params p = defaults();
  p[param::kLfo1Dest] = 3;
  p[param::kLfo1Depth] = 127;
  p[param::kLfo2Dest] = 3;
  p[param::kLfo2Depth] = 64;
  // The result is indexed by destination, so both LFOs land in list 3. Each entry keeps its own
  // LFO's buffer, pitch steps and depth.
  LfoRoutes r = buildLfoRoutes(p.data(), {a.data(), b.data()}, {nullptr, s.data()});
  ASSERT_EQ(r[3].count, 2);
  EXPECT_EQ(r[3].routes[0].values, a.data());  // LFO 1 first
  EXPECT_EQ(r[3].routes[1].pitchSteps, s.data());
  EXPECT_DOUBLE_EQ(r[3].routes[1].depthNorm, 64.0 / 127.0);
  // LFO 1 still has full depth here, but without a buffer it gets no route.
  r = buildLfoRoutes(p.data(), {nullptr, b.data()}, {nullptr, nullptr});
  EXPECT_EQ(r[3].count, 1);
  p[param::kLfo2Depth] = 0;
  r = buildLfoRoutes(p.data(), {nullptr, b.data()}, {nullptr, nullptr});
  // A depth of 0 removes a route just as a missing buffer does, so none of the lists has anything
  // left.
  for (const LfoRouteList& list : r) EXPECT_EQ(list.count, 0);
}

TEST(VoiceRenderer, StaticVariantsMatchTheSlowFrameBitForBit) {
  std::vector<Scenario> runs;
  {
    Scenario r;  // the default patch: LP24
    runs.push_back(r);
  }
  {
    Scenario r;  // LP12 with everything the frame offers switched on
    Params& p = r.params;
    p[param::kFilterType] = 0;
    p[param::kFilterRes] = 100;
    p[param::kFilterAmount] = 110;
    p[param::kFilterKbdTrack] = 100;
    p[param::kFilterVelSwitch] = 1;
    p[param::kFilterSat] = 64;
    p[param::kSubGain] = 64;
    p[param::kSubShape] = 3;
    p[param::kSubOctave] = 1;
    p[param::kOsc2Shape] = 4;
    p[param::kOscMix] = 64;
    p[param::kAmpVelSens] = 127;
    r.pan = -0.5;
    r.ampGain = 0.7;
    r.ramp = {40.0, 0.01};
    r.velocity = 33;
    runs.push_back(r);
  }
  {
    Scenario r;  // HP12 with LFOs on the filter and the amplitude, a flat pitch step on osc1+2
    Params& p = r.params;
    p[param::kFilterType] = 2;
    p[param::kLfo1Dest] = 3;
    p[param::kLfo1Depth] = 90;
    p[param::kLfo2Dest] = 4;
    p[param::kLfo2Depth] = 127;
    r.lfoOn[0] = r.lfoOn[1] = true;
    r.pan = 0.3;
    runs.push_back(r);
  }
  {
    Scenario r;  // BP12, pulse osc1, bend, glide, key shift, osc2 on the fixed note, LFO2 pitch on osc2
    Params& p = r.params;
    p[param::kFilterType] = 3;
    p[param::kOsc1Shape] = 2;
    p[param::kOscPulseWidth] = 20;
    p[param::kOscKeyShift] = -7;
    p[param::kOsc2KbdTrack] = 0;
    p[param::kOsc2Shape] = 3;
    p[param::kLfo2Dest] = 1;
    p[param::kLfo2Depth] = 50;
    r.lfoOn[1] = true;
    // A constant step of 5 is 5/128 octave, about 0.47 semitones. It has to stay flat: a changing
    // step would select a modulated renderer, which the reference doesn't model.
    r.pitchStep = 5;
    r.bend = 2.0;
    r.glide = -0.4;
    r.blockLength = 512;
    runs.push_back(r);
  }
  {
    Scenario r;  // a muted osc1 above note 127; LP24 with a moving cutoff and high resonance
    Params& p = r.params;
    p[param::kOscKeyShift] = 12;
    p[param::kFilterRes] = 127;
    // 124 + 12 = 136 mutes osc1 and the sub. Osc2 sits 11.85 below by default, at 124.15, which is
    // still in range, so it alone provides the sound that the peak check asks for.
    r.note = 124;
    r.ramp = {100.0, -0.005};
    runs.push_back(r);
  }
  {
    Scenario r;  // a steady filter envelope and a still cutoff: the constant-coefficient shortcut
    Params& p = r.params;
    p[param::kFilterAttack] = 0;
    p[param::kFilterDecay] = 0;
    p[param::kFilterSustain] = 90;
    p[param::kFilterType] = 0;
    p[param::kAmpRelease] = 40;
    r.blockLength = 300;
    runs.push_back(r);
  }
  // The same runs repeat on each lane path this processor can use, so all of them must agree with
  // the one reference, and thereby with each other.
  for (LanePath path : test::runnableLanePaths()) {
  test::UseLanePath use(path);
  SCOPED_TRACE(lanePathName(path));
  for (std::size_t n = 0; n < runs.size(); ++n) {
    std::vector<float> l1, r1, l2, r2;
    auto fast = play(runs[n], test::renderVoiceLaned, l1, r1);
    auto slow = play(runs[n], referenceRender, l2, r2);
    // The comparison stops at the first differing frame, because the state carried forward would
    // make the frames after it differ too.
    for (std::size_t i = 0; i < l1.size(); ++i) {
      ASSERT_EQ(l1[i], l2[i]) << "run " << n << " frame " << i;
      ASSERT_EQ(r1[i], r2[i]) << "run " << n << " frame " << i;
    }
    expectSameVoice(*fast, *slow);
    // Two silent outputs would also match, so the run has to be audible. The check after it makes
    // sure that the end of the voice was part of the comparison.
    double peak = 0;
    for (float x : l1) peak = std::max(peak, double(std::fabs(x)));
    EXPECT_GT(peak, 1e-3) << "run " << n << " made sound";
    EXPECT_FALSE(isActive(*fast)) << "run " << n << " ended";
  }
  }
}

TEST(VoiceRenderer, VoiceEndsOnTheHostBlockGrid) {
  // Positions count from 0, so the grid frames are those where pos + 1 is a multiple of 256. From
  // 300 the next one is 511; a block of 400 frames ends first, at 399.
  const struct { std::uint64_t blockLength; std::uint64_t lastFrame; } cases[] = {{1024, 511}, {400, 399}};
  for (const auto& c : cases) {
    Params p = defaults();
    auto v = startedVoice(p, 60, 100);
    v->noteAge = 256;
    v->ampEnv.state = S::Release;
    v->ampEnv.level = kEnvelopeMargin;  // ends at its next step, at position 300
    std::vector<float> l(64), r(64);
    std::uint64_t pos = 300;
    int calls = 0;
    const double startPhase = v->osc1Phase;
    // The count of calls keeps the test from hanging if the voice doesn't end.
    while (isActive(*v) && calls < 100) {
      renderVoice(*v, l.data(), r.data(), 64, pos, c.blockLength, p.data(), 0.0, {nullptr, nullptr},
                  {nullptr, nullptr}, {64.0, 0.0}, 1.0);
      if (isActive(*v)) {
        // The envelope runs out on the first frame, so a voice that is still active after a call
        // can only be sounding its tail.
        EXPECT_TRUE(v->tail);
      }
      pos += 64;
      ++calls;
    }
    // Exactly the frames 300..lastFrame were rendered: osc1 advanced once for each.
    const OscCall osc = setupOscillators({60, 60.0, 0.0, 44100.0, 0.0}, p.data(), *v->waveTables);
    const OscIncrements inc = staticIncrements(osc, 0, 0);
    double phase = startPhase, sub = 0, two = 0;
    // The expected phase is built by repeated addition, 212 times for the first case and 100 for
    // the second. A single multiplication would round differently and miss the exact comparison.
    for (std::uint64_t f = 300; f <= c.lastFrame; ++f) advancePhases(phase, sub, two, inc);
    EXPECT_EQ(v->osc1Phase, phase) << c.blockLength;
    EXPECT_FALSE(v->tail);
  }
}

TEST(VoiceRenderer, VelocityGainAndPan) {
  Params p = defaults();
  p[param::kAmpVelSens] = 127;
  std::vector<float> l127(64), r127(64), l1(64), r1(64);
  auto loud = startedVoice(p, 60, 127);
  auto soft = startedVoice(p, 60, 1);
  renderVoice(*loud, l127.data(), r127.data(), 64, 0, 4096, p.data(), 0, {}, {}, {64, 0}, 1.0);
  renderVoice(*soft, l1.data(), r1.data(), 64, 0, 4096, p.data(), 0, {}, {}, {64, 0}, 1.0);
  // The exponent is the loss at velocity 1 and sensitivity 127: 15 * 127 / 64 = 29.765625 dB.
  const double ratio = std::pow(10.0, -29.765625 / 20.0);
  for (int i = 10; i < 64; ++i) EXPECT_NEAR(l1[i], l127[i] * ratio, 1e-6 * std::fabs(l127[i]) + 1e-12) << i;

  const struct { double pan; double gl; double gr; } pans[] = {{0, 1, 1}, {1, 0, 1}, {-0.5, 1, 0.5}};
  for (const auto& c : pans) {
    auto v = startedVoice(p, 60, 127);
    v->pan = c.pan;
    std::vector<float> l(64), r(64);
    renderVoice(*v, l.data(), r.data(), 64, 0, 4096, p.data(), 0, {}, {}, {64, 0}, 1.0);
    for (int i = 0; i < 64; ++i) {
      // The centred left channel serves as the reference for both sides, since pan 0 gives each a
      // gain of 1. The product is formed in double and rounded to float once, so the result can be
      // compared exactly.
      EXPECT_EQ(l[i], float(double(l127[i]) * c.gl)) << c.pan;
      EXPECT_EQ(r[i], float(double(l127[i]) * c.gr)) << c.pan;
    }
  }
}

TEST(VoiceRenderer, ZeroFramesConfigureButRenderNothing) {
  Params p = defaults();
  p[param::kFilterType] = 0;
  auto v = startedVoice(p, 60, 100);
  v->filterEnv.state = S::Idle;  // steady: the shortcut computes the coefficient up front
  // Attack and resonance change after the voice has started, so the values found below can only
  // have been stored by the render call.
  p[param::kAmpAttack] = 77;
  p[param::kFilterRes] = 50;
  float l = 0, r = 0;
  const double phase = v->osc1Phase;
  renderVoice(*v, &l, &r, 0, 0, 4096, p.data(), 0, {}, {}, {80.0, 0.0}, 1.0);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(v->osc1Phase, phase);
  EXPECT_EQ(v->ampEnv.attackSetting, 77);
  EXPECT_EQ(v->filter.svfRes, 50);
  // The cache index has moved on, which shows that the cutoff lookup ran although no frame was
  // rendered.
  EXPECT_NE(v->filter.svfCache.index, -2.0);
}

TEST(VoiceRenderer, EveryVariantStaysFiniteAndBounded) {
  // The fixed seed gives the same 60 patches in each run, so the trial number in a failure message
  // is enough to reproduce it.
  std::mt19937 rng(5);
  std::array<double, 64> lfo{};
  for (int i = 0; i < 64; ++i) lfo[i] = std::sin(i * 0.3);
  std::array<std::int32_t, 64> steps{};
  // The steps run from -4 to 3 and change every 8 frames, so an active pitch LFO really moves
  // within a call.
  for (int i = 0; i < 64; ++i) steps[i] = i / 8 - 4;
  for (int trial = 0; trial < 60; ++trial) {
    Params p{};
    for (int id = 0; id < kParamCount; ++id)
      p[id] = std::uniform_int_distribution<int>(ParamTable[id].minValue, ParamTable[id].maxValue)(rng);
    // Long release and decay times are cut so that a note released after one second has ended by
    // the third, as the last check demands.
    p[param::kAmpRelease] = std::min(p[param::kAmpRelease], 40);
    p[param::kAmpDecay] = std::min(p[param::kAmpDecay], 60);
    const int note = std::uniform_int_distribution<int>(0, 127)(rng);
    for (double rate : {22050.0, 48000.0}) {
      auto v = startedVoice(p, note, 1 + trial * 2, rate);
      std::vector<float> l(64), r(64);
      const LfoBuffers buffers{lfo.data(), trial % 2 ? lfo.data() : nullptr};
      const LfoPitchSteps pitch{(p[param::kLfo1Dest] <= 2) ? steps.data() : nullptr, nullptr};
      double peak = 0;
      int frames = 0;
      bool released = false;
      // The position wraps at 4096, a multiple of both 64 and 256, so each call lies within one
      // host block and the voice can end on the grid.
      for (std::uint64_t pos = 0; frames < int(rate) * 3 && isActive(*v); pos = (pos + 64) % 4096, frames += 64) {
        if (frames >= int(rate) && !released) {
          v->release();
          released = true;
        }
        // The renderer adds to its buffers, so without clearing, the peak would grow from call to
        // call whatever the voice did.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        // The bend goes from -12 semitones in the first trial to 11.6 in the last, which drives
        // notes past both ends of the range.
        renderVoice(*v, l.data(), r.data(), 64, pos, 4096, p.data(), trial * 0.4 - 12, buffers, pitch,
                    {double(p[param::kFilterFreq]), 0.0}, 1.0);
        for (int i = 0; i < 64; ++i) peak = std::max({peak, double(std::fabs(l[i])), double(std::fabs(r[i]))});
      }
      ASSERT_TRUE(std::isfinite(peak)) << "trial " << trial;
      ASSERT_LT(peak, 10.0) << "trial " << trial << " variant "
                            << voiceRendererIndex(p.data(), 64, buffers, pitch);
      EXPECT_FALSE(isActive(*v)) << "trial " << trial << " released voice ends";
    }
  }
}

TEST(VoiceRenderer, RendersWithoutAllocating) {
  Params p = defaults();
  p[param::kSubGain] = 30;
  p[param::kLfo1Dest] = 3;
  std::array<double, 64> lfo{};
  auto v = startedVoice(p, 50, 90);
  std::vector<float> l(64), r(64);
  vey::test::AllocationCounter counter;
  for (int call = 0; call < 200; ++call) {
    // The same voice switches between the two filter kinds on successive calls, so a change of
    // type may not allocate either.
    for (int family : {0, 1}) {
      p[param::kFilterType] = family;
      renderVoice(*v, l.data(), r.data(), 64, std::uint64_t(call % 16) * 64, 1024, p.data(), 0.5,
                  {lfo.data(), nullptr}, {nullptr, nullptr}, {60.0, 0.001}, 0.9);
    }
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST(VoiceRenderer, FilterCutoffFromEnvelopeKeyTrackAndLfo) {
  struct Case {
    const char* what;
    int amount;
    double level;
    int kbd;
    int note;
    double lfoValue;  // NaN: no LFO on the filter
    double cutoff;
  };
  // NaN marks a case without an LFO, because 0 is a valid LFO value and would itself raise the
  // cutoff. It has to be tested with isnan, since NaN doesn't equal itself.
  const double none = std::nan("");
  // With the base at 60 the envelope starts from 57.9. Amount 127 would reach 60 + 124.992 and is
  // held at 125; amount 0 would reach -66.976 and is held at -2, which then reads as 0. LFO +1
  // covers the whole distance to 125 and LFO -1 none of it.
  const Case cases[] = {
      {"amount 64 still opens by 2.1", 64, 1.0, 0, 60, none, 60.0},
      {"level 0 sits 2.1 below the base", 64, 0.0, 0, 60, none, 57.9},
      {"upper end held at 125", 127, 0.5, 0, 60, none, 57.9 + 0.5 * (125 - 57.9)},
      {"closing envelope, held at -2, reads cell 0", 0, 1.0, 0, 60, none, 0.0},
      {"key tracking above 127 reads the last cell", 64, 0.0, 127, 127, none, 127.0},
      {"LFO +1 at full depth lifts to 125", 64, 0.0, 0, 60, 1.0, 125.0},
      {"LFO -1 leaves the cutoff", 64, 0.0, 0, 60, -1.0, 57.9},
  };
  for (const Case& c : cases) {
    Params p = defaults();
    p[param::kFilterType] = 0;
    p[param::kFilterAmount] = c.amount;
    p[param::kFilterKbdTrack] = c.kbd;
    p[param::kLfo1Dest] = 3;
    p[param::kLfo1Depth] = 127;
    p[param::kLfo2Depth] = 0;
    auto v = startedVoice(p, c.note, 100);
    // An idle envelope keeps the level given here, so the one rendered frame uses exactly the
    // value in the case.
    v->filterEnv.state = S::Idle;
    v->filterEnv.level = c.level;
    const double value = std::isnan(c.lfoValue) ? 0.0 : c.lfoValue;
    // The buffer is a single double, which suffices because only one frame is rendered; value has
    // to outlive that call.
    const LfoBuffers lfo{std::isnan(c.lfoValue) ? nullptr : &value, nullptr};
    float l = 0, r = 0;
    renderVoice(*v, &l, &r, 1, 0, 4096, p.data(), 0.0, lfo, {nullptr, nullptr}, {60.0, 0.0}, 1.0);
    const FilterTables& t = *v->filter.tables;
    const double x = std::clamp(c.cutoff, 0.0, 127.0) * 32.0;
    const int n = int(x);
    // The coefficient is interpolated between neighbouring cells: 57.9 * 32 = 1852.8 takes cell
    // 1852 plus 0.8 of the way to 1853. At the top the min holds the second index inside the
    // table.
    const double want = t.svf[n] + (x - n) * (t.svf[std::min(n + 1, kCutoffCells - 1)] - t.svf[n]);
    EXPECT_NEAR(v->filter.svfCoef, want, 1e-12) << c.what;
  }
}
