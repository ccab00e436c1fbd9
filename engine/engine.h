// The synthesizer as one plain object: parameters, controllers, keys, 32 voices, note queue,
// smoothers, LFOs and the per-call buffers. The audio processor holds one by value and drives it
// through the operations and the few fields it writes directly (tempo, masterGainTarget,
// blockPosition, blockLength). Nothing here knows about plug-in interfaces, files or the OS.
#pragma once

#include <array>
#include <cstdint>

#include "engine/arpeggiator.h"
#include "engine/effects/master_chain.h"
#include "engine/lfo.h"
#include "engine/param_table.h"
#include "engine/transition.h"
#include "engine/value_tables.h"
#include "engine/voice.h"

namespace vey::tv {

inline constexpr int kVoiceCount = 32;
inline constexpr int kMaxRenderFrames = 4096;  // longer render calls are split at this size
inline constexpr int kSubBlockFrames = 64;
// The float table entry of the default amp gain, widened, so the first sub-block sees no change.
inline constexpr double kDefaultAmpGain = AmpGainTable[ParamTable[param::kAmpGain].defaultValue];

// A value moving toward a target in straight lines of `step` per frame.
struct RampSmoother {
  double current;
  double target;
  double step;
};

// The LFO rows of one sub-block: values are null while an LFO is off, pitch steps are null unless
// it is on with a pitch destination.
struct LfoRows {
  std::array<const double*, 2> values{};
  std::array<const std::int32_t*, 2> pitchSteps{};
};

struct Engine {
  std::array<std::int32_t, kParamCount> rawParams{};  // as last set, clamped to the rows
  std::array<std::int32_t, kParamCount> params{};     // rawParams plus the controller-assignment offsets
  std::array<std::int32_t, 2> modTargets{-1, -1};     // parameter offset by assignment 1 and 2, -1 none
  std::array<std::int32_t, 128> controllers{};        // last value of every control change
  std::int32_t channelPressure = 0;
  std::uint8_t sustainPedal = 0;
  std::array<std::uint8_t, 128> keyHeld{};
  std::array<std::uint8_t, 128> keySustained{};       // released under the pedal, release still owed
  std::array<std::uint8_t, 128> keyVelocity{};
  std::array<Voice, kVoiceCount> voices{};
  std::int32_t voiceCursor = -1;                      // voice allocated last
  std::array<std::uint16_t, kVoiceCount> pendingNotes{};  // queued poly note-ons: note | velocity << 8
  std::int32_t pendingCount = 0;
  RampSmoother cutoffSmoother{32.0, 32.0, 0.0};
  RampSmoother ampGainSmoother{kDefaultAmpGain, kDefaultAmpGain, 0.0};
  bool anyVoiceActive = false;                        // some voice sounded at the end of the last render
  double masterGain = 1.0;
  double masterGainTarget = 1.0;                      // written by the processor
  std::array<Lfo, 2> lfos{};
  std::array<LfoAmpSmoother, 2> lfoAmpSmoothers{};
  TempoDelay tempoDelay;
  Chorus chorus;
  std::array<float, kAuxFrames> auxLeft{};            // delay wet output handed to the chorus
  std::array<float, kAuxFrames> auxRight{};
  Equalizer equalizer;
  EffectUnit effectUnit;
  std::array<std::array<float, kMaxRenderFrames>, 2> lfoPanGains{};
  std::array<std::array<double, kSubBlockFrames>, 2> lfoBuffers{};
  std::array<std::array<std::int32_t, kSubBlockFrames>, 2> lfoPitchSteps{};
  std::uint32_t arpRng = 0x9E3779B9u;
  double sampleRate = 44100.0;
  double tempo = 120.0;                               // bpm, written by the processor; render takes
                                                      // it through usableTempo
  double songPosition = 0.0;                          // host position in quarter notes, written by the processor
  std::uint8_t playing = 0;                           // 1 while the host transport plays
  std::int32_t pitchBend = 0;
  std::array<std::int32_t, kVoiceCount> heldNotes{};  // mono/legato held-note stack, newest last
  std::int32_t heldCount = 0;
  Arpeggiator arp;
  std::uint64_t sampleClock = 0;                      // frames rendered since construction
  std::uint64_t blockPosition = 0;                    // frames rendered so far in the host block
  std::uint64_t blockLength = 0x7FFFFFFFFFFFFFFFull;  // host block length, written by the processor
  std::uint64_t clockOffset = 0;                      // frame of the running render call; notes start at
                                                      // sampleClock + clockOffset
  std::int32_t transitionState = kTransitionIdle;     // a TransitionState
  double transitionGain = 1.0;
  std::uint64_t transitionElapsed = 0;
  std::uint64_t silentFrames = 0;
  std::array<std::int32_t, kParamCount> deferredValues{};  // parked during a fade out, unclamped
  std::array<std::uint64_t, 2> deferredMask{};

  // Construction tag for an owner that always sets the rate before it renders (the processor): the
  // wavetables are left to the first setSampleRate or prepareWaveTables, so that a set for 44.1 kHz
  // is not built only to be dropped. Until then notes do not sound.
  struct DeferWaveTables {};

  Engine();
  explicit Engine(DeferWaveTables);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Obtains everything the rate needs before changing anything: on failure the engine stays whole
  // at its old rate and the failure propagates. The only operation besides construction that
  // allocates.
  void setSampleRate(double rate);
  // Takes the wavetables of the current rate if the voices have none yet; same guarantee.
  void prepareWaveTables();
  bool hasWaveTables() const { return voices[0].waveTables != nullptr; }
  // Silences the voices and clears the controller and key state; keeps the patch.
  void reset();

  void setParameter(std::int32_t id, std::int32_t value);
  void controlChange(std::int32_t controller, std::int32_t value);
  void setPitchBend(std::int32_t value);
  void setChannelPressure(std::int32_t value);
  // The host tempo, as usableTempo takes it.
  void setTempo(double bpm);
  void applyControllerAssignments();

  // Notes and voice allocation.
  void noteOn(std::int32_t note, std::int32_t velocity);
  void noteOff(std::int32_t note);
  void allNotesOff(bool soundOff);
  void silenceAllNotes();
  void flushPendingNotes();
  // A patch change starts: fade out; values set meanwhile are parked until the silent point.
  void startNote(std::int32_t note, std::int32_t velocity, bool allowKeySync);
  void releaseNote(std::int32_t note);

  // Overwrites both buffers with `frames` samples of output.
  void render(float* left, float* right, std::int32_t frames);

  // A patch change starts: the output fades out, values set meanwhile are parked until it is silent.
  void beginPatchTransition();
  // Every smoothed value (cutoff, amp gain, master gain, delay time) jumps to its target: for a patch
  // that lands while nothing sounds, so the first note does not glide from the values before it.
  void settleSmoothers();

  // Two bits per voice: 0 not active, 1 active and released, 2 gated.
  std::uint64_t voiceActivityBits() const;

  // Restart of LFO k at a note (key sync).
  void keySyncLfo(int k);
  // Steps both LFOs over n frames of a sub-block that begins at frame subStart of the render call.
  LfoRows computeLfos(std::int32_t n, std::int32_t subStart);
  // Pan gains for frames offset..offset+n-1 of the call; true when an LFO pans.
  bool computeLfoPan(std::int32_t offset, std::int32_t n, const std::array<const double*, 2>& values);
  // Effect unit, master pan, equalizer, delay and chorus over the whole call, in place.
  void runMasterChain(float* left, float* right, std::int32_t frames, bool lfoPan);

private:
  // setSampleRate, with or without taking the rate's wavetables.
  void applySampleRate(double rate, bool takeWaveTables);
  // One voice's stretch of a sub-block, as the voice renderer takes it.
  struct VoiceCall {
    float* left;
    float* right;
    std::int32_t frames;
    std::uint64_t position;  // inside the host block
    double bendSemitones;
    std::array<const double*, 2> lfoValues;
    std::array<const std::int32_t*, 2> lfoPitchSteps;
    double cutoffStart;
    double cutoffStep;
    double ampGain;
  };
  void renderVoiceChunk(Voice& voice, const VoiceCall& call);
  MasterEffects masterEffects();
  void renderSpan(float* left, float* right, std::int32_t frames);
  void computeLfo(int k, std::int32_t n, std::int32_t subStart);
};

// A voice sounds while its amplitude envelope runs or its tail is still being rendered.
bool isActive(const Voice& voice);
inline bool isGated(const Voice& voice) { return voice.gate && isActive(voice); }

void fillControllers(std::array<std::int32_t, 128>& values, std::int32_t v);

// The tempo a host's figure stands for: a finite value within 1..999 BPM as it is; anything else is
// 120, as when a host gives none. A tempo past that range means no song: at a million BPM the
// arpeggiator would retrigger a note every frame.
double usableTempo(double bpm);

}  // namespace vey::tv
