// Small helpers every master effect shares: the silence scan, the settled-state test, the
// second-order section of the distortions and the equalizer, and the one-pole tone filter of the
// equalizer and the tempo delay.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <numbers>

namespace vey::tv {

// A second-order section, run in transposed direct form II with the state pair {z1, z2}.
struct BiquadCoef {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

inline double runBiquad(const BiquadCoef& c, double (&z)[2], double x) {
  const double y = c.b0 * x + z[0];
  z[0] = c.b1 * x - c.a1 * y + z[1];
  z[1] = c.b2 * x - c.a2 * y;
  return y;
}

// One-pole tone filter: a low-pass, or a high-pass when `highPass` is set. The corner is not
// prewarped, which is part of the sound.
struct ToneFilter {
  bool highPass = false;
  bool bypass = false;  // passes the signal unchanged and keeps its state
  double gain = 1.0;
  double feedback = 0.0;
  double prevIn = 0.0;
  double prevOut = 0.0;

  void setCorner(double hz, double rate, bool highPassMode) {
    const double o = hz * std::numbers::pi / rate;
    highPass = highPassMode;
    bypass = false;
    gain = highPassMode ? 1.0 / (1.0 + o) : o / (1.0 + o);
    feedback = (1.0 - o) / (1.0 + o);
  }

  double step(double x) {
    if (bypass) return x;
    const double y = ((highPass ? -prevIn : prevIn) + x) * gain + feedback * prevOut;
    prevIn = x;
    prevOut = y;
    return y;
  }

  void clear() { prevIn = prevOut = 0.0; }
};

// True when every sample is exactly 0 (either sign); a NaN counts as sound. Silent blocks are
// the common case of a sleeping chain, so the scan ORs the sign-less bits of 16 samples at a time.
inline bool isSilent(const float* x, int frames) {
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    std::uint32_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= std::bit_cast<std::uint32_t>(x[i + k]) << 1;
    if (bits != 0) return false;
  }
  for (; i < frames; ++i)
    if (!(x[i] == 0.0f)) return false;
  return true;
}

inline bool isSilentBlock(const float* left, const float* right, int frames) {
  return isSilent(left, frames) && isSilent(right, frames);
}

// A state counts as settled below 1e-9; a NaN state counts as settled too, so a silent block
// clears it.
inline bool isSettled(double v) { return !(std::fabs(v) >= 1e-9); }

inline bool allSettled(const double* v, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!isSettled(v[i])) return false;
  return true;
}

template <std::size_t N>
inline bool allSettled(const double (&v)[N]) { return allSettled(v, N); }

template <std::size_t N, std::size_t M>
inline bool allSettled(const double (&v)[N][M]) { return allSettled(&v[0][0], N * M); }

// Zeroes a plain array of doubles (or any trivially copyable state) in one go.
template <class T>
inline void zeroAll(T& state) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(&state, 0, sizeof state);
}

// Parameter values reach the effects clamped by the engine; indices and divisors are clamped
// again here so that a record used on its own can never read outside a table.
inline int clampIndex(std::int32_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The delay and the chorus size their lines from the rate. The engine passes only positive rates;
// anything else sizes them as at 44100 Hz rather than computing a size from it.
inline double usableRate(double rate) { return rate > 0.0 && std::isfinite(rate) ? rate : 44100.0; }

// floor(frames) + 4 samples; a length no allocation could hold fails as an allocation would.
inline std::size_t effectLineLength(double frames) {
  if (!(frames < 0x1p40)) throw std::bad_alloc();
  return static_cast<std::size_t>(std::floor(frames)) + 4;
}

inline double frac(double p) { return p - std::floor(p); }

}  // namespace vey::tv
