// Band-limited wavetables: harmonic counts and sizes per rate, the exact waveforms, the band limit,
// the cubic segments and the shared per-rate cache.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/tables/wave_tables.h"

using namespace vey::tv;

namespace {

// Checks the wavetable builder against independent references: exactSum adds the sine series in
// double, and magnitudes runs a separate Fourier transform over finished samples. The tests ask
// WaveTableSet::forSampleRate for a set and compare its per-note tables and plane rows with those
// references or with numbers worked out by hand. Sets are shared between calls, so the cache tests
// compare pointers and hold a set while they do.
const double kPi = std::numbers::pi;

// Sum_{j=1..J} a_j sin(2 pi j m / n) in double, through a sine table indexed by (j m) mod n.
std::vector<double> exactSum(std::uint32_t n, int harmonics, bool triangle) {
  std::vector<double> sine(n);
  for (std::uint32_t k = 0; k < n; ++k) sine[k] = std::sin(2.0 * kPi * k / n);
  // Harmonic n / 2 is sin(pi m), which is 0 at each sample, and higher ones would alias, so the
  // sum stops one below it: n = 2048 gives 1023 at most.
  const int last = std::min<int>(harmonics, int(n / 2) - 1);
  std::vector<double> out(n, 0.0);
  for (int j = 1; j <= last; ++j) {
    double a = 2.0 / (j * kPi);
    // A triangle has odd harmonics only, with alternating sign: j = 1 gives 8 / pi^2 and j = 3
    // gives -8 / (9 pi^2).
    if (triangle) a = (j % 2 == 0) ? 0.0 : ((j % 4 == 1) ? 8.0 : -8.0) / (double(j) * j * kPi * kPi);
    if (a == 0.0) continue;
    std::uint64_t idx = 0;
    // idx grows by j per sample and so equals j * m; 64 bits keep the product from wrapping before
    // the modulo.
    for (std::uint32_t m = 0; m < n; ++m, idx += j) out[m] += a * sine[idx % n];
  }
  return out;
}

// Magnitudes of the bins (forward DFT / n), recursive radix 2; independent of the builder's transform.
void fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // The halving needs a power-of-two length of at least 1. A single sample is its own transform
  // and ends the recursion.
  if (n == 1) return;
  std::vector<std::complex<double>> even(n / 2), odd(n / 2);
  for (std::size_t i = 0; i < n / 2; ++i) even[i] = x[2 * i], odd[i] = x[2 * i + 1];
  fft(even);
  fft(odd);
  for (std::size_t k = 0; k < n / 2; ++k) {
    // One product serves two bins: half a cycle further on the twiddle factor only changes sign,
    // hence the plus and the minus below.
    const std::complex<double> t = std::polar(1.0, -2.0 * kPi * double(k) / double(n)) * odd[k];
    x[k] = even[k] + t;
    x[k + n / 2] = even[k] - t;
  }
}

std::vector<double> magnitudes(const float* samples, std::uint32_t n) {
  std::vector<std::complex<double>> x(samples, samples + n);
  fft(x);
  // Real input mirrors its upper bins, so 0 to n / 2 are enough. Without doubling, a sine of
  // amplitude a shows as a / 2 in its bin.
  std::vector<double> mag(n / 2 + 1);
  for (std::uint32_t k = 0; k <= n / 2; ++k) mag[k] = std::abs(x[k]) / n;
  return mag;
}

std::vector<float> samplesOf(const WaveTable& t) {
  std::vector<float> s(t.size);
  // y is the sample at the start of a segment. Stopping at size leaves out the closing segment,
  // which would repeat sample 0 and spoil the period for the transform.
  for (std::uint32_t i = 0; i < t.size; ++i) s[i] = t.segments[i].y;
  return s;
}

}  // namespace

TEST(WaveTables, HarmonicCountsAndSizesPerRate) {
  struct Case { double rate; int note; int harmonics; std::uint32_t size; };
  // The count is the number of whole multiples of the note's frequency below half the rate: 22050
  // / 8.1758 is just under 2697, giving 2696. The listed sizes are powers of two from 1024 up,
  // with more than four points per harmonic.
  const Case cases[] = {
      {44100, 0, 2696, 16384}, {44100, 24, 674, 4096}, {44100, 36, 337, 2048}, {44100, 48, 168, 1024},
      {44100, 69, 50, 1024},   {44100, 127, 1, 1024},  {48000, 0, 2935, 16384}, {48000, 24, 733, 4096},
      {48000, 36, 366, 2048},  {48000, 69, 54, 1024},  {48000, 127, 1, 1024},   {96000, 0, 5870, 32768},
      {96000, 48, 366, 2048},  {96000, 69, 109, 1024}, {96000, 127, 3, 1024},   {192000, 0, 11741, 65536},
      {192000, 24, 2935, 16384}, {192000, 69, 218, 1024}, {192000, 127, 7, 1024},
      {8000, 127, 1, 1024},  // fundamental above Nyquist still keeps itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waveHarmonicCount(c.note, c.rate), c.harmonics) << c.rate << " note " << c.note;
    EXPECT_EQ(waveTableSize(c.note, c.rate), c.size) << c.rate << " note " << c.note;
  }
  // The 8000 Hz case has no set built here; the two free functions above cover it.
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    auto set = WaveTableSet::forSampleRate(rate);
    for (const Case& c : cases) {
      if (c.rate != rate) continue;
      EXPECT_EQ(set->saw[c.note].size, c.size);
      EXPECT_EQ(set->triangle[c.note].size, c.size);
      EXPECT_EQ(1u << set->saw[c.note].log2Size, c.size);
    }
    for (int n = 0; n < kWaveNotes; ++n) {
      ASSERT_EQ(set->saw[n].segments.size(), set->saw[n].size + 1u);
      ASSERT_EQ(set->saw[n].size, set->triangle[n].size);
    }
  }
}

TEST(WaveTables, SawAndTriangleAreTheExactHarmonicSums) {
  auto set = WaveTableSet::forSampleRate(44100.0);
  // Note 0 has 2696 harmonics, so its table holds more than a plane row can; note 127 is down to a
  // bare sine.
  for (int note : {0, 60, 127}) {
    const int h = waveHarmonicCount(note, 44100.0);
    for (bool tri : {false, true}) {
      const WaveTable& t = tri ? set->triangle[note] : set->saw[note];
      const std::vector<double> want = exactSum(t.size, h, tri);
      for (std::uint32_t m = 0; m < t.size; ++m)
        ASSERT_NEAR(t.segments[m].y, want[m], 2e-6) << "note " << note << (tri ? " tri " : " saw ") << m;
      // 2048-point plane rows carry at most 1023 harmonics.
      const float* row = set->plane(tri ? kPlaneTriangle : kPlaneSaw, note);
      const std::vector<double> rowWant = exactSum(kPlaneSize, h, tri);
      for (int m = 0; m < kPlaneSize; ++m) ASSERT_NEAR(row[m], rowWant[m], 2e-6) << note << " row " << m;
    }
  }
  // A single harmonic: peaks 2/pi and 8/pi^2, saw and triangle start at 0.
  EXPECT_NEAR(set->saw[127].segments[256].y, 2.0 / kPi, 1e-6);
  // Index 256 is a quarter of this 1024-point table, where the sine is 1, so the sample equals the
  // amplitude.
  EXPECT_NEAR(set->triangle[127].segments[256].y, 8.0 / (kPi * kPi), 1e-6);
  for (int n = 0; n < kWaveNotes; ++n) {
    EXPECT_NEAR(set->saw[n].segments[0].y, 0.0f, 1e-6);
    EXPECT_NEAR(set->triangle[n].segments[0].y, 0.0f, 1e-6);
  }
}

TEST(WaveTables, NoHarmonicAtOrAboveNyquist) {
  for (double rate : {22050.0, 44100.0, 48000.0, 192000.0}) {
    auto set = WaveTableSet::forSampleRate(rate);
    for (int note : {0, 30, 60, 69, 96, 115, 127}) {
      const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
      // At 22050 Hz note 127 lies at about 12544 Hz, above the limit of 11025, yet its count is 1.
      const int h = waveHarmonicCount(note, rate);
      for (bool tri : {false, true}) {
        const std::vector<float> s = samplesOf(tri ? set->triangle[note] : set->saw[note]);
        const std::vector<double> mag = magnitudes(s.data(), std::uint32_t(s.size()));
        EXPECT_LT(mag[0], 1e-6) << "DC";
        for (std::size_t j = 1; j < mag.size(); ++j) {
          // Every bin at or above the note's Nyquist limit is empty (the lone fundamental of a note
          // above Nyquist excepted, which the table keeps on purpose).
          const bool aboveNyquist = j * f0 >= rate / 2 && !(j == 1 && h == 1);
          if (aboveNyquist || int(j) > h) {
            ASSERT_LT(mag[j], 1e-6) << rate << " note " << note << " bin " << j;
          }
        }
        if (!tri) {
          EXPECT_NEAR(mag[1], 1.0 / kPi, 1e-5);  // fundamental: a_1 / 2
        }
      }
      // Subtracting the saw shifted by half a cycle cancels the even harmonics, so those bins must
      // be empty.
      const std::vector<double> pulse = magnitudes(set->plane(kPlanePulse, note), kPlaneSize);
      for (std::size_t j = 2; j < pulse.size(); j += 2) {
        ASSERT_LT(pulse[j], 1e-6) << "even harmonic " << j;
      }
    }
  }
}

TEST(WaveTables, PulseRowIsTheHalvedSawDifference) {
  auto set = WaveTableSet::forSampleRate(44100.0);
  for (int note : {0, 40, 100, 127}) {
    const float* sawRow = set->plane(kPlaneSaw, note);
    const float* pulse = set->plane(kPlanePulse, note);
    // Flipping bit 10 moves half a cycle within 2048 points, wrapping both ways: 1500 becomes 476.
    // The comparison is exact, so the builder has to do the same float arithmetic.
    for (int i = 0; i < kPlaneSize; ++i) ASSERT_EQ(pulse[i], (sawRow[i] - sawRow[i ^ 1024]) * 0.5f);
  }
  const float* saw127 = set->plane(kPlaneSaw, 127);
  const float* pulse127 = set->plane(kPlanePulse, 127);
  // A lone sine changes sign after half a cycle, so (s - (-s)) * 0.5 gives the saw back.
  for (int i = 0; i < kPlaneSize; ++i) ASSERT_NEAR(pulse127[i], saw127[i], 1e-7);
}

TEST(WaveTables, CubicSegmentsAreTheWrappedCatmullRomSpline) {
  WaveTable t;
  // For segment 0 the wrapped neighbours are -1, 0, 1, 0: the slope is (1 - (-1)) / 2 = 1, and 0 +
  // 1 + 1 - 1 = 1 reaches the next sample.
  t.build({0.0f, 1.0f, 0.0f, -1.0f});
  EXPECT_EQ(t.size, 4u);
  EXPECT_EQ(t.log2Size, 2u);
  ASSERT_EQ(t.segments.size(), 5u);
  const CubicSegment& s0 = t.segments[0];
  EXPECT_EQ(s0.y, 0.0f);
  EXPECT_EQ(s0.c1, 1.0f);
  EXPECT_EQ(s0.c2, 1.0f);
  EXPECT_EQ(s0.c3, -1.0f);
  const CubicSegment& s1 = t.segments[1];
  EXPECT_EQ(s1.y, 1.0f);
  EXPECT_EQ(s1.c1, 0.0f);
  EXPECT_EQ(s1.c2, -2.0f);
  EXPECT_EQ(s1.c3, 1.0f);

  auto set = WaveTableSet::forSampleRate(44100.0);
  for (int n = 0; n < kWaveNotes; ++n)
    for (const WaveTable* w : {&set->saw[n], &set->triangle[n]}) {
      const CubicSegment& first = w->segments.front();
      const CubicSegment& last = w->segments.back();
      // The copy at index size lets a read there continue at the start of the cycle.
      ASSERT_TRUE(first.y == last.y && first.c1 == last.c1 && first.c2 == last.c2 && first.c3 == last.c3);
    }
}

TEST(WaveTables, SineCycle) {
  auto set = WaveTableSet::forSampleRate(44100.0);
  EXPECT_EQ(set->sine[0], 0.0f);
  EXPECT_EQ(set->sine[512], 1.0f);
  // In floating point sin(pi) is not exactly 0, so the midpoint gets a tolerance while the peaks
  // are compared exactly.
  EXPECT_LT(std::fabs(set->sine[1024]), 1e-6f);
  EXPECT_EQ(set->sine[1536], -1.0f);
}

TEST(WaveTableCache, ExactRateKeysAndGuardedRates) {
  auto a = WaveTableSet::forSampleRate(44100.0);
  EXPECT_EQ(a.get(), WaveTableSet::forSampleRate(44100.0).get());
  // The two rates are distinct doubles, so they need separate sets. Holding a keeps its address
  // from being reused by the second one.
  EXPECT_NE(a.get(), WaveTableSet::forSampleRate(44100.0000001).get());
  EXPECT_EQ(a->sampleRate, 44100.0);
  // Rates the builder cannot use fall back to 44100 instead of never finishing.
  for (double bad : {0.0, -48000.0, std::nan(""), double(INFINITY)})
    EXPECT_EQ(WaveTableSet::forSampleRate(bad).get(), a.get()) << bad;
  EXPECT_EQ(waveTableRate(1e12), kMaxWaveTableRate);
  EXPECT_EQ(waveTableRate(96000.0), 96000.0);
}

TEST(WaveTableCache, ConcurrentRequestsForOneRateBuildOneSet) {
  const double rate = 23456.0;
  const std::size_t before = waveTableCacheSize();
  std::vector<std::shared_ptr<const WaveTableSet>> got(8);
  std::vector<std::thread> threads;
  // i is captured by value and each thread writes its own element of got, so the vector needs no
  // lock; the joins come before it is read.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = WaveTableSet::forSampleRate(rate); });
  for (auto& t : threads) t.join();
  // All eight hold the one set built (the set asked for before may have gone meanwhile).
  EXPECT_LE(waveTableCacheSize(), before + 1);
  for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
  EXPECT_EQ(got[0]->sampleRate, rate);
}
