// The order of the master chain, the master pan and the delay-to-chorus slicing.
#include "engine/effects/master_chain.h"

#include <algorithm>

#include "engine/param_table.h"

namespace vey::tv {

void masterPanGains(int pan, double& gainLeft, double& gainRight) {
  // The two divisors let both ends reach exactly -1 and 1. Pan 96 gives 32 / 63, about 0.51, so
  // left is about 0.49 while the cap holds right at 1.
  const double g = (pan - 64) / (pan < 64 ? 64.0 : 63.0);
  gainLeft = std::min(1.0, 1.0 - g);
  gainRight = std::min(1.0, 1.0 + g);
}

void runMasterChain(const MasterEffects& fx, const MasterInputs& in, float* left, float* right,
                    std::int32_t frames) {
  const std::int32_t* params = in.params;
  if (params[param::kEffectOn] != 0) fx.effectUnit.process(left, right, frames, params);

  double gL = 1.0, gR = 1.0;
  masterPanGains(params[param::kPan], gL, gR);
  // The loops are skipped at unity gain. The LFO gain arrays are read only when lfoPan is set, and
  // then multiply the static pan.
  if (frames > 0 && (gL != 1.0 || gR != 1.0 || in.lfoPan)) {
    if (in.lfoPan) {
      for (int i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(in.lfoPanLeft[i] * gL * left[i]);
        right[i] = static_cast<float>(right[i] * (in.lfoPanRight[i] * gR));
      }
    } else {
      for (int i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(left[i] * gL);
        right[i] = static_cast<float>(right[i] * gR);
      }
    }
  }

  fx.equalizer.process(left, right, frames, params);

  const bool delayOn = params[param::kDelayOn] != 0;
  const bool chorusOn = params[param::kChorusOn] != 0;
  if (delayOn && chorusOn) {
    // The delay's echoes reach the chorus through the aux buffers, one slice at a time.
    for (std::int32_t pos = 0; pos < frames; pos += kAuxFrames) {
      // Limits a slice to the aux buffers' size: 600 frames run as 256, 256 and 88. Within a slice
      // the delay must run first, since it fills the buffers the chorus is given.
      const int m = std::min<std::int32_t>(kAuxFrames, frames - pos);
      fx.tempoDelay.process(left + pos, right + pos, m, params, in.tempo, fx.auxLeft, fx.auxRight);
      fx.chorus.process(left + pos, right + pos, m, params, fx.auxLeft, fx.auxRight);
    }
    return;
  }
  // With the delay off its countdown no longer advances, so a pending flush is ended at once;
  // otherwise old echoes would still be in the line when it is switched on again.
  if (delayOn)
    fx.tempoDelay.process(left, right, frames, params, in.tempo);
  else if (fx.tempoDelay.flushCountdown != 0)
    fx.tempoDelay.abandonFlush();
  if (chorusOn)
    fx.chorus.process(left, right, frames, params);
  else
    fx.chorus.advanceLfo(frames, params);
}

void setMasterSampleRate(const MasterEffects& fx, double rate) {
  TempoDelay::Lines delayLines = TempoDelay::allocateLines(rate);
  Chorus::Lines chorusLines = Chorus::allocateLines(rate);
  // The delay swaps its old lines into the local, which frees them on return.
  fx.tempoDelay.adoptLines(std::move(delayLines), rate);
  fx.chorus.adoptLines(std::move(chorusLines), rate);
  // These two only store the rate and keep their filter states.
  fx.equalizer.setSampleRate(rate);
  fx.effectUnit.setSampleRate(rate);
}

}  // namespace vey::tv
