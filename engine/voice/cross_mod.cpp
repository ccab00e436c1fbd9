// Cross-modulation: FM index and depth, FM factor, ring gains.
#include "engine/voice/cross_mod.h"

#include <algorithm>
#include <cmath>

namespace vey::tv {

// Works out per-frame FM and ring-modulation values as plain arithmetic; the one thing remembered
// between calls is fmIncrement's quotient, held in the caller's FmScale.
double ringGainOf(std::int32_t osc2Shape) {
  if (osc2Shape == 2) return 2.0;
  if (osc2Shape == 4) return 1.537539015052507;  // 1 / 0.65039
  return 1.0;
}

double noiseTrimOf(std::int32_t osc2Shape) { return osc2Shape == 4 ? 0.9994003597841296 : 1.0; }

double fmDepthAt(double v) {
  v = std::clamp(v, 0.0, 127.0);
  if (std::isnan(v)) v = 0.0;
  // Index 127 gives m = 126 with a fraction of 1, so reading entry m + 1 stays inside the table.
  const auto m = std::min<std::int32_t>(static_cast<std::int32_t>(v), 126);
  const double a = m == 0 ? 0.0 : FmDepthTable[m];
  const double b = FmDepthTable[m + 1];
  return a + (v - m) * (b - a);
}

double fmEnvelopeAmount(double level, bool inAttack) {
  if (inAttack) return level;
  return level > 0.0001 ? 1.0 + std::log(level) / kLn10000 : 0.0;
}

double fmIndexWithEnvelope(double v, double x) {
  x = std::clamp(x, -1.0, 1.0);
  return x > 0.0 ? v + (127.0 - v) * x : v + v * x;
}

double fmIncrement(FmScale& scale, double depth, double u, double inc, double trim) {
  if (inc == 0.0) return depth * u * kFmUnit * trim;
  // The increment alone is the key, so trim has to stay the same for as long as one FmScale is in
  // use.
  if (inc != scale.increment) {
    scale.increment = inc;
    scale.k = kFmUnit / inc * trim;
  }
  return inc * (1.0 + depth * u * scale.k);
}

}  // namespace vey::tv
