// The engine sounds: notes from the default patch at the pitch asked for, 32 voices at once, and
// render results that do not depend on how a host block is cut into calls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;

namespace {

// Plays notes through a freshly made engine in each test and checks the samples, the voice
// activity bits or the smoother values that come out. renderFrames feeds the engine a run of calls
// and returns both channels; peak and strongestFrequency then measure the left one. Tests that
// depend on how calls are cut, or on not allocating, call render directly instead. Engine state
// carries over between calls, so the order of setting parameters, starting notes and rendering is
// part of what is tested.
struct Stereo {
  std::vector<float> left, right;
};

Stereo renderFrames(Engine& e, int frames, int call = 512) {
  Stereo out{std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  for (int pos = 0; pos < frames; pos += call) {
    const int n = std::min(call, frames - pos);
    // Each call is presented as a complete host block of its own, so the position restarts at 0
    // and the length is n, which is shorter for a last partial call.
    e.blockPosition = 0;
    e.blockLength = std::uint64_t(n);
    e.render(out.left.data() + pos, out.right.data() + pos, n);
  }
  return out;
}

// Magnitude of one frequency in a stretch of samples (Goertzel).
double magnitudeAt(const std::vector<float>& x, std::size_t from, double hz, double rate) {
  const double w = 2.0 * 3.141592653589793 * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Dividing by the number of samples makes the result independent of the stretch length; a steady
  // sine of amplitude A gives about A/2. from must be below x.size().
  return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / double(x.size() - from);
}

// The strongest frequency between lo and hi, in steps of 0.25 Hz.
double strongestFrequency(const std::vector<float>& x, std::size_t from, double lo, double hi, double rate) {
  double best = 0.0, bestHz = lo;
  for (double hz = lo; hz <= hi; hz += 0.25) {
    const double m = magnitudeAt(x, from, hz, rate);
    // The strict comparison keeps the lowest of equal peaks, and silence returns lo.
    if (m > best) {
      best = m;
      bestHz = hz;
    }
  }
  return bestHz;
}

double peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double m = 0.0;
  for (std::size_t i = from; i < to; ++i) m = std::max(m, double(std::fabs(x[i])));
  return m;
}

double hzOf(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

// The default patch mixes osc1 at the note with osc2 an octave and 15 cents below, which is the
// strongest partial; osc1 alone (osc mix 0) peaks at the note itself.
TEST(Sound, DefaultPatchPlaysTheNoteAskedFor) {
  struct Case { int note, mix; double expectedHz; };
  // The factor is about 0.5044, so note 69 at 440 Hz is expected at about 221.9 Hz.
  const double osc2 = 0.5 * std::pow(2.0, 15 / 1200.0);
  const Case cases[] = {
      {45, 69, hzOf(45) * osc2}, {57, 69, hzOf(57) * osc2}, {69, 69, hzOf(69) * osc2},
      {45, 0, hzOf(45)},         {69, 0, hzOf(69)},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    e->setSampleRate(48000);
    e->setParameter(param::kOscMix, c.mix);
    e->noteOn(c.note, 100);
    const Stereo held = renderFrames(*e, 24000, 480);
    // Skipping 4800 samples leaves out the first 100 ms, so the onset does not blur the
    // measurement.
    EXPECT_NEAR(strongestFrequency(held.left, 4800, hzOf(c.note) / 4, hzOf(c.note) * 2, 48000), c.expectedHz, 1.0)
        << c.note << " mix " << c.mix;
    EXPECT_GT(peak(held.left, 4800, held.left.size()), 0.01);
    // Each voice has two bits, and the mask picks voice 0: 2 while held, 1 once released, 0 when
    // free.
    EXPECT_EQ(e->voiceActivityBits() & 3, 2u);

    // A note-on with velocity 0 acts as a note-off.
    e->noteOn(c.note, 0);
    EXPECT_EQ(e->voiceActivityBits() & 3, 1u);
    const Stereo released = renderFrames(*e, 48000 * 4, 480);
    EXPECT_LT(peak(released.left, released.left.size() - 4800, released.left.size()), 1e-6) << c.note;
    EXPECT_EQ(e->voiceActivityBits(), 0u);
  }
}

TEST(Sound, ThirtyTwoVoicesAtOnce) {
  auto e = makeEngine();
  e->setParameter(param::kPolyphony, 32);
  for (int k = 0; k < 32; ++k) e->noteOn(40 + k, 100);
  const Stereo out = renderFrames(*e, 4096);
  // Every hex A is binary 1010, two held voices, so 16 of them mean all 32 are held.
  EXPECT_EQ(e->voiceActivityBits(), 0xAAAAAAAAAAAAAAAAull);
  EXPECT_GT(peak(out.left, 1024, 4096), 0.01);
  // peak cannot catch a NaN, because std::max keeps m when the comparison is false, and an
  // infinity would pass its lower bound.
  for (float x : out.left) ASSERT_TRUE(std::isfinite(x));
}

TEST(Sound, BlockCutIntoCallsRendersTheSame) {
  auto setUp = [] {
    auto e = makeEngine();
    e->setParameter(param::kLfo1Dest, 2);
    e->setParameter(param::kLfo2Dest, 7);  // pan
    e->setParameter(param::kPortaTime, 40);
    e->setParameter(param::kPlayMode, 1);
    e->noteOn(50, 100);
    e->noteOn(62, 90);  // glides
    return e;
  };
  const int frames = 10000;
  auto whole = setUp();
  Stereo a{std::vector<float>(frames), std::vector<float>(frames)};
  whole->blockLength = frames;
  whole->render(a.left.data(), a.right.data(), frames);
  // Two silent renders would also compare equal, so the reference must sound first.
  ASSERT_GT(peak(a.left, 0, frames), 0.01);

  // Both lists add up to 10000, and every inner cut falls on a multiple of 64 frames.
  for (const std::vector<int>& cuts : {std::vector<int>{4096, 4096, 1808}, std::vector<int>{256, 768, 64, 8912}}) {
    auto split = setUp();
    Stereo b{std::vector<float>(frames), std::vector<float>(frames)};
    // The length stays that of the whole block while the calls move through it, unlike in
    // renderFrames.
    split->blockLength = frames;
    int pos = 0;
    for (int n : cuts) {
      split->render(b.left.data() + pos, b.right.data() + pos, n);
      pos += n;
    }
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(a.left[i], b.left[i]) << "frame " << i << " cut " << cuts[0];
      ASSERT_EQ(a.right[i], b.right[i]) << "frame " << i << " cut " << cuts[0];
    }
  }
}

TEST(Sound, MasterVolumeRampsOverTheCall) {
  auto play = [](double target) {
    auto e = makeEngine();
    e->noteOn(60, 100);
    renderFrames(*e, 2048);
    e->masterGainTarget = target;
    return renderFrames(*e, 100, 100);
  };
  const Stereo full = play(1.0);
  const Stereo half = play(0.5);
  ASSERT_NE(full.left[0], 0.0f);
  // The gain moves by 1/100 of the way per frame, starting with the first: 1 - 0.5 / 100 = 0.995
  // at frame 0, and 0.5 at frame 99.
  EXPECT_FLOAT_EQ(half.left[0], float(full.left[0] * 0.995));
  EXPECT_FLOAT_EQ(half.left[99], float(full.left[99] * 0.5));
}

TEST(Sound, PitchBendEnds) {
  auto play = [](int bend) {
    auto e = makeEngine();
    e->noteOn(60, 100);
    e->setPitchBend(bend);
    return renderFrames(*e, 2048).left;
  };
  // At 128 values a step, rounded toward zero, -8191 gives -63 and 127 gives 0; -8192 would reach
  // -64, so equality needs the limit at -63.
  EXPECT_EQ(play(-8192), play(-8191));  // both -63 steps
  EXPECT_EQ(play(127), play(0));
  EXPECT_EQ(play(-127), play(0));
  EXPECT_NE(play(8191), play(0));
}

TEST(Sound, CutoffRampsOver50msWhileAVoiceSounds) {
  auto e = makeEngine();
  e->noteOn(60, 100);
  renderFrames(*e, 256, 64);
  e->setParameter(param::kFilterFreq, 100);
  renderFrames(*e, 64, 64);
  // 2205 frames are 50 ms at 44.1 kHz; after 64 of them the cutoff has gone from 32 to about
  // 33.97.
  EXPECT_NEAR(e->smoothers().cutoff().current(), 32 + 64 * 68.0 / 2205.0, 1e-9);
  // This brings the ramp to 2176 frames, just short of 2205; the next 64 pass the end, where the
  // value must be exactly 100.
  renderFrames(*e, 2176 - 64, 64);
  EXPECT_LT(e->smoothers().cutoff().current(), 100.0);
  renderFrames(*e, 64, 64);
  EXPECT_EQ(e->smoothers().cutoff().current(), 100.0);
}

TEST(Sound, SoundingRenderAllocatesNothing) {
  auto e = makeEngine();
  e->setParameter(param::kPolyphony, 32);
  e->setParameter(param::kUnisonOn, 1);
  e->setParameter(param::kOsc1Detune, 40);
  e->setParameter(param::kFilterType, 4);
  e->setParameter(param::kArpOn, 1);
  std::vector<float> l(10000), r(10000);
  // Counting starts after the engine and buffers exist, so only the notes, renders and the
  // arpeggio switch are measured.
  vey::test::AllocationCounter counter;
  for (int k = 0; k < 8; ++k) e->noteOn(48 + k, 100);
  for (int frames : {1, 64, 100, 4096, 10000}) e->render(l.data(), r.data(), frames);
  e->setParameter(param::kArpOn, 0);
  e->render(l.data(), r.data(), 2048);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(Sound, AmpGainRampsOver20msAfterACallThatSounded) {
  auto e = makeEngine();
  e->noteOn(60, 100);
  renderFrames(*e, 128, 64);
  const double from = AmpGainTable[68], to = AmpGainTable[100];
  e->setParameter(param::kAmpGain, 100);
  renderFrames(*e, 64, 64);
  EXPECT_NEAR(e->smoothers().ampGain().current(), from + 64 * (to - from) / 882.0, 1e-12);
  // 64 + 832 = 896 frames, the first multiple of 64 past the 882 that make 20 ms at 44.1 kHz.
  renderFrames(*e, 896 - 64, 64);
  EXPECT_EQ(e->smoothers().ampGain().current(), to);

  auto quiet = makeEngine();  // nothing sounded in the previous call: the gain jumps
  quiet->setParameter(param::kAmpGain, 100);
  quiet->noteOn(60, 100);
  renderFrames(*quiet, 64, 64);
  // A ramp would be only about 7% done after 64 frames, so equality shows the jump.
  EXPECT_EQ(quiet->smoothers().ampGain().current(), to);
}
