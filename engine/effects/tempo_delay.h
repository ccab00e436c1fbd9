// The tempo delay: a stereo echo locked to the host tempo, with two lines of up to 9 s, a spread
// that lengthens one side, three routings (ST, X, PP), feedback, a tone filter on the echoes and
// a gliding delay time. A flush cuts the echoes of the previous patch; a sleep rule makes a
// silent delay cost one scan of its input.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/effects/effect_math.h"

namespace vey::tv {

// Echo tone corner in Hz per delay_tone: low-pass corners 200.046 * (22000.15 / 200.046)^(i / 63)
// for 0..63, nothing at 64 (the tone filter is off), high-pass corners for 65..127.
inline constexpr std::array<float, 128> DelayToneTable = {
    200.046f, 215.542f, 232.238f, 250.227f, 269.61f, 290.494f, 312.996f, 337.241f, 363.364f,
    391.511f, 421.837f, 454.513f, 489.72f, 527.654f, 568.527f, 612.566f, 660.016f, 711.141f,
    766.227f, 825.579f, 889.529f, 958.433f, 1032.67f, 1112.67f, 1198.85f, 1291.72f, 1391.78f,
    1499.58f, 1615.74f, 1740.9f, 1875.75f, 2021.05f, 2177.6f, 2346.28f, 2528.03f, 2723.85f,
    2934.84f, 3162.18f, 3407.12f, 3671.04f, 3955.4f, 4261.79f, 4591.91f, 4947.61f, 5330.85f,
    5743.79f, 6188.71f, 6668.09f, 7184.6f, 7741.13f, 8340.76f, 8986.85f, 9682.98f, 10433.0f,
    11241.2f, 12111.9f, 13050.1f, 14061.0f, 15150.2f, 16323.7f, 17588.2f, 18950.6f, 20418.5f,
    22000.2f,
    0.0f,
    10.1288f, 11.2765f, 12.5539f, 13.9746f, 15.5547f, 17.3123f, 19.2684f, 21.4443f, 23.8664f,
    26.5614f, 29.5615f, 32.9021f, 36.6227f, 40.7655f, 45.3816f, 50.5246f, 56.2526f, 62.6343f,
    69.7442f, 77.6648f, 86.4887f, 96.3176f, 107.266f, 119.462f, 133.047f, 148.18f, 165.035f,
    183.81f, 204.723f, 228.018f, 253.965f, 282.867f, 315.06f, 350.918f, 390.86f, 435.35f,
    484.906f, 540.106f, 601.591f, 670.078f, 746.365f, 831.34f, 925.989f, 1031.41f, 1148.84f,
    1279.64f, 1425.33f, 1587.61f, 1768.35f, 1969.68f, 2193.92f, 2443.68f, 2721.88f, 3031.74f,
    3376.87f, 3761.29f, 4189.48f, 4666.4f, 5197.62f, 5789.31f, 6448.37f, 7182.45f, 8000.1f
};

enum DelayRouting : int { kDelayStraight = 0, kDelayCrossed = 1, kDelayPingPong = 2 };

struct TempoDelay {
  // The two lines for one sample rate, allocated before anything of the delay changes.
  struct Lines {
    std::vector<float> left;
    std::vector<float> right;
  };

  double sampleRate = 44100.0;
  std::vector<float> lineL;
  std::vector<float> lineR;
  std::uint64_t writePos = 0;
  std::uint64_t filled = 0;      // frames written since the contents were last discarded
  double time[2] = {-1.0, -1.0}; // current delay per side in frames; -1 until first use
  double smoothing = 0.0;        // glide coefficient of `time`
  std::int32_t flushLength = 1;
  std::int32_t flushCountdown = 0;
  double inputFade = 1.0;
  ToneFilter tone[2];
  bool asleep = false;
  std::uint64_t silentFrames = 0;

  // Line length for a rate: 9 s plus 4 frames.
  static std::size_t lineLength(double rate);
  // Allocates zeroed lines for a rate; throws the allocation's failure and changes nothing.
  static Lines allocateLines(double rate);
  // Takes lines made by allocateLines for the same rate; cannot fail.
  void adoptLines(Lines&& lines, double rate) noexcept;
  // Sizes and clears the lines for a new rate (strong guarantee).
  void setSampleRate(double rate) { adoptLines(allocateLines(rate), rate); }
  void reset() noexcept;

  // One block in place. With aux buffers (both or neither, each at least `frames` long) the main
  // buffers keep only the dry part and the echoes go to the aux buffers.
  void process(float* left, float* right, int frames, const std::int32_t* params, double tempo,
               float* auxLeft = nullptr, float* auxRight = nullptr);

  void startFlush();
  void abandonFlush();

  // Delay per side in frames that the current parameters ask for, at this tempo.
  void targets(const std::int32_t* params, double tempo, double out[2]) const;
};

}  // namespace vey::tv
