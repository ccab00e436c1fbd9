// The engine's parameter smoothers: the cutoff and amp-gain ramps of the sub-blocks, the master
// gain's ramp over each render call, and the resampling state of the two amp-routed LFOs.
#pragma once

#include <array>
#include <cstdint>

#include "engine/lfo.h"
#include "engine/param_table.h"
#include "engine/value_tables.h"

namespace vey::tv {

// The float table entry of the default amp gain, widened, so the first sub-block sees no change.
inline constexpr double kDefaultAmpGain = AmpGainTable[ParamTable[param::kAmpGain].defaultValue];

// One sub-block of a ramp: the value at its first frame and the change per frame.
struct RampRun {
  double start;
  double increment;
};

// A value moving toward a target in straight lines of `step` per frame.
class RampSmoother {
public:
  constexpr explicit RampSmoother(double value) : current_(value), target_(value) {}
  double current() const { return current_; }
  double target() const { return target_; }
  // Stands at the value at once.
  void settle(double value) { current_ = target_ = value; }
  // Every change of the wanted value starts a straight line toward it over rampFrames frames from
  // wherever the smoother stands; with nothing sounding it jumps.
  RampRun advance(double wanted, double rampFrames, bool sounding, std::int32_t n);

private:
  double current_;
  double target_;
  double step_ = 0.0;
};

class ParameterSmoothers {
public:
  const RampSmoother& cutoff() const { return cutoff_; }
  const RampSmoother& ampGain() const { return ampGain_; }
  double masterGain() const { return masterGain_; }
  const LfoAmpSmoother& lfoAmp(int k) const { return lfoAmp_[k]; }
  LfoAmpSmoother& lfoAmp(int k) { return lfoAmp_[k]; }

  // The sub-block's cutoff ramp (50 ms) and amp-gain ramp (20 ms) toward the patch's values.
  RampRun advanceCutoff(const std::int32_t* params, double sampleRate, bool sounding, std::int32_t n) {
    return cutoff_.advance(params[param::kFilterFreq], 0.05 * sampleRate, sounding, n);
  }
  RampRun advanceAmpGain(const std::int32_t* params, double sampleRate, bool sounding, std::int32_t n) {
    return ampGain_.advance(AmpGainTable[params[param::kAmpGain]], 0.02 * sampleRate, sounding, n);
  }
  // The cutoff and amp-gain smoothers stand at the patch's values, so a new patch starts without ramps.
  void settleCutoffAndAmpGain(const std::int32_t* params) {
    cutoff_.settle(params[param::kFilterFreq]);
    ampGain_.settle(AmpGainTable[params[param::kAmpGain]]);
  }
  // The master gain too stands at its target.
  void settle(const std::int32_t* params, double masterGainTarget) {
    settleCutoffAndAmpGain(params);
    masterGain_ = masterGainTarget;
  }
  // Ramps the master gain over the call's frames toward the target and multiplies both channels.
  void applyMasterGain(float* left, float* right, std::int32_t frames, double target);

private:
  RampSmoother cutoff_{32.0};
  RampSmoother ampGain_{kDefaultAmpGain};
  double masterGain_ = 1.0;
  std::array<LfoAmpSmoother, 2> lfoAmp_{};
};

}  // namespace vey::tv
