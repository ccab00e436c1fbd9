// A seeded search over random patches with the chorus on, at several rates: wherever the chorus's
// inputs (the mix, and the delay's echoes when the delay runs too) stay within 1, its output stays
// within its bound, and no sample anywhere is non-finite. The bound is the dry part plus 1.5 for
// every tap an output reads: within 4 for the chorus alone, and for one tap with the echoes; 7 for
// the quad type with the echoes. Half the patches put the feedback at an end on a short line, where
// the comb resonates hardest.
//
// The chorus input is taken from a twin engine with the delay and the chorus off; the test then runs
// its own delay and chorus over it the way the master chain does, and checks that this gives the
// patch's own output bit for bit, so what it measures is what the engine plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/effects/master_chain.h"
#include "engine/fp_mode.h"
#include "tests/engine/engine_fixture.h"

namespace vey::tv {
namespace {

using Values = std::array<std::int32_t, kParamCount>;

Values randomPatch(std::mt19937& rng) {
  Values v{};
  for (int id = 0; id < kParamCount; ++id)
    v[std::size_t(id)] = std::uniform_int_distribution<int>(ParamTable[id].minValue, ParamTable[id].maxValue)(rng);
  v[param::kChorusOn] = 1;
  v[param::kPolyphony] = std::min(v[param::kPolyphony], 8);  // keeps the search quick under the sanitizers
  if (rng() % 2) {
    v[param::kChorusFeedback] = rng() % 2 ? 0 : 127;
    v[param::kChorusTime] = int(rng() % 6);
    v[param::kChorusDepth] = int(rng() % 3) * 20;
  }
  return v;
}

std::unique_ptr<Engine> engineFor(const Values& v, double rate) {
  auto e = test::makeEngine();
  e->setSampleRate(rate);
  for (int id = 0; id < kParamCount; ++id) e->setParameter(id, v[std::size_t(id)]);
  return e;
}

double peakOf(const float* x, int n) {
  double p = 0.0;
  for (int i = 0; i < n; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

struct Findings {
  int slicesChecked = 0;
  double loudest[2] = {};  // largest output where the inputs stayed within 1, without and with the delay
};

void searchPatch(const Values& v, double rate, std::mt19937& rng, Findings& found) {
  SCOPED_TRACE(::testing::Message() << rate << " Hz, chorus type " << v[param::kChorusType] << " time "
                                    << v[param::kChorusTime] << " feedback " << v[param::kChorusFeedback]
                                    << " delay " << v[param::kDelayOn]);
  auto played = engineFor(v, rate);
  Values dry = v;
  dry[param::kChorusOn] = dry[param::kDelayOn] = 0;
  auto before = engineFor(dry, rate);

  // The chain's own delay and chorus, fed from the twin.
  TempoDelay delay;
  Chorus chorus;
  delay.setSampleRate(rate);
  chorus.setSampleRate(rate);
  const bool delayOn = v[param::kDelayOn] != 0;
  const double bound = 1.0 + 1.5 * (v[param::kChorusType] >= 4 ? 2 : 1) * (delayOn ? 2 : 1);

  std::vector<int> notes;
  for (int k = 0; k < 4; ++k) notes.push_back(std::uniform_int_distribution<int>(24, 96)(rng));
  const int velocity = std::uniform_int_distribution<int>(60, 127)(rng);
  for (Engine* e : {played.get(), before.get()})
    for (int n : notes) e->noteOn(n, velocity);

  DenormalGuard ftz;  // the chorus run outside render flushes as render does
  constexpr int kBlock = 512;
  std::vector<float> l(kBlock), r(kBlock), ml(kBlock), mr(kBlock), auxL(kAuxFrames), auxR(kAuxFrames);
  const int blocks = int(0.2 * rate) / kBlock;
  for (int b = 0; b < blocks; ++b) {
    if (b == blocks / 2)
      for (Engine* e : {played.get(), before.get()})
        for (int n : notes) e->noteOff(n);
    for (Engine* e : {played.get(), before.get()}) e->blockPosition = 0, e->blockLength = kBlock;
    played->render(l.data(), r.data(), kBlock);
    before->render(ml.data(), mr.data(), kBlock);
    // With the delay the chain runs both in slices of the aux buffers' size, else the chorus in one call.
    const int slice = delayOn ? kAuxFrames : kBlock;
    const std::int32_t* params = played->params().data();
    for (int pos = 0; pos < kBlock; pos += slice) {
      float* inL = ml.data() + pos;
      float* inR = mr.data() + pos;
      const float* aL = nullptr;
      const float* aR = nullptr;
      if (delayOn) {
        delay.process(inL, inR, slice, params, played->tempo, auxL.data(), auxR.data());
        aL = auxL.data(), aR = auxR.data();
      }
      double in = std::max(peakOf(inL, slice), peakOf(inR, slice));
      if (delayOn) in = std::max({in, peakOf(aL, slice), peakOf(aR, slice)});
      chorus.process(inL, inR, slice, params, aL, aR);
      const double out = std::max(peakOf(inL, slice), peakOf(inR, slice));
      ASSERT_TRUE(std::isfinite(out)) << "block " << b;
      if (in <= 1.0) {
        ++found.slicesChecked;
        found.loudest[delayOn] = std::max(found.loudest[delayOn], out);
        ASSERT_LE(out, bound) << "block " << b << ", input peak " << in;
      }
    }
    ASSERT_TRUE(std::equal(l.begin(), l.end(), ml.begin()) && std::equal(r.begin(), r.end(), mr.begin()))
        << "the rebuilt chain differs from the engine's in block " << b;
  }
}

TEST(ChorusSearch, RandomPatchesStayWithinTheBoundFromInputsWithinOne) {
  std::mt19937 rng(32);
  Findings found;
  const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
  for (int patch = 0; patch < 300; ++patch) {
    const Values v = randomPatch(rng);
    searchPatch(v, rates[patch % 5], rng, found);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Enough of the search ran inside the range the bound covers to mean something.
  EXPECT_GT(found.slicesChecked, 5000);
  std::printf("chorus search: %d slices with inputs within 1, loudest output %.3f, %.3f with the delay\n",
              found.slicesChecked, found.loudest[0], found.loudest[1]);
}

}  // namespace
}  // namespace vey::tv
