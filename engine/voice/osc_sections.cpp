// The Modulated class's pitch and pulse-width passes.
#include "engine/voice/osc_sections.h"

#include <algorithm>
#include <cmath>

namespace vey::tv {

namespace {

constexpr int kDestOsc2 = 1;
constexpr int kDestOsc12 = 2;
constexpr int kDestPulseWidth = 5;

// 2^(t x 9.375 / 1200) for a step total, recomputed only when the total changes.
struct StepRatioCache {
  std::int32_t total = INT32_MIN;  // no total takes it, so the first frame computes
  double ratio = 1.0;
  double of(std::int32_t t) {
    if (t != total) {
      total = t;
      ratio = pitchStepRatio(t);
    }
    return ratio;
  }
};

// A whole row of kStackMaxFrames, eight at a time (frames past the call's are never read), for the
// stack and the cross-modulation, which read a constant increment frame by frame as well.
void fillRow(double* row, double v) {
  for (int i = 0; i < kStackMaxFrames; i += 8)
    for (int k = 0; k < 8; ++k) row[i + k] = v;
}

}  // namespace

double modEnvDepthOf(std::int32_t amount) {
  return amount <= 64 ? (amount - 64) / 64.0 : (amount - 64) / 63.0;
}

std::int32_t routePitchSteps(const LfoRouteList& list, std::int32_t i) {
  std::int32_t sum = 0;
  for (int r = 0; r < list.count; ++r)
    if (list.routes[r].pitchSteps) sum += list.routes[r].pitchSteps[i];
  return sum;
}

void OscShared::prepare(bool perFrame, const std::int32_t* params, double bendSemitones, double rate,
                        const WaveTableSet& waveTables, const LfoRoutes& callRoutes, std::int32_t frames) {
  common = sharedOscillators(params, bendSemitones, rate, waveTables);
  sampleRate = rate;
  tables = &waveTables;
  routes = &callRoutes;
  const bool envOn = params[param::kModEnvOn] != 0;
  envPitch = envOn && params[param::kModEnvDest] == 0;
  envWidth = envOn && params[param::kModEnvDest] == 2;
  envDepth = modEnvDepthOf(params[param::kModEnvAmount]);
  const LfoRouteList& both = callRoutes[kDestOsc12];
  const LfoRouteList& osc2Only = callRoutes[kDestOsc2];
  if (!perFrame) {
    first = staticRatios(common, routePitchSteps(both, 0), routePitchSteps(osc2Only, 0));
    return;
  }

  constantPitch = both.count == 0 && osc2Only.count == 0 && !envPitch;
  if (!constantPitch) {
    StepRatioCache cache1, cache2;
    for (std::int32_t i = 0; i < frames; ++i) {
      const std::int32_t c12 = routePitchSteps(both, i);
      const std::int32_t c2 = routePitchSteps(osc2Only, i);
      const double r1 = both.count == 0 ? common.bendRatio : cache1.of(common.bendSteps + c12);
      ratio1[i] = r1;
      ratio2[i] = osc2Only.count == 0 ? r1 : cache2.of(common.bendSteps + c12 + c2);
    }
  }

  const double u = params[param::kOscPulseWidth] / 254.0;
  const LfoRouteList& lfos = callRoutes[kDestPulseWidth];
  if (lfos.count == 0) {
    // Without LFOs the width is u, before the envelope or as it stands.
    std::fill(widths, widths + frames, envWidth ? u : clampPulseWidth(u));
    return;
  }
  // Frames are independent of each other: both sides of each choice are computed and one is kept, so
  // the loop runs in vector registers without a branch to mispredict as the LFOs change sign.
  const double d0 = lfos.routes[0].depthNorm;
  const double* v0 = lfos.routes[0].values;
  const double up = 1.0 - u;
  const auto width = [&](double s) {
    const double hi = u + s * up;
    const double lo = u + s * u;
    return s > 0.0 ? hi : lo;
  };
  if (lfos.count == 1) {
    for (std::int32_t i = 0; i < frames; ++i) widths[i] = width(0.0 + d0 * v0[i]);
  } else {
    const double d1 = lfos.routes[1].depthNorm;
    const double* v1 = lfos.routes[1].values;
    for (std::int32_t i = 0; i < frames; ++i) widths[i] = width((0.0 + d0 * v0[i]) + d1 * v1[i]);
  }
  if (!envWidth)
    for (std::int32_t i = 0; i < frames; ++i) widths[i] = clampPulseWidth(widths[i]);
}

void modulatedPitchPass(const OscCall& osc, const OscShared& shared, Envelope& env, std::int32_t frames,
                        double* osc1Increments, double* osc2Increments, bool wholeRows) {
  if (shared.constantPitch) {
    const double inc1 = quantizeOsc1Increment(osc.base1 * osc.bendRatio);
    const double inc2 = osc.base2 * osc.bendRatio;
    if (!wholeRows) {
      osc1Increments[0] = inc1;
      osc2Increments[0] = inc2;
      return;
    }
    fillRow(osc1Increments, inc1);
    fillRow(osc2Increments, inc2);
    return;
  }
  const double base1 = osc.base1;
  const double base2 = osc.base2;
  if (!shared.envPitch) {
    for (std::int32_t i = 0; i < frames; ++i) {
      osc1Increments[i] = quantizeOsc1Increment(shared.ratio1[i] * base1);
      osc2Increments[i] = shared.ratio2[i] * base2;  // the envelope's factor would be 1.0: exact
    }
    return;
  }
  const double depth = shared.envDepth;
  for (std::int32_t i = 0; i < frames; ++i) {
    env.step();
    const double f = std::exp2(depth * env.level * 60.0 / 12.0);
    osc1Increments[i] = quantizeOsc1Increment(shared.ratio1[i] * base1);
    osc2Increments[i] = (shared.ratio2[i] * base2) * f;
  }
}

const double* pulseWidthPass(const OscShared& shared, Envelope& env, std::int32_t frames, double* own) {
  if (!shared.envWidth) return shared.widths;
  const double depth = shared.envDepth;
  for (std::int32_t i = 0; i < frames; ++i) {
    double o = shared.widths[i];
    env.step();
    const double e = std::clamp(depth * env.level, -1.0, 1.0);
    o = e > 0.0 ? o + e * (1.0 - o) : o + e * o;
    own[i] = clampPulseWidth(o);
  }
  return own;
}

}  // namespace vey::tv
