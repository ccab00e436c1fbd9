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

void modulatedPitchPass(const OscCall& osc, const LfoRoutes& routes, bool envPitch, double envDepth, Envelope& env,
                        std::int32_t frames, double* osc1Increments, double* osc2Increments) {
  const LfoRouteList& both = routes[kDestOsc12];
  const LfoRouteList& osc2Only = routes[kDestOsc2];
  if (both.count == 0 && osc2Only.count == 0 && !envPitch) {
    const double inc1 = quantizeOsc1Increment(osc.base1 * osc.bendRatio);
    const double inc2 = osc.base2 * osc.bendRatio;
    std::fill(osc1Increments, osc1Increments + frames, inc1);
    std::fill(osc2Increments, osc2Increments + frames, inc2);
    return;
  }
  StepRatioCache cache1, cache2;
  for (std::int32_t i = 0; i < frames; ++i) {
    const std::int32_t c12 = routePitchSteps(both, i);
    const std::int32_t c2 = routePitchSteps(osc2Only, i);
    const double r1 = both.count == 0 ? osc.bendRatio : cache1.of(osc.bendSteps + c12);
    const double r2 = osc2Only.count == 0 ? r1 : cache2.of(osc.bendSteps + c12 + c2);
    double f = 1.0;
    if (envPitch) {
      env.step();
      f = std::exp2(envDepth * env.level * 60.0 / 12.0);
    }
    osc1Increments[i] = quantizeOsc1Increment(r1 * osc.base1);
    osc2Increments[i] = (r2 * osc.base2) * f;
  }
}

void pulseWidthPass(std::int32_t pulseWidthParam, const LfoRoutes& routes, bool envWidth, double envDepth,
                    Envelope& env, std::int32_t frames, double* pulseWidths) {
  const double u = pulseWidthParam / 254.0;
  const LfoRouteList& lfos = routes[kDestPulseWidth];
  if (lfos.count == 0 && !envWidth) {
    std::fill(pulseWidths, pulseWidths + frames, clampPulseWidth(u));
    return;
  }
  if (!envWidth) {
    // Frames without the envelope are independent of each other: both sides of each choice are
    // computed and one is kept, so the loop runs in vector registers without a branch to mispredict
    // as the LFOs change sign; each frame's operations and their order are those of the loop below.
    const double d0 = lfos.routes[0].depthNorm;
    const double* v0 = lfos.routes[0].values;
    const double up = 1.0 - u;
    if (lfos.count == 1) {
      for (std::int32_t i = 0; i < frames; ++i) {
        const double s = 0.0 + d0 * v0[i];
        const double hi = u + s * up;
        const double lo = u + s * u;
        pulseWidths[i] = clampPulseWidth(s > 0.0 ? hi : lo);
      }
    } else {
      const double d1 = lfos.routes[1].depthNorm;
      const double* v1 = lfos.routes[1].values;
      for (std::int32_t i = 0; i < frames; ++i) {
        const double s = (0.0 + d0 * v0[i]) + d1 * v1[i];
        const double hi = u + s * up;
        const double lo = u + s * u;
        pulseWidths[i] = clampPulseWidth(s > 0.0 ? hi : lo);
      }
    }
    return;
  }
  for (std::int32_t i = 0; i < frames; ++i) {
    double o = u;
    if (lfos.count > 0) {
      double s = 0.0;
      for (int r = 0; r < lfos.count; ++r) s += lfos.routes[r].depthNorm * lfos.routes[r].values[i];
      o = s > 0.0 ? u + s * (1.0 - u) : u + s * u;
    }
    if (envWidth) {
      env.step();
      const double e = std::clamp(envDepth * env.level, -1.0, 1.0);
      o = e > 0.0 ? o + e * (1.0 - o) : o + e * o;
    }
    pulseWidths[i] = clampPulseWidth(o);
  }
}

}  // namespace vey::tv
