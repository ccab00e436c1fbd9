// The voice envelopes (amplitude, filter, modulation): a linear attack to 1, an exponential decay to a
// sustain level that is then held, and an exponential release to 0.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/voice/force_inline.h"

namespace vey::tv {

enum class EnvelopeState : std::int32_t { Idle = 0, Attack = 1, DecaySustain = 2, Release = 3 };

// Offset and end margin of the exponential segments: 1/2048.
inline constexpr double kEnvelopeMargin = 1.0 / 2048.0;

struct Envelope {
  double sampleRate = 0.0;  // the cached inputs start where no input lies, so the first configure computes
  std::int32_t attackSetting = -1;
  std::int32_t decaySetting = -1;
  std::int32_t sustainSetting = -1;
  std::int32_t releaseSetting = -1;
  std::int32_t linearSustain = 0;  // 1: sustain / 127; 0: AmpSustainTable
  EnvelopeState state = EnvelopeState::Idle;
  double level = 0.0;
  double attackStep = 1.0;
  double decayCoef = 1.0;
  double releaseCoef = 1.0;
  double sustainLevel = 1.0;
  double targetOffset = kEnvelopeMargin;  // decay and release aim this far below their goals
  double endThreshold = 0.0;              // margin of the decay and release end tests

  // Recomputes the derived values when any input differs from the cached ones; state and level stay.
  // The four settings index 128-entry tables: callers pass parameter values 0..127.
  // Every renderer call configures all three envelopes of every voice, so the test is inline.
  void configure(double rate, std::int32_t attack, std::int32_t decay, std::int32_t sustain,
                 std::int32_t release, std::int32_t linear) {
    if (rate == sampleRate && attack == attackSetting && decay == decaySetting && sustain == sustainSetting &&
        release == releaseSetting && linear == linearSustain)
      return;
    recompute(rate, attack, decay, sustain, release, linear);
  }
  void recompute(double rate, std::int32_t attack, std::int32_t decay, std::int32_t sustain, std::int32_t release,
                 std::int32_t linear);

  // One frame.
  VEY_FORCE_INLINE void step() {
    switch (state) {
      case EnvelopeState::Attack:
        level = attackStep + level;
        if (level >= 1.0) {
          level = 1.0;
          state = EnvelopeState::DecaySustain;
        }
        break;
      case EnvelopeState::DecaySustain:
        level = ((sustainLevel - targetOffset) - level) * decayCoef + level;
        if (endThreshold + sustainLevel >= level) level = sustainLevel;
        break;
      case EnvelopeState::Release:
        level = ((-targetOffset) - level) * releaseCoef + level;
        if (endThreshold >= level) {
          state = EnvelopeState::Idle;
          level = 0.0;
        }
        break;
      default:
        break;
    }
  }

  // True when one step would leave state and level exactly as they are, the level to the bit (so -0.0
  // and +0.0 differ and a NaN can match itself). The step depends on nothing else, so every later step
  // leaves them too.
  bool isSteady() const {
    Envelope next = *this;
    next.step();
    return next.state == state && std::bit_cast<std::uint64_t>(next.level) == std::bit_cast<std::uint64_t>(level);
  }

  void trigger() { state = EnvelopeState::Attack; }
  void release() {
    if (state != EnvelopeState::Idle) state = EnvelopeState::Release;
  }
};

}  // namespace vey::tv
