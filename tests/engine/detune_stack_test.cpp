// Osc1 detune stack: ratios, accumulator layout, increments (including the extreme FM cases), the
// kernels against a plain per-frame reference, the block forms and the early stop.
#include "engine/voice/detune_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace vey::tv {
namespace {

// The stack fields of a voice record.
struct StackVoice {
  // With subOctaveShift at 0 the whole word is the osc1 phase. At 1 the osc1 phase is the word
  // shifted left by one, and the top bit tells which of two osc1 cycles the sub octave is in.
  std::uint64_t stackPhases[8] = {};
  std::uint8_t subOctaveShift = 0;
  // -1 lies outside the settings 0 to 127, so the first refreshRatios on a new record computes the
  // ratios.
  std::int32_t stackDetuneCache = -1;
  double stackRatios[8] = {};
};

constexpr double kTwo63 = 9223372036854775808.0;
// One full turn of a 64-bit accumulator is one cycle, so dividing by this turns accumulator units
// into cycles.
constexpr double kTwo64 = 18446744073709551616.0;

double cents(double ratio) { return 1200.0 * std::log2(ratio); }

// Signed cycles per frame of an accumulator increment.
double cyclesPerFrame(std::uint64_t inc) { return static_cast<double>(static_cast<std::int64_t>(inc)) / kTwo64; }

// Tables of random values make neighbouring entries differ, so a read that is off by one entry
// shows up in the sums. The fixed seed keeps a failure repeatable.
struct Fixture {
  std::vector<float> mainTable = std::vector<float>(kStackTableSize);
  std::vector<float> subTable = std::vector<float>(kStackTableSize);
  StackPhases phases{};
  Fixture() {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    for (int i = 0; i < kStackTableSize; ++i) {
      mainTable[i] = uni(rng);
      subTable[i] = uni(rng);
    }
    for (auto& p : phases) p = rng();
  }
};

TEST(DetuneStackRatios, SpreadSymmetricallyByTheDetuneAmount) {
  StackVoice v;
  DetuneStack::refreshRatios(v, 0);
  EXPECT_EQ(v.stackDetuneCache, 0);
  for (double r : v.stackRatios) EXPECT_EQ(r, 1.0);

  DetuneStack::refreshRatios(v, 127);
  // The eight voices sit 40 cents apart around the centre, voice k at 40 * k - 140 cents. No voice
  // is at the centre itself; the nearest are 20 cents to either side.
  const double expected[8] = {-140, -100, -60, -20, 20, 60, 100, 140};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(cents(v.stackRatios[k]), expected[k], 1e-9);
  EXPECT_NEAR(v.stackRatios[7], 1.0842, 1e-4);
  EXPECT_NEAR(v.stackRatios[0], 0.9223, 1e-4);

  DetuneStack::refreshRatios(v, 1);
  // The spread is linear in cents: a setting of 1 gives a 127th of the full width, about 1.1 cents
  // at the outer voices.
  EXPECT_NEAR(cents(v.stackRatios[7]), 140.0 / 127.0, 1e-9);
  EXPECT_NEAR(cents(v.stackRatios[4]), 20.0 / 127.0, 1e-9);

  // Recomputed only when the setting changes.
  v.stackRatios[3] = 5.0;
  // The cached setting is already 1, so the planted ratio of 5.0, far from any real one, must
  // survive this call.
  DetuneStack::refreshRatios(v, 1);
  EXPECT_EQ(v.stackRatios[3], 5.0);
}

TEST(DetuneStackLayout, SubOctaveSwitchKeepsTheOsc1StackPhases) {
  Fixture f;
  StackVoice v;
  for (int k = 0; k < 8; ++k) v.stackPhases[k] = f.phases[k];
  // Switching on moves every word right by one. The lowest bit falls off and the top bit becomes
  // 0, so the sub octave starts in the first half of its cycle.
  DetuneStack::applySubOctave(v, 1);  // 0 -> 1: the osc1 word loses only its lowest bit
  EXPECT_EQ(v.subOctaveShift, 1);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(v.stackPhases[k] << 1, f.phases[k] & ~std::uint64_t{1});
    EXPECT_EQ(v.stackPhases[k] >> 63, 0u);
  }
  StackVoice again = v;
  // A second shift here would halve the phases again, so the call has to compare on with on, not 5
  // with 1.
  DetuneStack::applySubOctave(again, 5);  // any nonzero value is on: unchanged
  for (int k = 0; k < 8; ++k) EXPECT_EQ(again.stackPhases[k], v.stackPhases[k]);

  v.stackPhases[2] |= std::uint64_t{1} << 63;  // an octave bit set by a phase reset
  // Taken before the switch, because switching off rewrites the word. Bit 63 drops out in the left
  // shift, so the octave bit has no influence on osc1.
  const std::uint64_t osc1Word = v.stackPhases[2] << 1;
  DetuneStack::applySubOctave(v, 0);  // 1 -> 0: the osc1 word is kept exactly
  EXPECT_EQ(v.subOctaveShift, 0);
  EXPECT_EQ(v.stackPhases[2], osc1Word);
}

// Here a is the increment before FM and b the one after it. Only a is multiplied by a voice's
// ratio; the deviation b - a is added unscaled. For a = 0.02, b = -0.05 the top voice moves by
// 1.0842 * 0.02 - 0.07, about -0.048 cycles per frame.
TEST(DetuneStackIncrements, FollowTheRatiosInEveryBranch) {
  StackVoice v;
  DetuneStack::refreshRatios(v, 127);
  struct Case {
    double a, b;
    std::int32_t subOctave;
  };
  // Plain, sub octave, wrapped (|b| >= 0.9), negative FM deviation, FM pushing below zero.
  const Case cases[] = {{0.01, 0.01, 0}, {0.3, 0.3, 1},   {0.95, 0.95, 0}, {2.7, 2.7, 1},
                        {0.2, 0.15, 0},  {0.02, -0.05, 0}, {0.5, 1.4, 0}};
  for (const Case& c : cases) {
    StackIncrementState s = makeStackIncrementState(v.stackRatios, c.subOctave);
    DetuneStack::setIncrements(s, c.a, c.b);
    const double octave = c.subOctave ? 0.5 : 1.0;
    for (int k = 0; k < 8; ++k) {
      // Increments are converted at half size and then doubled, which leaves the lowest bit 0. The
      // half-size value fits a signed 64-bit integer for anything under one cycle.
      EXPECT_EQ(s.increments[k] & 1u, 0u);
      const double want = (v.stackRatios[k] * c.a + (c.b - c.a)) * octave;
      // Whole cycles are dropped by the wrap; compare the position within a cycle.
      double diff = cyclesPerFrame(s.increments[k]) - want;
      // At a = 0.95 the top voice wants about 1.03 cycles but the accumulator holds 0.03. The
      // difference of -1 rounds away to 0.
      diff -= std::round(diff);
      EXPECT_NEAR(diff, 0.0, 1e-15) << c.a << " " << c.b << " k" << k;
    }
    // Only here is the plain conversion defined for every voice: with |b| under 0.9 and no FM, the
    // largest value is 0.9 * 1.0842, about 0.976 of a cycle.
    if (std::fabs(c.b) < 0.9 && c.b == c.a) {
      for (int k = 0; k < 8; ++k) {
        const auto direct = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.stackRatios[k] * c.a * s.scale)) * 2;
        EXPECT_EQ(s.increments[k], direct);
      }
    }
  }
  // The same deviation for all eight: the spread between neighbours depends on a only.
  StackIncrementState fm = makeStackIncrementState(v.stackRatios, 0);
  StackIncrementState plain = makeStackIncrementState(v.stackRatios, 0);
  DetuneStack::setIncrements(fm, 0.02, -0.05);
  DetuneStack::setIncrements(plain, 0.02, 0.02);
  for (int k = 0; k < 8; ++k) {
    EXPECT_LT(static_cast<std::int64_t>(fm.increments[k]), 0);
    // The unsigned subtraction wraps and is then read as signed, so the common shift of -0.05 -
    // 0.02 comes out as -0.07 for every voice.
    EXPECT_NEAR(cyclesPerFrame(fm.increments[k] - plain.increments[k]), -0.07, 1e-15);
  }
}

TEST(DetuneStackIncrements, ExtremeAndNonFiniteIncrementsStayDefined) {
  StackVoice v;
  DetuneStack::refreshRatios(v, 127);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
  };
  // Muted high notes with FM pulling b under 0.9: (ratio * a + b - a) can exceed one cycle, where
  // the direct conversion would overflow.
  const Case cases[] = {{1.35, 0.5}, {1.35, 0.89}, {2.0, 0.85}, {1.35, -0.85}, {1e30, 0.1},
                        {nan, 0.1},  {0.1, nan},   {inf, 0.2},  {-inf, -inf}};
  for (const Case& c : cases) {
    StackIncrementState s = makeStackIncrementState(v.stackRatios, 0);
    DetuneStack::setIncrements(s, c.a, c.b);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(s.increments[k] & 1u, 0u);
      const double want = v.stackRatios[k] * c.a + (c.b - c.a);
      // Doubles near 1e15 are 0.125 apart, so beyond that a position within the cycle means
      // nothing. For 1e30 the test asks only for an even increment.
      if (std::isfinite(want) && std::fabs(want) < 1e15) {
        double diff = cyclesPerFrame(s.increments[k]) - want;
        diff -= std::round(diff);
        EXPECT_NEAR(diff, 0.0, 1e-12) << c.a << " " << c.b;
      } else if (!std::isfinite(want)) {
        // A NaN or infinite target must give a stack that stands still, since converting such a
        // value to an integer is undefined.
        EXPECT_EQ(s.increments[k], 0u) << c.a << " " << c.b;
      }
    }
  }
}

TEST(DetuneStackIncrements, RecomputeOnlyForANewPair) {
  StackVoice v;
  DetuneStack::refreshRatios(v, 64);
  StackIncrementState s = makeStackIncrementState(v.stackRatios, 0);
  DetuneStack::setIncrements(s, 0.01, 0.01);
  // The marker is odd and computed increments are even, so finding 12345 again proves that nothing
  // was recomputed, and the later inequality cannot fail by chance.
  s.increments[0] = 12345;
  DetuneStack::setIncrements(s, 0.01, 0.01);
  EXPECT_EQ(s.increments[0], 12345u);
  // A change in b alone must be enough to recompute, as FM moves b while a stays put.
  DetuneStack::setIncrements(s, 0.01, 0.011);
  EXPECT_NE(s.increments[0], 12345u);
}

TEST(DetuneStackIncrements, EveryPitchAtEveryRateGivesTheDetunedFrequency) {
  for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    for (std::int32_t detune = 0; detune <= 127; detune += 9) {
      StackVoice v;
      DetuneStack::refreshRatios(v, detune);
      // Note 160 at 22050 Hz is about 3.8 cycles per frame and note -24 at 192 kHz about 0.00001,
      // so the sweep passes through both the wrapped and the direct conversion.
      for (int note = -24; note <= 160; note += 4) {
        const double a = 440.0 * std::exp2((note - 69) / 12.0) / rate;
        for (std::int32_t sub : {0, 1}) {
          StackIncrementState s = makeStackIncrementState(v.stackRatios, sub);
          DetuneStack::setIncrements(s, a, a);
          for (int k = 0; k < 8; ++k) {
            double diff = cyclesPerFrame(s.increments[k]) - v.stackRatios[k] * a * (sub ? 0.5 : 1.0);
            diff -= std::round(diff);
            ASSERT_NEAR(diff, 0.0, 1e-15) << rate << " " << detune << " " << note;
          }
        }
      }
    }
  }
}

// One frame of the stack written out plainly, for comparison with the kernels.
void referenceFrame(StackPhases& acc, const StackPhases& inc, int shift, std::int32_t shape, bool subOn,
                    const float* mainTable, const float* subTable, std::int32_t offset, float& main, float& sub) {
  float a[8], b[8], s[8];
  for (int k = 0; k < 8; ++k) {
    const std::uint64_t word = acc[k] << shift;
    // The top 11 bits of the word select one of 2048 entries, without interpolation.
    a[k] = mainTable[word >> 53];
    // The modulo lets an offset run past the table's end; an offset of 2048 lands on the same
    // entry again and the pulse becomes silent.
    b[k] = mainTable[((word >> 53) + offset) % 2048];
    // The sub octave reads the unshifted word, so with a shift of 1 it covers its table once while
    // osc1 covers its own twice.
    s[k] = subTable[acc[k] >> 53];
  }
  // Float addition depends on its order, so the sum is paired exactly like this to be comparable
  // bit for bit.
  auto sum = [](const float* v) { return ((v[7] + v[6]) + (v[5] + v[4])) + ((v[3] + v[2]) + (v[1] + v[0])); };
  main = shape == 2 ? (sum(a) - sum(b)) * 0.5f : sum(a);
  if (subOn) sub = sum(s);
  // The accumulators move after the reads, so the first frame sounds at the starting phase.
  for (int k = 0; k < 8; ++k) acc[k] += inc[k];
}

TEST(DetuneStackKernels, MatchThePerFrameReferenceBitForBit) {
  Fixture f;
  StackVoice v;
  DetuneStack::refreshRatios(v, 100);
  for (std::int32_t shape : {0, 1, 2, 3}) {
    for (bool subOn : {false, true}) {
      for (int shift : {0, 1}) {
        StackIncrementState s = makeStackIncrementState(v.stackRatios, shift);
        // Both sub buffers start at zero because the reference leaves its buffer alone when the
        // sub is off; the comparison below then still has defined values.
        float main[64], sub[64] = {}, refMain[64], refSub[64] = {};
        const StackPhases out = renderStackStatic(f.phases, shift, 64, shape, 700, 0.0123, s, subOn,
                                                  f.mainTable.data(), f.subTable.data(), main, sub);
        StackPhases acc = f.phases;
        for (int i = 0; i < 64; ++i) {
          // The reference uses the increments that the render has just left in s, so it has to run
          // after the render.
          referenceFrame(acc, s.increments, shift, shape, subOn, f.mainTable.data(), f.subTable.data(), 700,
                         refMain[i], refSub[i]);
        }
        EXPECT_EQ(out, acc);
        for (int i = 0; i < 64; ++i) {
          ASSERT_EQ(main[i], refMain[i]) << shape << subOn << shift << " frame " << i;
          ASSERT_EQ(sub[i], refSub[i]) << shape << subOn << shift << " frame " << i;
        }
      }
    }
  }
}

// Each kernel called directly against the reference: accumulators just below the wrap, increments
// that step backwards or by large strides, pulse offsets up to the table's end, single frames and
// runs of every length the renderer uses.
TEST(DetuneStackKernels, MatchTheReferenceOverWrapsAndNegativeIncrements) {
  Fixture f;
  struct Case {
    const char* name;
    std::uint64_t start;  // accumulator 0; the others follow with a fixed spread
    std::int64_t increment;
    std::int32_t frames;
  };
  // A step of 2^52 is half a table entry. The first case starts a little over three entries below
  // the top, so accumulator 0 wraps on its seventh step. The second starts at 5 * 2^52 and goes
  // below zero on its seventh step of -3 * 2^50.
  const Case cases[] = {
      {"crossing the wrap", ~std::uint64_t{0} - (std::uint64_t{3} << 53), std::int64_t{1} << 52, 64},
      {"backwards through zero", std::uint64_t{5} << 52, -(std::int64_t{3} << 50), 64},
      {"backwards, large strides", 0x8000000000000000u, -0x3FFFFFFFFFFFFFF0, 37},
      {"one frame", ~std::uint64_t{0}, 2, 1},
      {"zero increment", 0x123456789ABCDEF0u, 0, 17},
      {"odd run", 0x7FFFFFFFFFFFFFFEu, 0x0123456789ABCDE, 2},
  };
  using Kernel = StackKernelFunction*;
  // The kernels take no shape argument, so each is paired with the shape and sub setting under
  // which the reference does the same work.
  const struct {
    Kernel kernel;
    std::int32_t shape;
    bool sub;
  } kernels[] = {{stackKernelPulseDual, 2, true}, {stackKernelPulse, 2, false}, {stackKernelTableDual, 1, true},
                 {stackKernelTable, 1, false}};
  for (const Case& c : cases) {
    for (const auto& k : kernels) {
      for (int shift : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", shape " << k.shape << ", sub " << k.sub << ", shift "
                                          << shift);
        StackPhases start{}, inc{};
        for (int o = 0; o < 8; ++o) {
          start[o] = c.start + std::uint64_t(o) * 0x0FEDCBA987654321u;
          // Each voice gets a different step, the base plus o sixteenths of it. Negative steps
          // become large unsigned values, which still step backwards modulo 2^64.
          inc[o] = static_cast<std::uint64_t>(c.increment) + std::uint64_t(o) * std::uint64_t(c.increment / 16);
        }
        std::int32_t offsets[64];
        for (int i = 0; i < 64; ++i) offsets[i] = (i * 331) % 2049;  // 0 .. 2048
        float main[64], sub[64] = {}, refMain[64], refSub[64] = {};
        StackPhases acc = start;
        // A kernel advances the accumulators it is given in place, so it works on a copy and the
        // reference can start from the same values.
        k.kernel(c.frames, acc.data(), inc.data(), shift, f.mainTable.data(), f.subTable.data(), offsets, main, sub);
        StackPhases ref = start;
        for (int i = 0; i < c.frames; ++i) {
          referenceFrame(ref, inc, shift, k.shape, k.sub, f.mainTable.data(), f.subTable.data(), offsets[i],
                         refMain[i], refSub[i]);
        }
        EXPECT_EQ(acc, ref);
        for (int i = 0; i < c.frames; ++i) {
          ASSERT_EQ(main[i], refMain[i]) << "frame " << i;
          // The kernels without a sub get the pointer too, but only the dual ones have output
          // there to compare.
          if (k.sub) {
            ASSERT_EQ(sub[i], refSub[i]) << "frame " << i;
          }
        }
      }
    }
  }
}

TEST(DetuneStackForms, ModulatedWithConstantInputsEqualsStatic) {
  Fixture f;
  StackVoice v;
  DetuneStack::refreshRatios(v, 90);
  double widths[64], incs[64];
  std::fill(widths, widths + 64, 0.3);
  std::fill(incs, incs + 64, 0.0071);
  for (bool subOn : {false, true}) {
    // Each form has its own increment state, so neither can pass by reusing what the other
    // computed.
    StackIncrementState s1 = makeStackIncrementState(v.stackRatios, 1);
    StackIncrementState s2 = makeStackIncrementState(v.stackRatios, 1);
    float m1[64], m2[64], u1[64] = {}, u2[64] = {};
    // The modulated form derives its offset from the width by truncation, so the static one is
    // given the same integer: 2048 * 0.3 = 614.4 becomes 614.
    const StackPhases a = renderStackStatic(f.phases, 1, 64, 2, static_cast<std::int32_t>(2048 * 0.3), 0.0071, s1,
                                            subOn, f.mainTable.data(), f.subTable.data(), m1, u1);
    const StackPhases b = renderStackModulated(f.phases, 1, 64, 2, widths, incs, s2, subOn, f.mainTable.data(),
                                               f.subTable.data(), m2, u2);
    EXPECT_EQ(a, b);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(m1[i], m2[i]);
      EXPECT_EQ(u1[i], u2[i]);
    }
  }
}

TEST(DetuneStackForms, ModulatedRunsEqualPerFrameIncrements) {
  Fixture f;
  StackVoice v;
  DetuneStack::refreshRatios(v, 127);
  double widths[64], incs[64];
  for (int i = 0; i < 64; ++i) {
    widths[i] = 0.05 + 0.9 * i / 64.0;
    incs[i] = 0.002 * (1 + i / 7);  // runs of seven equal increments
  }
  // NaN compares unequal even to itself, so it cannot join a run. It splits frames 28 to 34 into
  // 28-29, 30 and 31-34, and the stack stands still for frame 30.
  incs[30] = std::numeric_limits<double>::quiet_NaN();  // a NaN is a run of its own
  StackIncrementState s = makeStackIncrementState(v.stackRatios, 0);
  float main[64], sub[64];
  const StackPhases out =
      renderStackModulated(f.phases, 0, 64, 2, widths, incs, s, true, f.mainTable.data(), f.subTable.data(), main, sub);
  StackIncrementState r = makeStackIncrementState(v.stackRatios, 0);
  StackPhases acc = f.phases;
  for (int i = 0; i < 64; ++i) {
    // The reference sets its increments on every frame, so a run that is cut too late or too early
    // in the block form shows as a mismatch.
    setStackIncrements(r, incs[i], incs[i]);
    float m, u;
    referenceFrame(acc, r.increments, 0, 2, true, f.mainTable.data(), f.subTable.data(),
                   static_cast<std::int32_t>(2048 * widths[i]), m, u);
    ASSERT_EQ(main[i], m) << i;
    ASSERT_EQ(sub[i], u) << i;
  }
  EXPECT_EQ(out, acc);
}

TEST(DetuneStackForms, EarlyStopAdvancesExactlyTheRenderedFrames) {
  Fixture f;
  StackVoice v;
  DetuneStack::refreshRatios(v, 50);
  double incs[64];
  for (int i = 0; i < 64; ++i) incs[i] = 0.001 * (1 + i / 10);
  // Here m is the last frame rendered, so m + 1 frames count. 17 stops in the middle of the run
  // from 10 to 19, where advancing by whole runs would go too far.
  for (std::int32_t m : {0, 1, 17, 63}) {
    float main[64], sub[64];
    StackIncrementState s = makeStackIncrementState(v.stackRatios, 1);
    const StackPhases rendered = renderStackStatic(f.phases, 1, m + 1, 1, 0, 0.004, s, false, f.mainTable.data(),
                                                   f.subTable.data(), main, sub);
    // The advance forms produce no audio but must land on the same phases to the bit, otherwise a
    // voice would jump after an early stop.
    EXPECT_EQ(advanceStackStatic(f.phases, m + 1, 0.004, s), rendered) << m;

    StackIncrementState t = makeStackIncrementState(v.stackRatios, 1);
    // No width array is passed, because only the pulse shape, 2, uses a second read position.
    const StackPhases renderedMod = renderStackModulated(f.phases, 1, m + 1, 1, nullptr, incs, t, false,
                                                         f.mainTable.data(), f.subTable.data(), main, sub);
    StackIncrementState u = makeStackIncrementState(v.stackRatios, 1);
    EXPECT_EQ(advanceStackModulated(f.phases, m + 1, incs, u), renderedMod) << m;
  }
  StackIncrementState s = makeStackIncrementState(v.stackRatios, 0);
  // Zero frames must leave the phases as they are.
  EXPECT_EQ(advanceStackStatic(f.phases, 0, 0.004, s), f.phases);
}

TEST(DetuneStackForms, SubStackRunsAnOctaveBelowWithLockedPhases) {
  Fixture f;
  StackVoice v;
  DetuneStack::refreshRatios(v, 127);
  for (int k = 0; k < 8; ++k) v.stackPhases[k] = f.phases[k];
  // This has to follow the phase setup: it shifts the words just stored and so frees the top bit
  // for the octave.
  DetuneStack::applySubOctave(v, 1);
  StackIncrementState s = makeStackIncrementState(v.stackRatios, 1);
  float main[64], sub[64];
  const StackPhases before = DetuneStack::phasesOf(v);
  const StackPhases after =
      DetuneStack::renderBlock(v, 64, 1, 0, 0.01, s, true, f.mainTable.data(), f.subTable.data(), main, sub);
  for (int k = 0; k < 8; ++k) {
    // The sub word moves by half of what the osc1 word moves.
    const std::uint64_t subMove = after[k] - before[k];
    const std::uint64_t osc1Move = (after[k] << 1) - (before[k] << 1);
    EXPECT_EQ(osc1Move, subMove * 2);
    // The move stays below one cycle, at most 64 * 0.01 * 1.0842, about 0.69, so the wrapped
    // difference is the true distance.
    EXPECT_NEAR(static_cast<double>(osc1Move) / kTwo64 / 64.0, v.stackRatios[k] * 0.01, 1e-15);
  }
}

TEST(DetuneStackAudioThread, RenderingAllocatesNothing) {
  Fixture f;
  StackVoice v;
  double widths[64], incs[64];
  std::fill(widths, widths + 64, 0.25);
  // A new increment on every frame makes each frame its own run, so the recomputation is covered
  // by the count as well.
  for (int i = 0; i < 64; ++i) incs[i] = 0.003 + i * 1e-5;
  float main[64], sub[64];
  // The counter starts after the fixture, whose tables are vectors and do allocate.
  test::AllocationCounter counter;
  DetuneStack::refreshRatios(v, 77);
  DetuneStack::applySubOctave(v, 1);
  StackIncrementState s = makeStackIncrementState(v.stackRatios, 1);
  // The block form only returns the new phases. Storing them lets the next block carry on from
  // there.
  DetuneStack::storePhases(v, DetuneStack::renderBlock(v, 64, 2, 512, 0.003, s, true, f.mainTable.data(),
                                                       f.subTable.data(), main, sub));
  DetuneStack::storePhases(v, DetuneStack::renderBlock(v, 64, 2, widths, incs, s, true, f.mainTable.data(),
                                                       f.subTable.data(), main, sub));
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace vey::tv
