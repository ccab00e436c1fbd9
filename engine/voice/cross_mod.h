// Cross-modulation of osc1 by osc2: the FM depth table and the per-frame FM index, the FM factor on
// osc1's increment, and the ring-modulation gains.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace vey::tv {

// FM depth per FM index 0..127 (entry 0 counts as 0). One unit adds kFmUnit cycles per frame to
// osc1's increment with osc2 at 1.0.
inline constexpr std::array<float, 128> FmDepthTable = {{
    0.0f, 0.004715581f, 0.009692856f, 0.01495012f, 0.02050122f, 0.02636118f, 0.03255012f, 0.03908436f,
    0.045984f, 0.05326912f, 0.06096229f, 0.06908363f, 0.07766077f, 0.08671632f, 0.0962791f, 0.1063756f,
    0.117037f, 0.1282937f, 0.1401794f, 0.1527306f, 0.1659825f, 0.1799764f, 0.1947513f, 0.210351f,
    0.2268263f, 0.2442192f, 0.2625865f, 0.2819797f, 0.3024564f, 0.3240793f, 0.3469083f, 0.3710151f,
    0.3964693f, 0.4233461f, 0.451726f, 0.4816918f, 0.5133326f, 0.5467414f, 0.5820187f, 0.6192686f,
    0.6585992f, 0.7001297f, 0.7439808f, 0.7902842f, 0.8391756f, 0.8907995f, 0.9453089f, 1.002866f,
    1.063641f, 1.127812f, 1.195572f, 1.267119f, 1.342666f, 1.422436f, 1.506664f, 1.595602f,
    1.689511f, 1.788669f, 1.89337f, 2.003923f, 2.120657f, 2.243915f, 2.374063f, 2.511485f,
    2.656588f, 2.809801f, 2.971576f, 3.142393f, 3.322756f, 3.513199f, 3.714283f, 3.926606f,
    4.150795f, 4.387512f, 4.637461f, 4.901381f, 5.180057f, 5.474316f, 5.785034f, 6.113135f,
    6.459595f, 6.825441f, 7.211761f, 7.619699f, 8.050463f, 8.505326f, 8.985631f, 9.492792f,
    10.02831f, 10.59373f, 11.19077f, 11.82125f, 12.48717f, 13.1905f, 13.9331f, 14.71676f,
    15.54362f, 16.41652f, 17.33861f, 18.3123f, 19.34025f, 20.42669f, 21.57454f, 22.78482f,
    24.06281f, 25.41224f, 26.83654f, 28.34266f, 29.93119f, 31.60925f, 33.3797f, 35.25132f,
    37.22633f, 39.31088f, 41.51423f, 43.83937f, 46.29344f, 48.88682f, 51.62329f, 54.5154f,
    57.56601f, 60.7902f, 64.19101f, 67.78495f, 71.57936f, 75.58375f, 79.81446f, 84.2827f,
}};

inline constexpr double kFmUnit = 0.005932552501133787;  // 261.6255653 Hz at 44100 Hz, cycles per frame
inline constexpr double kLn10000 = 9.210340371976184;

// Ring gain and FM trim by osc2_shape: the pulse doubles, the noise (+-0.65039) is brought to +-1.
double ringGainOf(std::int32_t osc2Shape);
double noiseTrimOf(std::int32_t osc2Shape);

// FM index v (limited to 0..127) read between the table entries.
double fmDepthAt(double v);
// The LFOs' unipolar share h raises the index toward 127.
inline double fmIndexWithLfo(double v, double h) { return v + (127.0 - v) * h; }
// The envelope's FM amount: its level in the attack, else 1 + ln(L) / ln(10000), 0 at or below 1e-4.
double fmEnvelopeAmount(double level, bool inAttack);
// The envelope's signed amount x (limited to -1..+1) moves the index toward 127 or toward 0.
double fmIndexWithEnvelope(double v, double x);

// The FM scale k = kFmUnit / osc1 increment x trim, recomputed only when the increment changes.
struct FmScale {
  double increment = std::numeric_limits<double>::quiet_NaN();
  double k = 0.0;
};

// osc1's increment under FM, inc x f with f = 1 + depth x u x k. The deviation inc x f - inc equals
// depth x u x kFmUnit x trim whatever the pitch; a zero increment (a pitch so low that it quantises
// to nothing) would make k infinite and f NaN, so there the increment is that deviation itself.
double fmIncrement(FmScale& scale, double depth, double u, double inc, double trim);

}  // namespace vey::tv
