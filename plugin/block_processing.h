// Block processing: what the processor does with one host block. The steps are written once over
// the engine type so that the exact order of renders, notes and parameter changes can be checked
// against a recording engine; the processor instantiates them with tv::Engine.
//
// Audio thread only: nothing here allocates while the record list stays within its reserve, takes
// a lock, or throws.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/param_table.h"
#include "engine/value_tables.h"
#include "plugin/param_ids.h"
#include "plugin/program_bank_exchange.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace vey {

// One parameter point or event of a block, in the order the block applies them.
struct BlockEvent {
  std::int32_t sampleOffset;
  std::int32_t kind;  // kParameterPoint or kEventRecord
  std::uint32_t paramId;
  double value;
  Steinberg::Vst::Event event;
  std::int32_t arrival;  // position in the host's order within its kind; ties on the offset keep it
};

inline constexpr std::int32_t kParameterPoint = 0;
inline constexpr std::int32_t kEventRecord = 1;
// Records a block can hold without allocating; hosts send far fewer.
inline constexpr std::size_t kBlockEventReserve = 16384;

// Everything the audio thread shares with the user-interface thread, and the audio thread's own
// bookkeeping. The engine is kept beside it by the processor.
struct ProcessorCore {
  ProcessorCore() { events.reserve(kBlockEventReserve); }

  std::vector<BlockEvent> events;                          // audio thread
  std::array<std::atomic<std::int32_t>, tv::kParamCount> midiLearnCc{};
  std::int32_t lastCcSeq = 0;                              // audio thread
  ProgramBankExchange bankExchange;
  std::int32_t programChangeSeq = 0;                       // audio thread
  std::atomic<bool> programChangeOn{false};
  std::uint64_t lastVoiceBits = 0;                         // audio thread
  std::uint64_t droppedRecords = 0;                        // audio thread: records no block had room for
  // Whether anything has sounded since the engine was last reset (a note played, a voice ran or a
  // block came out other than silent). Cleared by deactivation, set by the audio thread.
  std::atomic<bool> soundedSinceReset{false};
  std::atomic<double> hostTempo{120.0};                    // as the last block's transport gave it
  std::array<std::atomic<std::int32_t>, tv::kParamCount> paramValues{};
  // Odd while the audio thread changes several paramValues as one (a program, a learned
  // controller), so that a save reads one patch rather than a mix of two.
  std::atomic<std::uint32_t> valuesSeq{0};
  std::atomic<std::int32_t> volume{kVolumeDefault};
  std::atomic<bool> pendingValues{false};
  std::atomic<bool> pendingAllNotesOff{false};
  std::atomic<bool> pendingPatchLoad{false};
  const float* volumeGainTable = nullptr;                 // 128 gains; null means unity
};

// The audio thread's side of valuesSeq: a group of paramValues stores between begin and end. The
// stores of the group are release stores, so a reader that sees one of them also sees the odd count
// before it; the end's release publishes the whole group.
inline void beginValuesChange(ProcessorCore& core) { core.valuesSeq.fetch_add(1, std::memory_order_relaxed); }
inline void endValuesChange(ProcessorCore& core) { core.valuesSeq.fetch_add(1, std::memory_order_release); }

// The 99 values as the audio thread last left them, never in the middle of one of its changes; no
// lock, the reader retries instead. A reader on a busy machine can find the audio thread preempted in
// the middle of a change, so after a few quick retries it yields its time slice, then sleeps briefly;
// it gives up only after a second of an audio thread stalled mid-change.
inline std::array<std::int32_t, tv::kParamCount> snapshotValues(const ProcessorCore& core) {
  std::array<std::int32_t, tv::kParamCount> values{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (int attempt = 0;; ++attempt) {
    const std::uint32_t before = core.valuesSeq.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      // Acquire loads keep the count's second read after them.
      for (int i = 0; i < tv::kParamCount; ++i)
        values[static_cast<std::size_t>(i)] =
            core.paramValues[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
      if (core.valuesSeq.load(std::memory_order_relaxed) == before)
        break;
    }
    if (attempt < 64)
      continue;
    if (std::chrono::steady_clock::now() >= deadline)
      break;
    if (attempt < 1024)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return values;
}

namespace block {

using namespace Steinberg;
using namespace Steinberg::Vst;

inline double volumeGain(const ProcessorCore& core, std::int32_t volume) {
  return core.volumeGainTable ? static_cast<double>(core.volumeGainTable[std::clamp(volume, 0, 127)]) : 1.0;
}

// One output point; offsets are kept inside the block (0 for an empty block). False when the host
// took nothing.
inline bool reportOutput(IParameterChanges* out, std::uint32_t id, std::int32_t sampleOffset, std::int32_t frames,
                         double value) {
  if (!out)
    return false;
  int32 index = 0;
  IParamValueQueue* queue = out->addParameterData(id, index);
  if (!queue)
    return false;
  const std::int32_t offset = std::clamp(sampleOffset, 0, std::max(frames - 1, 0));
  return queue->addPoint(offset, value, index) == kResultOk;
}

// Velocity 0..1 as the engine's 1..127; a value that is not finite plays at 1.
inline std::int32_t noteVelocity(float velocity) {
  const float scaled = velocity * 127.0f;
  if (!std::isfinite(scaled))
    return 1;
  return std::clamp(static_cast<std::int32_t>(std::lround(std::clamp(scaled, 0.0f, 255.0f))), 1, 127);
}

template <class Engine>
void noteOff(Engine& engine, std::int32_t pitch) {
  engine.flushPendingNotes();
  const std::int32_t key = pitch & 0x7F;
  engine.keyHeld[key] = 0;
  if (engine.sustainPedal)
    engine.keySustained[key] = 1;
  else
    engine.noteOff(key);
}

template <class Engine>
void applyProgramChange(ProcessorCore& core, Engine& engine, std::int32_t program, std::int32_t sampleOffset,
                        std::int32_t frames, IParameterChanges* out) {
  core.bankExchange.acquire();
  const ProgramBankBlock* bank = core.bankExchange.current();
  if (program < 0 || program >= kProgramCount || !bank || !bank->used[static_cast<std::size_t>(program)])
    return;
  engine.beginPatchTransition();
  const auto& values = bank->values[static_cast<std::size_t>(program)];
  for (int i = 0; i < tv::kParamCount; ++i)
    engine.setParameter(i, values[static_cast<std::size_t>(i)]);
  std::array<std::int32_t, tv::kParamCount> before{};
  beginValuesChange(core);
  for (int i = 0; i < tv::kParamCount; ++i)
    before[static_cast<std::size_t>(i)] =
        core.paramValues[static_cast<std::size_t>(i)].exchange(values[static_cast<std::size_t>(i)], std::memory_order_release);
  endValuesChange(core);
  for (int i = 0; i < tv::kParamCount; ++i) {
    const std::int32_t v = values[static_cast<std::size_t>(i)];
    if (out && before[static_cast<std::size_t>(i)] != v)
      reportOutput(out, static_cast<std::uint32_t>(i), sampleOffset, frames, patchParamToNormalized(i, v));
  }
  core.programChangeSeq = (core.programChangeSeq + 1) & 0x1FFF;
  reportOutput(out, kProgramChangedParamId, sampleOffset, frames, packedToNormalized(program, core.programChangeSeq));
}

template <class Engine>
void applyControlChange(ProcessorCore& core, Engine& engine, std::int32_t controller, double x,
                        std::int32_t sampleOffset, std::int32_t frames, IParameterChanges* out) {
  const std::int32_t c = sevenBitToPlain(x);
  engine.controlChange(controller, c);
  if (controller == 0)
    return;
  bool changing = false;
  for (int i = 0; i < tv::kParamCount; ++i) {
    if (core.midiLearnCc[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) != controller)
      continue;
    const std::int32_t v = learnedValue(i, c);
    if (v == core.paramValues[static_cast<std::size_t>(i)].load(std::memory_order_relaxed))
      continue;
    engine.setParameter(i, v);
    if (!changing) {
      beginValuesChange(core);
      changing = true;
    }
    core.paramValues[static_cast<std::size_t>(i)].exchange(v, std::memory_order_release);
    reportOutput(out, static_cast<std::uint32_t>(i), sampleOffset, frames, patchParamToNormalized(i, v));
  }
  if (changing)
    endValuesChange(core);
  core.lastCcSeq = (core.lastCcSeq + 1) & 0x1FFF;
  reportOutput(out, kLastCcParamId, sampleOffset, frames, packedToNormalized(controller, core.lastCcSeq));
}

template <class Engine>
void applyParameterChange(ProcessorCore& core, Engine& engine, std::uint32_t id, double x, std::int32_t sampleOffset,
                          std::int32_t frames, IParameterChanges* out) {
  // A value that is not a number says nothing about where the parameter should go: the point is
  // dropped rather than read as an extreme.
  if (!std::isfinite(x))
    return;
  if (id < static_cast<std::uint32_t>(tv::kParamCount)) {
    const int index = static_cast<int>(id);
    const std::int32_t v = patchParamToPlain(index, x);
    engine.setParameter(index, v);
    core.paramValues[id].exchange(v);
  } else if (id == kVolumeParamId) {
    const std::int32_t v = volumeToPlain(x);
    core.volume.exchange(v);
    engine.masterGainTarget = volumeGain(core, v);
  } else if (id == kPitchBendParamId) {
    const std::int32_t bend = pitchBendToPlain(x);
    engine.flushPendingNotes();
    engine.pitchBend = bend;
    engine.applyControllerAssignments();
  } else if (id == kChannelPressureParamId) {
    const std::int32_t pressure = sevenBitToPlain(x);
    engine.flushPendingNotes();
    engine.channelPressure = pressure;
    engine.applyControllerAssignments();
  } else if (id >= kMidiCcParamIdBase && id < kMidiCcParamIdBase + 128) {
    applyControlChange(core, engine, static_cast<std::int32_t>(id - kMidiCcParamIdBase), x, sampleOffset, frames, out);
  } else if (id == kProgramParamId) {
    if (core.programChangeOn.load(std::memory_order_relaxed))
      applyProgramChange(core, engine, sevenBitToPlain(x), sampleOffset, frames, out);
  }
}

// Nothing has sounded since the reset, no voice runs and no patch fade is under way.
template <class Engine>
bool isQuiet(const ProcessorCore& core, const Engine& engine) {
  if (core.soundedSinceReset.load(std::memory_order_relaxed) || engine.voiceActivityBits() != 0)
    return false;
  if constexpr (requires { engine.transition().idle(); })
    return engine.transition().idle();
  return true;
}

// A patch applied with nothing to fade: every smoothed value stands at the new patch's, so the first
// note does not glide from the values before the load.
template <class Engine>
void settleSmoothers(Engine& engine) {
  if constexpr (requires { engine.settleSmoothers(); })
    engine.settleSmoothers();
}

// Takes over what the user-interface thread asked for since the last block.
template <class Engine>
void takeRequests(ProcessorCore& core, Engine& engine) {
  if (core.pendingAllNotesOff.exchange(false)) {
    engine.allNotesOff(true);
    engine.sustainPedal = 0;
    std::fill(std::begin(engine.keyHeld), std::end(engine.keyHeld), 0);
  }
  // The patch fade keeps a change from clicking while sound plays. With nothing sounded since the
  // reset (a project just opened, an export about to start) there is nothing to fade, and fading
  // would cut and fade in the first note: the values then apply at once.
  bool direct = false;
  if (core.pendingPatchLoad.exchange(false)) {
    direct = isQuiet(core, engine);
    if (!direct)
      engine.beginPatchTransition();
  }
  if (core.pendingValues.exchange(false)) {
    for (int i = 0; i < tv::kParamCount; ++i)
      engine.setParameter(i, core.paramValues[static_cast<std::size_t>(i)].load());
    engine.masterGainTarget = volumeGain(core, core.volume.load());
    if (direct)
      settleSmoothers(engine);
  }
}

template <class Engine>
void readTransport(Engine& engine, const ProcessContext* context) {
  if (!context)
    return;
  // A tempo no song can have (not finite, or outside 1..999 BPM) or a position that is not finite
  // counts as not given.
  const bool tempoGiven = (context->state & ProcessContext::kTempoValid) != 0;
  engine.tempo = tempoGiven ? tv::usableTempo(context->tempo) : 120.0;
  // Position and transport reach an engine that keeps them; one that does not simply has no use.
  if constexpr (requires { engine.songPosition; }) {
    const bool positionValid =
        (context->state & ProcessContext::kProjectTimeMusicValid) && std::isfinite(context->projectTimeMusic);
    engine.songPosition = positionValid ? context->projectTimeMusic : 0.0;
  }
  if constexpr (requires { engine.playing; })
    engine.playing = (context->state & ProcessContext::kPlaying) ? 1 : 0;
}

// The block's parameter points and events, ordered by offset; ties keep the host's order with
// parameter points first. std::sort works in place (std::stable_sort would allocate).
//
// Growing the list past its reserved room would allocate on the audio thread, so a block that brings
// more records than fit keeps what matters most: note-offs first (a lost one leaves a note hanging),
// then the other events, then parameter points; the rest is counted in droppedRecords. Returns the
// index of the first note-off event that found no room, or -1: those are applied after the block.
inline std::int32_t gatherRecords(ProcessorCore& core, ProcessData& data) {
  core.events.clear();
  const auto full = [&core] { return core.events.size() >= core.events.capacity(); };
  std::int32_t noteOffOverflow = -1;
  std::uint64_t dropped = 0;
  if (IEventList* list = data.inputEvents) {
    const int32 count = list->getEventCount();
    for (int pass = 0; pass < 2; ++pass) {
      for (int32 i = 0; i < count; ++i) {
        Event e{};
        if (list->getEvent(i, e) != kResultOk || (e.type == Event::kNoteOffEvent) != (pass == 0))
          continue;
        if (full()) {
          if (pass == 0 && noteOffOverflow < 0)
            noteOffOverflow = i;
          if (pass == 1)
            ++dropped;
          continue;
        }
        core.events.push_back(BlockEvent{e.sampleOffset, kEventRecord, 0, 0.0, e, i});
      }
    }
  }
  if (IParameterChanges* changes = data.inputParameterChanges) {
    std::int32_t arrival = 0;
    for (int32 i = 0; i < changes->getParameterCount(); ++i) {
      IParamValueQueue* queue = changes->getParameterData(i);
      if (!queue)
        continue;
      const std::uint32_t id = queue->getParameterId();
      const int32 points = queue->getPointCount();
      for (int32 j = 0; j < points; ++j) {
        if (full()) {
          dropped += static_cast<std::uint64_t>(points - j);
          break;
        }
        int32 offset = 0;
        ParamValue value = 0;
        if (queue->getPoint(j, offset, value) == kResultOk)
          core.events.push_back(BlockEvent{offset, kParameterPoint, id, value, Event{}, arrival++});
      }
    }
  }
  core.droppedRecords += dropped;
  std::sort(core.events.begin(), core.events.end(), [](const BlockEvent& a, const BlockEvent& b) {
    if (a.sampleOffset != b.sampleOffset)
      return a.sampleOffset < b.sampleOffset;
    return a.kind != b.kind ? a.kind == kParameterPoint : a.arrival < b.arrival;
  });
  return noteOffOverflow;
}

// The note-offs that found no room in the record list, from event index `from` on, at the end of
// the block: late, but no note is left hanging.
template <class Engine>
void applyOverflowNoteOffs(Engine& engine, ProcessData& data, std::int32_t from) {
  IEventList* list = data.inputEvents;
  if (from < 0 || !list)
    return;
  const int32 count = list->getEventCount();
  for (int32 i = from; i < count; ++i) {
    Event e{};
    if (list->getEvent(i, e) == kResultOk && e.type == Event::kNoteOffEvent)
      noteOff(engine, e.noteOff.pitch);
  }
}

// Whether every sample is exactly zero.
inline bool isSilent(const float* samples, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i)
    if (samples[i] != 0.0f)
      return false;
  return true;
}

// Stereo 32-bit output buffers the block can render into, or false.
inline bool outputBuffers(const ProcessData& data, float*& left, float*& right) {
  if (data.symbolicSampleSize != kSample32 || data.numOutputs < 1 || !data.outputs)
    return false;
  const AudioBusBuffers& bus = data.outputs[0];
  if (bus.numChannels < 2 || !bus.channelBuffers32 || !bus.channelBuffers32[0] || !bus.channelBuffers32[1])
    return false;
  left = bus.channelBuffers32[0];
  right = bus.channelBuffers32[1];
  return true;
}

template <class Engine>
std::uint64_t voiceActivity(const Engine& engine) {
  return engine.voiceActivityBits();
}

template <class Engine>
void reportVoiceActivity(ProcessorCore& core, const Engine& engine, std::int32_t frames, IParameterChanges* out) {
  const std::uint64_t bits = voiceActivity(engine);
  for (std::uint32_t q = 0; q < 4; ++q) {
    const std::uint32_t quarter = static_cast<std::uint32_t>(bits >> (16 * q)) & 0xFFFF;
    const std::uint32_t before = static_cast<std::uint32_t>(core.lastVoiceBits >> (16 * q)) & 0xFFFF;
    // Only a quarter the host took counts as sent; otherwise the editor's lights would stay stale
    // until the voices change again.
    if (quarter != before && reportOutput(out, kVoiceBitsParamId + q, 0, frames, voiceQuarterToNormalized(quarter))) {
      const std::uint64_t mask = std::uint64_t{0xFFFF} << (16 * q);
      core.lastVoiceBits = (core.lastVoiceBits & ~mask) | (bits & mask);
    }
  }
}

template <class Engine>
void processBlock(ProcessorCore& core, Engine& engine, ProcessData& data) {
  takeRequests(core, engine);
  readTransport(engine, data.processContext);
  core.hostTempo.store(engine.tempo, std::memory_order_relaxed);
  const std::int32_t noteOffOverflow = gatherRecords(core, data);

  const std::int32_t frames = std::max<std::int32_t>(data.numSamples, 0);
  IParameterChanges* out = data.outputParameterChanges;
  float* left = nullptr;
  float* right = nullptr;
  if (!outputBuffers(data, left, right)) {
    // Nothing to render into: parameters still apply, and so do note-offs, so that no note hangs.
    for (const BlockEvent& r : core.events) {
      if (r.kind == kParameterPoint)
        applyParameterChange(core, engine, r.paramId, r.value, r.sampleOffset, frames, out);
      else if (r.event.type == Event::kNoteOffEvent)
        noteOff(engine, r.event.noteOff.pitch);
    }
    applyOverflowNoteOffs(engine, data, noteOffOverflow);
    return;
  }

  engine.blockPosition = 0;
  engine.blockLength = static_cast<std::uint64_t>(std::max<std::int32_t>(frames, 1));
  std::int32_t pos = 0;
  for (const BlockEvent& r : core.events) {
    const bool isNote = r.kind == kEventRecord &&
                        (r.event.type == Event::kNoteOnEvent || r.event.type == Event::kNoteOffEvent);
    const std::int32_t target = isNote ? (r.sampleOffset & ~0xF) : r.sampleOffset;
    const std::int32_t stop = target > frames ? frames : std::max(target, pos);
    if (stop > pos) {
      engine.render(left + pos, right + pos, stop - pos);
      pos = stop;
    }
    if (r.kind == kParameterPoint) {
      applyParameterChange(core, engine, r.paramId, r.value, stop, frames, out);
    } else if (r.event.type == Event::kNoteOffEvent) {
      noteOff(engine, r.event.noteOff.pitch);
    } else if (r.event.type == Event::kNoteOnEvent) {
      core.soundedSinceReset.store(true, std::memory_order_relaxed);
      engine.noteOn(r.event.noteOn.pitch, noteVelocity(r.event.noteOn.velocity));
    }
  }
  if (pos < frames)
    engine.render(left + pos, right + pos, frames - pos);
  applyOverflowNoteOffs(engine, data, noteOffOverflow);
  reportVoiceActivity(core, engine, frames, out);
  // Hosts may skip processing downstream of a channel flagged silent; only exact zeros are flagged.
  const bool silentLeft = isSilent(left, frames);
  const bool silentRight = isSilent(right, frames);
  if (voiceActivity(engine) != 0 || !silentLeft || !silentRight)
    core.soundedSinceReset.store(true, std::memory_order_relaxed);
  data.outputs[0].silenceFlags = (silentLeft ? 1u : 0u) | (silentRight ? 2u : 0u);
}

}  // namespace block
}  // namespace vey
