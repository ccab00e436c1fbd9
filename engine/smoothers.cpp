// The ramps of the parameter smoothers.
#include "engine/smoothers.h"

#include <cmath>

namespace vey::tv {

RampRun RampSmoother::advance(double wanted, double rampFrames, bool sounding, std::int32_t n) {
  if (wanted != target_) {
    step_ = std::fabs(wanted - current_) / rampFrames;
    target_ = wanted;
  }
  if (!sounding) current_ = target_;
  const double d = target_ - current_;
  RampRun run{current_, 0.0};
  // A remainder the step would reach or overshoot is spread over the whole run: step 0.5, n 64 and
  // d 10 give 10/64 per frame.
  if (step_ * n >= std::fabs(d)) {
    run.increment = d / n;
    current_ = target_;
  } else {
    run.increment = std::copysign(step_, d);
    current_ = run.start + n * run.increment;
  }
  return run;
}

void ParameterSmoothers::applyMasterGain(float* left, float* right, std::int32_t frames, double target) {
  if (frames > 0 && (masterGain_ != 1.0 || target != 1.0)) {
    const double increment = (target - masterGain_) / frames;
    for (std::int32_t i = 0; i < frames; ++i) {
      // Stepping before multiplying brings the last frame to the target.
      masterGain_ += increment;
      left[i] = float(left[i] * masterGain_);
      right[i] = float(right[i] * masterGain_);
    }
  }
  // Assigning the target drops the loop's rounding error, so the exact test against 1.0 can skip
  // later calls at unity.
  masterGain_ = target;
}

}  // namespace vey::tv
