// The two LFOs shared by all voices, and the resampling of an LFO routed to the amplitude.
#pragma once

#include <cstdint>

namespace vey::tv {

struct Lfo {
  double phase = 0.0;                       // position in the cycle, [0, 1)
  double prevRandom = 0.7589328559115529;   // random value of the previous cycle
  double curRandom = 0.09065111493691802;   // random value of the current cycle (that of rngState)
  std::uint32_t rngState = 0x8B9A74ABu;
};

// One xorshift step; the new random value in [-1, 1).
inline double lfoRandomStep(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return double(s) * (1.0 / 2147483648.0) - 1.0;
}

// Output of an amp-routed LFO, either sampled on a 32/64-frame grid and joined by lines (saw,
// triangle, sine) or with its jumps turned into ramps ending on the 256-frame grid (square, S&H).
struct LfoAmpSmoother {
  bool resetPending = true;
  double rampValue = 0.0;
  double heldSample = 0.0;
  double rampTarget = 0.0;
  double step = 0.0;
  double segmentStart = 0.0;
  double segmentEnd = 0.0;
  std::int64_t rampFramesLeft = 0;
  std::int32_t segmentPos = 0;
  std::int32_t segmentLength = 32;
  std::int32_t lastType = -1;
};

}  // namespace vey::tv
