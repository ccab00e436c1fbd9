// VeyTaveloProcessor: construction, buses, set-up, messages and the block entry point.
#include "plugin/processor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <new>

#include "engine/effects/tempo_delay.h"
#include "engine/value_tables.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor_state.h"
#include "storage/text_encoding.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "vst/string_convert.h"

namespace vey {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The block loop asks the engine for these through `requires` probes, so that its test double may
// lack them; a renamed member would silently drop the check for the real engine.
static_assert(requires(tv::Engine& e) {
  e.transition().idle();
  e.settleSmoothers();
  e.songPosition;
  e.playing;
});

VeyTaveloProcessor::VeyTaveloProcessor() {
  core.volumeGainTable = tv::VolumeGainTable.data();
  setControllerClass(VeyTaveloControllerUID);

  ProcessorStartupRecord record;
  for (int i = 0; i < tv::kParamCount; ++i)
    record.values[static_cast<std::size_t>(i)] = tv::ParamTable[static_cast<std::size_t>(i)].defaultValue;
  loadStartupState(record);

  core.programChangeOn.store(record.programChangeOn);
  patchName = record.name;
  patchColor = record.color;
  program = record.location;
  for (int i = 0; i < tv::kParamCount; ++i) {
    core.paramValues[static_cast<std::size_t>(i)].store(record.values[static_cast<std::size_t>(i)]);
    core.midiLearnCc[static_cast<std::size_t>(i)].store(record.learned[static_cast<std::size_t>(i)]);
  }
  core.pendingValues.store(true);
}

VeyTaveloProcessor::~VeyTaveloProcessor() = default;

FUnknown* VeyTaveloProcessor::createInstance(void*) noexcept {
  try {
    auto* processor = new VeyTaveloProcessor();
    return static_cast<IAudioProcessor*>(processor);
  } catch (...) {
    return nullptr;
  }
}

tresult PLUGIN_API VeyTaveloProcessor::initialize(FUnknown* context) {
  const tresult result = AudioEffect::initialize(context);
  if (result != kResultOk)
    return result;
  try {
    addAudioOutput(reinterpret_cast<const TChar*>(u"Stereo Out"), SpeakerArr::kStereo, kMain,
                   BusInfo::kDefaultActive);
    addEventInput(reinterpret_cast<const TChar*>(u"MIDI In"), 1, kMain, BusInfo::kDefaultActive);
  } catch (...) {
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult PLUGIN_API VeyTaveloProcessor::setActive(TBool state) {
  if (!state) {
    engine.reset();
    core.soundedSinceReset.store(false);
  }
  try {
    // Activated without a set-up: the tables of the default rate, taken here rather than in process.
    if (state)
      engine.prepareWaveTables();
  } catch (...) {
    return kOutOfMemory;
  }
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API VeyTaveloProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                          SpeakerArrangement* outputs, int32 numOuts) {
  // One stereo output and no audio input is all this instrument renders.
  if (numIns != 0 || numOuts != 1 || !outputs || outputs[0] != SpeakerArr::kStereo)
    return kResultFalse;
  return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API VeyTaveloProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VeyTaveloProcessor::setupProcessing(ProcessSetup& setup) {
  // 64-bit samples would leave the 32-bit buffers null; an absurd rate would size the delay lines
  // beyond reason. Both are refused before the engine sees them.
  if (setup.symbolicSampleSize != kSample32)
    return kResultFalse;
  if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate))
    return kResultFalse;
  try {
    engine.setSampleRate(setup.sampleRate);
  } catch (...) {
    return kOutOfMemory;
  }
  return AudioEffect::setupProcessing(setup);
}

uint32 PLUGIN_API VeyTaveloProcessor::getProcessContextRequirements() {
  // Without asking, a host may send no tempo or transport at all, and tempo-synced parts would
  // run at 120 BPM.
  return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedProjectTimeMusic |
         IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API VeyTaveloProcessor::process(ProcessData& data) {
  blockFrames = std::max<int32>(data.numSamples, 0);
  block::processBlock(core, engine, data);
  return kResultOk;
}

double patchTailSeconds(const std::array<std::int32_t, tv::kParamCount>& values, double tempo) {
  const auto value = [&values](int id) {
    const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(id)];
    return std::clamp(values[static_cast<std::size_t>(id)], row.minValue, row.maxValue);
  };
  // The release is exponential with this time constant and ends 1/2048 below its start level.
  double seconds = tv::DecayTimeTable[static_cast<std::size_t>(value(tv::param::kAmpRelease))] * std::log(2049.0);
  if (value(tv::param::kChorusOn) != 0)
    seconds += 0.08;  // the longest chorus line
  if (value(tv::param::kDelayOn) != 0 && value(tv::param::kDelayDryWet) > 0) {
    const int feedback = value(tv::param::kDelayFeedback);
    if (feedback >= 127)
      return std::numeric_limits<double>::infinity();
    tempo = tv::usableTempo(tempo);
    const double beats = tv::DelayBeatTable[static_cast<std::size_t>(std::clamp(value(tv::param::kDelayTime), 0, 19))];
    // The longer side: the beat time plus at most 0.1 s of spread, within the 9 s line.
    const double echo = std::min(9.0, 60.0 / std::max(20.0, tempo) * beats + 0.1);
    // Each pass round the loop scales an echo by the feedback (ping-pong needs both lines for one);
    // they count as gone 80 dB down.
    const double period = value(tv::param::kDelayType) == tv::kDelayPingPong ? 2 * echo : echo;
    const double passes = feedback == 0 ? 0.0 : std::ceil(std::log(1e-4) / std::log(feedback / 127.0));
    seconds += echo + period * passes;
  }
  return seconds;
}

uint32 PLUGIN_API VeyTaveloProcessor::getTailSamples() {
  std::array<std::int32_t, tv::kParamCount> values{};
  for (int i = 0; i < tv::kParamCount; ++i)
    values[static_cast<std::size_t>(i)] = core.paramValues[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
  const double seconds = patchTailSeconds(values, core.hostTempo.load(std::memory_order_relaxed));
  const double rate = processSetup.sampleRate > 0 ? processSetup.sampleRate : 44100.0;
  const double samples = std::ceil(seconds * rate);
  if (!(samples < static_cast<double>(kInfiniteTail)))
    return kInfiniteTail;
  return static_cast<uint32>(samples);
}

void VeyTaveloProcessor::applyParameterChange(std::uint32_t id, double x, std::int32_t sampleOffset,
                                              IParameterChanges* outputChanges) {
  block::applyParameterChange(core, engine, id, x, sampleOffset, blockFrames, outputChanges);
}

void VeyTaveloProcessor::applyProgramChange(std::int32_t programIndex, std::int32_t sampleOffset,
                                            IParameterChanges* outputChanges) {
  block::applyProgramChange(core, engine, programIndex, sampleOffset, blockFrames, outputChanges);
}

namespace {

bool readBinary(IAttributeList* attributes, const char* key, const void*& data, uint32& size) {
  data = nullptr;
  size = 0;
  return attributes && attributes->getBinary(key, data, size) == kResultOk && (data || size == 0);
}

bool readInt(IAttributeList* attributes, const char* key, int64& value) {
  return attributes && attributes->getInt(key, value) == kResultOk;
}

bool isLearnable(int index, int64 cc) {
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(index)];
  return cc >= 1 && cc <= 119 && static_cast<int64>(row.maxValue) - row.minValue <= 4096;
}

}  // namespace

tresult PLUGIN_API VeyTaveloProcessor::notify(IMessage* message) {
  if (!message)
    return AudioEffect::notify(message);
  const char* id = message->getMessageID();
  if (!id)
    return kResultFalse;
  using Handler = tresult (VeyTaveloProcessor::*)(IMessage*);
  struct Route {
    const char* id;
    Handler handle;
  };
  static constexpr Route kRoutes[] = {
      {"VeyPatchName", &VeyTaveloProcessor::receivePatchName},
      {"VeyAllNotesOff", &VeyTaveloProcessor::receiveAllNotesOff},
      {"VeyPatchLoad", &VeyTaveloProcessor::receivePatchLoad},
      {"VeyProgram", &VeyTaveloProcessor::receiveProgram},
      {"VeyTheme", &VeyTaveloProcessor::receiveTheme},
      {"VeyEditorZoom", &VeyTaveloProcessor::receiveEditorZoom},
      {"VeyProgramBank", &VeyTaveloProcessor::receiveProgramBank},
      {"VeyProgramChangeOn", &VeyTaveloProcessor::receiveProgramChangeOn},
      {"VeyMidiLearn", &VeyTaveloProcessor::receiveMidiLearn},
  };
  try {
    for (const Route& route : kRoutes)
      if (std::strcmp(id, route.id) == 0)
        return (this->*route.handle)(message);
    // The base dereferences the attributes of a text message without a check.
    if (std::strcmp(id, "TextMessage") == 0 && !message->getAttributes())
      return kResultFalse;
    return AudioEffect::notify(message);
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult VeyTaveloProcessor::receivePatchName(IMessage* message) {
  const void* data = nullptr;
  uint32 size = 0;
  if (readBinary(message->getAttributes(), "name", data, size)) {
    // Normalised as a loaded blob's name is, so a save gives the same bytes before and after a reload.
    std::string name = normalizeToUtf8(std::string_view(static_cast<const char*>(data), size));
    // A line break would split the name into extra lines of the saved patch text.
    if (name.find_first_of("\r\n") == std::string::npos) {
      std::lock_guard<std::mutex> lock(stateMutex);
      patchName = std::move(name);
    }
  }
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveAllNotesOff(IMessage*) {
  core.pendingAllNotesOff.store(true);
  return kResultOk;
}

tresult VeyTaveloProcessor::receivePatchLoad(IMessage*) {
  core.pendingPatchLoad.store(true);
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveProgram(IMessage* message) {
  IAttributeList* attributes = message->getAttributes();
  ProgramLocation location;
  const void* data = nullptr;
  uint32 size = 0;
  if (readBinary(attributes, "bank", data, size) && size > 0)
    location.bank.assign(static_cast<const char*>(data), size);
  int64 slot = 0;
  if (readInt(attributes, "slot", slot))
    location.slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot & 0xFFFFFFFF));
  // Checked as a saved blob's location is: the id later names a folder under the presets root.
  if (location.slot < -1 || location.slot > 127 || !isSafeBankId(location.bank))
    location = ProgramLocation{};
  std::lock_guard<std::mutex> lock(stateMutex);
  program = std::move(location);
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveTheme(IMessage* message) {
  const void* data = nullptr;
  uint32 size = 0;
  std::string text;
  if (readBinary(message->getAttributes(), "theme", data, size)) {
    if (size > kMaxThemeBytes)
      return kResultOk;
    text.assign(static_cast<const char*>(data), size);
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  theme = std::move(text);
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveEditorZoom(IMessage* message) {
  int64 zoom = 0;
  if (readInt(message->getAttributes(), "zoom", zoom) && zoom >= 0 && zoom <= 2147483647) {
    std::lock_guard<std::mutex> lock(stateMutex);
    editorZoom = static_cast<std::int32_t>(zoom);
  }
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveProgramBank(IMessage* message) {
  const void* data = nullptr;
  uint32 size = 0;
  if (readBinary(message->getAttributes(), "values", data, size) && size == kProgramBankBlockBytes) {
    auto* bank = new ProgramBankBlock;
    decodeProgramBankBlock(data, size, *bank);
    core.bankExchange.publish(bank);
  }
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveProgramChangeOn(IMessage* message) {
  int64 on = 0;
  if (readInt(message->getAttributes(), "on", on))
    core.programChangeOn.store(on != 0);
  return kResultOk;
}

tresult VeyTaveloProcessor::receiveMidiLearn(IMessage* message) {
  const void* data = nullptr;
  uint32 size = 0;
  if (readBinary(message->getAttributes(), "cc", data, size) && size == tv::kParamCount * 4) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < tv::kParamCount; ++i) {
      const std::uint8_t* b = bytes + 4 * i;
      const auto cc = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                (static_cast<std::uint32_t>(b[3]) << 24));
      // Only controllers 1..119 may drive a parameter: 0 is none and 120..127 are the
      // channel-mode messages (all sound off, all notes off, ...).
      core.midiLearnCc[static_cast<std::size_t>(i)].store(isLearnable(i, cc) ? cc : 0);
    }
  }
  return kResultOk;
}

tresult PLUGIN_API VeyTaveloProcessor::getState(IBStream* stream) {
  if (!stream)
    return kResultFalse;
  try {
    ProcessorState state;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      state.patch.name = patchName;
      state.patch.color = patchColor;
      state.program = program;
      state.theme = theme;
      state.editorZoom = editorZoom;
      state.extraLines = extraLines;
    }
    state.patch.values = snapshotValues(core);
    state.volume = core.volume.load();
    // Short writes are continued; a failing or stalled stream is a failure, never a cut blob.
    const StateBlobStatus status = writeStateBlobTo(state, [stream](const std::uint8_t* data, std::size_t size) {
      const auto chunk = static_cast<int32>(std::min<std::size_t>(size, 1u << 30));
      int32 written = 0;
      if (stream->write(const_cast<std::uint8_t*>(data), chunk, &written) != kResultOk)
        return std::int64_t{-1};
      return static_cast<std::int64_t>(std::clamp(written, 0, chunk));
    });
    return status == StateBlobStatus::kOk ? kResultOk : kResultFalse;
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API VeyTaveloProcessor::setState(IBStream* stream) {
  if (!stream)
    return kResultFalse;
  try {
    ProcessorState state;
    const StateBlobStatus status = readStateBlobFrom(
        [stream](std::uint8_t* buffer, std::size_t capacity) {
          const auto chunk = static_cast<int32>(std::min<std::size_t>(capacity, 1u << 30));
          // Streams may answer their last, short read with kResultFalse and still count the bytes
          // they gave: those bytes are taken, and the first read that gives none ends the blob.
          int32 got = 0;
          stream->read(buffer, chunk, &got);
          return static_cast<std::int64_t>(std::clamp(got, 0, chunk));
        },
        state);
    if (status != StateBlobStatus::kOk)
      return kResultFalse;
    core.volume.store(state.volume);
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      patchName = std::move(state.patch.name);
      patchColor = std::move(state.patch.color);
      program = std::move(state.program);
      theme = std::move(state.theme);
      editorZoom = state.editorZoom;
      extraLines = std::move(state.extraLines);
    }
    for (int i = 0; i < tv::kParamCount; ++i)
      core.paramValues[static_cast<std::size_t>(i)].store(state.patch.values[static_cast<std::size_t>(i)]);
    // The patch fade first, then the values, which it parks until its silent point.
    core.pendingPatchLoad.store(true);
    core.pendingValues.store(true);
    return kResultOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

std::string VeyTaveloProcessor::patchNameText() const {
  std::lock_guard<std::mutex> lock(stateMutex);
  return patchName;
}

std::string VeyTaveloProcessor::themeText() const {
  std::lock_guard<std::mutex> lock(stateMutex);
  return theme;
}

ProgramLocation VeyTaveloProcessor::programLocation() const {
  std::lock_guard<std::mutex> lock(stateMutex);
  return program;
}

std::int32_t VeyTaveloProcessor::editorZoomValue() const {
  std::lock_guard<std::mutex> lock(stateMutex);
  return editorZoom;
}

}  // namespace vey
