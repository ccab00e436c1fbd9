// Start phases of the oscillators and of the detune stack: where a voice's oscillators begin at
// construction, and the fixed relative phases a note start sets when `osc_phase` is above 0.
#pragma once

#include <array>
#include <cstdint>

namespace vey::tv {

inline constexpr std::array<float, 32> Osc1StartPhaseTable = {{
    0.00124794f, 0.1741096f, 0.9885323f, 0.1662311f, 0.8759791f, 0.7796601f, 0.3758722f, 0.8376121f,
    0.5990528f,  0.5171085f, 0.147492f,  0.153237f,  0.7320217f, 0.8346793f, 0.4717301f, 0.1959853f,
    0.531318f,   0.3140556f, 0.2527267f, 0.1137773f, 0.4366919f, 0.1899517f, 0.9315125f, 0.4516147f,
    0.1842715f,  0.494459f,  0.9115578f, 0.1085554f, 0.5450947f, 0.8266858f, 0.6096422f, 0.919986f,
}};

inline constexpr std::array<float, 32> Osc2StartPhaseTable = {{
    0.5635807f, 0.8589493f, 0.4459664f,  0.6630126f, 0.7266105f, 0.8436775f,  0.09215489f, 0.7262299f,
    0.3854642f, 0.9902211f, 0.9497121f,  0.8772927f, 0.4056354f, 0.03493439f, 0.3745385f,  0.7610653f,
    0.194286f,  0.9412912f, 0.1444728f,  0.4546238f, 0.2325261f, 0.3357421f,  0.04795029f, 0.466f,
    0.7378559f, 0.08049984f, 0.6148244f, 0.8690827f, 0.4481056f, 0.9590391f,  0.9557131f,  0.5508625f,
}};

namespace detail {

// Rows 4..31 have no prescribed values; they come from a fixed xorshift sequence so that every
// build and every run agrees. (s >> 8) / 2^24 is exact in float and always below 1.
constexpr std::array<std::array<float, 8>, 32> makeStackStartPhases() {
  std::array<std::array<float, 8>, 32> t{{
      {0.745481f, 0.8964233f, 0.4807292f, 0.8077466f, 0.1948116f, 0.587195f, 0.3490487f, 0.821347f},
      {0.1649991f, 0.3643908f, 0.01582408f, 0.5145083f, 0.7082161f, 0.3065633f, 0.09060233f, 0.1463654f},
      {0.6043722f, 0.5719364f, 0.3796052f, 0.0062271f, 0.119581f, 0.00817111f, 0.530784f, 0.6007899f},
      {0.3019561f, 0.8030451f, 0.6077128f, 0.3506726f, 0.4531946f, 0.05581613f, 0.7830566f, 0.5199278f},
  }};
  std::uint32_t s = 0x2545F491u;
  for (int row = 4; row < 32; ++row) {
    for (int k = 0; k < 8; ++k) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      t[row][k] = float(s >> 8) / 16777216.0f;
    }
  }
  return t;
}

}  // namespace detail

// Row = voice or unison index, column = stack oscillator.
inline constexpr std::array<std::array<float, 8>, 32> StackStartPhaseTable = detail::makeStackStartPhases();

// Share of `osc_phase` each stack oscillator's start phase takes (oscillator 4 never moves).
inline constexpr std::array<double, 8> StackPhaseSpread = {{
    0.8916666666666667, 0.4777777777777778, 0.8083333333333333, 0.5611111111111111, 0,
    0.19166666666666668, 0.5833333333333334, 0.35,
}};

// A phase in cycles [0, 1) as a 64-bit stack accumulator (2^64 = one cycle).
constexpr std::uint64_t phaseToAccumulator(double x) {
  const double clamped = x < 0.9999999999999999 ? x : 0.9999999999999999;
  return 2u * std::uint64_t(clamped * 9223372036854775808.0);
}

}  // namespace vey::tv
