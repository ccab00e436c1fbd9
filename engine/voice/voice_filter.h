// The voice's filter section: the state-variable filter (LP12, HP12, BP12), the four-pole ladder (LP24)
// with its feedback limiter, and the output limiter after both. The diode ladder keeps its state here too.
// Coefficients come from the shared per-rate tables by linear interpolation between 1/32-cutoff cells.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/tables/filter_tables.h"
#include "engine/voice/diode_ladder.h"
#include "engine/voice/force_inline.h"

namespace vey::tv {

// Bound on the SVF states. At the highest resonance the damping is 0 and the filter is lossless, so its
// states would grow without limit (linearly for a tone at the corner). Damped settings peak near 50 for a
// full-scale input at filter_res 126 (about 115 for the loudest detune-stack mix), so they never reach it.
inline constexpr double kSvfStateLimit = 256.0;

struct SvfCell {
  double index = -2.0;  // cell number; -2: empty
  double value = 0.0;
  double slope = 0.0;
};

struct LadderCell {
  double index = -2.0;  // cell number shared by both tables; -2: empty
  double ladderValue = 0.0;
  double ladderSlope = 0.0;
  double feedbackValue = 0.0;
  double feedbackSlope = 0.0;
};

struct VoiceFilter {
  double sampleRate = 44100.0;
  std::shared_ptr<const FilterTables> tables;
  const double* limiterTable = nullptr;
  const double* svfTable = nullptr;
  const double* ladderTable = nullptr;
  const double* feedbackTable = nullptr;
  SvfCell svfCache;
  LadderCell ladderCache;
  std::int32_t mode = 1;  // filter_type in the SVF family, 1 ladder, 4 diode ladder
  double svfCoef = 0.1;
  double svfDamping = 1.0;
  double svfInputGain = 1.0;
  std::int32_t svfRes = 0;
  double svfLow = 0.0;
  double svfBand = 0.0;
  double ladderCoef = 0.5;
  double ladderFeedback = 0.0;
  double feedbackGain = 1.0;
  double ladderStages[4] = {0.0, 0.0, 0.0, 0.0};
  double ladderOut = 0.0;
  double feedbackFollowAttack = 0.1;
  double feedbackFollowRelease = 0.001;
  double feedbackFollower = 0.0;
  double outputFollowAttack = 0.1;
  double outputFollowRelease = 0.1;
  double outputFollower = 0.0;
  DiodeLadder diode;  // state and coefficients of the LPDL family

  // Takes the tables of the rate (set-up thread only: it may build them) and the follower coefficients.
  void setSampleRate(double rate);
  // Clears the states and empties the cell caches; coefficients and tables stay.
  void reset();

  // SVF coefficient at cutoff table position x (0..4064).
  VEY_FORCE_INLINE void svfLookup(double x) {
    if (!(svfCache.index <= x && x < svfCache.index + 1.0)) {
      const int n = std::min(static_cast<int>(x), kLastCutoffCell);
      svfCache.index = n;
      svfCache.value = svfTable[n];
      svfCache.slope = svfTable[n + 1] - svfTable[n];
    }
    svfCoef = svfCache.value + (x - svfCache.index) * svfCache.slope;
  }

  // Damping and input gain of filter_res, recomputed only when it changed.
  void svfResonance(std::int32_t res) {
    if (res == svfRes) return;
    svfRes = res;
    const double r = res / 127.0;
    svfDamping = std::max(0.0, 1.0 - r);
    svfInputGain = 1.0 - 0.7 * r;
  }

  // Two SVF iterations per frame; the output by mode: 0 low, 2 high, else band.
  VEY_FORCE_INLINE double svfStep(double in) {
    in *= svfInputGain;
    const double f = svfCoef;
    const double q = svfDamping;
    double low = svfLow;
    double band = svfBand;
    low = low + f * band;
    double high = in - low - q * band;
    band = band + f * high;
    low = low + f * band;
    high = in - low - q * band;
    band = band + f * high;
    svfLow = std::clamp(low, -kSvfStateLimit, kSvfStateLimit);
    svfBand = std::clamp(band, -kSvfStateLimit, kSvfStateLimit);
    if (mode == 0) return svfLow;
    if (mode == 2) return high;
    return svfBand;
  }

  // The resonance factor of the ladder's feedback for filter_res.
  static double ladderResonance(std::int32_t res) { return std::max(0.0, 0.0297 * res - 0.076); }

  // Ladder coefficient and resonance feedback at table position x for filter_res.
  VEY_FORCE_INLINE void ladderLookup(double x, std::int32_t res) { ladderLookupScaled(x, ladderResonance(res)); }
  // The same with the resonance factor worked out once for a call.
  VEY_FORCE_INLINE void ladderLookupScaled(double x, double resonance) {
    if (!(ladderCache.index <= x && x < ladderCache.index + 1.0)) {
      const int n = std::min(static_cast<int>(x), kLastCutoffCell);
      ladderCache.index = n;
      ladderCache.ladderValue = ladderTable[n];
      ladderCache.ladderSlope = ladderTable[n + 1] - ladderTable[n];
      ladderCache.feedbackValue = feedbackTable[n];
      ladderCache.feedbackSlope = feedbackTable[n + 1] - feedbackTable[n];
    }
    const double d = x - ladderCache.index;
    ladderCoef = ladderCache.ladderValue + d * ladderCache.ladderSlope;
    ladderFeedback = (ladderCache.feedbackValue + d * ladderCache.feedbackSlope) * resonance;
  }

  // Four one-pole stages with unit-delay feedback; the feedback limiter's gain acts from the next frame.
  VEY_FORCE_INLINE double ladderStep(double in) {
    const double g = ladderCoef;
    double x = in - ladderFeedback * feedbackGain * ladderOut;
    for (double& s : ladderStages) {
      const double v = (x - s) * g;
      const double y = s + v;
      s = y + v;
      x = y;
    }
    ladderOut = x;
    const double a = std::fabs(x);
    feedbackFollower += (a - feedbackFollower) *
                        (a > feedbackFollower ? feedbackFollowAttack : feedbackFollowRelease);
    feedbackGain = feedbackFollower > 5.5 ? std::pow(5.5 / feedbackFollower, 0.883) : 1.0;
    return x;
  }

  // Output limiter after the SVF and the ladder.
  VEY_FORCE_INLINE double limit(double y) {
    const double a = std::fabs(y);
    outputFollower += (a - outputFollower) *
                      (a > outputFollower ? outputFollowAttack : outputFollowRelease);
    if (outputFollower > 0.39) {
      const double p = std::min(64.0, outputFollower) * 32.0;
      const int j = static_cast<int>(p);
      y *= limiterTable[j] + (p - j) * (limiterTable[j + 1] - limiterTable[j]);
    }
    return y;
  }
};

}  // namespace vey::tv
