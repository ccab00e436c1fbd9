// The filter stage of the laned frame loop (lane_kernel.h): each lane's cutoff, its filter's
// coefficients and step, and the output limiter. Per lane the operations of cutoffAt, filterLookup
// and VoiceFilter's steps (voice_filter.h), in the same order, including their min, max and clamp
// forms; table reads and pow run lane by lane on the scalar expressions.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_diode.h"
#include "engine/voice/lane_envelope.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// Each lane's cutoff at a frame: the filter envelope across the span the key tracking and the
// envelope range give (fixed for the call when the cutoff does not ramp), plus the LFOs' share of
// the room above.
template <int W>
struct CutoffLanes {
  using D = typename LaneTypes<W>::D;
  EnvelopeLanes<W> env;
  D keyTrack, envRange, stillLo, stillWidth;

  template <class Setup>
  VEY_FORCE_INLINE void load(int l, const Setup& s, const Voice& x) {
    keyTrack[l] = s.keyTrack;
    envRange[l] = s.envRange;
    stillLo[l] = s.stillSpan.lo;
    stillWidth[l] = s.stillSpan.width;
    env.load(l, x.filterEnv);
  }

  template <bool kSteady>
  VEY_FORCE_INLINE D at(std::int32_t i, const CutoffRamp& ramp, bool stillRamp, const LfoRouteList& lfos) {
    if constexpr (!kSteady) env.step();
    D lo = stillLo, width = stillWidth;
    if (!stillRamp) {
      const D base = splat<W>(ramp.start + i * ramp.step) + keyTrack;
      lo = base - splat<W>(2.1);
      D hi = base + envRange;
      hi = (splat<W>(-2.0) < hi) ? hi : splat<W>(-2.0);
      hi = (hi < splat<W>(125.0)) ? hi : splat<W>(125.0);
      width = hi - lo;
    }
    D c = lo + env.level * width;
    if (lfos.count > 0) {
      const double m = lfoCutoffShare(lfos, i);
      D room = splat<W>(125.0) - c;
      room = (splat<W>(0.0) < room) ? room : splat<W>(0.0);
      c = c + splat<W>(m) * room;
    }
    return c;
  }
};

// The ladder or the state-variable filter in lanes, with the output limiter that follows either:
// coefficients from each voice's cutoff tables, the step, the limiter's gain from its table.
template <int W, FilterFamily F>
struct FilterLanes {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  using N = typename LaneTypes<W>::N;
  static constexpr bool kLadder = F == FilterFamily::Ladder;
  D coef, feedback, fGain, fFollow, fAttack, fRelease, ladderOut, stage[4];
  D svfLow, svfBand, damping, inputGain;
  D oFollow, oAttack, oRelease;
  D value = splat<W>(0.0), slope = value, fbValue = value, fbSlope = value;  // of each lane's cell
  N cell = N{} - 1;  // each lane's last cell, -1 before any
  I laneIndex;
  D resonance;
  std::int32_t svfMode = 0;

  template <class Setup>
  VEY_FORCE_INLINE FilterLanes(const Setup& s0, const Voice& lead) : resonance(splat<W>(s0.resonance)) {
    svfMode = lead.filter.mode;
    for (int l = 0; l < W; ++l) laneIndex[l] = l;
  }

  VEY_FORCE_INLINE void load(int l, VoiceFilter& f) {
    if constexpr (kLadder) {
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
  VEY_FORCE_INLINE void store(int l, VoiceFilter& f) const {
    const int n = int(cell[l]);
    if constexpr (kLadder) {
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
  }

  // The coefficients at cutoff c, from the cell of each lane's table that c falls in.
  VEY_FORCE_INLINE void setCutoff(D c, I, Voice* const* v) {
    const D x = (c > splat<W>(127.0)) ? splat<W>(double(kLastCutoffCell))
                                      : ((splat<W>(0.0) < c) ? c : splat<W>(0.0)) * splat<W>(32.0);
    // The cell moves every few frames only: a lane reads its table entries again when its cell moved.
    N j = truncateLanes<W>(x);
    j = minLanes<W>(j, kLastCutoffCell);
    const N moved = j != cell;
    cell = j;
    const D n = widenLanes<W>(j);
    // Usually one lane moved: visit the moved lanes only, so that the branches follow how many moved
    // rather than which, and put each lane's entries in by mask.
    for (unsigned bits = laneBitsN<W>(moved); bits != 0; bits &= bits - 1) {
      const int l = __builtin_ctz(bits);
      const int k = int(cell[l]);
      const VoiceFilter& f = v[l]->filter;
      const I pick = laneIndex == splatI<W>(l);
      if constexpr (kLadder) {
        value = pick ? splat<W>(f.ladderTable[k]) : value;
        slope = pick ? splat<W>(f.ladderTable[k + 1] - f.ladderTable[k]) : slope;
        fbValue = pick ? splat<W>(f.feedbackTable[k]) : fbValue;
        fbSlope = pick ? splat<W>(f.feedbackTable[k + 1] - f.feedbackTable[k]) : fbSlope;
      } else {
        value = pick ? splat<W>(f.svfTable[k]) : value;
        slope = pick ? splat<W>(f.svfTable[k + 1] - f.svfTable[k]) : slope;
      }
    }
    const D d = x - n;
    coef = value + d * slope;
    if constexpr (kLadder) feedback = (fbValue + d * fbSlope) * resonance;
  }

  VEY_FORCE_INLINE D ladderStep(D in) {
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
    return x;
  }

  // Two iterations a frame; the output by mode: 0 low, 2 high, else band.
  VEY_FORCE_INLINE D svfStep(D in) {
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
    return svfMode == 0 ? svfLow : (svfMode == 2 ? high : svfBand);
  }

  // The output limiter: the gain of each hot lane from its voice's table.
  VEY_FORCE_INLINE D limit(D y, Voice* const* v) {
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
    return y;
  }

  VEY_FORCE_INLINE D tick(D in, Voice* const* v) {
    if constexpr (kLadder) return limit(ladderStep(in), v);
    return limit(svfStep(in), v);
  }
};

// The diode ladder in lanes (lane_diode.h) behind the same stage; it has no output limiter.
template <int W>
struct FilterLanes<W, FilterFamily::DiodeLadder> {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  DiodeLanes<W> diode;
  DiodeLadder* ladders[W];
  std::int32_t res;
  LadderTablePos row;  // the resonance's rows of the tables
  const double* coefLogs;

  template <class Setup>
  VEY_FORCE_INLINE FilterLanes(const Setup& s0, const Voice&)
      : res(s0.res), row(ladderTablePos(0.0, s0.res)), coefLogs(diodeCoefficientLogs()) {}

  VEY_FORCE_INLINE void load(int l, VoiceFilter& f) {
    ladders[l] = &f.diode;
    diode.load(l, f.diode, f.sampleRate);
  }
  VEY_FORCE_INLINE void store(int l, VoiceFilter& f) const {
    diode.store(l, f.diode);
    f.mode = 4;
  }
  // A voice that has ended is left as it ended.
  VEY_FORCE_INLINE void setCutoff(D c, I live, Voice* const*) { diode.update(c, res, row, coefLogs, live, ladders); }
  VEY_FORCE_INLINE D tick(D in, Voice* const*) { return diode.tick(in); }
};

}  // namespace
}  // namespace vey::tv
