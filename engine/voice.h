// The state of one of the engine's 32 voices: note, glide, unison placement, gate, phases and the
// bookkeeping of the renderer's amplitude smoothing. Only the engine sees voices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/tables/wave_tables.h"
#include "engine/voice/envelope.h"
#include "engine/voice/force_inline.h"
#include "engine/voice/voice_filter.h"

namespace vey::tv {

inline constexpr int kVoiceCount = 32;

struct Voice {
  double sampleRate = 44100.0;                     // the engine's rate, copied by setSampleRate
  std::shared_ptr<const WaveTableSet> waveTables;  // band-limited tables of that rate
  Envelope ampEnv;                                 // amplitude envelope
  Envelope filterEnv;                              // filter envelope
  Envelope modEnv;                                 // modulation envelope (attack and decay only)
  VoiceFilter filter;                              // filter section with its tables and states
  std::int32_t note = 0;                           // note played (after retargeting, the glide goal)
  std::int32_t velocity = 0;                       // note-on velocity 1..127
  double detune = 0.0;                             // unison detune and pitch offset, semitones
  double pan = 0.0;                                // unison pan position -1..+1
  double unisonPhase = 0.0;                        // unison_phase / 127 for unison members, else 0
  std::int32_t unisonIndex = 0;                    // member index 0..31, row of the start-phase tables
  double glidePitch = 0.0;                         // current glide pitch, semitones on the MIDI scale
  double glideRate = 0.0;                          // linear part of the glide
  std::int32_t glideCountdown = 16;                // frames to the next glide step
  std::uint64_t startStamp = 0;                    // sample clock at the last start
  bool gate = false;                               // the voice's key is held
  double osc1Phase = 0.0;                          // cycles, [0, 1)
  double osc2Phase = 0.0;
  double subPhase = 0.0;
  std::array<std::uint64_t, 8> stackPhases{};      // detune-stack accumulators, 2^64 = one cycle
  std::uint8_t subOctaveShift = 0;                 // 1 while the accumulators hold the sub-octave layout
  std::int32_t stackDetuneCache = -1;              // osc1_detune the ratios were computed for
  std::array<double, 8> stackRatios{};
  std::uint32_t noiseState = 461422;               // osc2 noise shift register
  bool tail = false;                               // still rendered, silently, up to the next grid point
  double ampEnvRamp = 0.0;                         // block-smoothed amplitude gain in use
  double ampRampStep = 0.0;
  std::int32_t ampRampCount = 0;
  std::int32_t noteAge = 0;                        // frames since the last start, up to 256
  std::int32_t ampRampState = 0;
  bool hasSounded = false;                         // started at least once; a first glide starts at the note

  // Start phases of voice `index` at engine construction.
  void init(std::int32_t index);
  // Starts a note on this voice (clock = the engine's sample clock at the start frame).
  void start(std::int32_t note, std::int32_t velocity, bool glide, const std::int32_t* params,
             std::uint64_t clock, double detuneCents, double pan, double pitchOffset, std::int32_t unisonIndex,
             double unisonPhase);
  // Note-off: the gate closes and the amplitude and filter envelopes release.
  void release();
  // Mono retrigger: the envelopes re-enter attack from their levels.
  void retrigger();
  // Immediate stop: the amplitude envelope goes idle at level 0, no tail.
  void kill();
  // Envelope part of a note start: configures and triggers the three envelopes and restarts the gain
  // smoothing. Returns whether the amplitude envelope was idle before.
  bool startEnvelopes(const std::int32_t* params);
  // Takes the envelope settings of the patch (filter, amplitude, modulation); what changed acts from the
  // next step, from the current levels.
  void configureEnvelopes(const std::int32_t* params);
  // The amplitude gain to apply at host-block frame `pos`, after this frame's ampEnv step; counts noteAge.
  // Inside a running segment it is one addition; everything else is smoothAmpGainSegment.
  VEY_FORCE_INLINE double smoothAmpGain(std::uint64_t pos, std::uint64_t blockLength) {
    // A running segment was started in decay or release, so its state is never idle or attack here.
    if (noteAge == 256 && ampRampCount > 0 && pos % 256 != 0 && std::int32_t(ampEnv.state) == ampRampState) {
      --ampRampCount;
      ampEnvRamp = ampRampStep + ampEnvRamp;
      return ampEnvRamp;
    }
    return smoothAmpGainSegment(pos, blockLength);
  }
  double smoothAmpGainSegment(std::uint64_t pos, std::uint64_t blockLength);
  // Oscillator and stack phase reset by `osc_phase` and the unison phase; `force` also when 0.
  void resetPhases(const std::int32_t* params, bool force);
};

// A voice sounds while its amplitude envelope runs or its tail is still being rendered.
bool isActive(const Voice& voice);
inline bool isGated(const Voice& voice) { return voice.gate && isActive(voice); }

}  // namespace vey::tv
