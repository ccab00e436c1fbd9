// Shared fixtures of the effect tests: stereo buffers, signal makers and a sine-gain meter (the
// parameter set comes from param_fixtures.h).
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "tests/engine/param_fixtures.h"

namespace vey::tv::test {

struct Stereo {
  std::vector<float> l, r;
  explicit Stereo(std::size_t n = 0, float v = 0.0f) : l(n, v), r(n, v) {}
  std::size_t size() const { return l.size(); }
  int frames() const { return static_cast<int>(l.size()); }
};

// A block processor under test: (left, right, frames).
using Process = std::function<void(float*, float*, int)>;

// The block processor of an effect called as process(left, right, frames, params); it refers to both.
template <class Effect>
Process processOf(Effect& effect, const Params& p) {
  return [&effect, &p](float* l, float* r, int n) { effect.process(l, r, n, p.data()); };
}

// Runs `process` over the whole of `s` in blocks of `block` frames.
inline void runBlocks(const Process& process, Stereo& s, int block = 256) {
  for (int pos = 0; pos < s.frames(); pos += block) {
    const int m = std::min(block, s.frames() - pos);
    process(s.l.data() + pos, s.r.data() + pos, m);
  }
}

inline Stereo sine(double hz, double rate, std::size_t n, double amplitude = 0.5) {
  Stereo s(n);
  for (std::size_t i = 0; i < n; ++i)
    s.l[i] = s.r[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return s;
}

inline Stereo noise(std::size_t n, double amplitude, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-amplitude, amplitude);
  Stereo s(n);
  for (std::size_t i = 0; i < n; ++i) s.l[i] = static_cast<float>(d(rng)), s.r[i] = static_cast<float>(d(rng));
  return s;
}

// Amplitude of the component at `hz` in x[from, from + count).
inline double amplitudeAt(const std::vector<float>& x, double hz, double rate, std::size_t from, std::size_t count) {
  const double w = -2.0 * std::numbers::pi * hz / rate;
  const std::complex<double> step = std::polar(1.0, w);
  std::complex<double> acc = 0.0, z = std::polar(1.0, w * double(from));
  for (std::size_t i = 0; i < count; ++i, z *= step) acc += static_cast<double>(x[from + i]) * z;
  return 2.0 * std::abs(acc) / double(count);
}

// Steady-state gain of `process` for a sine at `hz` (left channel): settles for `settle` seconds,
// then measures over a whole number of cycles lasting about `seconds`.
inline double sineGain(const Process& process, double hz, double rate, double amplitude = 0.25,
                       double settle = 0.5, double seconds = 0.5) {
  const std::size_t from = static_cast<std::size_t>(settle * rate);
  const double cycles = std::max(1.0, std::round(seconds * hz));
  const std::size_t count = static_cast<std::size_t>(std::round(cycles * rate / hz));
  Stereo s = sine(hz, rate, from + count, amplitude);
  runBlocks(process, s);
  return amplitudeAt(s.l, hz, rate, from, count) / amplitude;
}

inline double dB(double gain) { return 20.0 * std::log10(gain); }

inline bool allFinite(const Stereo& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
  return true;
}

}  // namespace vey::tv::test
