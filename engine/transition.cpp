// The patch transition's gain ramp and silence rule.
#include "engine/transition.h"

#include <algorithm>

namespace vey::tv {

double transitionRate(std::int32_t state, double sampleRate) {
  if (state == kTransitionFadeOut) return -1.0 / (0.025 * sampleRate);
  if (state == kTransitionFadeIn) return 1.0 / (0.25 * sampleRate);
  return 0.0;
}

void applyTransitionGain(double& gain, double rate, float* left, float* right, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    // At 44100 Hz a full fade out takes 1103 steps of 1/1102.5, and the clamp absorbs the last
    // step's overshoot at exactly 0.
    gain = std::clamp(gain + rate, 0.0, 1.0);
    const auto g = static_cast<float>((3.0 - 2.0 * gain) * gain * gain);
    left[i] *= g;
    right[i] *= g;
  }
}

bool transitionSilenceOver(std::uint64_t silentFrames, std::uint64_t elapsed, double sampleRate) {
  const auto frames = [](std::uint64_t n) { return static_cast<double>(n); };
  // beginTransition zeroes elapsed even during the silence, so repeated patch changes prolong it,
  // but only up to the second limit: at 48 kHz, 480 frames on both counts or 7200 silent frames.
  return (frames(silentFrames) >= 0.01 * sampleRate && frames(elapsed) >= 0.01 * sampleRate) ||
         frames(silentFrames) >= 0.15 * sampleRate;
}

}  // namespace vey::tv
