// Exact output of the whole engine for a table of patches: every sample of both channels, by its bit
// pattern, hashed. The renderer's speed work must leave every one of these unchanged; a changed
// hash means some voice, filter or effect now rounds differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/engine/lane_paths.h"
#include "tests/engine/param_fixtures.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;
using vey::tv::test::Setting;

namespace {

// Renders about one second of each patch and folds the bits of both channels into one 64-bit
// number, which must equal the number stored with the patch. A case supplies the sample rate, the
// settings laid over a fresh engine's defaults and the notes to play. The test repeats the table
// on every lane path the processor can run, against the same hashes, so the paths must agree with
// each other to the last bit.
struct GoldenCase {
  const char* name;
  double rate;
  std::vector<Setting> settings;
  std::vector<std::int32_t> notes;
  std::uint64_t hash;  // the same natively and in the Windows build
};

// This is 64-bit FNV-1a: xor in a byte, then multiply, with the product wrapping modulo 2^64. The
// caller passes in the running hash, so successive buffers chain into one result. Bytes are taken
// by shifting, lowest first, so the machine's byte order does not matter.
std::uint64_t fnv(std::uint64_t h, const float* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    // Copying the bits keeps differences that comparing floats would miss, such as 0.0 against
    // -0.0.
    std::memcpy(&bits, &x[i], sizeof bits);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xFFu;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

// Host blocks of uneven sizes, so calls end off the 256-frame grid and inside sub-blocks; the keys
// are released half way, so the releases, the tails and the voices' ends are in the hash too.
std::uint64_t renderHash(const GoldenCase& c) {
  auto e = makeEngine();
  e->setSampleRate(c.rate);
  for (const Setting& s : c.settings) e->setParameter(s.id, s.value);
  std::int32_t velocity = 40;
  // The assignment inside the argument carries the velocity on to the next note: 69, 98, 127, then
  // 127 % 127 + 29 = 29. The order of the notes is therefore part of what is hashed.
  for (std::int32_t n : c.notes) e->noteOn(n, velocity = velocity % 127 + 29);
  static constexpr std::int32_t kBlocks[] = {512, 333, 64, 1, 700, 256, 97};
  std::vector<float> left(1024), right(1024);
  std::uint64_t h = 0xCBF29CE484222325ull;
  std::int32_t done = 0;
  bool released = false;
  // The loop ends with the first block that reaches one second, so it can run slightly over. At
  // 48000 it stops after 48021 frames, and the keys are released before the block starting at
  // frame 24068, the first start at or past 24000.
  for (int b = 0; done < int(c.rate); ++b) {
    const std::int32_t frames = kBlocks[b % 7];
    if (!released && done >= int(c.rate) / 2) {
      for (std::int32_t n : c.notes) e->noteOff(n);
      released = true;
    }
    // Each render call is presented as a complete host block, starting at position 0 and as long
    // as the call itself.
    e->blockPosition = 0;
    e->blockLength = std::uint64_t(frames);
    e->render(left.data(), right.data(), frames);
    // The channels are hashed block by block, left then right, so changing kBlocks changes the
    // hashes even if the samples stay the same.
    h = fnv(h, left.data(), std::size_t(frames));
    h = fnv(h, right.data(), std::size_t(frames));
    done += frames;
  }
  return h;
}

const std::vector<std::int32_t> kChord = {40, 47, 52, 55, 59, 64, 71, 76};

const std::vector<GoldenCase>& cases() {
  // The table is built on the first call and lives until the program ends, so the returned
  // reference stays valid. Rows list only what differs from the defaults, so a changed default can
  // alter many hashes.
  static const std::vector<GoldenCase> table = {
      {"default", 48000, {}, kChord, 4972365220738389101ull},
      {"lp12", 48000, {{param::kFilterType, 0}, {param::kFilterRes, 100}, {param::kFilterSat, 60}},
       kChord, 12497856854277628181ull},
      {"hp12", 44100, {{param::kFilterType, 2}, {param::kFilterRes, 127}}, kChord, 8530447908150375521ull},
      {"bp12", 48000, {{param::kFilterType, 3}, {param::kFilterFreq, 90}}, kChord, 13423313443254165773ull},
      {"ladder", 96000, {{param::kFilterType, 1}, {param::kFilterRes, 120}, {param::kFilterAmount, 120}},
       kChord, 1668532962996068925ull},
      {"diode", 48000, {{param::kFilterType, 4}, {param::kFilterRes, 110}, {param::kFilterAmount, 20}},
       kChord, 5042959447528036361ull},
      {"diode low rate", 22050, {{param::kFilterType, 4}, {param::kFilterRes, 127}, {param::kFilterFreq, 120}},
       kChord, 2292463026255231109ull},
      {"detune stack",
       48000,
       {{param::kOsc1Detune, 96}, {param::kSubGain, 64}, {param::kOsc1Shape, 2}, {param::kSubOctave, 1}},
       kChord, 4473217738784530877ull},
      {"unison",
       48000,
       {{param::kUnisonOn, 1}, {param::kUnisonVoices, 8}, {param::kUnisonDetune, 60}, {param::kLfo1Dest, 2},
        {param::kLfo1Speed, 110}, {param::kLfo1Depth, 30}, {param::kLfo2Dest, 4}, {param::kLfo2Type, 2},
        {param::kLfo2Speed, 120}},
       {48, 55, 60, 67}, 8740351128426985717ull},
      {"heaviest",
       48000,
       {{param::kUnisonOn, 1}, {param::kUnisonVoices, 8}, {param::kOsc1Detune, 96}, {param::kSubGain, 64},
        {param::kFilterType, 4}, {param::kFilterRes, 90}, {param::kLfo1Dest, 3}, {param::kLfo1Speed, 100},
        {param::kLfo1Depth, 90}, {param::kLfo2Dest, 2}, {param::kLfo2Speed, 90}, {param::kLfo2Depth, 20}},
       {36, 43, 50, 57}, 5839028761579427333ull},
      {"cross-mod",
       48000,
       {{param::kOsc2Sync, 1}, {param::kOsc2Ring, 1}, {param::kOsc1Fm, 90}, {param::kModEnvOn, 1},
        {param::kModEnvDest, 1}, {param::kModEnvAmount, 110}, {param::kOsc1Detune, 40}, {param::kOsc2Shape, 4}},
       kChord, 4763172820602903233ull},
      {"fm and envelope pitch",
       44100,
       {{param::kOsc1Fm, 60}, {param::kModEnvOn, 1}, {param::kModEnvDest, 0}, {param::kModEnvAmount, 20},
        {param::kLfo2Dest, 5}, {param::kLfo2Depth, 100}, {param::kFilterType, 0}},
       kChord, 6103863217001456365ull},
      {"mono glide",
       48000,
       {{param::kPlayMode, 1}, {param::kPortaTime, 80}, {param::kAmpAttack, 0}, {param::kAmpRelease, 10}},
       {40, 52, 47}, 2340923023383705121ull},
      {"effects",
       48000,
       {{param::kDelayOn, 1}, {param::kDelayFeedback, 90}, {param::kChorusOn, 1}, {param::kChorusType, 2},
        {param::kEffectOn, 1}, {param::kEffectType, 1}, {param::kEqLevel, 100}},
       kChord, 5840036412907472839ull},
  };
  return table;
}

TEST(GoldenRender, EverySampleOfThePatchTableIsUnchanged) {
  for (LanePath path : vey::tv::test::runnableLanePaths()) {
    // The path is a shared setting that this object restores when it is destroyed. It needs a
    // name: a temporary would restore the old path before anything was rendered.
    vey::tv::test::UseLanePath use(path);
    for (const GoldenCase& c : cases()) {
      // A mismatch does not stop the loops, so one run reports each patch and path that differs.
      EXPECT_EQ(renderHash(c), c.hash) << c.name << " on the " << lanePathName(path) << " path";
    }
  }
}

}  // namespace
