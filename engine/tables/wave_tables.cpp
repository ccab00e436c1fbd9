// Building the band-limited wavetables: harmonic counts, an inverse FFT per cycle, Catmull-Rom segments.
#include "engine/tables/wave_tables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/tables/rate_cache.h"

namespace vey::tv {

namespace {

using Bins = std::vector<std::complex<double>>;

// Unscaled inverse DFT (kernel e^(+2 pi i k m / n)) in place; n is a power of two.
void inverseFft(Bins& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += len) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = x[start + k];
        const std::complex<double> v = x[start + k + len / 2] * w;
        x[start + k] = u + v;
        x[start + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// One cycle of sum_{j=1..J} a_j sin(2 pi j m / n), J = min(h, n/2 - 1).
template <class Amplitude>
std::vector<float> synthesize(std::uint32_t n, int h, Amplitude amplitude) {
  Bins bins(n);
  if (h > 0 && n > 3) {
    const std::uint32_t last = std::min<std::uint32_t>(static_cast<std::uint32_t>(h), n / 2 - 1);
    for (std::uint32_t j = 1; j <= last; ++j) {
      const double a = amplitude(j);
      bins[j] = {0.0, -a / 2.0};
      bins[n - j] = {0.0, a / 2.0};
    }
  }
  inverseFft(bins);
  std::vector<float> out(n);
  for (std::uint32_t m = 0; m < n; ++m) out[m] = static_cast<float>(bins[m].real());
  return out;
}

}  // namespace

void WaveTable::build(const std::vector<float>& s) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.size());
  size = n;
  log2Size = 0;
  while ((std::uint64_t{1} << log2Size) < n) ++log2Size;
  segments.resize(std::size_t{n} + 1);
  if (n == 0) return;
  for (std::uint32_t i = 0; i <= n; ++i) {
    const float p = s[(i + n - 1) % n];
    const float y0 = s[i % n];
    const float y1 = s[(i + 1) % n];
    const float y2 = s[(i + 2) % n];
    CubicSegment& seg = segments[i];
    seg.y = y0;
    seg.c1 = (y1 - p) * 0.5f;
    seg.c2 = (2.0f * y1 + (y0 * -2.5f + p)) + y2 * -0.5f;
    seg.c3 = (y0 - y1) * 1.5f + (y2 - p) * 0.5f;
  }
}

int waveHarmonicCount(int note, double rate) {
  const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  int h = static_cast<int>(std::ceil((rate * 0.5) / f0));
  if (h < 3) h = 2;
  return h - 1;
}

std::uint32_t waveTableSize(int note, double rate) {
  const std::uint32_t need = 4u * static_cast<std::uint32_t>(waveHarmonicCount(note, rate));
  std::uint32_t size = 1024;
  while (size < need) size <<= 1;
  return size;
}

std::vector<float> makeSawWave(std::uint32_t n, int h) {
  return synthesize(n, h, [](std::uint32_t j) { return 2.0 / (j * std::numbers::pi); });
}

std::vector<float> makeTriangleWave(std::uint32_t n, int h) {
  return synthesize(n, h, [](std::uint32_t j) {
    if (j % 2 == 0) return 0.0;
    const double sign = (j % 4 == 1) ? 8.0 : -8.0;
    return sign / (double(j) * j * std::numbers::pi * std::numbers::pi);
  });
}

WaveTableSet::WaveTableSet(double rate)
    : sampleRate(rate), planes(std::size_t{kPlaneCount} * kWaveNotes * kPlaneSize, 0.0f) {
  for (int n = 0; n < kWaveNotes; ++n) {
    const int h = waveHarmonicCount(n, rate);
    const std::uint32_t size = waveTableSize(n, rate);
    std::vector<float> a = makeSawWave(size, h);
    std::vector<float> b = makeTriangleWave(size, h);
    saw[n].build(a);
    triangle[n].build(b);
    if (size != kPlaneSize) {  // at 2048 the plane rows are the very same cycles
      a = makeSawWave(kPlaneSize, h);
      b = makeTriangleWave(kPlaneSize, h);
    }
    float* sawRow = planes.data() + (kPlaneSaw * kWaveNotes + n) * kPlaneSize;
    float* triRow = planes.data() + (kPlaneTriangle * kWaveNotes + n) * kPlaneSize;
    float* pulseRow = planes.data() + (kPlanePulse * kWaveNotes + n) * kPlaneSize;
    for (int i = 0; i < kPlaneSize; ++i) {
      sawRow[i] = a[i];
      triRow[i] = b[i];
      pulseRow[i] = (a[i] - a[i ^ 1024]) * 0.5f;
    }
  }
  for (int i = 0; i < kPlaneSize; ++i)
    sine[i] = static_cast<float>(std::sin(i * 2.0 * std::numbers::pi * (1.0 / 2048.0)));
}

double waveTableRate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return 44100.0;
  return std::min(rate, kMaxWaveTableRate);
}

std::shared_ptr<const WaveTableSet> WaveTableSet::forSampleRate(double rate) {
  return RateCache<WaveTableSet>::get(waveTableRate(rate));
}

void releaseWaveTableCache() { RateCache<WaveTableSet>::release(); }

std::size_t waveTableCacheSize() { return RateCache<WaveTableSet>::size(); }

}  // namespace vey::tv
