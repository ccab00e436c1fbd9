// The patch transition's gain ramp, silence rule and state steps.
#include "engine/transition.h"

#include <algorithm>

namespace vey::tv {

// Each step ramps the gain, scales both channels and only then moves the state on, so the block
// that ends a fade is already scaled when its event is returned. Elapsed frames count in every
// state, silent frames only while Silent.
double transitionRate(TransitionState state, double sampleRate) {
  if (state == TransitionState::FadeOut) return -1.0 / (0.025 * sampleRate);
  if (state == TransitionState::FadeIn) return 1.0 / (0.25 * sampleRate);
  return 0.0;
}

void applyTransitionGain(double& gain, double rate, float* left, float* right, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    gain = std::clamp(gain + rate, 0.0, 1.0);
    // Smoothstep flattens both ends of the ramp: a gain of 0.25 multiplies by 0.15625, 0.5 by 0.5.
    const auto g = static_cast<float>((3.0 - 2.0 * gain) * gain * gain);
    left[i] *= g;
    right[i] *= g;
  }
}

bool transitionSilenceOver(std::uint64_t silentFrames, std::uint64_t elapsed, double sampleRate) {
  const auto frames = [](std::uint64_t n) { return static_cast<double>(n); };
  // At 48000 Hz this is 480 frames on both clocks, or 7200 silent frames however often parked
  // values restart the elapsed clock.
  return (frames(silentFrames) >= 0.01 * sampleRate && frames(elapsed) >= 0.01 * sampleRate) ||
         frames(silentFrames) >= 0.15 * sampleRate;
}

TransitionEvent PatchTransition::step(float* left, float* right, std::int32_t frames, double sampleRate) {
  applyTransitionGain(gain_, transitionRate(state_, sampleRate), left, right, frames);
  const auto n = static_cast<std::uint64_t>(frames > 0 ? frames : 0);
  elapsed_ += n;

  // Returning here leaves this block out of the silence count.
  if (state_ == TransitionState::FadeOut && gain_ <= 0.0) {
    state_ = TransitionState::Silent;
    silentFrames_ = 0;
    return TransitionEvent::SilentPoint;
  }
  if (state_ == TransitionState::FadeIn && gain_ >= 1.0) {
    state_ = TransitionState::Idle;
    return TransitionEvent::None;
  }
  if (state_ != TransitionState::Silent) return TransitionEvent::None;
  silentFrames_ += n;
  if (!transitionSilenceOver(silentFrames_, elapsed_, sampleRate)) return TransitionEvent::None;
  state_ = TransitionState::FadeIn;
  return TransitionEvent::SilenceOver;
}

}  // namespace vey::tv
