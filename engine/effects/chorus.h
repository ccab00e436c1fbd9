// The chorus (or flanger, with short times and feedback): a sine LFO made by rotating a
// sine/cosine pair moves up to four read taps around a base delay. Echoes of the tempo delay
// arrive in two aux buffers and pass a second pair of lines with the same taps.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/effects/effect_math.h"

namespace vey::tv {

// Base delay in frames at 44100 Hz per chorus_time (0.045 ms at 0, 30 ms at 127).
inline constexpr std::array<std::int16_t, 128> ChorusDelayTable = {
    2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 16, 17, 19, 22, 24, 26, 29, 32, 35, 38, 41, 45, 49, 53,
    57, 62, 67, 72, 77, 83, 90, 96, 103, 111, 119, 127, 136, 145, 155, 166, 177, 188, 201, 214,
    228, 242, 257, 273, 290, 308, 327, 347, 368, 389, 412, 437, 462, 489, 517, 546, 577, 609,
    643, 666, 677, 687, 697, 708, 718, 729, 739, 750, 760, 770, 781, 791, 802, 812, 822, 833,
    843, 854, 864, 875, 885, 895, 906, 916, 927, 937, 947, 958, 968, 979, 989, 1000, 1010, 1020,
    1031, 1041, 1052, 1062, 1072, 1083, 1093, 1104, 1114, 1125, 1135, 1145, 1156, 1166, 1177,
    1187, 1197, 1208, 1218, 1229, 1239, 1250, 1260, 1270, 1281, 1291, 1302, 1312, 1323
};

// Depth correction at high LFO rates: the gain at each of these rates, interpolated in log rate.
inline constexpr std::array<double, 4> ChorusCorrFreqs = {10, 36, 124, 400};
inline constexpr std::array<double, 4> ChorusCorrGains = {1, 0.98, 0.92, 0.62};

// What a chorus line stores of the input plus the feedback: the sum itself while its magnitude stays
// within the knee, the larger of 1 and the input's, then a soft bend with slope 1 at the knee towards
// 1.5 times the knee. The comb cannot then ring far above the line's input: with every input within
// 1 a tap reads at most 1.5, and the output stays within 1 + 2 x 1.5 = 4 (the quad type sums two
// taps; the delay's echoes add taps of their own). Without feedback the sum is the input, which
// passes at any level.
inline double limitStored(double sum, double input) {
  const double m = std::fabs(sum);
  if (m <= 1.0) return sum;
  const double knee = std::max(1.0, std::fabs(input));
  if (m <= knee) return sum;
  // knee + u / (1 + 2u / knee) with u = m - knee
  const double bounded = knee * (1.5 - 0.5 / (2.0 * m / knee - 1.0));
  return sum < 0.0 ? -bounded : bounded;
}

// The taps, feedback and activity flag of one frame, shared by both line pairs.
struct ChorusTaps {
  double t[4] = {};     // tap delays in frames; the single-tap types use t[0] and t[1]
  double feedback = 0.0;
  bool quad = false;
  bool active = false;  // set when a line received a value of magnitude 1e-9 or more
};

struct Chorus {
  using Lines = std::array<std::vector<float>, 4>;

  double sampleRate = 44100.0;
  Lines lines;                    // main left, main right, aux left, aux right
  std::uint64_t writePos = 0;     // shared write index of the four lines
  double lfoPhase = 0.0;          // cycles, [0, 1)
  bool auxUsed = false;
  bool asleep = false;
  std::uint64_t silentFrames = 0;

  // Line length for a rate: 80 ms plus 4 frames.
  static std::size_t lineLength(double rate);
  // Allocates four zeroed lines; throws the allocation's failure and changes nothing.
  static Lines allocateLines(double rate);
  void adoptLines(Lines&& fresh, double rate) noexcept;
  // Sizes and clears the lines for a new rate (strong guarantee).
  void setSampleRate(double rate) { adoptLines(allocateLines(rate), rate); }
  void reset();

  // One block in place; auxLeft and auxRight are the delay's echoes (both or neither).
  void process(float* left, float* right, int frames, const std::int32_t* params,
               const float* auxLeft = nullptr, const float* auxRight = nullptr);
  // Keeps the LFO moving while the chorus is off or asleep.
  void advanceLfo(int frames, const std::int32_t* params);
  // Writes one frame into line pair 0 (main) or 2 (aux) and reads its taps.
  std::pair<double, double> tap(int pair, double a, double b, ChorusTaps& taps);

  static double lfoRate(int chorusRate);
};

}  // namespace vey::tv
