// The diode-ladder, detune-stack, Modulated and CrossMod variants against a slow per-frame reference
// (bit for bit, voice state included), with voices that end inside a call, and bounded output over
// their parameter grids at 22.05 to 192 kHz.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/param_table.h"
#include "engine/tables/wave_tables.h"
#include "engine/value_tables.h"
#include "engine/voice/cross_mod.h"
#include "engine/voice/detune_stack.h"
#include "engine/voice/oscillator.h"
#include "engine/voice/renderer.h"
#include "tests/engine/lane_paths.h"
#include "tests/engine/reference_voice.h"

namespace vey::tv {
namespace {

using Params = std::array<std::int32_t, kParamCount>;

// Starts from the table and then switches off the detune stack and both LFOs, so a case gets these
// just where it asks for them. The release value lets a voice end within the time that play
// renders.
Params defaults() {
  Params p{};
  for (int i = 0; i < kParamCount; ++i) p[i] = ParamTable[i].defaultValue;
  p[param::kOsc1Detune] = 0;
  p[param::kAmpRelease] = 40;
  p[param::kLfo1On] = 0;  // the cases that want an LFO turn LFO 1 on
  p[param::kLfo2On] = 0;
  return p;
}

// The rate, wave tables and filter rate are set before init and start, so that both find the voice
// fully set up for its sample rate.
std::unique_ptr<Voice> startedVoice(const Params& p, int note, double rate) {
  auto v = std::make_unique<Voice>();
  v->sampleRate = rate;
  v->waveTables = WaveTableSet::forSampleRate(rate);
  v->filter.setSampleRate(rate);
  v->init(5);
  v->start(note, 100, false, p.data(), 0, 0.0, 0.0, 0.0, 0, 0.0);
  return v;
}

// One frame of the stack from the accumulators, written out from the kernel's definition.
void stackFrame(const Voice& v, const Params& p, const OscCall& osc, double width, float& main, float& sub) {
  const WaveTableSet& t = *v.waveTables;
  // Shape 0 reads the sine table, 3 reads plane 1, and both 1 and 2 read plane 0, because the
  // pulse is built from two saws.
  const int shape = p[param::kOsc1Shape];
  const float* mainTable = shape == 0 ? t.sine.data() : t.plane(shape == 3 ? 1 : 0, osc.osc1Row);
  const int q = p[param::kSubShape] & 3;
  const float* subTable = q == 0 ? t.sine.data() : t.plane(q == 1 ? 1 : (q == 2 ? 0 : 2), osc.subRow);
  // The pulse width as a distance in the 2048-entry table; a width of 0.5 gives 1024.
  const auto offset = static_cast<std::uint32_t>(2048.0 * width);
  float a[8], b[8], s[8];
  for (int k = 0; k < 8; ++k) {
    // The top 11 bits of the 64-bit accumulator are the table index, 0 to 2047. With a sub-octave
    // shift of 1 the main oscillator moves twice as fast as the accumulator, while the sub reads
    // it unshifted, one octave lower.
    const std::uint32_t idx = static_cast<std::uint32_t>((v.stackPhases[k] << v.subOctaveShift) >> 53);
    a[k] = mainTable[idx];
    // The mask wraps the second read around the table: index 1500 with offset 1024 gives 2524,
    // which becomes 476.
    b[k] = mainTable[(idx + offset) & 2047];
    s[k] = subTable[v.stackPhases[k] >> 53];
  }
  // Float addition depends on its order, so the pairs are added in this fixed order. Another
  // grouping could change the last bit and break the exact comparison.
  auto sum = [](const float* x) { return ((x[7] + x[6]) + (x[5] + x[4])) + ((x[3] + x[2]) + (x[1] + x[0])); };
  // The pulse is half the difference between the saw and its shifted copy.
  main = shape == 2 ? (sum(a) - sum(b)) * 0.5f : sum(a);
  sub = sum(s);
}

// What the reference reads once per call: the envelopes, filter and stack are configured from the
// patch, and which modulations act decides whether pitch and width are recomputed every frame.
struct ReferenceCall {
  // These three are references, so the struct must not outlive the arguments of the render call it
  // was made for.
  const Params& p;
  const LfoBuffers& lfo;
  const LfoPitchSteps& steps;
  int type = 0;
  bool stack = false;
  StackIncrementState incState{};
  bool envOn = false;
  int amount = 0;
  double depth = 0;
  bool modulated = false;
  bool envFm = false;
  bool lfoFm = false;
  bool ring = false;
  bool sync = false;
  int fmIndex = 0;
  bool crossMod = false;
};

ReferenceCall prepareReference(Voice& v, int frames, const Params& p, const LfoBuffers& lfo,
                               const LfoPitchSteps& steps) {
  // Must come before makeStackIncrementState below, which reads the ratios refreshed here.
  DetuneStack::refreshRatios(v, p[param::kOsc1Detune]);
  v.filterEnv.configure(v.sampleRate, p[param::kFilterAttack], p[param::kFilterDecay], p[param::kFilterSustain],
                        p[param::kFilterRelease], 1);
  v.ampEnv.configure(v.sampleRate, p[param::kAmpAttack], p[param::kAmpDecay], p[param::kAmpSustain],
                     p[param::kAmpRelease], 0);
  v.modEnv.configure(v.sampleRate, p[param::kModEnvAttack], p[param::kModEnvDecay], 0, 0, 1);
  DetuneStack::applySubOctave(v, p[param::kSubOctave]);
  ReferenceCall c{p, lfo, steps};
  c.type = p[param::kFilterType];
  // Types 1 and 4 take their resonance with the cutoff in each frame; the others get mode and
  // resonance once here.
  if (c.type != 1 && c.type != 4) {
    v.filter.mode = c.type;
    v.filter.svfResonance(p[param::kFilterRes]);
  }
  c.stack = p[param::kOsc1Detune] > 0;
  c.incState = makeStackIncrementState(v.stackRatios.data(), p[param::kSubOctave]);
  c.envOn = p[param::kModEnvOn] != 0;
  c.amount = p[param::kModEnvAmount];
  // Maps 0..127 to -1..1 with 64 as the exact zero. The two sides have different divisors so that
  // both ends are reached: 0 gives -64 / 64 and 127 gives 63 / 63.
  c.depth = c.amount <= 64 ? (c.amount - 64) / 64.0 : (c.amount - 64) / 63.0;
  // The envelope counts as modulation whatever its destination, so even one aimed at FM has width
  // and pitch worked out per frame.
  c.modulated = c.envOn;
  c.envFm = c.envOn && p[param::kModEnvDest] == 1;
  for (int k = 0; k < 2; ++k) {
    const int dest = p[k ? param::kLfo2Dest : param::kLfo1Dest];
    // An LFO without a buffer or with depth 0 has no effect and must not move the voice into the
    // modulated class.
    if (!lfo[k] || p[k ? param::kLfo2Depth : param::kLfo1Depth] <= 0) continue;
    if (dest == 5) c.modulated = true;
    if (dest == 6) c.lfoFm = true;
    // A pitch LFO counts just when its step changes within the call, since a constant step can be
    // applied once. Stopping one short of the end keeps the read of i + 1 inside the call.
    if ((dest == 1 || dest == 2) && steps[k])
      for (int i = 0; i + 1 < frames; ++i) c.modulated |= steps[k][i] != steps[k][i + 1];
  }
  c.ring = p[param::kOsc2Ring] != 0;
  c.sync = p[param::kOsc2Sync] != 0;
  c.fmIndex = p[param::kOsc1Fm];
  c.crossMod = c.sync || c.ring || c.fmIndex > 0 || c.envFm || c.lfoFm;
  // Cross modulation implies per-frame modulation; referenceOscillators relies on this to have
  // osc2 computed whenever FM or ring needs it.
  c.modulated |= c.crossMod;
  return c;
}

// Pitch ratios, the modulation envelope's pitch factor and the pulse width of frame i.
struct ReferencePitch {
  // r1 is the ratio for osc1 and r2 the one for osc2; f is a further factor from the modulation
  // envelope, which acts on osc2 alone.
  double r1, r2, f, width;
};

ReferencePitch referencePitch(Voice& v, const ReferenceCall& c, const OscCall& osc, int i) {
  const Params& p = c.p;
  // Pitch steps (held at the call's first frame in the Static class) and LFO pulse-width amount.
  const int at = c.modulated ? i : 0;
  // c12 collects steps for both oscillators and c2 those for osc2 alone. A step is 9.375 cents, so
  // 128 steps make one octave and a ratio of 2.
  int c12 = 0, c2 = 0;
  double pw = 0;
  bool pwLfo = false;
  for (int k = 0; k < 2; ++k) {
    const int dest = p[k ? param::kLfo2Dest : param::kLfo1Dest];
    const int d = p[k ? param::kLfo2Depth : param::kLfo1Depth];
    if (!c.lfo[k] || d <= 0) continue;
    if (dest == 2 && c.steps[k]) c12 += c.steps[k][at];
    if (dest == 1 && c.steps[k]) c2 += c.steps[k][at];
    if (dest == 5) {
      pw += d / 127.0 * c.lfo[k][i];
      pwLfo = true;
    }
  }
  ReferencePitch r{std::exp2((osc.bendSteps + c12) * 9.375 / 1200.0),
                   std::exp2((osc.bendSteps + c12 + c2) * 9.375 / 1200.0), 1.0, osc.pulseWidth};
  if (c.modulated) {
    if (c.envOn && p[param::kModEnvDest] == 0) {
      // The envelope is stepped in the branch of its own destination: 0 and 2 here, 1 in
      // referenceFmDepth. As it has one destination at a time, it moves at most once per frame.
      v.modEnv.step();
      // Full depth at full level is 60 semitones, a factor of 2^5 = 32, or 1 / 32 when the depth
      // is -1.
      r.f = std::exp2(c.depth * v.modEnv.level * 60.0 / 12.0);
    }
    const double uw = p[param::kOscPulseWidth] / 254.0;
    double o = uw;
    // A positive amount moves the width towards 1 by that share of the distance left, a negative
    // one towards 0 by that share of the width. From 0.5, an amount of 0.5 gives 0.75 and -0.5
    // gives 0.25.
    if (pwLfo) o = pw > 0 ? uw + pw * (1 - uw) : uw + pw * uw;
    if (c.envOn && p[param::kModEnvDest] == 2) {
      v.modEnv.step();
      const double e = std::clamp(c.depth * v.modEnv.level, -1.0, 1.0);
      // Applied to the result of the LFOs, by the same rule, so the order of the two steps matters
      // for the exact value.
      o = e > 0 ? o + e * (1 - o) : o + e * o;
    }
    // Keeps the pulse from closing to nothing at either end: the width stays within about 0.005
    // and 0.995.
    r.width = std::clamp(o, 1.25 / 254.0, 252.625 / 254.0);
  }
  return r;
}

// FM depth of frame i.
double referenceFmDepth(Voice& v, const ReferenceCall& c, int i) {
  const Params& p = c.p;
  // Index 0 means no FM and gives exactly 0 without reading the table.
  double fmDepth = c.fmIndex >= 1 ? double{FmDepthTable[c.fmIndex]} : 0.0;
  if (c.crossMod && (c.lfoFm || c.envFm)) {
    double x = c.fmIndex;
    for (int k = 0; k < 2; ++k) {
      const int d = p[k ? param::kLfo2Depth : param::kLfo1Depth];
      if (c.lfo[k] && d > 0 && p[k ? param::kLfo2Dest : param::kLfo1Dest] == 6) {
        // The LFO is shifted from -1..1 to 0..1, so it can only raise the index towards 127. From
        // 27, an LFO value of 0 at full depth gives 27 + 100 * 0.5 = 77. The second LFO starts
        // from the result of the first.
        x = x + (127 - x) * ((c.lfo[k][i] + 1) * 0.5 * d / 127.0);
      }
    }
    if (c.envFm) {
      v.modEnv.step();
      const double L = v.modEnv.level;
      // The attack is used as it is; after it the level is read on a log scale. The divisor is
      // ln(10000), so 1 gives 1, 0.01 gives 0.5 and 0.0001 gives 0. Lower levels are cut to 0,
      // which also avoids the log of zero.
      const double e = v.modEnv.state == EnvelopeState::Attack ? L : (L > 0.0001 ? 1 + std::log(L) / 9.210340371976184 : 0);
      const double y = std::clamp(c.depth * e, -1.0, 1.0);
      x = y > 0 ? x + (127 - x) * y : x + x * y;
    }
    x = std::clamp(x, 0.0, 127.0);
    // Limited to 126 so that entry m + 1 exists. At x = 127 the fraction becomes 1 and the last
    // entry is returned exactly.
    const int m = std::min(int(x), 126);
    const double t0 = m == 0 ? 0.0 : FmDepthTable[m];
    fmDepth = t0 + (x - m) * (FmDepthTable[m + 1] - t0);
  }
  return fmDepth;
}

// The oscillators of one frame and their phase steps: the filter's input (mix and osc2 with their levels).
double referenceOscillators(Voice& v, ReferenceCall& c, const OscCall& osc, const ReferencePitch& r,
                            double fmDepth) {
  // The outputs are taken at the current phases and the phases move on afterwards, so a frame's
  // sound does not include its own step.
  const Params& p = c.p;
  // Cuts the osc1 step to a multiple of 2^-27. Leaving it at full precision would let the phase
  // drift away from the renderer's by a few bits per frame.
  const double inc1 = double(std::int64_t(r.r1 * osc.base1 * 134217728.0)) / 134217728.0;
  const OscIncrements inc{inc1, inc1 * osc.octaveFactor, (r.r2 * osc.base2) * r.f};
  double u = 0;
  if (c.modulated || osc.osc2Level != 0 || osc.osc2Shape == 4) u = osc.osc2(v.osc2Phase, v.noiseState, r.width);
  const double trim = osc.osc2Shape == 4 ? 0.9994003597841296 : 1.0;
  // Dividing by inc1 cancels it in inc1 * fmF, so the frequency swing depends on depth and osc2
  // but not on the note. On low notes the factor can turn negative and run osc1 backwards. With
  // ring on, FM is left out and the factor stays 1.
  const double fmF = c.crossMod && !c.ring ? 1 + fmDepth * u * (0.005932552501133787 / inc1 * trim) : 1.0;
  const double o1 = osc.osc1(v.osc1Phase, r.width);
  const double s = osc.sub(v.subPhase);
  double mix = osc.blend(o1, s);
  double ringSource = o1;
  if (c.stack) {
    float sm, ss;
    // Reads the accumulators before the increments are added below, to match the osc1 and sub
    // values taken at their current phases.
    stackFrame(v, p, osc, r.width, sm, ss);
    setStackIncrements(c.incState, inc.osc1, inc.osc1 * fmF);
    // The 64-bit sums wrap by themselves, which is the same as wrapping at one full cycle.
    for (int k = 0; k < 8; ++k) v.stackPhases[k] += c.incState.increments[k];
    const double g = StackGainTable[p[param::kOsc1Shape] == 0 ? 1 : 0];
    const double m = (o1 + sm) * g;
    // With ring on, the sub is mixed in without the stack gain; in the other cases it is scaled
    // like the main oscillator.
    const double subPart = c.crossMod && c.ring ? (s + ss) : (s + ss) * g;
    mix = osc.subOn ? m * (1.0 - osc.subFrac) + subPart * osc.subFrac : m;
    ringSource = m;
    // Muting clears the mix and the ring source after the accumulators have moved, so the phases
    // keep running while osc1 is silent.
    if (osc.osc1Muted) mix = ringSource = 0.0;
  }
  if (c.crossMod && c.ring) {
    const bool inUse = c.fmIndex > 0 || c.lfoFm || (c.envFm && c.amount >= 67);
    const double rg = osc.osc2Shape == 2 ? 2.0 : (osc.osc2Shape == 4 ? 1.537539015052507 : 1.0);
    // The ring product takes the place of osc2 and is therefore mixed at the osc2 level below. The
    // extra gain depends on the osc2 shape and applies when FM is in use.
    u = u * (ringSource * (inUse || fmDepth > 0 ? rg : 1.0));
  }
  if (c.crossMod) {
    // Left unwrapped, because the sync test below needs to see whether osc1 passed 1 or fell below
    // 0.
    const double u1 = v.osc1Phase + double(std::int64_t(inc1 * fmF * 134217728.0)) / 134217728.0;
    // Wraps into 0..1 just when needed: 1.25 becomes 0.25 and -0.25 becomes 0.75. Phases already
    // in range skip the subtraction and keep their exact bits.
    v.osc1Phase = u1 >= 0 && u1 < 1 ? u1 : u1 - std::floor(u1);
    const double su = v.subPhase + inc1 * (p[param::kSubOctave] ? 0.5 : 1.0) * fmF;
    v.subPhase = su >= 0 && su < 1 ? su : su - std::floor(su);
    // Sync restarts osc2 and its noise state when osc1 completes a cycle. The start phase differs
    // by direction: 0.00007 going forwards, 0 going backwards under deep FM. A restarted osc2 does
    // not take its normal step in that frame.
    if (c.sync && u1 >= 1) {
      v.osc2Phase = 0.00007;
      v.noiseState = 461422;
    } else if (c.sync && u1 < 0) {
      v.osc2Phase = 0;
      v.noiseState = 461422;
    } else {
      const double o2 = v.osc2Phase + inc.osc2;
      v.osc2Phase = o2 >= 0 && o2 < 1 ? o2 : o2 - std::floor(o2);
    }
  } else {
    advancePhases(v.osc1Phase, v.subPhase, v.osc2Phase, inc);
  }
  return mix * osc.osc1Level + u * osc.osc2Level;
}

// The filter, saturation and amplitude of frame i over the input `in`.
double referenceFilterAndAmp(Voice& v, const ReferenceCall& c, double in, int i, std::uint64_t pos,
                             std::uint64_t blockLength, CutoffRamp ramp) {
  // Each frame steps the filter envelope, finds the cutoff, filters, saturates and then applies
  // the amplifier gain.
  const Params& p = c.p;
  v.filterEnv.step();
  const float kt = float(v.note - 48) * FilterKeyTrackTable[p[param::kFilterKbdTrack]];
  // An amount of 64 gives no sweep, 127 gives about 125 upwards, and values below 64 sweep
  // downwards.
  const double envRange = (p[param::kFilterAmount] - 64) * 1.984;
  const double base = ramp.start + i * ramp.step + double(kt) * 1.052;
  const double lo = base - 2.1;
  // The envelope moves the cutoff between lo at level 0 and hi at level 1. Just hi is limited, to
  // -2..125; lo follows the key and the ramp freely.
  const double hi = std::min(125.0, std::max(-2.0, base + envRange));
  const double cut = lo + v.filterEnv.level * (hi - lo);
  // The table position has 32 entries per cutoff unit. Values above 127 stop at 127 * 32 = 4064
  // and negative ones at 0, so the lookup stays in range.
  const double x = cut > 127 ? 4064.0 : std::max(0.0, cut) * 32.0;
  double y;
  if (c.type == 4) {
    // The diode ladder takes the cutoff itself and not the table position, and its output is not
    // passed through the limiter as the other two are.
    v.filter.diode.update(cut, p[param::kFilterRes], v.sampleRate);
    y = v.filter.diode.tick(in);
  } else if (c.type == 1) {
    v.filter.ladderLookup(x, p[param::kFilterRes]);
    y = v.filter.limit(v.filter.ladderStep(in));
  } else {
    v.filter.svfLookup(x);
    y = v.filter.limit(v.filter.svfStep(in));
  }
  const double sat = SaturationTable[p[param::kFilterSat]];
  // An input of 1 stays 1 at any setting, smaller ones are raised, and the result stays below (1 +
  // sat) / sat.
  if (p[param::kFilterSat] != 0) y = (1 + sat) * y / (1 + sat * std::fabs(y));
  // The envelope has to step first, since the smoothed gain is worked out from the voice after it.
  v.ampEnv.step();
  const double g = v.smoothAmpGain(pos, blockLength);
  return y * g * 0.2;
}

// The frame with every per-call value recomputed per frame, no constant-cutoff shortcut, no runs of
// equal increments, the stack computed frame by frame and the diode ladder without a limiter. LFOs
// may act on osc2, osc1+2 and the pulse width; the modulation envelope on osc2 or the pulse width.
void referenceRender(Voice& v, float* left, float* right, int frames, std::uint64_t position,
                     std::uint64_t blockLength, const Params& p, CutoffRamp ramp, const LfoBuffers& lfo,
                     const LfoPitchSteps& steps) {
  // Prepared once, then for each frame pitch, FM depth, oscillators and filter run in this order,
  // because each needs the results of the one before and they change the voice as they go.
  ReferenceCall c = prepareReference(v, frames, p, lfo, steps);
  for (int i = 0; i < frames; ++i) {
    const std::uint64_t pos = position + i;
    const OscCall osc = setupOscillators({v.note, v.glidePitch, v.detune, v.sampleRate, 0.0}, p.data(), *v.waveTables);
    const ReferencePitch pitch = referencePitch(v, c, osc, i);
    const double fmDepth = referenceFmDepth(v, c, i);
    const double in = referenceOscillators(v, c, osc, pitch, fmDepth);
    const double out = referenceFilterAndAmp(v, c, in, i, pos, blockLength, ramp);
    // Adds to the buffers, as the renderer does, so the caller has to clear them first.
    left[i] += float(out);
    right[i] += float(out);
    // The frame in which the voice stops is still written; the rest of the buffer is left as it
    // was.
    if (!test::referenceKeepsSounding(v, pos, blockLength)) return;
  }
}

// Host blocks of 1000 frames cut into calls of varying size; the note is released at frame 2500.
template <class Render>
std::unique_ptr<Voice> play(const Params& p, int note, double rate, Render render, std::vector<float>& out) {
  // Drives either renderer with the same calls, so any difference in the output comes from the
  // renderer itself.
  auto v = startedVoice(p, note, rate);
  const int total = 2500 + static_cast<int>(rate * 0.2);  // the release has ended well before
  out.assign(total, 0.0f);
  std::vector<float> right(total, 0.0f);
  std::vector<double> lfoValues(total + 64), lfo2Values(total + 64);
  std::vector<std::int32_t> pitchSteps(total + 64);
  for (int i = 0; i < total + 64; ++i) {
    // Indexed by the absolute frame, so the modulation runs on smoothly however the calls are cut.
    lfoValues[i] = std::sin(i * 0.0031);
    lfo2Values[i] = std::sin(i * 0.0077 + 1.0);  // crosses zero apart from the first
    // Steps through -4..4, holding each value for 50 frames. A 64-frame call therefore has a
    // change inside it, while a 7-frame call often has none, and both pitch classes get tested.
    pitchSteps[i] = (i / 50) % 9 - 4;  // changes inside some calls, not in others
  }
  const int sizes[] = {64, 17, 40, 1, 64, 33, 64, 7};
  int abs = 0, k = 0;
  bool released = false;
  while (abs < total) {
    for (std::uint64_t pos = 0; pos < 1000 && abs < total;) {
      // Calls are cut at the end of the host block, since the tail rule depends on the position
      // within it.
      int n = std::min<int>(sizes[k++ % 8], int(1000 - pos));
      n = std::min(n, total - abs);
      // Tested between calls, so the release takes effect at the start of the first call at or
      // after frame 2500.
      if (!released && abs >= 2500) {
        v->release();
        released = true;
      }
      const LfoBuffers lfo{p[param::kLfo1On] ? &lfoValues[abs] : nullptr,
                           p[param::kLfo2On] ? &lfo2Values[abs] : nullptr};
      const int dest = p[param::kLfo1Dest];
      const LfoPitchSteps steps{p[param::kLfo1On] && (dest == 1 || dest == 2) ? &pitchSteps[abs] : nullptr, nullptr};
      // Once the voice has ended it is not rendered again and the rest stays zero. The cutoff ramp
      // starts at 60 plus 0.001 per frame elapsed, so it joins up from call to call.
      if (isActive(*v)) render(*v, &out[abs], &right[abs], n, pos, 1000, p, CutoffRamp{60.0 + abs * 0.001, 0.001}, lfo, steps);
      pos += std::uint64_t(n);
      abs += n;
    }
  }
  return v;
}

// Plays each case through the laned renderer and the slow reference on every runnable path and at
// three rates. The samples must be equal, not just close.
TEST(RendererVariants, VariantsMatchTheSlowFrameBitForBit) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> set;
    int note;
  };
  const Case cases[] = {
      {"LPDL", {{param::kFilterType, 4}, {param::kFilterRes, 110}, {param::kFilterAmount, 100}}, 48},
      {"LPDL saturated", {{param::kFilterType, 4}, {param::kFilterRes, 127}, {param::kFilterSat, 90}}, 70},
      {"stack pulse with sub",
       {{param::kOsc1Detune, 90}, {param::kOsc1Shape, 2}, {param::kSubGain, 50}, {param::kSubShape, 2}},
       52},
      {"stack sine, sub at pitch",
       {{param::kOsc1Detune, 127}, {param::kOsc1Shape, 0}, {param::kSubGain, 90}, {param::kSubOctave, 0},
        {param::kSubShape, 3}, {param::kFilterType, 0}},
       60},
      {"stack saw, no sub, LPDL", {{param::kOsc1Detune, 1}, {param::kOsc1Shape, 1}, {param::kFilterType, 4}}, 40},
      {"stack triangle, HP12", {{param::kOsc1Detune, 64}, {param::kOsc1Shape, 3}, {param::kFilterType, 2}}, 64},
      {"stack muted above the keyboard",
       {{param::kOsc1Detune, 50}, {param::kOscKeyShift, 24}, {param::kSubGain, 40}, {param::kFilterType, 4}},
       120},
      {"modulated: envelope on osc2 pitch",
       {{param::kModEnvOn, 1}, {param::kModEnvDest, 0}, {param::kModEnvAmount, 127}, {param::kModEnvDecay, 60},
        {param::kOsc2Shape, 2}},
       50},
      {"modulated: envelope on pulse width, stack pulse",
       {{param::kModEnvOn, 1}, {param::kModEnvDest, 2}, {param::kModEnvAmount, 10}, {param::kModEnvAttack, 30},
        {param::kOsc1Shape, 2}, {param::kOsc1Detune, 70}, {param::kSubGain, 30}},
       57},
      {"modulated: LFO on osc1+2 with the stack, LPDL",
       {{param::kLfo1On, 1}, {param::kLfo1Dest, 2}, {param::kLfo1Depth, 90}, {param::kOsc1Detune, 40},
        {param::kFilterType, 4}},
       62},
      {"modulated: LFO on osc2 only",
       {{param::kLfo1On, 1}, {param::kLfo1Dest, 1}, {param::kLfo1Depth, 127}, {param::kOsc2Shape, 3}},
       45},
      {"crossmod: sync alone", {{param::kOsc2Sync, 1}, {param::kOsc2Pitch, 90}}, 48},
      {"crossmod: ring with FM on, pulse osc2",
       {{param::kOsc2Ring, 1}, {param::kOsc1Fm, 100}, {param::kOsc2Shape, 2}, {param::kFilterType, 4}},
       55},
      {"crossmod: FM from noise with sync", {{param::kOsc1Fm, 60}, {param::kOsc2Shape, 4}, {param::kOsc2Sync, 1}}, 40},
      {"crossmod: deep FM runs osc1 backwards",
       {{param::kOsc1Fm, 127}, {param::kOsc2Sync, 1}, {param::kOsc2Shape, 1}, {param::kOsc1Detune, 30}},
       24},
      {"crossmod: LFO on FM with the stack",
       {{param::kLfo1On, 1}, {param::kLfo1Dest, 6}, {param::kLfo1Depth, 127}, {param::kOsc1Detune, 80},
        {param::kSubGain, 40}},
       60},
      {"crossmod: envelope on FM, ring, stack with sub",
       {{param::kModEnvOn, 1}, {param::kModEnvDest, 1}, {param::kModEnvAmount, 127}, {param::kModEnvDecay, 70},
        {param::kOsc2Ring, 1}, {param::kOsc1Detune, 64}, {param::kSubGain, 80}, {param::kOsc1Shape, 2}},
       52},
      {"crossmod: ring above the keyboard with the stack",
       {{param::kOsc2Ring, 1}, {param::kOscKeyShift, 24}, {param::kOsc1Detune, 20}, {param::kSubGain, 40}},
       118},
      {"modulated: LFO on pulse width, stack pulse with sub",
       {{param::kLfo1On, 1}, {param::kLfo1Dest, 5}, {param::kLfo1Depth, 127}, {param::kOsc1Shape, 2},
        {param::kOsc1Detune, 100}, {param::kSubGain, 64}, {param::kSubShape, 3}},
       53},
      {"modulated: both LFOs on pulse width, pulse osc2",
       {{param::kLfo1On, 1}, {param::kLfo1Dest, 5}, {param::kLfo1Depth, 127}, {param::kLfo2On, 1},
        {param::kLfo2Dest, 5}, {param::kLfo2Depth, 70}, {param::kLfo2Speed, 120}, {param::kOsc1Shape, 2},
        {param::kOsc2Shape, 2},
        {param::kOscPulseWidth, 40}},
       58},
  };
  for (LanePath path : test::runnableLanePaths()) {
  test::UseLanePath use(path);
  SCOPED_TRACE(lanePathName(path));
  for (double rate : {22050.0, 44100.0, 96000.0}) {
    for (const Case& c : cases) {
      Params p = defaults();
      for (auto [id, value] : c.set) p[id] = value;
      std::vector<float> fast, slow;
      auto a = play(p, c.note, rate,
                    [](Voice& v, float* l, float* r, int n, std::uint64_t pos, std::uint64_t len, const Params& pp,
                       CutoffRamp ramp, const LfoBuffers& lfo, const LfoPitchSteps& steps) {
                      test::renderVoiceLaned(v, l, r, n, pos, len, pp.data(), 0.0, lfo, steps, ramp, 1.0);
                    },
                    fast);
      auto b = play(p, c.note, rate, referenceRender, slow);
      SCOPED_TRACE(::testing::Message() << c.name << " at " << rate);
      // Stops at the first difference, because state carries over and later frames would differ as
      // a result.
      for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], slow[i]) << "frame " << i;
      // The final state is compared too, as a wrong phase or envelope could stay hidden once the
      // voice is silent.
      EXPECT_EQ(a->stackPhases, b->stackPhases);
      EXPECT_EQ(a->osc1Phase, b->osc1Phase);
      EXPECT_EQ(a->filter.diode.states, b->filter.diode.states);
      EXPECT_EQ(a->modEnv.level, b->modEnv.level);
      EXPECT_EQ(a->modEnv.state, b->modEnv.state);
      EXPECT_FALSE(isActive(*a));  // the release ended inside a call
      double peak = 0;
      for (float x : fast) peak = std::max(peak, double(std::fabs(x)));
      // For the two cases above note 100, where osc1 is muted, the limit of -1 makes this check
      // pass on silence; the others must really sound.
      EXPECT_GT(peak, c.note > 100 ? -1.0 : 1e-3) << "the variant sounds";
    }
  }
  }
}

// Loudest sample of 40 calls of 64 frames with a still cutoff.
double peakOf(Voice& v, const Params& p, double cutoff) {
  std::vector<float> l(64), r(64);
  double peak = 0;
  for (int call = 0; call < 40; ++call) {
    // The renderer adds to its buffers, so they are cleared before each call and the peak belongs
    // to that call alone.
    std::fill(l.begin(), l.end(), 0.0f);
    renderVoice(v, l.data(), r.data(), 64, std::uint64_t(call * 64) % 4096, 4096, p.data(), 0.0, {}, {},
                {cutoff, 0.0}, 1.0);
    for (float x : l) peak = std::max(peak, double(std::fabs(x)));
  }
  return peak;
}

// Walks the ends of the ranges with sub and filter envelope amount at full. The diode path has no
// limiter in its reference form, so high resonance is where its level could grow.
TEST(RendererVariants, DiodeAndStackStayFiniteAndBoundedOverTheirGrids) {
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    for (int res : {0, 90, 127}) {
      for (int freq : {0, 90, 127}) {
        for (int detune : {0, 127}) {
          for (int shape : {0, 2}) {
            Params p = defaults();
            p[param::kFilterType] = 4;
            p[param::kFilterRes] = res;
            p[param::kFilterFreq] = freq;
            p[param::kOsc1Detune] = detune;
            p[param::kOsc1Shape] = shape;
            p[param::kSubGain] = 127;
            p[param::kFilterAmount] = 127;
            for (int note : {24, 96}) {
              auto v = startedVoice(p, note, rate);
              // The cutoff is handed over as the start of a ramp with step 0, so it stays at the
              // grid value for all 40 calls.
              const double peak = peakOf(*v, p, p[param::kFilterFreq]);
              ASSERT_TRUE(std::isfinite(peak)) << rate << " res " << res << " freq " << freq;
              ASSERT_LT(peak, 10.0) << rate << " res " << res << " freq " << freq << " detune " << detune;
            }
          }
        }
      }
    }
  }
}

TEST(RendererVariants, CrossModStaysFiniteAndBoundedOverItsGrid) {
  for (double rate : {22050.0, 44100.0, 96000.0, 192000.0}) {
    for (int fm : {0, 64, 127}) {
      // Two switches in one number: bit 0 is ring and bit 1 is sync, so 3 has both on.
      for (int ringSync : {0, 1, 2, 3}) {
        for (int detune : {0, 127}) {
          Params p = defaults();
          p[param::kOsc1Fm] = fm;
          p[param::kOsc2Ring] = ringSync & 1;
          p[param::kOsc2Sync] = ringSync >> 1;
          p[param::kOsc1Detune] = detune;
          p[param::kOsc2Shape] = 2;
          p[param::kSubGain] = 100;
          p[param::kFilterType] = 4;
          p[param::kFilterRes] = 127;
          // The envelope pushes the FM at full depth, so even the rows with fm 0 run cross
          // modulation.
          p[param::kModEnvOn] = 1;
          p[param::kModEnvDest] = 1;
          p[param::kModEnvAmount] = 127;
          if (fm == 0 && ringSync == 0) p[param::kModEnvOn] = 0;  // one case in the Static class
          for (int note : {0, 60, 127}) {
            auto v = startedVoice(p, note, rate);
            const double peak = peakOf(*v, p, 100.0);
            ASSERT_TRUE(std::isfinite(peak) && std::isfinite(v->osc1Phase) && std::isfinite(v->subPhase))
                << rate << " fm " << fm << " ring/sync " << ringSync << " note " << note;
            ASSERT_LT(peak, 10.0) << rate << " fm " << fm << " ring/sync " << ringSync << " note " << note;
            // Deep FM can run osc1 backwards, so the wrap has to hold at both ends; a phase
            // outside 0..1 would index outside the wave table.
            EXPECT_GE(v->osc1Phase, 0.0);
            EXPECT_LT(v->osc1Phase, 1.0);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vey::tv
