// Voice start phases: the construction values and the reset at a note start.
#include "engine/voice.h"

#include <cmath>

#include "engine/param_table.h"
#include "engine/start_phase_tables.h"

namespace vey::tv {

namespace {

double frac(double x) { return (x >= 0.0 && x < 1.0) ? x : x - std::floor(x); }

}  // namespace

void Voice::init(std::int32_t index) {
  const int b = int(std::uint32_t(index) % 32u);
  osc1Phase = Osc1StartPhaseTable[b];
  osc2Phase = Osc2StartPhaseTable[b];
  for (int k = 0; k < 8; ++k) stackPhases[k] = phaseToAccumulator(StackStartPhaseTable[b][k]);
  subOctaveShift = 0;
}

void Voice::start(std::int32_t newNote, std::int32_t newVelocity, bool glide, const std::int32_t* params,
                  std::uint64_t clock, double detuneCents, double newPan, double pitchOffset,
                  std::int32_t newUnisonIndex, double newUnisonPhase) {
  detune = detuneCents / 100.0 + pitchOffset;
  pan = newPan;
  note = newNote;
  // A voice that never sounded has no pitch to glide from.
  if (!glide || !hasSounded) glidePitch = newNote;
  glideRate = 0.0135 * std::fabs(glidePitch - newNote);
  glideCountdown = 16;
  velocity = newVelocity;
  startStamp = clock;
  gate = true;
  hasSounded = true;
  const bool wasIdle = startEnvelopes(params);
  unisonIndex = int(std::uint32_t(newUnisonIndex) % 32u);
  unisonPhase = newUnisonPhase;
  resetPhases(params, wasIdle);
  tail = false;
  if (wasIdle) filter.reset();  // a voice taken over while it sounds keeps its filter state
}

void Voice::resetPhases(const std::int32_t* params, bool force) {
  const std::int32_t oscPhase = params[param::kOscPhase];
  // Leave the accumulators in whatever layout they are in: decoding them first and returning early
  // would keep the sub-octave flag over full-rate phases.
  if (oscPhase == 0 && !force) return;

  std::array<std::uint64_t, 8> full;
  for (int k = 0; k < 8; ++k) full[k] = stackPhases[k] << subOctaveShift;
  std::array<bool, 8> octaveBit{};

  if (oscPhase > 0) {
    const int i = int(std::uint32_t(unisonIndex) % 32u);
    const double u = unisonPhase;
    const double q = double(oscPhase - 1) / 126.0;
    osc1Phase = frac(double(Osc1StartPhaseTable[i]) * u);
    osc2Phase = frac(double(Osc2StartPhaseTable[i]) * u + 0.5 * q);
    for (int k = 0; k < 8; ++k) {
      const double x = double(StackStartPhaseTable[i][k]) * u + StackPhaseSpread[k] * q;
      full[k] = phaseToAccumulator(frac(x));
      octaveBit[k] = x >= 1.0;
    }
  }

  const bool subOctave = params[param::kSubOctave] != 0;
  subPhase = subOctave ? osc1Phase * 0.5 : osc1Phase;
  subOctaveShift = subOctave ? 1 : 0;
  for (int k = 0; k < 8; ++k)
    stackPhases[k] = subOctave ? (std::uint64_t(octaveBit[k]) << 63) | (full[k] >> 1) : full[k];
}

bool isActive(const Voice& voice) { return voice.ampEnv.state != EnvelopeState::Idle || voice.tail; }

}  // namespace vey::tv
