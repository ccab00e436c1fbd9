// Level and spectral balance of a rendered stretch: an iterative radix-2 transform over Hann-windowed
// frames of the mono sum.
#include "tools/host/audio_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vey::host {

namespace {

// Must be a power of two, since transform() halves and doubles its way through the length.
constexpr std::size_t kFrame = 4096;

void transform(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the input in bit-reversed order, which the in-place passes below need. j counts up from
  // the top bit, so for n = 8, i = 1, 2, 3 gives j = 4, 2, 6; the i < j test swaps each pair only
  // once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1, 0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

SoundMeasure measureSound(const std::vector<float>& left, const std::vector<float>& right, std::size_t from,
                          std::size_t to, double sampleRate, double splitHz) {
  SoundMeasure m;
  to = std::min({to, left.size(), right.size()});
  if (from >= to) return m;
  double square = 0;
  for (std::size_t i = from; i < to; ++i) square += double(left[i]) * left[i] + double(right[i]) * right[i];
  // Averaged over both channels, hence the 2; digital silence returns before the logarithm with
  // the -200 defaults.
  const double meanSquare = square / (2.0 * static_cast<double>(to - from));
  if (meanSquare <= 0) return m;
  m.rmsDb = 10 * std::log10(meanSquare);

  double total = 0, weighted = 0, above = 0;
  std::vector<std::complex<double>> bins(kFrame);
  // The first frame runs even when the stretch is shorter than kFrame; later ones must fit whole.
  // 10000 frames give starts at 0, 2048 and 4096.
  for (std::size_t start = from; start == from || start + kFrame <= to; start += kFrame / 2) {
    for (std::size_t k = 0; k < kFrame; ++k) {
      const std::size_t i = start + k;
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / kFrame);
      bins[k] = i < to ? window * 0.5 * (double(left[i]) + right[i]) : 0.0;
    }
    transform(bins);
    // Starts at 1 so that a DC offset does not pull the centroid down.
    for (std::size_t k = 1; k < kFrame / 2; ++k) {
      const double power = std::norm(bins[k]);
      const double hz = static_cast<double>(k) * sampleRate / kFrame;
      total += power;
      weighted += power * hz;
      if (hz >= splitHz) above += power;
    }
    if (start + kFrame > to) break;
  }
  if (total > 0) {
    m.centroidHz = weighted / total;
    // Scales the overall level by the share of power above the split: a tenth of it at -20 dBFS
    // reads -30.
    m.aboveHzDb = above > 0 ? m.rmsDb + 10 * std::log10(above / total) : -200;
  }
  return m;
}

}  // namespace vey::host
