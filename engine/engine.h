// The synthesizer as one object held by value in the audio processor: parameters, controllers,
// keys and 32 voices, with blocks that own the rest (note allocation, arpeggiator, smoothers,
// patch transition) and the LFOs, effects and per-call buffers. The processor drives it through
// the operations and the few public fields it writes and reads (tempo, pitch bend, pressure, master
// gain target, block position and length, pedal and key flags; the voices are public to read). Nothing here knows about
// plug-in interfaces, files or the OS.
#pragma once

#include <array>
#include <cstdint>

#include "engine/arpeggiator.h"
#include "engine/effects/master_chain.h"
#include "engine/lfo.h"
#include "engine/note_allocator.h"
#include "engine/param_table.h"
#include "engine/smoothers.h"
#include "engine/transition.h"
#include "engine/value_tables.h"
#include "engine/voice.h"

namespace vey::tv {

inline constexpr int kMaxRenderFrames = 4096;  // longer render calls are split at this size
inline constexpr int kSubBlockFrames = 64;

// The LFO rows of one sub-block: values are null while an LFO is off, pitch steps are null unless
// it is on with a pitch destination.
struct LfoRows {
  std::array<const double*, 2> values{};
  std::array<const std::int32_t*, 2> pitchSteps{};
};

namespace test {
struct EngineProbe;  // the tests' way to place internal state where a case starts
}

class Engine {
public:
  // The fields the processor writes and reads; the engine takes them as they stand at each call.
  double tempo = 120.0;                               // bpm; render takes it through usableTempo
  double songPosition = 0.0;                          // host position in quarter notes
  std::uint8_t playing = 0;                           // 1 while the host transport plays
  std::int32_t pitchBend = 0;                         // then applyControllerAssignments
  std::int32_t channelPressure = 0;                   // then applyControllerAssignments
  double masterGainTarget = 1.0;                      // ramped to over each render call
  std::uint64_t blockPosition = 0;                    // frames rendered so far in the host block
  std::uint64_t blockLength = 0x7FFFFFFFFFFFFFFFull;  // host block length
  std::uint8_t sustainPedal = 0;
  std::array<std::uint8_t, 128> keyHeld{};
  std::array<std::uint8_t, 128> keySustained{};       // released under the pedal, release still owed
  std::array<Voice, kVoiceCount> voices{};            // the voice activity report is read from them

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
  void startNote(std::int32_t note, std::int32_t velocity, bool allowKeySync);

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

  // Read-only views of the blocks and of the internal state.
  const std::array<std::int32_t, kParamCount>& rawParams() const { return rawParams_; }
  const std::array<std::int32_t, kParamCount>& params() const { return params_; }
  const std::array<std::int32_t, 2>& modTargets() const { return modTargets_; }
  std::int32_t controller(std::int32_t c) const { return controllers_[c]; }
  double sampleRate() const { return sampleRate_; }
  std::uint64_t sampleClock() const { return sampleClock_; }
  const PatchTransition& transition() const { return transition_; }
  const ParameterSmoothers& smoothers() const { return smoothers_; }
  const NoteAllocator& noteAllocator() const { return notes_; }
  const Arpeggiator& arpeggiator() const { return arp_; }
  const Lfo& lfo(int k) const { return lfos_[k]; }
  float lfoPanGain(int channel, std::int32_t frame) const { return lfoPanGains_[channel][frame]; }
  const TempoDelay& tempoDelay() const { return tempoDelay_; }
  const Chorus& chorus() const { return chorus_; }
  const Equalizer& equalizer() const { return equalizer_; }
  const EffectUnit& effectUnit() const { return effectUnit_; }

private:
  friend struct test::EngineProbe;

  // What every voice of one sub-block shares.
  struct SubBlock {
    float* left;  // the sub-block's first frame
    float* right;
    std::int32_t pos;  // its first frame in the render call
    std::int32_t n;
    double bendSemitones;
    LfoRows lfo;
    RampRun cutoff;
    double voiceAmpGain;
  };

  // setSampleRate, with or without taking the rate's wavetables.
  void applySampleRate(double rate, bool takeWaveTables);
  MasterEffects masterEffects();
  void computeLfo(int k, std::int32_t n, std::int32_t subStart);

  // The render call's stages (engine/render.cpp).
  void renderSpan(float* left, float* right, std::int32_t frames);
  // One sub-block: LFOs, smoothers, voices, amp-gain ramp and transition; true when an LFO pans.
  bool renderSubBlock(float* left, float* right, std::int32_t pos, std::int32_t n, double bendSemitones);
  void renderAllVoices(const SubBlock& b);
  void renderGlidingVoice(Voice& v, const SubBlock& b);
  void renderVoiceRun(Voice* const* run, std::int32_t count, const SubBlock& b);
  static void applyAmpGainRamp(const SubBlock& b, const RampRun& amp);
  void stepTransition(float* left, float* right, std::int32_t n);
  void runMasterChain(float* left, float* right, std::int32_t frames, bool lfoPan);

  // A key's release as the play mode takes it, once the arpeggiator has had its share.
  void releaseNote(std::int32_t note);
  // The arpeggiator's side of the notes (engine/arp_play.cpp).
  void arpAddNote(std::int32_t note, std::int32_t velocity);
  std::int32_t advanceArpeggiator(std::int32_t elapsed);
  void switchArpeggiator();
  bool arpNoteOff(std::int32_t note);

  std::array<std::int32_t, kParamCount> rawParams_{};  // as last set, clamped to the rows
  std::array<std::int32_t, kParamCount> params_{};     // rawParams plus the controller-assignment offsets
  std::array<std::int32_t, 2> modTargets_{-1, -1};     // parameter offset by assignment 1 and 2, -1 none
  std::array<std::int32_t, 128> controllers_{};        // last value of every control change
  NoteAllocator notes_;
  Arpeggiator arp_;
  ParameterSmoothers smoothers_;
  PatchTransition transition_;
  bool anyVoiceActive_ = false;                        // some voice sounded at the end of the last render
  std::array<Lfo, 2> lfos_{};
  TempoDelay tempoDelay_;
  Chorus chorus_;
  std::array<float, kAuxFrames> auxLeft_{};            // delay wet output handed to the chorus
  std::array<float, kAuxFrames> auxRight_{};
  Equalizer equalizer_;
  EffectUnit effectUnit_;
  std::array<std::array<float, kMaxRenderFrames>, 2> lfoPanGains_{};
  std::array<std::array<double, kSubBlockFrames>, 2> lfoBuffers_{};
  std::array<std::array<std::int32_t, kSubBlockFrames>, 2> lfoPitchSteps_{};
  double sampleRate_ = 44100.0;
  std::uint64_t sampleClock_ = 0;                      // frames rendered since construction
  std::uint64_t clockOffset_ = 0;                      // frame of the running render call; notes start at
                                                       // sampleClock + clockOffset
};

void fillControllers(std::array<std::int32_t, 128>& values, std::int32_t v);

// The tempo a host's figure stands for: a finite value within 1..999 BPM as it is; anything else is
// 120, as when a host gives none. A tempo past that range means no song: at a million BPM the
// arpeggiator would retrigger a note every frame.
double usableTempo(double bpm);

}  // namespace vey::tv
