// Band-limited oscillator wavetables for one sample rate, shared by every voice at that rate.
// Per MIDI note: a cubic-interpolated saw and triangle holding only harmonics below Nyquist, and 2048-point
// saw, triangle and pulse rows for the detune stack; plus one 2048-point sine. Immutable once built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vey::tv {

// One Catmull-Rom segment: the value at fraction t is ((c3 t + c2) t + c1) t + y, in single precision.
struct CubicSegment {
  float y;
  float c1;
  float c2;
  float c3;
};

struct WaveTable {
  std::uint32_t size = 0;      // samples per cycle, a power of two
  std::uint32_t log2Size = 0;  // log2 of size
  std::vector<CubicSegment> segments;  // size + 1 entries; the last repeats the first

  void build(const std::vector<float>& samples);
};

inline constexpr int kWaveNotes = 128;
inline constexpr int kPlaneSize = 2048;
inline constexpr int kPlaneCount = 3;  // saw, triangle, pulse
inline constexpr int kPlaneSaw = 0;
inline constexpr int kPlaneTriangle = 1;
inline constexpr int kPlanePulse = 2;

// Highest rate a set is built for; beyond it the low notes' tables would run into gigabytes.
inline constexpr double kMaxWaveTableRate = 768000.0;

struct WaveTableSet {
  // Built by waveBuildWorkers(rate) threads, this one among them.
  explicit WaveTableSet(double rate);
  // Built by `workers` threads (this one among them; 1 or less: this thread alone). The tables are the
  // same bytes whatever the count.
  WaveTableSet(double rate, int workers);

  // The process-wide shared set for this exact rate, built on a miss; callable from any thread.
  // A rate that is not a positive finite number becomes 44100; rates above kMaxWaveTableRate are capped.
  static std::shared_ptr<const WaveTableSet> forSampleRate(double rate);

  // Row of `note` (0..127) in a 2048-point plane: sample i is plane(p, note)[i].
  const float* plane(int p, int note) const { return planes.data() + (p * kWaveNotes + note) * kPlaneSize; }

  double sampleRate;
  std::array<WaveTable, kWaveNotes> saw;
  std::array<WaveTable, kWaveNotes> triangle;
  std::vector<float> planes;  // kPlaneCount * 128 * 2048, one block
  std::array<float, kPlaneSize> sine;
};

// Most threads a set is built by: the machine's cores, at most 8.
int defaultWaveBuildWorkers();
// Threads the set of `rate` is built by: as many as its work repays, up to defaultWaveBuildWorkers().
int waveBuildWorkers(double rate);

// The rate forSampleRate builds for when asked for `rate`.
double waveTableRate(double rate);

// Harmonics carried by note n's tables at rate r (at least 1), and the variable table size for them.
int waveHarmonicCount(int note, double rate);
std::uint32_t waveTableSize(int note, double rate);

// Band-limited cycles of n samples with h harmonics: sample m is the sum of a_j sin(2 pi j m / n).
std::vector<float> makeSawWave(std::uint32_t n, int h);
std::vector<float> makeTriangleWave(std::uint32_t n, int h);

// Drops the cache's references at process exit (registered on the cache's first use).
void releaseWaveTableCache();
// Number of rates whose set is alive (held by an engine, or the one asked for last).
std::size_t waveTableCacheSize();

}  // namespace vey::tv
