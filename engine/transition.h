// The patch transition: a 25 ms fade out, a silence in which the parked parameter values land and
// the filters and smoothers start afresh, and a 250 ms smoothstep fade in.
//
// The block owns the fade's state, gain and clocks and the values parked during the fade out; the
// engine owns what the steps act on (its parameters, filters, smoothers and equalizer), so each
// sub-block's step reports what the engine must do at that point.
#pragma once

#include <array>
#include <cstdint>

#include "engine/param_table.h"

namespace vey::tv {

enum class TransitionState : std::int32_t {
  Idle = 0,
  FadeOut = 1,
  Silent = 2,
  FadeIn = 3,
};

// What a sub-block's step leaves the engine to do.
enum class TransitionEvent {
  None,
  SilentPoint,   // the fade out has ended: land the parked values (applyParked), clear the equalizer
  SilenceOver,   // the fade in starts: reset the filters, settle the cutoff and amp-gain smoothers
};

// Gain per frame in the state; 0 while idle or silent.
double transitionRate(TransitionState state, double sampleRate);
// Steps the unshaped gain frame by frame and multiplies both channels by its smoothstep.
void applyTransitionGain(double& gain, double rate, float* left, float* right, std::int32_t frames);
// Whether the silence has lasted long enough: 10 ms, and 10 ms after the last value, or 150 ms.
bool transitionSilenceOver(std::uint64_t silentFrames, std::uint64_t elapsed, double sampleRate);

class PatchTransition {
public:
  TransitionState state() const { return state_; }
  bool idle() const { return state_ == TransitionState::Idle; }
  double gain() const { return gain_; }
  std::uint64_t elapsed() const { return elapsed_; }
  bool isParked(std::int32_t id) const { return deferredMask_[id / 64] >> (id % 64) & 1u; }
  bool anyParked() const { return (deferredMask_[0] | deferredMask_[1]) != 0; }
  std::int32_t parkedValue(std::int32_t id) const { return deferredValues_[id]; }

  // A patch change starts: fade out from wherever the gain stands. The caller starts the delay flush.
  void begin() {
    if (state_ == TransitionState::Idle || state_ == TransitionState::FadeIn) state_ = TransitionState::FadeOut;
    elapsed_ = 0;
  }

  // A value is set (id already checked): during the fade out it is parked, unclamped, and true is
  // returned; during the silence it applies and the silence is extended.
  bool park(std::int32_t id, std::int32_t value) {
    if (state_ == TransitionState::FadeOut) {
      deferredValues_[id] = value;
      deferredMask_[id / 64] |= std::uint64_t(1) << (id % 64);
      elapsed_ = 0;
      return true;
    }
    if (state_ == TransitionState::Silent) elapsed_ = 0;
    return false;
  }

  // Hands every parked value, by ascending id, to set(id, value), then forgets them.
  template <class Set>
  void applyParked(Set&& set) {
    for (std::int32_t id = 0; id < kParamCount; ++id) {
      if (isParked(id)) set(id, deferredValues_[id]);
    }
    deferredMask_[0] = 0;
    deferredMask_[1] = 0;
  }

  // One sub-block of a running transition, after the voices and the amp-gain ramp.
  TransitionEvent step(float* left, float* right, std::int32_t frames, double sampleRate);

private:
  TransitionState state_ = TransitionState::Idle;
  double gain_ = 1.0;
  std::uint64_t elapsed_ = 0;
  std::uint64_t silentFrames_ = 0;
  std::array<std::int32_t, kParamCount> deferredValues_{};  // parked during a fade out, unclamped
  std::array<std::uint64_t, 2> deferredMask_{};
};

}  // namespace vey::tv
