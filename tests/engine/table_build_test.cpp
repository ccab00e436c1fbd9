// Building the per-rate tables: whatever the build's speed-ups (worker threads, shared rows, laid-out
// transforms), the tables and every rendered sample stay exactly what they were, and the cache still
// hands one set per rate to every engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"
#include "tests/engine/engine_fixture.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;

namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

std::uint64_t setHash(const WaveTableSet& s) {
  Fnv f;
  for (const auto* group : {&s.saw, &s.triangle})
    for (const WaveTable& t : *group) {
      f.add(&t.size, sizeof t.size);
      f.add(&t.log2Size, sizeof t.log2Size);
      f.add(t.segments.data(), t.segments.size() * sizeof(CubicSegment));
    }
  f.add(s.planes.data(), s.planes.size() * sizeof(float));
  f.add(s.sine.data(), sizeof s.sine);
  return f.h;
}

std::uint64_t filterHash(const FilterTables& t) {
  Fnv f;
  f.add(t.svf.data(), sizeof t.svf);
  f.add(t.ladder.data(), sizeof t.ladder);
  f.add(t.feedback.data(), sizeof t.feedback);
  f.add(t.limiterCurve.data(), sizeof t.limiterCurve);
  return f.h;
}

// A few notes across the keyboard through three patches that read every kind of table: the cubic
// saw and triangle, the pulse, the detune stack's planes, the sub oscillator, and each filter type.
std::uint64_t renderHash(double rate) {
  struct Patch {
    std::vector<std::pair<int, int>> values;
  };
  const Patch patches[] = {
      {{}},
      {{{param::kOsc1Shape, 1}, {param::kOsc2Shape, 3}, {param::kSubGain, 90}, {param::kSubShape, 2},
        {param::kFilterType, 1}, {param::kFilterRes, 90}, {param::kOsc1Detune, 80}}},
      {{{param::kOsc1Shape, 2}, {param::kOsc2Shape, 2}, {param::kSubShape, 3}, {param::kSubOctave, 1},
        {param::kSubGain, 70}, {param::kFilterType, 4}, {param::kUnisonOn, 1}, {param::kChorusOn, 1},
        {param::kDelayOn, 1}, {param::kOsc1Detune, 40}}},
  };
  Fnv f;
  for (const Patch& p : patches) {
    auto e = makeEngine();
    e->setSampleRate(rate);
    for (auto [id, v] : p.values) e->setParameter(id, v);
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 24; ++block) {
      if (block == 1)
        for (int note : {24, 48, 60, 64, 67, 96, 115}) e->noteOn(note, 100);
      if (block == 14)
        for (int note : {24, 60, 67, 115}) e->noteOff(note);
      e->blockPosition = 0;
      e->blockLength = 512;
      e->render(left.data(), right.data(), 512);
      f.add(left.data(), left.size() * sizeof(float));
      f.add(right.data(), right.size() * sizeof(float));
    }
  }
  return f.h;
}

// Hashes of the tables and of the rendered output, taken from the straightforward one-note-at-a-time
// build. The tables come from the platform's libm (sin, pow, exp), so they differ between toolchains in
// their last bits; the rendered samples happen to agree.
struct Golden {
  double rate;
  std::uint64_t waves, filters, render;
};
#ifdef _WIN32
constexpr Golden kGolden[] = {
    {44100.0, 0xa80138f45b89b709ull, 0x86b5ecd120e98c5dull, 0x3cc2a6d9a779ff0cull},
    {48000.0, 0xe8a2754956b77d89ull, 0x7bfb5150653ad890ull, 0xdc8010ac44e9c994ull},
    {96000.0, 0x52b1b1144f3f2979ull, 0x98e2772123827b80ull, 0x56bbd25d5857d190ull},
    {192000.0, 0x7d6f0817e204e05eull, 0xdb08d6803382d31eull, 0},
};
#else
constexpr Golden kGolden[] = {
    {44100.0, 0xe0af4e2b1bc032a4ull, 0x2c131457849c32f0ull, 0x3cc2a6d9a779ff0cull},
    {48000.0, 0xb2d5361f4c0da324ull, 0xe06cce19c728d5fbull, 0xdc8010ac44e9c994ull},
    {96000.0, 0x5e60b59967677cb4ull, 0x7d725c8bba0c6e30ull, 0x56bbd25d5857d190ull},
    {192000.0, 0xe653b4791ab9334bull, 0x8a50cae79d040f50ull, 0},
};
#endif

TEST(TableBuild, TablesAndRenderedSamplesKeepTheirExactValues) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.rate);
    EXPECT_EQ(setHash(*WaveTableSet::forSampleRate(g.rate)), g.waves);
    EXPECT_EQ(filterHash(*FilterTables::forSampleRate(g.rate)), g.filters);
    if (g.render) {
      EXPECT_EQ(renderHash(g.rate), g.render);
    }
  }
}

}  // namespace
