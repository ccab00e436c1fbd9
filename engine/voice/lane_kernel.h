// The frame loop of the renderer over W voices at once, in GCC vector types. Included only by the
// per-instruction-set units, each compiling it for its own width; everything here has internal
// linkage, so no unit's code can stand in for another's. Per lane it does the scalar frame's
// operations in the same order (the units are built without contraction), including the min, max,
// clamp and fabs forms of the scalar code. The oscillators run in lanes before the loop
// (lane_osc.h); what else reads tables, calls pow or follows a branch that differs between voices
// (lookups, limiter, block smoothing at segment starts, the end test) runs lane by lane on the same
// scalar expressions.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_osc.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// One envelope per lane; step() is Envelope::step's switch as selects.
template <int W>
struct EnvelopeLanes {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  D level, attackStep, decayCoef, releaseCoef, sustainLevel, targetOffset, endThreshold;
  D state;  // EnvelopeState as a double: SSE2 compares doubles, not 64-bit integers

  void load(int l, const Envelope& e) {
    level[l] = e.level;
    attackStep[l] = e.attackStep;
    decayCoef[l] = e.decayCoef;
    releaseCoef[l] = e.releaseCoef;
    sustainLevel[l] = e.sustainLevel;
    targetOffset[l] = e.targetOffset;
    endThreshold[l] = e.endThreshold;
    state[l] = double(e.state);
  }
  void store(int l, Envelope& e) const {
    e.level = level[l];
    e.state = EnvelopeState(std::int32_t(state[l]));
  }

  VEY_FORCE_INLINE void step() {
    const I attack = state == splat<W>(1.0);
    const I decay = state == splat<W>(2.0);
    const I release = state == splat<W>(3.0);
    D a = attackStep + level;
    const I top = a >= splat<W>(1.0);
    a = top ? splat<W>(1.0) : a;
    D d = ((sustainLevel - targetOffset) - level) * decayCoef + level;
    d = (endThreshold + sustainLevel >= d) ? sustainLevel : d;
    D r = ((-targetOffset) - level) * releaseCoef + level;
    const I end = endThreshold >= r;
    r = end ? splat<W>(0.0) : r;
    level = attack ? a : (decay ? d : (release ? r : level));
    state = (attack & top) ? splat<W>(2.0) : ((release & end) ? splat<W>(0.0) : state);
  }
};

// out[k] plus the lanes of rows[k] (a frame's voices), lane after lane, for W frames: the rows are
// transposed so that a frame's sum runs down one lane of W-frame vectors.
template <int W>
VEY_FORCE_INLINE void addLanesInOrder(float* out, const typename LaneTypes<W>::F* rows) {
#if defined(__AVX__)
  if constexpr (W == 8) {
    const __m256 r0 = __m256(rows[0]), r1 = __m256(rows[1]), r2 = __m256(rows[2]), r3 = __m256(rows[3]);
    const __m256 r4 = __m256(rows[4]), r5 = __m256(rows[5]), r6 = __m256(rows[6]), r7 = __m256(rows[7]);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 a = _mm256_loadu_ps(out);
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u0, u4, 0x20));  // voice 0 of the W frames
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u1, u5, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u2, u6, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u3, u7, 0x20));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u0, u4, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u1, u5, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u2, u6, 0x31));
    a = _mm256_add_ps(a, _mm256_permute2f128_ps(u3, u7, 0x31));
    _mm256_storeu_ps(out, a);
    return;
  }
#endif
#if defined(__SSE2__)
  if constexpr (W == 4) {
    __m128 r0 = __m128(rows[0]), r1 = __m128(rows[1]), r2 = __m128(rows[2]), r3 = __m128(rows[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 a = _mm_loadu_ps(out);
    a = _mm_add_ps(a, r0);
    a = _mm_add_ps(a, r1);
    a = _mm_add_ps(a, r2);
    a = _mm_add_ps(a, r3);
    _mm_storeu_ps(out, a);
    return;
  }
#endif
  for (int k = 0; k < W; ++k) {
    float a = out[k];
    for (int l = 0; l < W; ++l) a += rows[k][l];
    out[k] = a;
  }
}

}  // namespace
}  // namespace vey::tv

// The diode ladder in lanes, on the helpers above.
#include "engine/voice/lane_diode.h"

namespace vey::tv {
namespace {

template <int W, ModClass M, bool Stack, FilterFamily F>
void renderLanes(FrameSetup<M, Stack, F>* setups, Voice* const* voices, std::int32_t count, const LaneArgs& args,
                 float* left, float* right, std::int32_t* rendered) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  constexpr bool kLadder = F == FilterFamily::Ladder;
  constexpr bool kDiode = F == FilterFamily::DiodeLadder;
  const std::int32_t frames = args.frames;

  // Lanes past count repeat the last voice's values so they stay finite; they are never stored.
  Voice* v[W];
  FrameSetup<M, Stack, F>* set[W];
  bool live[W];
  I liveMask = splatI<W>(0);
  int liveCount = count;
  for (int l = 0; l < W; ++l) {
    const int k = l < count ? l : count - 1;
    v[l] = voices[k];
    set[l] = &setups[k];
    live[l] = l < count;
    liveMask[l] = l < count ? -1 : 0;
    if (l < count) rendered[l] = frames;
  }
  const FrameSetup<M, Stack, F>& s0 = setups[0];  // what the call's shared arguments decide
  const LfoRouteList& filterLfos = s0.routes[kLfoDestFilter];
  const LfoRouteList& ampLfos = s0.routes[kLfoDestAmp];
  const bool stillRamp = s0.stillRamp;
  const std::int32_t svfMode = v[0]->filter.mode;

  D keyTrack, envRange, stillLo, stillWidth, ampScale, panL, panR;
  EnvelopeLanes<W> fEnv, aEnv;
  // The smoothing's counters and states as doubles (whole numbers, exact), for the same reason.
  D rampValue, rampStep, rampCount, rampState, noteAge;
  I tail = splatI<W>(0);
  D coef, feedback, fGain, fFollow, fAttack, fRelease, ladderOut, stage[4];
  D value = splat<W>(0.0), slope = value, fbValue = value, fbSlope = value;  // of each lane's cell
  D svfLow, svfBand, damping, inputGain;
  D oFollow, oAttack, oRelease;
  DiodeLanes<W> diode;
  DiodeLadder* diodeLadders[W];
  const LadderTablePos diodeRow = kDiode ? ladderTablePos(0.0, s0.res) : LadderTablePos{};  // rows of the resonance
  const double* const diodeCoefLogs = kDiode ? diodeCoefficientLogs() : nullptr;
  typename LaneTypes<W>::N cell = typename LaneTypes<W>::N{} - 1;  // each lane's last cell, -1 before any
  I laneIndex;
  for (int l = 0; l < W; ++l) laneIndex[l] = l;
  bool allConstant = true;
  for (int l = 0; l < W; ++l) {
    const FrameSetup<M, Stack, F>& s = *set[l];
    const Voice& x = *v[l];
    const VoiceFilter& f = x.filter;
    keyTrack[l] = s.keyTrack;
    envRange[l] = s.envRange;
    stillLo[l] = s.stillSpan.lo;
    stillWidth[l] = s.stillSpan.width;
    ampScale[l] = s.ampScale;
    panL[l] = s.panL;
    panR[l] = s.panR;
    fEnv.load(l, x.filterEnv);
    aEnv.load(l, x.ampEnv);
    rampValue[l] = x.ampEnvRamp;
    rampStep[l] = x.ampRampStep;
    rampCount[l] = x.ampRampCount;
    rampState[l] = x.ampRampState;
    noteAge[l] = x.noteAge;
    if (l < count && !s.constantCoef) allConstant = false;
    if constexpr (kDiode) {
      diodeLadders[l] = &v[l]->filter.diode;
      diode.load(l, f.diode, f.sampleRate);
    } else if constexpr (kLadder) {
      coef[l] = f.ladderCoef;
      feedback[l] = f.ladderFeedback;
      fGain[l] = f.feedbackGain;
      fFollow[l] = f.feedbackFollower;
      fAttack[l] = f.feedbackFollowAttack;
      fRelease[l] = f.feedbackFollowRelease;
      ladderOut[l] = f.ladderOut;
      for (int k = 0; k < 4; ++k) stage[k][l] = f.ladderStages[k];
    } else {
      coef[l] = f.svfCoef;
      svfLow[l] = f.svfLow;
      svfBand[l] = f.svfBand;
      damping[l] = f.svfDamping;
      inputGain[l] = f.svfInputGain;
    }
    oFollow[l] = f.outputFollower;
    oAttack[l] = f.outputFollowAttack;
    oRelease[l] = f.outputFollowRelease;
  }

  const auto store = [&](int l) {
    Voice& x = *v[l];
    VoiceFilter& f = x.filter;
    fEnv.store(l, x.filterEnv);
    aEnv.store(l, x.ampEnv);
    x.ampEnvRamp = rampValue[l];
    x.ampRampStep = rampStep[l];
    x.ampRampCount = std::int32_t(rampCount[l]);
    x.ampRampState = std::int32_t(rampState[l]);
    x.noteAge = std::int32_t(noteAge[l]);
    x.tail = tail[l] != 0;
    const int n = int(cell[l]);
    if constexpr (kDiode) {
      diode.store(l, f.diode);
      f.mode = 4;
    } else if constexpr (kLadder) {
      f.ladderCoef = coef[l];
      f.ladderFeedback = feedback[l];
      f.feedbackGain = fGain[l];
      f.feedbackFollower = fFollow[l];
      f.ladderOut = ladderOut[l];
      for (int k = 0; k < 4; ++k) f.ladderStages[k] = stage[k][l];
      if (n >= 0) {  // the cell of the last lookup, as the scalar lookup leaves its cache
        f.mode = 1;
        f.ladderCache = {double(n), f.ladderTable[n], f.ladderTable[n + 1] - f.ladderTable[n], f.feedbackTable[n],
                         f.feedbackTable[n + 1] - f.feedbackTable[n]};
      }
    } else {
      f.svfCoef = coef[l];
      f.svfLow = svfLow[l];
      f.svfBand = svfBand[l];
      if (n >= 0) f.svfCache = {double(n), f.svfTable[n], f.svfTable[n + 1] - f.svfTable[n]};
    }
    f.outputFollower = oFollow[l];
  };

  const bool saturate = s0.satParam != 0;
  const D satLanes = splat<W>(s0.sat), satGain = splat<W>(1.0 + s0.sat);
  const D resonance = splat<W>(s0.resonance);
  using Floats = typename LaneTypes<W>::F;
  Floats outL[kStackMaxFrames];  // by frame, a lane per voice
  Floats outR[kStackMaxFrames];

  // The oscillators hang on nothing the filter or the envelopes do, so they run in lanes for the
  // whole call first (lane_osc.h); a voice that ends inside the call runs them again from its first
  // frame, in scalar code, for the frames it rendered.
  struct OscStart {
    double osc1, osc2, sub;
    std::uint32_t noise;
  };
  OscStart oscStart[W];
  D input[kStackMaxFrames];
  for (int l = 0; l < count; ++l) {
    const Voice& x = *v[l];
    oscStart[l] = {x.osc1Phase, x.osc2Phase, x.subPhase, x.noiseState};
  }
  oscillatorPass<W, M, Stack>(set, v, count, frames, input);
  const auto rewindOscillators = [&](int l, std::int32_t done) {
    Voice& x = *v[l];
    x.osc1Phase = oscStart[l].osc1;
    x.osc2Phase = oscStart[l].osc2;
    x.subPhase = oscStart[l].sub;
    x.noiseState = oscStart[l].noise;
    if constexpr (M == ModClass::CrossMod && Stack) set[l]->oscs.stack.work = set[l]->oscs.stack.start;
    for (std::int32_t i = 0; i < done; ++i) set[l]->oscs.frame(x, set[l]->osc, i);
  };

  // In a steady call a lane's state stands, so every live lane stays on its ramp for as many frames as
  // the shortest ramp has left, when each lane is on one.
  const auto rampRun = [&] {
    std::int32_t run = frames;
    for (int l = 0; l < count; ++l) {
      if (noteAge[l] != 256.0 || aEnv.state[l] != rampState[l] || !(rampCount[l] > 0.0)) return 0;
      run = rampCount[l] < run ? std::int32_t(rampCount[l]) : run;
    }
    return run;
  };
  std::int32_t runLeft = 0;

  // A frame; false when the last live voice has ended. In a steady call neither envelope moves and no
  // voice ends (see below), so the frame leaves out the steps and the end test.
  const auto frame = [&](auto steadyCall, std::int32_t i) __attribute__((always_inline)) -> bool {
    constexpr bool kSteady = decltype(steadyCall)::value;
    const std::uint64_t pos = args.position + std::uint64_t(i);
    const D in = input[i];

    if (!allConstant) {
      if constexpr (!kSteady) fEnv.step();
      D lo = stillLo, width = stillWidth;
      if (!stillRamp) {
        const D base = splat<W>(args.ramp.start + i * args.ramp.step) + keyTrack;
        lo = base - splat<W>(2.1);
        D hi = base + envRange;
        hi = (splat<W>(-2.0) < hi) ? hi : splat<W>(-2.0);
        hi = (hi < splat<W>(125.0)) ? hi : splat<W>(125.0);
        width = hi - lo;
      }
      D c = lo + fEnv.level * width;
      if (filterLfos.count > 0) {
        const double m = lfoCutoffShare(filterLfos, i);
        D room = splat<W>(125.0) - c;
        room = (splat<W>(0.0) < room) ? room : splat<W>(0.0);
        c = c + splat<W>(m) * room;
      }
      if constexpr (kDiode) {
        // A voice that has ended is left as it ended.
        diode.update(c, s0.res, diodeRow, diodeCoefLogs, liveMask, diodeLadders);
      } else {
      const D x = (c > splat<W>(127.0)) ? splat<W>(double(kLastCutoffCell))
                                        : ((splat<W>(0.0) < c) ? c : splat<W>(0.0)) * splat<W>(32.0);
      // The cell moves every few frames only: a lane reads its table entries again when its cell moved.
      using N = typename LaneTypes<W>::N;
      N j = truncateLanes<W>(x);
      j = minLanes<W>(j, kLastCutoffCell);
      const N moved = j != cell;
      cell = j;
      const D n = widenLanes<W>(j);
      // Usually one lane moved: visit the moved lanes only, so that the branches follow how many moved
      // rather than which, and put each lane's entries in by mask.
      for (unsigned bits = laneBitsN<W>(moved); bits != 0; bits &= bits - 1) {
        const int l = __builtin_ctz(bits);
        const int j = int(cell[l]);
        const VoiceFilter& f = v[l]->filter;
        const I pick = laneIndex == splatI<W>(l);
        if constexpr (kLadder) {
          value = pick ? splat<W>(f.ladderTable[j]) : value;
          slope = pick ? splat<W>(f.ladderTable[j + 1] - f.ladderTable[j]) : slope;
          fbValue = pick ? splat<W>(f.feedbackTable[j]) : fbValue;
          fbSlope = pick ? splat<W>(f.feedbackTable[j + 1] - f.feedbackTable[j]) : fbSlope;
        } else {
          value = pick ? splat<W>(f.svfTable[j]) : value;
          slope = pick ? splat<W>(f.svfTable[j + 1] - f.svfTable[j]) : slope;
        }
      }
      const D d = x - n;
      coef = value + d * slope;
      if constexpr (kLadder) feedback = (fbValue + d * fbSlope) * resonance;
      }
    }

    D y;
    if constexpr (kDiode) {
      y = diode.tick(in);
    } else if constexpr (kLadder) {
      D x = in - feedback * fGain * ladderOut;
      for (int k = 0; k < 4; ++k) {
        const D dv = (x - stage[k]) * coef;
        const D out = stage[k] + dv;
        stage[k] = out + dv;
        x = out;
      }
      ladderOut = x;
      const D a = absLanes<W>(x);
      fFollow += (a - fFollow) * ((a > fFollow) ? fAttack : fRelease);
      const I hot = fFollow > splat<W>(5.5);
      if (anyLane<W>(hot)) {
        for (int l = 0; l < W; ++l) fGain[l] = hot[l] ? std::pow(5.5 / fFollow[l], 0.883) : 1.0;
      } else {
        fGain = splat<W>(1.0);
      }
      y = x;
    } else {
      const D u = in * inputGain;
      D low = svfLow, band = svfBand;
      low = low + coef * band;
      D high = u - low - damping * band;
      band = band + coef * high;
      low = low + coef * band;
      high = u - low - damping * band;
      band = band + coef * high;
      const D lim = splat<W>(kSvfStateLimit), neg = splat<W>(-kSvfStateLimit);
      svfLow = (low < neg) ? neg : ((lim < low) ? lim : low);
      svfBand = (band < neg) ? neg : ((lim < band) ? lim : band);
      y = svfMode == 0 ? svfLow : (svfMode == 2 ? high : svfBand);
    }

    // The output limiter; the diode ladder has none.
    if constexpr (!kDiode) {
      const D a = absLanes<W>(y);
      oFollow += (a - oFollow) * ((a > oFollow) ? oAttack : oRelease);
      const I hot = oFollow > splat<W>(0.39);
      if (anyLane<W>(hot)) {
        for (int l = 0; l < W; ++l) {
          if (!hot[l]) continue;
          const double o = oFollow[l];
          const double p = (o < 64.0 ? o : 64.0) * 32.0;
          const int j = static_cast<int>(p);
          const double* t = v[l]->filter.limiterTable;
          y[l] *= t[j] + (p - j) * (t[j + 1] - t[j]);
        }
      }
    }
    if (saturate) y = satGain * y / (splat<W>(1.0) + satLanes * absLanes<W>(y));

    if constexpr (!kSteady) aEnv.step();
    D g;
    const bool onGrid = pos % kAmpGrid == 0;
    const auto runningLanes = [&] {
      return (noteAge == splat<W>(256.0)) & (rampCount > splat<W>(0.0)) & (aEnv.state == rampState);
    };
    bool ramping;  // every live lane on its ramp
    if constexpr (kSteady) {
      ramping = !onGrid && runLeft > 0;
    } else {
      ramping = !onGrid && allLanes<W>(runningLanes() | ~liveMask);
    }
    if (ramping) {
      if constexpr (kSteady) --runLeft;
      rampCount -= splat<W>(1.0);
      rampValue = rampStep + rampValue;
      g = rampValue;
    } else {
      const I running = runningLanes();
      for (int l = 0; l < W; ++l) {
        if (!live[l]) {
          g[l] = 0.0;
        } else if (!onGrid && running[l]) {
          rampCount[l] -= 1;
          rampValue[l] = rampStep[l] + rampValue[l];
          g[l] = rampValue[l];
        } else {
          Voice& x = *v[l];
          x.ampEnv.state = EnvelopeState(std::int32_t(aEnv.state[l]));
          x.ampEnv.level = aEnv.level[l];
          x.noteAge = std::int32_t(noteAge[l]);
          x.ampRampCount = std::int32_t(rampCount[l]);
          x.ampEnvRamp = rampValue[l];
          x.ampRampStep = rampStep[l];
          x.ampRampState = std::int32_t(rampState[l]);
          g[l] = x.smoothAmpGainSegment(pos, args.blockLength);
          noteAge[l] = x.noteAge;
          rampCount[l] = x.ampRampCount;
          rampValue[l] = x.ampEnvRamp;
          rampStep[l] = x.ampRampStep;
          rampState[l] = x.ampRampState;
        }
      }
      if constexpr (kSteady) runLeft = rampRun();
    }
    const double lfoAmp = lfoAmpGain(ampLfos, i);
    const D out = y * g * ampScale * splat<W>(lfoAmp);
    const D l2 = out * panL;
    const D r2 = out * panR;
    outL[i] = narrowLanes<W>(l2);
    outR[i] = narrowLanes<W>(r2);

    if constexpr (kSteady) return true;
    const I idle = aEnv.state == splat<W>(0.0);
    if (!anyLane<W>(idle & liveMask)) {
      tail = splatI<W>(0);
      return true;
    }
    for (int l = 0; l < W; ++l) {
      if (!live[l]) continue;
      if (!idle[l]) {
        tail[l] = 0;
        continue;  // the next lane
      }
      // A finished voice renders silent frames up to the next grid point of the host block.
      const std::uint64_t next = pos + 1;
      if (next >= args.blockLength || next % kAmpGrid == 0) {
        tail[l] = 0;
        rendered[l] = i + 1;
        store(l);
        rewindOscillators(l, i + 1);
        live[l] = false;
        liveMask[l] = 0;
        --liveCount;
      } else {
        tail[l] = -1;
      }
    }
    return liveCount > 0;
  };

  // An envelope whose step leaves its level (to the bit) and state as they are stays so for good: when
  // both envelopes of every live voice do, and none is idle, the call is steady.
  bool steady = true;
  for (int l = 0; l < count; ++l) {
    const Voice& x = *v[l];
    steady = steady && x.ampEnv.state != EnvelopeState::Idle && x.ampEnv.isSteady() && x.filterEnv.isSteady();
  }
  if (steady) {
    runLeft = rampRun();
    for (std::int32_t i = 0; i < frames; ++i) frame(std::true_type{}, i);
  } else {
    for (std::int32_t i = 0; i < frames; ++i)
      if (!frame(std::false_type{}, i)) break;
  }
  for (int l = 0; l < W; ++l)
    if (live[l]) store(l);

  // Each frame takes the voices in their order, as adding them voice after voice does. When every
  // voice rendered the whole call, a frame's sums run in registers (the two sides are apart).
  std::int32_t longest = 0, shortest = frames;
  for (int l = 0; l < count; ++l) {
    longest = rendered[l] > longest ? rendered[l] : longest;
    shortest = rendered[l] < shortest ? rendered[l] : shortest;
  }
  if (shortest == frames && left != right) {
    std::int32_t i = 0;
    if (count == W) {
      for (; i + W <= frames; i += W) {
        addLanesInOrder<W>(left + i, outL + i);
        addLanesInOrder<W>(right + i, outR + i);
      }
    }
    for (; i < frames; ++i) {
      float a = left[i], b = right[i];
      if (count == W) {
        for (int l = 0; l < W; ++l) {
          a += outL[i][l];
          b += outR[i][l];
        }
      } else {
        for (int l = 0; l < count; ++l) {
          a += outL[i][l];
          b += outR[i][l];
        }
      }
      left[i] = a;
      right[i] = b;
    }
    return;
  }
  for (std::int32_t i = 0; i < longest; ++i) {
    for (int l = 0; l < count; ++l) {
      if (i >= rendered[l]) continue;
      left[i] += outL[i][l];
      right[i] += outR[i][l];
    }
  }
}

}  // namespace
}  // namespace vey::tv

// The explicit per-variant entry points of one unit, in namespace ns, at width w.
#define VEY_LANE_INSTANCE(M, S, F)                                                                         \
  template void render<M, S, F>(FrameSetup<M, S, F>*, Voice* const*, std::int32_t, const LaneArgs&, float*, \
                                float*, std::int32_t*);
#define VEY_LANE_UNIT(ns, w)                                                                               \
  namespace vey::tv::ns {                                                                                  \
  template <ModClass M, bool Stack, FilterFamily F>                                                        \
  void render(FrameSetup<M, Stack, F>* setups, Voice* const* voices, std::int32_t count, const LaneArgs& args, \
              float* left, float* right, std::int32_t* rendered) {                                         \
    renderLanes<w, M, Stack, F>(setups, voices, count, args, left, right, rendered);                       \
  }                                                                                                        \
  VEY_LANE_VARIANTS(VEY_LANE_INSTANCE)                                                                     \
  void rebuildDiode(DiodeLadder* const* ladders, std::int32_t count, const double* v, const double* g,    \
                    double sampleRate) {                                                                   \
    LaneTypes<w>::D vs, gs, rates;                                                                         \
    for (int l = 0; l < w; ++l) {                                                                          \
      const int k = l < count ? l : count - 1;                                                             \
      vs[l] = v[k];                                                                                        \
      gs[l] = g[k];                                                                                        \
      rates[l] = sampleRate;                                                                               \
    }                                                                                                      \
    DiodeMatricesLanes<w> m;                                                                               \
    rebuildLanes<w>(vs, gs, rates, m);                                                                     \
    for (int l = 0; l < count; ++l) m.store(l, *ladders[l]);                                               \
  }                                                                                                        \
  }
