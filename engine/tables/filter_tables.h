// Per-sample-rate coefficient tables of the voice filters (SVF and LP24) and the output limiter curve.
// One immutable object per rate, shared by every voice of every engine at that rate.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace vey::tv {

inline constexpr int kCutoffCells = 4066;  // cutoff 0..127 in 1/32 steps, plus a repeat of 127
inline constexpr int kLastCutoffCell = 4064;
inline constexpr int kLevelCells = 2050;   // limiter level 0..64.03125 in 1/32 steps

// Largest SVF frequency coefficient. The two-iteration SVF is stable only while f^2 + 2 f q < 4, which at
// q = 1 needs f < 1.236; below about 37.7 kHz the top cutoffs would exceed that and blow up to inf/NaN.
// At 44.1 kHz and above every entry is below the cap (at most 1.0776), so those tables are unaffected.
inline constexpr double kSvfCoefMax = 1.2;

// Ladder corner frequency in Hz at each whole cutoff step.
inline constexpr std::array<float, 128> LadderCutoffHzTable = {
    16.05395f, 17.03082f, 18.06713f, 19.1665f, 20.33277f, 21.57f, 22.88252f, 24.2749f,
    25.75201f, 27.319f, 28.35517f, 30.15668f, 32.05028f, 34.05823f, 36.16586f, 38.40716f,
    40.75641f, 44.2076f, 47.30133f, 50.55897f, 53.44411f, 56.53301f, 59.9026f, 63.58454f,
    67.39787f, 71.42261f, 75.61013f, 79.9851f, 84.58594f, 89.45262f, 94.56989f, 100.0331f,
    105.8803f, 112.0759f, 118.5929f, 125.5f, 132.7972f, 141.4955f, 149.7024f, 158.3761f,
    167.5412f, 177.2304f, 187.477f, 198.2784f, 209.7252f, 221.8397f, 234.6429f, 248.1844f,
    262.5117f, 277.67f, 293.7147f, 310.6805f, 328.5821f, 347.5796f, 367.6865f, 391.7046f,
    414.4002f, 438.4373f, 463.8797f, 490.8261f, 519.3662f, 549.5232f, 581.5537f, 615.5094f,
    651.4824f, 689.6242f, 730.056f, 772.9386f, 818.423f, 866.6695f, 917.8683f, 972.0832f,
    1029.754f, 1098.88f, 1164.425f, 1234.064f, 1308.08f, 1386.765f, 1470.433f, 1559.431f,
    1653.981f, 1754.782f, 1862.115f, 1976.453f, 2098.296f, 2227.996f, 2366.493f, 2514.227f,
    2671.877f, 2839.952f, 3019.664f, 3236.446f, 3442.996f, 3663.966f, 3899.905f, 4152.105f,
    4421.979f, 4710.156f, 5018.085f, 5347.343f, 5698.515f, 6073.132f, 6472.328f, 6897.171f,
    7348.534f, 7827.088f, 8333.237f, 8866.998f, 9427.41f, 10089.59f, 10704.21f, 11340.3f,
    11995.97f, 12666.95f, 13348.27f, 14036.34f, 14724.63f, 15408.31f, 16081.9f, 16740.07f,
    17377.8f, 17990.46f, 18573.93f, 19124.62f, 19639.39f, 20115.51f, 20172.19f, 20172.19f,
};

// Ladder resonance compensation at each whole cutoff step.
inline constexpr std::array<float, 128> LadderFeedbackTable = {
    1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f,
    1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f,
    1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f,
    1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f,
    1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f, 1.081027f,
    1.081027f, 1.070897f, 1.061999f, 1.055889f, 1.052514f, 1.050858f, 1.049024f, 1.046211f,
    1.04311f, 1.040225f, 1.038266f, 1.036092f, 1.034161f, 1.031908f, 1.03016f, 1.027557f,
    1.025417f, 1.022341f, 1.019255f, 1.016941f, 1.014816f, 1.011867f, 1.008378f, 1.004812f,
    1.001446f, 0.9979086f, 0.9940841f, 0.9902454f, 0.9859948f, 0.9813347f, 0.9765442f, 0.9714938f,
    0.9661619f, 0.9598548f, 0.9539916f, 0.9478978f, 0.9414855f, 0.9346889f, 0.9275236f, 0.9200283f,
    0.9121978f, 0.9040133f, 0.8954675f, 0.8865422f, 0.8772041f, 0.8674613f, 0.8573293f, 0.846805f,
    0.8359052f, 0.8246108f, 0.8128956f, 0.7992428f, 0.7866801f, 0.7737298f, 0.7603873f, 0.7466606f,
    0.7325484f, 0.7180598f, 0.7032394f, 0.6881124f, 0.6727081f, 0.6570416f, 0.6411332f, 0.6250073f,
    0.6086937f, 0.5922317f, 0.5756683f, 0.5590467f, 0.5424138f, 0.5237549f, 0.5072785f, 0.4909559f,
    0.4748396f, 0.4589929f, 0.4434731f, 0.4283531f, 0.4136966f, 0.3995732f, 0.3860546f, 0.3732146f,
    0.3611333f, 0.349897f, 0.3395972f, 0.3303361f, 0.3222306f, 0.3154156f, 0.3146622f, 0.3146622f,
};

struct FilterTables {
  explicit FilterTables(double rate);

  // The process-wide cached tables for this exact rate, built on a miss; callable from any thread.
  static std::shared_ptr<const FilterTables> forSampleRate(double rate);

  double sampleRate;
  std::array<double, kCutoffCells> svf;       // SVF frequency coefficient per cutoff cell
  std::array<double, kCutoffCells> ladder;    // ladder one-pole coefficient per cutoff cell
  std::array<double, kCutoffCells> feedback;  // ladder resonance compensation per cutoff cell
  std::array<double, kLevelCells> limiterCurve;  // output-limiter gain per level cell
};

// Drops the cache's references at process exit (registered on the cache's first use).
void releaseFilterTableCache();
// Number of rates whose tables are alive (held by an engine, or the one asked for last).
std::size_t filterTableCacheSize();

}  // namespace vey::tv
