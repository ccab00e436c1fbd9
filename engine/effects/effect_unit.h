// The effect unit: the first stage of the master chain, one stereo effect whose kind is chosen by
// effect_type (AD1, AD2, DD, DECI, RM, COMP, PH1-PH4) with three controls whose meaning follows
// the kind. One record holds the states of every kind, so switching kinds loses nothing.
#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/effect_math.h"

namespace vey::tv {

enum EffectType : int {
  kEffectAd1 = 0,
  kEffectAd2 = 1,
  kEffectDd = 2,
  kEffectDeci = 3,
  kEffectRm = 4,
  kEffectComp = 5,
  kEffectPh1 = 6,
  kEffectPh2 = 7,
  kEffectPh3 = 8,
  kEffectPh4 = 9,
};

// All-pass sections per phaser kind PH1..PH4.
inline constexpr std::array<std::int32_t, 4> PhaserStageTable = {2, 4, 8, 12};

// COMP attack time (seconds) at the breakpoints of effect_ctrl2, interpolated geometrically.
inline constexpr std::array<double, 11> CompTimeBreaks = {0, 8, 16, 24, 32, 48, 64, 80, 96, 112, 127};
inline constexpr std::array<double, 11> CompTimeTable = {0.0001,   0.000643, 0.001455, 0.002735,
                                                         0.004578, 0.010796, 0.022192, 0.041823,
                                                         0.074208, 0.125771, 0.199574};

struct EffectUnit {
  double sampleRate = 44100.0;
  BiquadCoef hpCoef;              // AD1, AD2, DD
  double hpState[2][2] = {};      // z1, z2 per channel
  BiquadCoef lpCoef;
  double lpState[2][2] = {};
  double ad1Bias[2] = {};         // bias follower per channel
  double ad1Dc[2][4] = {};        // per channel: in1, out1, in2, out2 of the two DC blockers
  double phaserState[2][12] = {};
  double lastOut[2] = {};         // the phaser's feedback source, or DECI's smoothed output
  double deciHeld[2] = {};
  double deciPrevHeld[2] = {};
  std::int32_t deciCount = 0;     // frames into the current hold, modulo the hold length
  double compEnv[2] = {};
  double rmPhase = 0.0;           // cycles, [0, 1)
  double sweepPos = 0.0;          // phaser sweep position in octaves
  double sweepDir = 1.0;

  void setSampleRate(double rate) { sampleRate = rate; }
  // Clears every state and keeps both coefficient sections.
  void reset();

  // Runs the kind effect_type over the block, in place.
  void process(float* left, float* right, int frames, const std::int32_t* params);
  // On a silent block: true (and the kind's states zeroed) when they have all settled.
  bool settleIfIdle(int kind, int frames, const std::int32_t* params);

  void processAd1(float* left, float* right, int frames, const std::int32_t* params);
  void processAd2Dd(float* left, float* right, int frames, const std::int32_t* params);
  void processDeci(float* left, float* right, int frames, const std::int32_t* params);
  void processComp(float* left, float* right, int frames, const std::int32_t* params);
};

void processPhaser(EffectUnit& unit, float* left, float* right, int frames, const std::int32_t* params);

// COMP attack time in seconds for effect_ctrl2.
double compAttackTime(int v);

// Ring-modulator frequency in Hz for effect_ctrl1 (1 Hz to 8 kHz).
double ringModFrequency(int ctrl1);

}  // namespace vey::tv
