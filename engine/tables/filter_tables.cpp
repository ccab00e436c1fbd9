// Building the voice filters' per-rate tables.
#include "engine/tables/filter_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/tables/rate_cache.h"

namespace vey::tv {

// Computes, once per sample rate, the coefficients that would otherwise need pow, sin, tan and exp
// while voices render. The constructor fills the three cutoff tables in one pass and the limiter
// curve in a second; forSampleRate() hands out the result through RateCache.
FilterTables::FilterTables(double rate) : sampleRate(rate) {
  const double pi = std::numbers::pi;
  for (int k = 0; k < kCutoffCells; ++k) {
    const double c = std::min(127.0, k * 0.03125);
    const double corner = 16.7 * std::pow(2.0, std::min(125.0, c) / 12.624);
    svf[k] = std::min(kSvfCoefMax, 2.0 * std::sin(pi * std::min(rate, corner) / (2.0 * rate)));

    // The cap at 126 keeps i + 1 inside the 128 entries: cell 4064 has c = 127, so i = 126 and t =
    // 1, which yields the last entry.
    const int i = std::min(static_cast<int>(c), 126);
    const double t = c - i;
    const double logLo = std::log(LadderCutoffHzTable[i]);  // float overloads: single precision
    const double logHi = std::log(LadderCutoffHzTable[i + 1]);
    const double hz = std::exp((1.0 - t) * logLo + t * logHi);
    // Holding the corner at 0.49 of the rate keeps the angle below pi / 2, where tan diverges and
    // changes sign.
    const double a = std::tan(pi * std::min(0.49 * rate, hz) / rate);
    ladder[k] = a / (a + 1.0);
    feedback[k] = (1.0 - t) * LadderFeedbackTable[i] + t * LadderFeedbackTable[i + 1];
  }
  for (int j = 0; j < kLevelCells; ++j)
    limiterCurve[j] = std::pow(1.0 + std::pow(j * 0.03125 / 1.038, 11.54), -0.856 / 11.54);
}

std::shared_ptr<const FilterTables> FilterTables::forSampleRate(double rate) {
  return RateCache<FilterTables>::get(rate);
}

void releaseFilterTableCache() { RateCache<FilterTables>::release(); }

std::size_t filterTableCacheSize() { return RateCache<FilterTables>::size(); }

}  // namespace vey::tv
