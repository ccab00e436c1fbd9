// The master equalizer: a peaking section (eq_freq, eq_level, eq_q), bypassed at eq_level 64, and
// a one-pole tone filter (eq_tone) that is a low-pass up to 64 and a high-pass above. It always
// runs; the peaking section is designed by matching the analogue poles and zeros.
#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/effect_math.h"

namespace vey::tv {

// Tone corner in Hz per eq_tone: low-pass corners 200.047 * 110^(i/64) for 0..64, high-pass
// corners for 65..127.
inline constexpr std::array<float, 128> EqToneTable = {
    200.047f, 215.292f, 231.7f, 249.357f, 268.361f, 288.812f, 310.823f, 334.51f, 360.003f,
    387.439f, 416.965f, 448.742f, 482.94f, 519.745f, 559.354f, 601.982f, 647.859f, 697.231f,
    750.367f, 807.552f, 869.095f, 935.328f, 1006.61f, 1083.32f, 1165.88f, 1254.73f, 1350.35f,
    1453.26f, 1564.02f, 1683.21f, 1811.49f, 1949.54f, 2098.11f, 2258.01f, 2430.09f, 2615.28f,
    2814.59f, 3029.09f, 3259.94f, 3508.37f, 3775.74f, 4063.49f, 4373.17f, 4706.44f, 5065.12f,
    5451.13f, 5866.55f, 6313.64f, 6794.8f, 7312.63f, 7869.92f, 8469.68f, 9115.15f, 9809.8f,
    10557.4f, 11362.0f, 12227.9f, 13159.7f, 14162.6f, 15242.0f, 16403.5f, 17653.6f, 18999.0f,
    20446.9f, 22005.2f,
    11.2474f, 12.4793f, 13.8444f, 15.3588f, 17.0376f, 18.899f, 20.9629f, 23.2504f, 25.7883f,
    28.6045f, 31.7277f, 35.1958f, 39.0438f, 43.315f, 48.0572f, 53.3231f, 59.1694f, 65.6618f,
    72.8695f, 80.8724f, 89.7563f, 99.6207f, 110.571f, 122.728f, 136.225f, 151.207f, 167.841f,
    186.306f, 206.805f, 229.56f, 254.823f, 282.866f, 313.998f, 348.56f, 386.926f, 429.516f,
    476.798f, 529.288f, 587.558f, 652.245f, 724.056f, 803.776f, 892.273f, 990.517f, 1099.58f,
    1220.65f, 1355.05f, 1504.24f, 1669.87f, 1853.72f, 2057.82f, 2284.39f, 2535.9f, 2815.09f,
    3125.02f, 3469.07f, 3850.99f, 4274.96f, 4745.6f, 5268.06f, 5848.04f, 6491.87f, 7206.58f
};

struct Equalizer {
  double sampleRate = 44100.0;
  BiquadCoef peakCoef;
  double peakState[2][2] = {};  // z1, z2 of the left channel, then of the right
  ToneFilter tone[2];

  void setSampleRate(double rate) { sampleRate = rate; }
  void reset();
  void process(float* left, float* right, int frames, const std::int32_t* params);
};

// Peaking section with gain g at centre f (Hz) and quality q: the analogue filter's poles and
// zeros mapped by z = e^(s/rate), normalised to exactly g at the centre.
void designPeaking(BiquadCoef& coef, double f, double q, double g, double rate);

}  // namespace vey::tv
