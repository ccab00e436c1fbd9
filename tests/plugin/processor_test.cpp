// The processor through its SDK interfaces: buses, set-up, requirements, messages, the program
// bank hand-over under concurrency, and zero allocations inside process.
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor_state.h"
#include "tests/host/plugin_session.h"
#include "tests/support/alloc_counter.h"
#include "vst/host_helpers.h"
#include "vst/string_convert.h"

namespace vey {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Goes through the factory and the SDK interfaces like a host, and keeps a pointer to the concrete
// class to look at the state behind them.
class ProcessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    factory = owned(GetPluginFactory());
    session = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
    ASSERT_TRUE(session);
    // Not owned: the session keeps the component alive. The downcast holds because the session was
    // created with the processor's own class id.
    processor = static_cast<VeyTaveloProcessor*>(session->component);
  }
  // Takes over the caller's reference and releases it after the call, so a message can be sent
  // only once.
  tresult send(IMessage* message) {
    const tresult result = session->connection->notify(message);
    message->release();
    return result;
  }
  // The size is passed along, so the data needs no terminator and may hold zero bytes.
  tresult sendBinary(const char* id, const char* key, const void* data, std::size_t size) {
    IMessage* m = host::makeMessage(id);
    host::setBinary(m, key, data, size);
    return send(m);
  }
  tresult sendInt(const char* id, const char* key, std::int64_t value) {
    IMessage* m = host::makeMessage(id);
    host::setInt(m, key, value);
    return send(m);
  }
  const ProcessorCore& core() const { return processor->coreState(); }

  // Declared before the session, which is therefore destroyed first.
  IPtr<IPluginFactory> factory;
  std::unique_ptr<host::PluginSession> session;
  VeyTaveloProcessor* processor = nullptr;
};

TEST_F(ProcessorTest, NewProcessorStartsWithTheInitPatchPending) {
  EXPECT_EQ(processor->patchNameText(), "Init");
  // An empty bank and slot -1 stand for no program.
  EXPECT_EQ(processor->programLocation(), (ProgramLocation{"", -1}));
  EXPECT_EQ(core().volume.load(), 64);
  // The start-up values are only marked as waiting; the engine gets them in the first block.
  EXPECT_TRUE(core().pendingValues.load());
  for (int i = 0; i < tv::kParamCount; ++i)
    EXPECT_EQ(core().paramValues[static_cast<std::size_t>(i)].load(), tv::ParamTable[static_cast<std::size_t>(i)].defaultValue);
  TUID controller;
  ASSERT_EQ(session->component->getControllerClassId(controller), kResultOk);
  EXPECT_TRUE(FUnknownPrivate::iidEqual(controller, VeyTaveloControllerUID.toTUID()));
}

TEST_F(ProcessorTest, BusesAreOneStereoOutputAndOneEventInput) {
  EXPECT_EQ(session->component->getBusCount(kAudio, kInput), 0);
  ASSERT_EQ(session->component->getBusCount(kAudio, kOutput), 1);
  ASSERT_EQ(session->component->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(session->component->getBusCount(kEvent, kOutput), 0);
  BusInfo info{};
  ASSERT_EQ(session->component->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(vst::utf16ToUtf8(info.name, 128), "Stereo Out");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
  ASSERT_EQ(session->component->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(vst::utf16ToUtf8(info.name, 128), "MIDI In");
  EXPECT_EQ(info.channelCount, 1);

  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement mono = SpeakerArr::kMono;
  // Refused in turn: a mono output, an input bus the plug-in does not have, and no output at all.
  // Only a single stereo output is accepted.
  EXPECT_EQ(session->processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(session->processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(session->processor->setBusArrangements(nullptr, 0, nullptr, 0), kResultFalse);
  EXPECT_EQ(session->processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  // Starts as 0, so the stereo value below can come only from the call.
  SpeakerArrangement arr = 0;
  EXPECT_EQ(session->processor->getBusArrangement(kOutput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
}

TEST_F(ProcessorTest, SetupAcceptsOnlyThirtyTwoBitSamplesAtSaneRates) {
  EXPECT_EQ(session->processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(session->processor->canProcessSampleSize(kSample64), kResultFalse);
  // The NaN rate matters because every ordered comparison with NaN is false: a test that only asks
  // whether the rate is too low or too high would let it pass.
  const struct {
    int32 size;
    double rate;
    tresult expected;
  } cases[] = {{kSample32, 44100, kResultOk}, {kSample32, 48000, kResultOk}, {kSample32, 96000, kResultOk},
               {kSample64, 48000, kResultFalse}, {kSample32, 0, kResultFalse}, {kSample32, 1e9, kResultFalse},
               {kSample32, std::nan(""), kResultFalse}, {kSample32, -48000, kResultFalse}};
  for (const auto& c : cases) {
    ProcessSetup setup{kRealtime, c.size, 512, c.rate};
    EXPECT_EQ(session->processor->setupProcessing(setup), c.expected) << c.rate;
  }
  FUnknownPtr<IProcessContextRequirements> requirements(session->component);
  ASSERT_TRUE(requirements);
  EXPECT_EQ(requirements->getProcessContextRequirements(), 0x444u);
  EXPECT_EQ(session->processor->getLatencySamples(), 0u);
}

// Invalid names, themes and zooms leave the old value standing, whereas a program message always
// replaces the location, with none if it is not valid.
TEST_F(ProcessorTest, MessagesChangeOnlyWhatTheyCarryWhenValid) {
  EXPECT_EQ(sendBinary("VeyPatchName", "name", "Warm Pad", 8), kResultOk);
  EXPECT_EQ(processor->patchNameText(), "Warm Pad");
  sendBinary("VeyPatchName", "name", "a\n5,127", 7);  // would add lines to the saved patch
  sendBinary("VeyPatchName", "name", "b\r", 2);
  EXPECT_EQ(processor->patchNameText(), "Warm Pad");
  // A Windows-1252 name is kept as the UTF-8 a reload of the saved blob gives, so saves agree.
  sendBinary("VeyPatchName", "name", "Caf\xE9", 4);
  EXPECT_EQ(processor->patchNameText(), "Caf\xC3\xA9");
  // Save, load and save again must give the same bytes, so a name that changed its encoding on
  // reload would show.
  std::vector<std::uint8_t> saved, reloaded;
  ASSERT_TRUE(session->saveState(saved));
  ASSERT_EQ(session->loadState(saved), kResultOk);
  ASSERT_TRUE(session->saveState(reloaded));
  EXPECT_EQ(reloaded, saved);

  // Without attributes the location becomes none, and a slot on its own goes with the empty bank.
  EXPECT_EQ(send(host::makeMessage("VeyProgram")), kResultOk);
  EXPECT_EQ(processor->programLocation(), (ProgramLocation{"", -1}));
  sendInt("VeyProgram", "slot", 5);
  EXPECT_EQ(processor->programLocation(), (ProgramLocation{"", 5}));
  IMessage* m = host::makeMessage("VeyProgram");
  host::setBinary(m, "bank", "A/B", 3);
  host::setInt(m, "slot", 3);
  send(m);
  EXPECT_EQ(processor->programLocation(), (ProgramLocation{"A/B", 3}));
  // A bank id that would lead outside the presets root is no location, as when read from a blob.
  for (const char* bank : {"../x", "C:/x", "//srv/s", "a\\b", "a//b"}) {
    // The location held A/B before the first of these, so the result shows that a bad bank id
    // clears it and does not keep the old one.
    IMessage* escape = host::makeMessage("VeyProgram");
    host::setBinary(escape, "bank", bank, std::strlen(bank));
    host::setInt(escape, "slot", 3);
    send(escape);
    EXPECT_EQ(processor->programLocation(), (ProgramLocation{"", -1})) << bank;
  }
  // 128 is the first number past the last slot, 127. 0x100000005 is wider than 32 bits, and the
  // expected slot 5 is its low half.
  for (std::int64_t bad : {500LL, 128LL, -2LL, 0x100000005LL}) {
    sendInt("VeyProgram", "slot", bad);
    EXPECT_EQ(processor->programLocation(), (ProgramLocation{"", bad == 0x100000005LL ? 5 : -1})) << bad;
  }

  sendBinary("VeyTheme", "theme", "{\"panel\":\"#000000\"}", 19);
  EXPECT_EQ(processor->themeText(), "{\"panel\":\"#000000\"}");
  // One byte above the limit: the theme is dropped whole, not cut, and the one before stays.
  std::string huge(kMaxThemeBytes + 1, 'x');
  sendBinary("VeyTheme", "theme", huge.data(), huge.size());
  EXPECT_EQ(processor->themeText(), "{\"panel\":\"#000000\"}");
  // A message without a theme clears it, unlike one that is too large.
  send(host::makeMessage("VeyTheme"));
  EXPECT_EQ(processor->themeText(), "");

  // 2147483648 is one more than a 32-bit signed integer can hold. Both values are refused, so the
  // zoom is still 0.
  for (std::int64_t zoom : {-1LL, 2147483648LL})
    sendInt("VeyEditorZoom", "zoom", zoom);
  EXPECT_EQ(processor->editorZoomValue(), 0);
  sendInt("VeyEditorZoom", "zoom", 5000);
  EXPECT_EQ(processor->editorZoomValue(), 5000);

  // Any number other than 0 switches on.
  sendInt("VeyProgramChangeOn", "on", 2);
  EXPECT_TRUE(core().programChangeOn.load());
  sendInt("VeyProgramChangeOn", "on", 0);
  EXPECT_FALSE(core().programChangeOn.load());
  // These two only raise flags. No block has run here, so both are still set when they are
  // checked.
  send(host::makeMessage("VeyAllNotesOff"));
  send(host::makeMessage("VeyPatchLoad"));
  EXPECT_TRUE(core().pendingAllNotesOff.load());
  EXPECT_TRUE(core().pendingPatchLoad.load());
}

TEST_F(ProcessorTest, MidiLearnMapKeepsOnlyLearnableControllers) {
  // The index is a parameter id and the value a controller number, with 0 for nothing learned.
  std::int32_t map[99] = {};
  map[0] = 7;
  map[1] = 120;   // channel-mode message
  map[2] = -3;
  // 119 is the highest number accepted; 120 above is the lowest refused.
  map[3] = 119;
  map[tv::param::kCtrlSrc1] = 7;  // a row of 65537 values cannot be learned
  // The full map is 99 * 4 = 396 bytes; 392 is one entry short, and then not even the valid first
  // entry is taken.
  sendBinary("VeyMidiLearn", "cc", map, 392);  // wrong size: ignored
  EXPECT_EQ(core().midiLearnCc[0].load(), 0);
  // With the right size each entry is judged by itself: the bad ones become 0 and the good ones
  // beside them are kept.
  sendBinary("VeyMidiLearn", "cc", map, sizeof(map));
  EXPECT_EQ(core().midiLearnCc[0].load(), 7);
  EXPECT_EQ(core().midiLearnCc[1].load(), 0);
  EXPECT_EQ(core().midiLearnCc[2].load(), 0);
  EXPECT_EQ(core().midiLearnCc[3].load(), 119);
  EXPECT_EQ(core().midiLearnCc[tv::param::kCtrlSrc1].load(), 0);
}

TEST_F(ProcessorTest, ProgramBankOfTheExactSizeIsPublishedAndOtherIdsGoToTheBase) {
  ProgramBankBlock bank;
  bank.used[2] = 1;
  bank.values[2][5] = -77;
  const std::vector<std::uint8_t> bytes = encodeProgramBankBlock(bank);
  // 128 bytes of used flags plus 128 programs of 99 four-byte values: 128 + 50688 = 50816.
  ASSERT_EQ(bytes.size(), 50816u);
  // One byte too few and one too many are both refused, so nothing is published before the exact
  // size arrives.
  sendBinary("VeyProgramBank", "values", bytes.data(), bytes.size() - 1);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  sendBinary("VeyProgramBank", "values", longer.data(), longer.size());
  // The test plays the audio thread's part here, taking over whatever was published. That works
  // because no block is running at the same time.
  auto& exchange = const_cast<ProgramBankExchange&>(core().bankExchange);
  exchange.acquire();
  EXPECT_EQ(exchange.current(), nullptr);
  sendBinary("VeyProgramBank", "values", bytes.data(), bytes.size());
  exchange.acquire();
  ASSERT_NE(exchange.current(), nullptr);
  EXPECT_EQ(exchange.current()->values[2][5], -77);

  // Ids the processor does not know are answered with kResultFalse.
  EXPECT_EQ(send(host::makeMessage("VeyFoo")), kResultFalse);
  EXPECT_EQ(send(host::makeMessage("TextMessage")), kResultFalse);
  EXPECT_NE(session->connection->notify(nullptr), kResultOk);
}

TEST_F(ProcessorTest, StateOfANewInstanceAndItsRoundTripThroughAnotherInstance) {
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(session->saveState(blob));
  // Four letters and five 32-bit words, low byte first, make 24 bytes, so the patch text starts at
  // offset 24.
  const std::uint8_t header[] = {'V', 'Y', 'T', '7', 4, 0, 0, 0, 64, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_GE(blob.size(), sizeof(header));
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), blob.begin()));
  // The text compared is 31 bytes long: 5 + 14 + 8 + 4 for its four lines, from offset 24 up to
  // 55.
  EXPECT_EQ(std::string(blob.begin() + 24, blob.begin() + 55), "Init\ncolor=default\nver=112\n0,2\n");

  // Change what the state holds, through messages and a block.
  sendBinary("VeyPatchName", "name", "Bells", 5);
  sendBinary("VeyTheme", "theme", "{}", 2);
  sendInt("VeyEditorZoom", "zoom", 5000);
  IMessage* m = host::makeMessage("VeyProgram");
  host::setBinary(m, "bank", ":factory", 8);
  host::setInt(m, "slot", 3);
  send(m);
  // Parameter changes reach the saved state only by way of process, so a block has to run before
  // the save.
  ASSERT_EQ(session->start(48000, 128), kResultOk);
  host::StereoProcessData pd(128);
  pd.prepare(128);
  // Values are normalised: 1.0 becomes 127 for the oscillator mix, and 0.0 on the line below
  // becomes volume 0.
  pd.inputChanges.add(tv::param::kOscMix, 0, 1.0);
  pd.inputChanges.add(kVolumeParamId, 0, 0.0);
  session->processor->process(pd.data);
  ASSERT_TRUE(session->saveState(blob));

  auto other = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
  auto* restored = static_cast<VeyTaveloProcessor*>(other->component);
  // A new processor starts with this flag set. Clearing it makes the check further down prove that
  // loading raised it.
  const_cast<ProcessorCore&>(restored->coreState()).pendingValues.store(false);
  ASSERT_EQ(other->loadState(blob), kResultOk);
  EXPECT_EQ(restored->patchNameText(), "Bells");
  EXPECT_EQ(restored->themeText(), "{}");
  EXPECT_EQ(restored->editorZoomValue(), 5000);
  EXPECT_EQ(restored->programLocation(), (ProgramLocation{":factory", 3}));
  EXPECT_EQ(restored->coreState().paramValues[tv::param::kOscMix].load(), 127);
  EXPECT_EQ(restored->coreState().volume.load(), 0);
  EXPECT_TRUE(restored->coreState().pendingPatchLoad.load());
  EXPECT_TRUE(restored->coreState().pendingValues.load());
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(other->saveState(again));
  // Byte equality also covers whatever is not compared field by field above.
  EXPECT_EQ(again, blob);
}

TEST_F(ProcessorTest, StateStreamsThatFailOrTrickle) {
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(session->saveState(blob));
  host::ChunkStream trickle({}, 7);  // the host takes seven bytes per write
  // A short write is no error: getState has to go on with the rest until the whole blob is out.
  EXPECT_EQ(session->component->getState(&trickle), kResultOk);
  EXPECT_EQ(trickle.bytes, blob);
  host::ChunkStream failing;
  // The stream gives up partway, and getState must report that instead of a success with a cut
  // blob.
  failing.failAfter = 100;
  EXPECT_EQ(session->component->getState(&failing), kResultFalse);
  EXPECT_EQ(session->component->getState(nullptr), kResultFalse);

  // The blob holds "Init", so the name tells whether a load took effect: "Kept" means nothing was
  // changed.
  sendBinary("VeyPatchName", "name", "Kept", 4);
  host::ChunkStream oneByte(blob, 1);
  EXPECT_EQ(session->component->setState(&oneByte), kResultOk);
  EXPECT_EQ(processor->patchNameText(), "Init");

  // Hosts whose streams answer the last, short read with kResultFalse and a correct count.
  sendBinary("VeyPatchName", "name", "Kept", 4);
  // The sizes give one short read for the whole blob, reads of 4096 bytes, and many full reads
  // before the short one. The count decides, not the result code.
  for (const int32 chunk : {1 << 30, 4096, 100}) {
    host::ChunkStream shortFalse(blob, chunk);
    shortFalse.falseOnShortRead = true;
    EXPECT_EQ(session->component->setState(&shortFalse), kResultOk) << chunk;
  }
  EXPECT_EQ(processor->patchNameText(), "Init");

  sendBinary("VeyPatchName", "name", "Kept", 4);
  // No bytes, a cut magic, a magic with another last letter, and 22 bytes, which end inside the
  // 24-byte header.
  const std::vector<std::vector<std::uint8_t>> refused = {
      {}, {'V', 'Y', 'T'}, {'V', 'Y', 'T', '8', 1, 0, 0, 0}, std::vector<std::uint8_t>(blob.begin(), blob.begin() + 22)};
  for (const auto& bytes : refused) {
    EXPECT_EQ(session->loadState(bytes), kResultFalse);
    EXPECT_EQ(processor->patchNameText(), "Kept");
  }
  host::ChunkStream endless;
  // A stream that never reports its end must be given up on, or the load would not return.
  endless.endless = true;
  EXPECT_EQ(session->component->setState(&endless), kResultFalse);
  EXPECT_EQ(session->component->setState(nullptr), kResultFalse);
  EXPECT_EQ(processor->patchNameText(), "Kept");
}

// Shows both ends of a run: the waiting start-up values arrive with the first block, and
// deactivation clears what was played but not the patch.
TEST_F(ProcessorTest, FirstBlockGivesTheEngineTheStartUpPatchAndDeactivationSilences) {
  ASSERT_EQ(session->start(48000, 128), kResultOk);
  host::StereoProcessData pd(128);
  pd.prepare(128);
  pd.inputChanges.add(kMidiCcParamIdBase + 64, 0, 1.0);  // sustain pedal down
  pd.events.addNoteOn(0, 60, 0.8f);
  // The key is released while the pedal is down, so it has to move from held to sustained and the
  // note goes on.
  pd.events.addNoteOff(64, 60);
  session->processor->process(pd.data);
  const tv::Engine& engine = processor->engineState();
  for (int i = 0; i < tv::kParamCount; ++i)
    EXPECT_EQ(engine.rawParams()[static_cast<std::size_t>(i)], tv::ParamTable[static_cast<std::size_t>(i)].defaultValue);
  EXPECT_EQ(engine.sampleRate(), 48000.0);
  EXPECT_EQ(engine.sustainPedal, 1);
  EXPECT_EQ(engine.keySustained[60], 1);
  EXPECT_EQ(engine.keyHeld[60], 0);
  EXPECT_EQ(engine.masterGainTarget, 1.0);  // volume 64

  // Without this a pedal or key left down would still sound when the host activates the plug-in
  // again.
  session->stop();  // setActive(false)
  EXPECT_EQ(engine.sustainPedal, 0);
  EXPECT_EQ(engine.keySustained[60], 0);
  EXPECT_EQ(engine.voiceActivityBits(), 0u);
  // The parameters survive, so the next activation plays the same patch.
  EXPECT_EQ(engine.rawParams()[tv::param::kFilterFreq], tv::ParamTable[tv::param::kFilterFreq].defaultValue);
}

// Notes start on a 32-frame grid, rounded down: offset 37 begins at frame 32. Frames 0 to 31 must
// be exactly zero, and some of frames 32 to 36 must not be.
TEST_F(ProcessorTest, ANoteOnTheRealEngineSoundsFromItsGridPoint) {
  ASSERT_EQ(session->start(48000, 128), kResultOk);
  host::StereoProcessData pd(128);
  pd.prepare(128);
  pd.events.addNoteOn(37, 60, 1.0f);
  session->processor->process(pd.data);
  for (int i = 0; i < 32; ++i)
    ASSERT_EQ(pd.left[static_cast<std::size_t>(i)], 0.0f) << i;
  // Sound already between the grid point and the note's own offset.
  float early = 0;
  for (int i = 32; i < 37; ++i)
    early = std::max(early, std::fabs(pd.left[static_cast<std::size_t>(i)]));
  EXPECT_GT(early, 0.0f);
  EXPECT_NE(processor->engineState().voiceActivityBits(), 0u);
}

// A project's patch loaded into a new instance, then a note at the very first frame; `settleBlocks`
// silent blocks may run before the note. With `echoesBefore` the instance first held a patch with
// 2 s echoes for a silent second (nothing sounded, so the project's patch still applies at once).
// RMS of the left channel in the windows 0-10, 25-35, 100-110 and 200-210 ms after the note.
std::array<double, 4> loadedNoteLevels(IPluginFactory* factory, int settleBlocks, bool echoesBefore = false) {
  // Every call works on a new session, so two results differ only by the arguments and not by what
  // an earlier call played.
  auto session = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
  ProcessorState state;
  state.patch.name = "Loaded";
  state.patch.values = tv::defaultParamValues();
  state.patch.values[tv::param::kFilterFreq] = 70;
  state.patch.values[tv::param::kOscMix] = 0;
  state.patch.values[tv::param::kAmpGain] = 90;
  // Without LFOs a second of silence changes nothing the note depends on.
  state.patch.values[tv::param::kLfo1On] = 0;
  state.patch.values[tv::param::kLfo2On] = 0;
  // Echoes a quarter beat (125 ms) after the note, at the level of the note.
  state.patch.values[tv::param::kDelayOn] = 1;
  // 125 ms lies between the window at 100 ms and the one at 200 ms, so the first three hear the
  // note alone and the last one the echo as well. A wrong echo time shows only there.
  state.patch.values[tv::param::kDelayTime] = 5;
  state.patch.values[tv::param::kDelayDryWet] = 64;
  state.patch.values[tv::param::kDelayFeedback] = 0;
  state.volume = 30;  // below the default: the master gain has to come down from unity
  // 480 frames are 10 ms at 48 kHz, the width of one window.
  host::StereoProcessData pd(480);
  if (echoesBefore) {
    // Differs from the project's patch in echo time and volume only, the two values that could
    // still be gliding after the load.
    ProcessorState before = state;
    before.patch.values[tv::param::kDelayTime] = 19;  // 4 beats
    before.volume = 64;
    EXPECT_EQ(session->loadState(writeStateBlob(before)), kResultOk);
    EXPECT_EQ(session->start(48000, 480), kResultOk);
    // 100 blocks of 10 ms make the silent second.
    for (int b = 0; b < 100; ++b) {
      pd.prepare(480);
      session->processor->process(pd.data);
    }
  }
  // With echoes before, this load reaches a processor that is already running; otherwise it comes
  // before the start, as when a project is opened.
  EXPECT_EQ(session->loadState(writeStateBlob(state)), kResultOk);
  if (!echoesBefore) {
    EXPECT_EQ(session->start(48000, 480), kResultOk);
  }
  for (int b = 0; b < settleBlocks; ++b) {
    pd.prepare(480);
    session->processor->process(pd.data);
  }
  std::vector<float> left;
  // 25 blocks are 250 ms, enough for the last window, which ends at 210 ms.
  for (int b = 0; b < 25; ++b) {
    pd.prepare(480);
    if (b == 0)
      pd.events.addNoteOn(0, 60, 0.8f);
    session->processor->process(pd.data);
    left.insert(left.end(), pd.left.begin(), pd.left.begin() + 480);
  }
  std::array<double, 4> levels{};
  const int starts[] = {0, 25, 100, 200};
  for (int w = 0; w < 4; ++w) {
    double sum = 0;
    // A millisecond is 48 frames, so the window at 25 ms covers frames 1200 to 1679.
    for (int i = starts[w] * 48; i < (starts[w] + 10) * 48; ++i) sum += double(left[std::size_t(i)]) * left[std::size_t(i)];
    levels[std::size_t(w)] = std::sqrt(sum / 480);
  }
  return levels;
}

// The load smooths nothing: master gain, cutoff, amp gain and echo time stand at the patch's values
// from the first frame, as they do a second later.
TEST_F(ProcessorTest, AProjectsFirstNotePlaysTheLoadedPatchAtFullLevelFromTheStart) {
  for (const bool echoesBefore : {false, true}) {
    // No block runs between load and note here, so any smoothing after the load would lower or
    // raise the early windows.
    const std::array<double, 4> loaded = loadedNoteLevels(factory, 0, echoesBefore);
    const std::array<double, 4> settled = loadedNoteLevels(factory, 100, echoesBefore);  // a second after the load
    for (std::size_t w = 0; w < 4; ++w) {
      // Two silent renders would agree as well; this floor rules that out.
      EXPECT_GT(settled[w], 0.002) << w;
      // The tolerance is relative, 3 percent of the settled level, because the windows differ in
      // loudness.
      EXPECT_NEAR(loaded[w], settled[w], 0.03 * settled[w]) << "window " << w << (echoesBefore ? " after echoes" : "");
    }
  }
}

TEST_F(ProcessorTest, TheTailCoversReleaseAndEchoesAndSilentBlocksAreFlagged) {
  ASSERT_EQ(session->start(48000, 256), kResultOk);
  // Loads the default patch with the given changes into the running session and asks for the tail.
  // Each call replaces the whole patch, so changes do not add up from one to the next.
  const auto tailOf = [this](std::initializer_list<std::pair<int, std::int32_t>> changes) {
    ProcessorState state;
    state.patch.values = tv::defaultParamValues();
    for (const auto& [id, v] : changes) state.patch.values[static_cast<std::size_t>(id)] = v;
    EXPECT_EQ(session->loadState(writeStateBlob(state)), kResultOk);
    return session->processor->getTailSamples();
  };
  using namespace tv::param;
  const uint32 plain = tailOf({});
  EXPECT_GT(plain, 0u);
  EXPECT_LT(plain, 48000u * 60);
  EXPECT_GT(tailOf({{kAmpRelease, 127}}), plain);
  // The delay is on but mixed in at 0, so it must not lengthen the tail.
  EXPECT_EQ(tailOf({{kDelayOn, 1}, {kDelayDryWet, 0}}), plain);  // no echo is heard
  // No block has run yet, so the beat is the half second of 120 BPM: fourteen passes are 7 s,
  // clearly more than the 5 s asked for below.
  const uint32 echoes = tailOf({{kDelayOn, 1}, {kDelayTime, 12}, {kDelayFeedback, 64}});
  EXPECT_GT(echoes, plain + 48000u * 5);  // a beat at 120 BPM, fourteen passes to fall 80 dB
  EXPECT_GT(tailOf({{kDelayOn, 1}, {kDelayTime, 12}, {kDelayFeedback, 64}, {kDelayType, 2}}), echoes);
  // At full feedback the echoes do not die away, so no finite number would be right.
  EXPECT_EQ(tailOf({{kDelayOn, 1}, {kDelayFeedback, 127}}), kInfiniteTail);

  // A slower host tempo stretches the echoes.
  host::StereoProcessData pd(256);
  pd.prepare(256);
  pd.context.state = ProcessContext::kTempoValid;
  pd.context.tempo = 60.0;
  pd.data.processContext = &pd.context;
  // The tempo comes with a block, so one has to run before the tail is asked for again.
  session->processor->process(pd.data);
  // One bit for each channel: 1 + 2 = 3.
  EXPECT_EQ(pd.output.silenceFlags, 3u);  // nothing played: exactly silent
  // At 60 BPM a beat lasts a second instead of half of one, so the same patch rings longer.
  EXPECT_GT(tailOf({{kDelayOn, 1}, {kDelayTime, 12}, {kDelayFeedback, 64}}), echoes);

  pd.prepare(256);
  pd.events.addNoteOn(0, 60, 1.0f);
  session->processor->process(pd.data);
  // A block with sound must clear both bits, or a host could skip it as silent.
  EXPECT_EQ(pd.output.silenceFlags, 0u);
}

TEST_F(ProcessorTest, ProcessAllocatesNothingUnderALoadedBlock) {
  ASSERT_EQ(session->start(48000, 512), kResultOk);
  host::StereoProcessData pd(512);
  // The later rounds begin with voices still sounding, so notes also arrive when voices are in
  // use.
  for (int round = 0; round < 3; ++round) {
    pd.prepare(512);
    for (int i = 0; i < 64; ++i) {
      pd.events.addNoteOn(i * 8, static_cast<int16>(40 + i), 0.8f);
      // Each note-off names the key seven further on. In the first round the offs for i = 0 to 56
      // thus come before their note-on, and the last seven, for keys 40 to 46, after it.
      pd.events.addNoteOff(i * 8 + 4, static_cast<int16>(40 + (i + 7) % 64));
    }
    // The offsets run from 0 to 490, so the changes are spread across the 512 frames.
    for (std::uint32_t id = 0; id < 99; ++id)
      pd.inputChanges.add(id, static_cast<int32>(id * 5), 0.4);
    pd.inputChanges.add(kPitchBendParamId, 100, 0.7);
    pd.inputChanges.add(kMidiCcParamIdBase + 1, 200, 0.3);
    std::size_t allocations = 0;
    {
      // The counter lives in a scope of its own, so filling the event and parameter lists, which
      // may allocate, is not counted.
      test::AllocationCounter counter;
      EXPECT_EQ(session->processor->process(pd.data), kResultOk);
      allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u) << "round " << round;
    for (int i = 0; i < 512; ++i)
      ASSERT_TRUE(std::isfinite(pd.left[static_cast<std::size_t>(i)]) && std::isfinite(pd.right[static_cast<std::size_t>(i)]));
    EXPECT_EQ(pd.output.silenceFlags, 0u);
  }
}

// Saves while the audio thread changes programs every 32-frame block; each saved blob must hold one
// whole program. Run under ThreadSanitizer too.
TEST_F(ProcessorTest, ASaveDuringProgramChangesHoldsOneWholeProgram) {
  ASSERT_EQ(session->start(48000, 32), kResultOk);
  // Without this switch the program parameter would change nothing and every save would hold the
  // same values.
  sendInt("VeyProgramChangeOn", "on", 1);
  ProgramBankBlock bank;
  bank.used[0] = bank.used[1] = 1;
  // Program 0 holds every parameter's minimum and program 1 every maximum, so counting the values
  // at maximum is enough to tell a whole program from a mixed one.
  for (int i = 0; i < tv::kParamCount; ++i) {
    bank.values[0][static_cast<std::size_t>(i)] = tv::ParamTable[static_cast<std::size_t>(i)].minValue;
    bank.values[1][static_cast<std::size_t>(i)] = tv::ParamTable[static_cast<std::size_t>(i)].maxValue;
  }
  const auto bytes = encodeProgramBankBlock(bank);
  sendBinary("VeyProgramBank", "values", bytes.data(), bytes.size());

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    host::StereoProcessData pd(32);
    // At least four blocks run, even if the saves are over early.
    for (int n = 0; !done.load() || n < 4; ++n) {
      pd.prepare(32);
      // The program number is normalised by 127, so this alternates between programs 0 and 1.
      pd.inputChanges.add(kProgramParamId, 0, (n % 2) / 127.0);
      session->processor->process(pd.data);
      blocks.store(n + 1);
    }
  });
  while (blocks.load() < 2) std::this_thread::yield();
  int mixed = 0, firstMixedAtMax = -1;
  for (int n = 0; n < 500; ++n) {
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(session->saveState(blob));
    ProcessorState state;
    ASSERT_TRUE(readStateBlob(blob.data(), blob.size(), state));
    // A whole program gives 0 or the full number of parameters; anything between means the save
    // caught values of both.
    int atMax = 0;
    for (int i = 0; i < tv::kParamCount; ++i)
      atMax += state.patch.values[static_cast<std::size_t>(i)] == tv::ParamTable[static_cast<std::size_t>(i)].maxValue;
    // The count rises only for a mixed save, because && stops before it otherwise, and only the
    // first one is remembered for the message.
    if (atMax != 0 && atMax != tv::kParamCount && mixed++ == 0)
      firstMixedAtMax = atMax;
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(mixed, 0) << "the first mixed save held " << firstMixedAtMax << " values at their maximum";
}

// The user-interface thread sends messages and program banks while the audio thread processes
// blocks with program changes; run under ThreadSanitizer this shows the hand-over is race-free.
TEST_F(ProcessorTest, MessagesAndBankHandOverWhileProcessing) {
  ASSERT_EQ(session->start(48000, 256), kResultOk);
  sendInt("VeyProgramChangeOn", "on", 1);
  std::atomic<bool> done{false};
  std::atomic<int> published{0};

  std::thread ui([&] {
    for (int n = 0; n < 300; ++n) {
      ProgramBankBlock bank;
      // Each bank fills only one slot, and the value stored is the slot's own number, which makes
      // it easy to recognise later.
      bank.used[n % 128] = 1;
      bank.values[n % 128][5] = n % 128;
      const auto bytes = encodeProgramBankBlock(bank);
      sendBinary("VeyProgramBank", "values", bytes.data(), bytes.size());
      // Stored after the bank was sent, so the audio thread asks for slots that have been
      // published. A newer bank may have replaced it by then, which is why the loop below checks
      // no values.
      published.store(n % 128);
      sendBinary("VeyPatchName", "name", "Stress", 6);
      sendInt("VeyEditorZoom", "zoom", n);
      std::int32_t map[99] = {};
      // Runs from 1 to 100, inside the range of controllers that can be learned.
      map[5] = 1 + n % 100;
      sendBinary("VeyMidiLearn", "cc", map, sizeof(map));
      send(host::makeMessage(n % 2 ? "VeyPatchLoad" : "VeyAllNotesOff"));
      std::vector<std::uint8_t> state;
      // Saving from this thread reads the same values that the audio thread is writing.
      session->saveState(state);
    }
    done.store(true);
  });

  host::StereoProcessData pd(256);
  int blocks = 0;
  // Runs until the other thread has finished, and for at least 50 blocks.
  while (!done.load() || blocks < 50) {
    pd.prepare(256);
    const int slot = published.load();
    pd.inputChanges.add(kProgramParamId, 0, slot / 127.0);
    pd.inputChanges.add(kMidiCcParamIdBase + 1 + blocks % 100, 10, 0.5);
    pd.events.addNoteOn(16, 60, 0.9f);
    pd.events.addNoteOff(200, 60);
    session->processor->process(pd.data);
    ++blocks;
  }
  // The checks read what the other thread wrote, so they must wait until it has ended.
  ui.join();
  EXPECT_EQ(processor->patchNameText(), "Stress");
  // The loop's last n is 299.
  EXPECT_EQ(processor->editorZoomValue(), 299);

  // Once published and followed by a program change, the last bank is the one read.
  pd.prepare(256);
  pd.inputChanges.add(kProgramParamId, 0, (299 % 128) / 127.0);
  session->processor->process(pd.data);
  pd.prepare(256);
  pd.inputChanges.add(kProgramParamId, 0, (299 % 128) / 127.0);
  session->processor->process(pd.data);
  // 299 % 128 = 43: the last bank filled slot 43 and stored 43 as its value 5.
  EXPECT_EQ(core().paramValues[5].load(), 299 % 128);
}

}  // namespace
}  // namespace vey
