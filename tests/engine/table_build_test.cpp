// Building the per-rate tables: whatever the build's speed-ups (worker threads, shared rows, laid-out
// transforms), the tables and every rendered sample stay exactly what they were, and the cache still
// hands one set per rate to every engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/tables/filter_tables.h"
#include "engine/tables/wave_tables.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"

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
// How the engine of renderHash comes to its rate.
enum class Start { SetRate, DeferredThenSetRate, DeferredThenPrepare };

std::uint64_t renderHash(double rate, Start start = Start::SetRate) {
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
    auto e = start == Start::SetRate ? makeEngine() : std::make_unique<Engine>(Engine::DeferWaveTables{});
    if (start == Start::DeferredThenPrepare)
      e->prepareWaveTables();
    else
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

bool sameBytes(const WaveTableSet& a, const WaveTableSet& b) {
  auto tablesEqual = [](const WaveTable& x, const WaveTable& y) {
    return x.size == y.size && x.log2Size == y.log2Size && x.segments.size() == y.segments.size() &&
           std::memcmp(x.segments.data(), y.segments.data(), x.segments.size() * sizeof(CubicSegment)) == 0;
  };
  for (int n = 0; n < kWaveNotes; ++n)
    if (!tablesEqual(a.saw[n], b.saw[n]) || !tablesEqual(a.triangle[n], b.triangle[n])) return false;
  return a.planes.size() == b.planes.size() &&
         std::memcmp(a.planes.data(), b.planes.data(), a.planes.size() * sizeof(float)) == 0 &&
         std::memcmp(a.sine.data(), b.sine.data(), sizeof a.sine) == 0;
}

TEST(TableBuild, WorkersBuildTheSameBytesAsOneThread) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    const auto alone = std::make_unique<WaveTableSet>(rate, 1);
    for (int workers : {3, 8}) {
      const auto shared = std::make_unique<WaveTableSet>(rate, workers);
      EXPECT_TRUE(sameBytes(*alone, *shared)) << rate << " Hz, " << workers << " workers";
    }
  }
}

// Engines constructed and set up at once on several threads, half at 88.2 kHz and half at 37.8 kHz
// (rates no other test asks for), end up with one set per rate between them.
TEST(TableBuild, EnginesStartedTogetherShareOneSetPerRate) {
  const std::size_t before = waveTableCacheSize();
  std::vector<std::unique_ptr<Engine>> engines(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      engines[i] = makeEngine();
      engines[i]->setSampleRate(i % 2 ? 37800.0 : 88200.0);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i)
    for (const Voice& v : engines[i]->voices) {
      ASSERT_TRUE(v.waveTables);
      EXPECT_EQ(v.waveTables.get(), engines[i % 2]->voices[0].waveTables.get());
      EXPECT_EQ(v.filter.tables.get(), engines[i % 2]->voices[0].filter.tables.get());
    }
  EXPECT_EQ(engines[0]->voices[0].waveTables->sampleRate, 88200.0);
  EXPECT_EQ(engines[1]->voices[0].waveTables->sampleRate, 37800.0);
  EXPECT_LE(waveTableCacheSize(), before + 3);  // the two rates, and 44.1 kHz if no test built it yet
}

// A host that sets one engine up at 20 slightly different rates in turn: each rate's tables live only
// while the engine uses them, so the caches never hold more than the set in use (and the one asked for
// last, which is that set), and the rates left behind are freed.
TEST(TableBuild, RatesNoEngineUsesAnyMoreAreFreed) {
  auto engine = makeEngine();
  engine->setSampleRate(24000.0);
  const std::size_t waveBefore = waveTableCacheSize();  // sets other holders may have, and this one
  const std::size_t filterBefore = filterTableCacheSize();
  std::vector<std::weak_ptr<const WaveTableSet>> waves;
  std::vector<std::weak_ptr<const FilterTables>> filters;
  for (int i = 0; i < 20; ++i) {
    const double rate = 24000.0 + 17 * (i + 1);
    engine->setSampleRate(rate);
    waves.push_back(engine->voices[0].waveTables);
    filters.push_back(engine->voices[0].filter.tables);
    ASSERT_EQ(waves.back().lock()->sampleRate, rate);
    EXPECT_LE(waveTableCacheSize(), waveBefore) << rate;
    EXPECT_LE(filterTableCacheSize(), filterBefore) << rate;
    for (int j = 0; j < i; ++j) {
      EXPECT_TRUE(waves[std::size_t(j)].expired()) << j;
      EXPECT_TRUE(filters[std::size_t(j)].expired()) << j;
    }
  }
  // Another engine at a rate in use shares the set; once no engine is left, only the last asked-for
  // set stays, ready for the host's next instance.
  auto second = makeEngine();
  second->setSampleRate(24000.0 + 17 * 20);
  EXPECT_EQ(second->voices[0].waveTables, engine->voices[0].waveTables);
  engine.reset();
  second.reset();
  EXPECT_FALSE(waves.back().expired());
  EXPECT_LE(waveTableCacheSize(), waveBefore);
}

// The processor's engine takes no wavetables at construction; whichever way it gets them later, it
// plays what an engine built the ordinary way plays.
TEST(TableBuild, DeferredEngineTakesItsTablesOnlyWhenAskedAndPlaysTheSame) {
  const auto made = std::make_unique<Engine>(Engine::DeferWaveTables{});
  Engine& deferred = *made;
  EXPECT_FALSE(deferred.hasWaveTables());
  for (const Voice& v : deferred.voices) {
    EXPECT_EQ(v.waveTables, nullptr);
    EXPECT_NE(v.filter.tables, nullptr);  // cheap, so still there
  }
  deferred.setSampleRate(48000.0);
  const auto set48 = WaveTableSet::forSampleRate(48000.0);
  for (const Voice& v : deferred.voices) EXPECT_EQ(v.waveTables.get(), set48.get());
  deferred.prepareWaveTables();  // has them: nothing changes
  EXPECT_EQ(deferred.voices[31].waveTables.get(), set48.get());

  EXPECT_EQ(renderHash(48000.0, Start::DeferredThenSetRate), kGolden[1].render);
  EXPECT_EQ(renderHash(44100.0, Start::DeferredThenPrepare), kGolden[0].render);
}

// A deferred engine that is played before it has tables (a host skipping set-up) stays silent and
// allocates nothing, instead of reading tables it does not have.
TEST(TableBuild, DeferredEngineWithoutTablesPlaysSilence) {
  const auto made = std::make_unique<Engine>(Engine::DeferWaveTables{});
  Engine& e = *made;
  e.setParameter(param::kDelayOn, 1);
  e.setParameter(param::kChorusOn, 1);
  std::vector<float> left(512, 1.0f), right(512, 1.0f);
  vey::test::AllocationCounter counter;
  for (int note : {36, 60, 72}) e.noteOn(note, 100);
  for (int block = 0; block < 4; ++block) e.render(left.data(), right.data(), 512);
  EXPECT_EQ(counter.count(), 0u);
  for (std::size_t i = 0; i < left.size(); ++i) ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;
}

}  // namespace
