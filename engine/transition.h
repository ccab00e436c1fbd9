// The patch transition: a 25 ms fade out, a silence in which the parked parameter values land and
// the filters and smoothers start afresh, and a 250 ms smoothstep fade in.
//
// The transition's fields live in the engine record (transitionState, transitionGain,
// transitionElapsed, silentFrames, deferredValues, deferredMask); these templates work on any record
// with those fields and the engine's setParameter, voices (filter.reset), cutoffSmoother,
// ampGainSmoother, params and sampleRate (and the equalizer, where there is one), so the engine calls
// them from its own members.
#pragma once

#include <cstdint>

#include "engine/param_table.h"
#include "engine/value_tables.h"

namespace vey::tv {

enum TransitionState : std::int32_t {
  kTransitionIdle = 0,
  kTransitionFadeOut = 1,
  kTransitionSilent = 2,
  kTransitionFadeIn = 3,
};

// Gain per frame in the current state; 0 while idle or silent.
double transitionRate(std::int32_t state, double sampleRate);
// Steps the unshaped gain frame by frame and multiplies both channels by its smoothstep.
void applyTransitionGain(double& gain, double rate, float* left, float* right, std::int32_t frames);
// Whether the silence has lasted long enough: 10 ms, and 10 ms after the last value, or 150 ms.
bool transitionSilenceOver(std::uint64_t silentFrames, std::uint64_t elapsed, double sampleRate);

// A patch change starts: fade out from wherever the gain stands. The caller starts the delay flush.
template <class E>
void beginTransition(E& e) {
  if (e.transitionState == kTransitionIdle || e.transitionState == kTransitionFadeIn) {
    e.transitionState = kTransitionFadeOut;
  }
  e.transitionElapsed = 0;
}

// The cutoff and amp-gain smoothers stand at the patch's values, so a new patch starts without ramps.
template <class E>
void settleCutoffAndAmpGain(E& e) {
  e.cutoffSmoother.current = e.cutoffSmoother.target = e.params[param::kFilterFreq];
  e.ampGainSmoother.current = e.ampGainSmoother.target = AmpGainTable[e.params[param::kAmpGain]];
}

// One sub-block of the transition, after the voices and the amp-gain ramp.
template <class E>
void runTransition(E& e, float* left, float* right, std::int32_t frames) {
  applyTransitionGain(e.transitionGain, transitionRate(e.transitionState, e.sampleRate), left, right, frames);
  e.transitionElapsed += static_cast<std::uint64_t>(frames > 0 ? frames : 0);

  if (e.transitionState == kTransitionFadeOut && e.transitionGain <= 0.0) {
    e.transitionState = kTransitionSilent;
    e.silentFrames = 0;
    // Now silent, so setParameter applies (and clamps) instead of parking.
    for (std::int32_t id = 0; id < kParamCount; ++id) {
      if (e.deferredMask[id / 64] >> (id % 64) & 1u) e.setParameter(id, e.deferredValues[id]);
    }
    e.deferredMask[0] = 0;
    e.deferredMask[1] = 0;
    // The equalizer runs after the fade, and a distortion ahead of it can hold the old patch's sound at
    // full level up to this point. Left in its state under the new patch's coefficients, a resonant
    // section rings it out as a peak many times the level of either patch.
    if constexpr (requires { e.equalizer.reset(); }) e.equalizer.reset();
    return;
  }
  if (e.transitionState == kTransitionFadeIn && e.transitionGain >= 1.0) {
    e.transitionState = kTransitionIdle;
    return;
  }
  if (e.transitionState != kTransitionSilent) return;
  e.silentFrames += static_cast<std::uint64_t>(frames > 0 ? frames : 0);
  if (!transitionSilenceOver(e.silentFrames, e.transitionElapsed, e.sampleRate)) return;
  for (auto& v : e.voices) v.filter.reset();
  settleCutoffAndAmpGain(e);
  e.transitionState = kTransitionFadeIn;
}

}  // namespace vey::tv
