// Voice envelopes: coefficients from the time tables, every stage and transition, the end tests of the
// amplitude and filter variants, the steadiness test, retrigger and release.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/value_tables.h"
#include "engine/voice/envelope.h"

using namespace vey::tv;

namespace {

using S = EnvelopeState;

Envelope ampEnvelope(double rate, int a, int d, int s, int r) {
  Envelope e;
  e.configure(rate, a, d, s, r, 0);
  e.targetOffset = 0.0;
  e.endThreshold = kEnvelopeMargin;
  return e;
}

Envelope linearEnvelope(double rate, int a, int d, int s, int r) {
  Envelope e;
  e.configure(rate, a, d, s, r, 1);
  return e;
}

// The envelope held at its sustain level, as once the decay has settled.
Envelope sustaining(Envelope e) {
  e.state = S::DecaySustain;
  e.level = e.sustainLevel;
  return e;
}

// Steps until the state leaves `from` (or a limit), returning the number of steps taken.
long stepsWhile(Envelope& e, S from, long limit = 10'000'000) {
  long n = 0;
  while (e.state == from && n < limit) {
    e.step();
    ++n;
  }
  return n;
}

}  // namespace

TEST(Envelope, CoefficientsFromTheTables) {
  Envelope e;
  e.configure(44100.0, 0, 0, 107, 64, 0);
  EXPECT_NEAR(e.attackStep, 0.0453514717, 1e-10);
  EXPECT_NEAR(e.decayCoef, 0.0204040920, 1e-10);
  EXPECT_NEAR(e.releaseCoef, 0.000260796, 1e-9);
  EXPECT_EQ(e.sustainLevel, 0.68212890625);
  e.configure(44100.0, 127, 127, 21, 0, 1);
  EXPECT_NEAR(e.attackStep * 44100.0 * 27.90912, 1.0, 1e-6);
  EXPECT_NEAR(e.decayCoef, 0.00000348441, 1e-11);
  EXPECT_DOUBLE_EQ(e.sustainLevel, 21.0 / 127.0);
  e.configure(1999.0, 0, 0, 0, 0, 1);  // a sub-frame attack lasts one frame
  EXPECT_EQ(e.attackStep, 1.0);
}

TEST(Envelope, ConfigureRecomputesOnlyOnChangeAndNeverTouchesTheState) {
  Envelope e;
  EXPECT_EQ(e.attackSetting, -1);
  e.configure(44100.0, 10, 20, 30, 40, 1);
  e.state = S::DecaySustain;
  e.level = 0.42;
  e.targetOffset = 0.125;
  const double decay = e.decayCoef;
  e.decayCoef = 7.0;  // a marker: an unchanged configure leaves it alone
  e.configure(44100.0, 10, 20, 30, 40, 1);
  EXPECT_EQ(e.decayCoef, 7.0);
  e.configure(48000.0, 10, 20, 30, 40, 1);  // the rate alone recomputes everything
  EXPECT_NE(e.decayCoef, 7.0);
  EXPECT_LT(e.decayCoef, decay);
  EXPECT_EQ(e.state, S::DecaySustain);
  EXPECT_EQ(e.level, 0.42);
  EXPECT_EQ(e.targetOffset, 0.125);
  e.configure(48000.0, 10, 20, 30, 40, 0);  // the sustain mapping switches to the table
  EXPECT_EQ(e.sustainLevel, double(AmpSustainTable[30]));
}

TEST(Envelope, AttackFrames) {
  const struct { double rate; int attack; double from; long frames; } cases[] = {
      {44100, 0, 0.0, 23}, {44100, 0, 0.6, 9}, {1000, 0, 0.0, 1}, {1000, 0, 0.99, 1}, {44100, 127, 0.0, 1230793}};
  for (const auto& c : cases) {
    Envelope e = linearEnvelope(c.rate, c.attack, 10, 64, 10);
    e.level = c.from;
    e.trigger();
    const long n = stepsWhile(e, S::Attack);
    if (c.attack == 127) {
      EXPECT_NEAR(n, c.frames, 2);
    } else {
      EXPECT_EQ(n, c.frames) << c.rate << " from " << c.from;
    }
    EXPECT_EQ(e.level, 1.0);
    EXPECT_EQ(e.state, S::DecaySustain);
  }
}

TEST(Envelope, DecayLandsOnTheSustainLevel) {
  // Both variants end exactly on the sustain level and hold it.
  for (bool amp : {true, false}) {
    Envelope e = amp ? ampEnvelope(44100, 0, 30, 107, 78) : linearEnvelope(44100, 0, 30, 21, 69);
    e.trigger();
    stepsWhile(e, S::Attack);
    long n = 0;
    while (e.level != e.sustainLevel && n < 1'000'000) e.step(), ++n;
    EXPECT_LT(n, 1'000'000);
    EXPECT_TRUE(e.isSteady());
    for (int i = 0; i < 1000; ++i) e.step();
    EXPECT_EQ(e.level, e.sustainLevel);
    EXPECT_EQ(e.state, S::DecaySustain);
  }
  // Amp sustain 0: the decay snaps to 0 within 1/2048 and stays there until the note-off, whose release
  // ends at its first step.
  Envelope e = ampEnvelope(44100, 0, 0, 0, 78);
  e.trigger();
  stepsWhile(e, S::Attack);
  for (int i = 0; i < 2000; ++i) e.step();
  EXPECT_EQ(e.level, 0.0);
  EXPECT_EQ(e.state, S::DecaySustain);
  e.release();
  e.step();
  EXPECT_EQ(e.state, S::Idle);
}

TEST(Envelope, ReleaseEnds) {
  // Amp: from 1397/2048 at release 78 until the level is 1/2048 or less (about 1.64 s at 44.1 kHz).
  Envelope amp = sustaining(ampEnvelope(44100, 0, 0, 107, 78));
  amp.release();
  const long ampSteps = stepsWhile(amp, S::Release);
  EXPECT_NEAR(ampSteps, 72470, 40);
  EXPECT_EQ(amp.level, 0.0);
  // Filter: from 21/127 at release 69 until the level reaches 0 (about 0.71 s).
  Envelope filter = sustaining(linearEnvelope(44100, 0, 0, 21, 69));
  filter.release();
  EXPECT_NEAR(stepsWhile(filter, S::Release), 31470, 40);
  EXPECT_EQ(filter.level, 0.0);
  // A release from at or below 1/2048 ends the amp envelope at once; from the attack it starts where it is.
  Envelope low = ampEnvelope(44100, 0, 0, 107, 78);
  low.state = S::Attack;
  low.level = kEnvelopeMargin;
  low.release();
  EXPECT_EQ(low.state, S::Release);
  EXPECT_EQ(low.level, kEnvelopeMargin);
  low.step();
  EXPECT_EQ(low.state, S::Idle);
}

TEST(Envelope, SustainChangesWhileSustaining) {
  Envelope e = sustaining(linearEnvelope(44100, 0, 20, 40, 20));
  e.configure(44100, 0, 20, 80, 20, 1);  // raised: jumps at the next step
  EXPECT_FALSE(e.isSteady());
  e.step();
  EXPECT_EQ(e.level, 80.0 / 127.0);
  e.configure(44100, 0, 20, 10, 20, 1);  // lowered: falls exponentially
  e.step();
  EXPECT_GT(e.level, 10.0 / 127.0);
  EXPECT_LT(e.level, 80.0 / 127.0);
  EXPECT_NEAR(e.level, 80.0 / 127.0 + (10.0 / 127.0 - kEnvelopeMargin - 80.0 / 127.0) * e.decayCoef, 1e-15);
}

TEST(Envelope, StatesTransitionsAndSteadiness) {
  struct Case { S state; double level; const char* op; S after; bool steady; };
  const Case cases[] = {
      {S::Idle, 0.0, "release", S::Idle, true},
      {S::Idle, 0.3, "trigger", S::Attack, false},
      {S::Attack, 0.5, "release", S::Release, false},
      {S::DecaySustain, 0.9, "release", S::Release, false},
      {S::Release, 0.2, "trigger", S::Attack, false},
      {S::DecaySustain, 0.5, "", S::DecaySustain, true},  // 0.5 is the sustain level below
      {S::DecaySustain, 0.7, "", S::DecaySustain, false},
  };
  for (const Case& c : cases) {
    Envelope e = linearEnvelope(44100, 10, 10, 0, 10);
    e.sustainLevel = 0.5;
    e.state = c.state;
    e.level = c.level;
    if (std::string(c.op) == "release") e.release();
    if (std::string(c.op) == "trigger") e.trigger();
    EXPECT_EQ(e.state, c.after) << c.op;
    EXPECT_EQ(e.level, c.level) << "operations keep the level";
    EXPECT_EQ(e.isSteady(), c.steady) << int(c.state) << " " << c.level;
  }
  // A modulation envelope (sustain 0, never released) comes to rest at 0 in decay-sustain.
  Envelope mod = linearEnvelope(44100, 0, 5, 0, 0);
  mod.trigger();
  for (int i = 0; i < 200000; ++i) mod.step();
  EXPECT_EQ(mod.state, S::DecaySustain);
  EXPECT_EQ(mod.level, 0.0);
  EXPECT_TRUE(mod.isSteady());
}
