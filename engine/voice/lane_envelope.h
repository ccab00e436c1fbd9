// The envelopes of the laned frame loop (lane_kernel.h), and its amplitude stage: the amp envelope,
// the gain's smoothing between grid points, the voice's level and pan. Per lane the same operations
// as Envelope::step and Voice::smoothAmpGainSegment, in the same order.
#pragma once

#include <cstdint>

#include "engine/voice/lane_abi.h"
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

// The amplitude of each lane: the amp envelope, and the gain that Voice::smoothAmpGainSegment
// ramps from one grid point of the host block to the next.
template <int W>
struct AmpLanes {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  EnvelopeLanes<W> env;
  // The smoothing's counters and states as doubles (whole numbers, exact), for the same reason.
  D rampValue, rampStep, rampCount, rampState, noteAge;
  D scale, panL, panR;
  std::int32_t runLeft = 0;  // in a steady call: frames every live lane has left on its ramp

  template <class Setup>
  VEY_FORCE_INLINE void load(int l, const Setup& s, const Voice& x) {
    scale[l] = s.ampScale;
    panL[l] = s.panL;
    panR[l] = s.panR;
    env.load(l, x.ampEnv);
    loadRamp(l, x);
  }
  VEY_FORCE_INLINE void loadRamp(int l, const Voice& x) {
    rampValue[l] = x.ampEnvRamp;
    rampStep[l] = x.ampRampStep;
    rampCount[l] = x.ampRampCount;
    rampState[l] = x.ampRampState;
    noteAge[l] = x.noteAge;
  }
  // The envelope and the smoothing of lane l, as the voice holds them.
  VEY_FORCE_INLINE void store(int l, Voice& x) const {
    env.store(l, x.ampEnv);
    x.ampEnvRamp = rampValue[l];
    x.ampRampStep = rampStep[l];
    x.ampRampCount = std::int32_t(rampCount[l]);
    x.ampRampState = std::int32_t(rampState[l]);
    x.noteAge = std::int32_t(noteAge[l]);
  }

  VEY_FORCE_INLINE I runningLanes() const {
    return (noteAge == splat<W>(256.0)) & (rampCount > splat<W>(0.0)) & (env.state == rampState);
  }
  // In a steady call a lane's state stands, so every live lane stays on its ramp for as many frames as
  // the shortest ramp has left, when each lane is on one.
  VEY_FORCE_INLINE std::int32_t rampRun(int count, std::int32_t frames) const {
    std::int32_t run = frames;
    for (int l = 0; l < count; ++l) {
      if (noteAge[l] != 256.0 || env.state[l] != rampState[l] || !(rampCount[l] > 0.0)) return 0;
      run = rampCount[l] < run ? std::int32_t(rampCount[l]) : run;
    }
    return run;
  }

  // The gain of frame pos (0.0 in lanes not live): the ramp's next value in every lane when each live
  // one is on its ramp between grid points, else lane by lane, through the voice off the ramp.
  template <bool kSteady>
  VEY_FORCE_INLINE D gain(std::uint64_t pos, std::uint64_t blockLength, const bool* live, I liveMask,
                          Voice* const* v, int count, std::int32_t frames) {
    if constexpr (!kSteady) env.step();
    D g;
    const bool onGrid = pos % kAmpGrid == 0;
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
      return rampValue;
    }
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
        store(l, x);
        g[l] = x.smoothAmpGainSegment(pos, blockLength);
        loadRamp(l, x);
      }
    }
    if constexpr (kSteady) runLeft = rampRun(count, frames);
    return g;
  }
};

}  // namespace
}  // namespace vey::tv
