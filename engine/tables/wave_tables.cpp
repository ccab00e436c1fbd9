// Building the band-limited wavetables: harmonic counts, an inverse FFT per cycle, Catmull-Rom segments.
// The notes of a set are independent, so several worker threads build them at once; each note's tables
// come out bit for bit the same whichever thread builds them and in whatever order.
#include "engine/tables/wave_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>

#include "engine/tables/rate_cache.h"

namespace vey::tv {

namespace {

// Twiddle factors of every butterfly pass up to one size, in split form: pass `len` reads its len/2
// factors from index len/2 - 1. Each pass's factors are the powers of e^(+2 pi i / len) made by repeated
// complex multiplication from 1, the very values the transform's inner loop would step through itself.
class Twiddles {
public:
  explicit Twiddles(std::uint32_t maxSize) : re_(maxSize > 1 ? maxSize - 1 : 0), im_(re_.size()) {
    for (std::uint32_t len = 2; len <= maxSize; len <<= 1) {
      const double angle = 2.0 * std::numbers::pi / static_cast<double>(len);
      const std::complex<double> step(std::cos(angle), std::sin(angle));
      std::complex<double> w(1.0, 0.0);
      for (std::uint32_t k = 0; k < len / 2; ++k) {
        re_[len / 2 - 1 + k] = w.real();
        im_[len / 2 - 1 + k] = w.imag();
        w *= step;
      }
    }
  }
  const double* re(std::uint32_t len) const { return re_.data() + (len / 2 - 1); }
  const double* im(std::uint32_t len) const { return im_.data() + (len / 2 - 1); }

private:
  std::vector<double> re_, im_;
};

// The smallest b with 2^b >= n.
std::uint32_t bitsFor(std::uint32_t n) {
  std::uint32_t b = 0;
  while ((std::uint64_t{1} << b) < n) ++b;
  return b;
}

std::uint32_t reverseBits(std::uint32_t v, std::uint32_t bits) {
  std::uint32_t r = 0;
  for (std::uint32_t b = 0; b < bits; ++b, v >>= 1) r = (r << 1) | (v & 1u);
  return r;
}

// Scratch of one building thread: the spectrum in split form and one cycle of samples.
struct Scratch {
  std::vector<double> re, im;
  std::vector<float> samples;
};

// One cycle of sum_{j=1..J} a_j sin(2 pi j m / n), J = min(h, n/2 - 1), into scratch.samples: the bins
// j and n - j hold (0, -a_j/2) and (0, +a_j/2), and an unscaled radix-2 inverse FFT (kernel
// e^(+2 pi i k m / n)) turns them into the real cycle. The bins are written straight to their
// bit-reversed places, and the butterflies are the complex products and sums of the textbook loop,
// written out on split arrays so that they vectorise; every operation rounds as the complex<double>
// form would (finite values only, and no contraction, see the engine's build flags).
template <class Amplitude>
void synthesize(std::uint32_t n, int h, Amplitude amplitude, const Twiddles& tw, Scratch& s) {
  s.re.assign(n, 0.0);
  s.im.assign(n, 0.0);
  s.samples.resize(n);
  double* re = s.re.data();
  double* im = s.im.data();
  const std::uint32_t bits = bitsFor(n);
  if (h > 0 && n > 3) {
    const std::uint32_t last = std::min<std::uint32_t>(static_cast<std::uint32_t>(h), n / 2 - 1);
    for (std::uint32_t j = 1; j <= last; ++j) {
      const double a = amplitude(j);
      im[reverseBits(j, bits)] = -a / 2.0;
      im[reverseBits(n - j, bits)] = a / 2.0;
    }
  }
  for (std::uint32_t len = 2; len <= n; len <<= 1) {
    const std::uint32_t half = len / 2;
    const double* wr = tw.re(len);
    const double* wi = tw.im(len);
    const bool lastPass = len == n;  // only the real parts of the result are kept
    if (half < 4) {
      for (std::uint32_t k = 0; k < half; ++k) {
        const double cr = wr[k], ci = wi[k];
        for (std::uint32_t start = 0; start < n; start += len) {
          double* ur = re + start + k;
          double* ui = im + start + k;
          const double vr = ur[half] * cr - ui[half] * ci;
          const double vi = ur[half] * ci + ui[half] * cr;
          const double xr = *ur, xi = *ui;
          *ur = xr + vr;
          *ui = xi + vi;
          ur[half] = xr - vr;
          ui[half] = xi - vi;
        }
      }
    } else if (!lastPass) {
      for (std::uint32_t start = 0; start < n; start += len) {
        double* __restrict ar = re + start;
        double* __restrict ai = im + start;
        double* __restrict br = re + start + half;
        double* __restrict bi = im + start + half;
        for (std::uint32_t k = 0; k < half; ++k) {
          const double vr = br[k] * wr[k] - bi[k] * wi[k];
          const double vi = br[k] * wi[k] + bi[k] * wr[k];
          const double xr = ar[k], xi = ai[k];
          ar[k] = xr + vr;
          ai[k] = xi + vi;
          br[k] = xr - vr;
          bi[k] = xi - vi;
        }
      }
    } else {
      float* __restrict out = s.samples.data();
      for (std::uint32_t k = 0; k < half; ++k) {
        const double vr = re[k + half] * wr[k] - im[k + half] * wi[k];
        out[k] = static_cast<float>(re[k] + vr);
        out[k + half] = static_cast<float>(re[k] - vr);
      }
      return;
    }
  }
  for (std::uint32_t m = 0; m < n; ++m) s.samples[m] = static_cast<float>(re[m]);
}

double sawAmplitude(std::uint32_t j) { return 2.0 / (j * std::numbers::pi); }

double triangleAmplitude(std::uint32_t j) {
  if (j % 2 == 0) return 0.0;
  const double sign = (j % 4 == 1) ? 8.0 : -8.0;
  return sign / (double(j) * j * std::numbers::pi * std::numbers::pi);
}

void makeSaw(std::uint32_t n, int h, const Twiddles& tw, Scratch& s) { synthesize(n, h, sawAmplitude, tw, s); }
void makeTriangle(std::uint32_t n, int h, const Twiddles& tw, Scratch& s) {
  synthesize(n, h, triangleAmplitude, tw, s);
}

void buildSegments(WaveTable& t, const float* s, std::uint32_t n) {
  t.size = n;
  t.log2Size = bitsFor(n);
  t.segments.resize(std::size_t{n} + 1);
  if (n == 0) return;
  CubicSegment* seg = t.segments.data();
  auto one = [&](std::uint32_t i, float p, float y0, float y1, float y2) {
    seg[i].y = y0;
    seg[i].c1 = (y1 - p) * 0.5f;
    seg[i].c2 = (2.0f * y1 + (y0 * -2.5f + p)) + y2 * -0.5f;
    seg[i].c3 = (y0 - y1) * 1.5f + (y2 - p) * 0.5f;
  };
  auto at = [&](std::uint32_t i) { return s[i % n]; };
  // Wrapped ends by index arithmetic, the interior straight through.
  one(0, at(n - 1), at(0), at(1), at(2));
  for (std::uint32_t i = 1; i + 2 < n; ++i) one(i, s[i - 1], s[i], s[i + 1], s[i + 2]);
  for (std::uint32_t i = std::max<std::uint32_t>(1, n >= 2 ? n - 2 : 1); i <= n; ++i)
    one(i, at(i + n - 1), at(i), at(i + 1), at(i + 2));
}

}  // namespace

void WaveTable::build(const std::vector<float>& s) {
  buildSegments(*this, s.data(), static_cast<std::uint32_t>(s.size()));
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
  Scratch s;
  makeSaw(n, h, Twiddles(std::uint32_t{1} << bitsFor(n)), s);
  return std::move(s.samples);
}

std::vector<float> makeTriangleWave(std::uint32_t n, int h) {
  Scratch s;
  makeTriangle(n, h, Twiddles(std::uint32_t{1} << bitsFor(n)), s);
  return std::move(s.samples);
}

int defaultWaveBuildWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

int waveBuildWorkers(double rate) {
  // A thread costs about a millisecond to start and end where threads are dear (under Wine), about
  // what 300000 transform points take: a 44.1 kHz set gets four, 192 kHz the whole default count.
  std::uint64_t points = 0;
  for (int n = 0; n < kWaveNotes; ++n) points += 2u * waveTableSize(n, rate) + 2u * kPlaneSize;
  const std::uint64_t wanted = std::max<std::uint64_t>(1, points / 300000);
  return static_cast<int>(std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(defaultWaveBuildWorkers())));
}

WaveTableSet::WaveTableSet(double rate) : WaveTableSet(rate, waveBuildWorkers(rate)) {}

WaveTableSet::WaveTableSet(double rate, int workers)
    : sampleRate(rate), planes(std::size_t{kPlaneCount} * kWaveNotes * kPlaneSize, 0.0f) {
  // Note 0 has the most harmonics, so the largest table of the set.
  const Twiddles tw(std::max<std::uint32_t>(waveTableSize(0, rate), kPlaneSize));
  // Every note whose harmonics reach the 2048-point rows' cap of 1023 has the same rows: whichever such
  // note comes first builds them, the others copy them.
  constexpr int kRowCap = kPlaneSize / 2 - 1;
  std::atomic<int> nextNote{0};
  std::atomic<bool> failed{false};
  std::once_flag cappedRows;
  int cappedSource = -1;  // the note whose rows the capped notes copy
  std::exception_ptr failure;
  std::mutex failureMutex;

  auto rowsOf = [this](int n) {
    return std::array<float*, 3>{planes.data() + (kPlaneSaw * kWaveNotes + n) * kPlaneSize,
                                 planes.data() + (kPlaneTriangle * kWaveNotes + n) * kPlaneSize,
                                 planes.data() + (kPlanePulse * kWaveNotes + n) * kPlaneSize};
  };
  // The pulse row from the saw row: the saw minus the saw half a cycle later, halved.
  auto pulseRow = [](const std::array<float*, 3>& rows) {
    const float* a = rows[0];
    for (int i = 0; i < kPlaneSize; ++i) rows[2][i] = (a[i] - a[i ^ 1024]) * 0.5f;
  };
  auto fillRows = [&](int n, int h, Scratch& s) {
    const std::array<float*, 3> rows = rowsOf(n);
    makeSaw(kPlaneSize, h, tw, s);
    std::copy(s.samples.begin(), s.samples.end(), rows[0]);
    makeTriangle(kPlaneSize, h, tw, s);
    std::copy(s.samples.begin(), s.samples.end(), rows[1]);
    pulseRow(rows);
  };

  auto buildNote = [&](int n, Scratch& s) {
    const int h = waveHarmonicCount(n, rate);
    const std::uint32_t size = waveTableSize(n, rate);
    const std::array<float*, 3> rows = rowsOf(n);
    const bool rowSized = size == kPlaneSize;  // the rows are these very cycles
    makeSaw(size, h, tw, s);
    buildSegments(saw[n], s.samples.data(), size);
    if (rowSized) std::copy(s.samples.begin(), s.samples.end(), rows[0]);
    makeTriangle(size, h, tw, s);
    buildSegments(triangle[n], s.samples.data(), size);
    if (rowSized) {
      std::copy(s.samples.begin(), s.samples.end(), rows[1]);
      pulseRow(rows);
    } else if (h < kRowCap) {
      fillRows(n, h, s);
    } else {
      // Other callers wait inside call_once until the rows are complete.
      std::call_once(cappedRows, [&] {
        fillRows(n, h, s);
        cappedSource = n;
      });
      if (cappedSource == n) return;
      const std::array<float*, 3> from = rowsOf(cappedSource);
      for (int p = 0; p < 3; ++p) std::copy(from[p], from[p] + kPlaneSize, rows[p]);
    }
  };

  auto work = [&] {
    try {
      Scratch s;
      for (int n; !failed.load(std::memory_order_relaxed) && (n = nextNote.fetch_add(1)) < kWaveNotes;)
        buildNote(n, s);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };

  std::vector<std::thread> helpers;
  try {
    for (int i = 1; i < workers; ++i) helpers.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for (no memory, no thread resource): the ones running and this one finish.
  }
  work();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);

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
