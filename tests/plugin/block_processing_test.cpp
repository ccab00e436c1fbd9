// Block processing against a recording engine: render boundaries, order, dispatch, requests,
// transport, output parameters and hostile blocks.
#include "plugin/block_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "tests/plugin/recording_engine.h"
#include "tests/support/alloc_counter.h"
#include "vst/host_helpers.h"

namespace vey {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Call = test::RecordingEngine::Call;

// Each test fills pd with events, parameter points and context, lets run() hand core, engine and
// pd.data to block::processBlock, then reads engine.log for what reached the engine and
// pd.outputChanges for what went back to the host. GoogleTest builds a new fixture for each test,
// but several blocks inside one test share the state of core and engine. A test with more than one
// block therefore usually clears the log and prepares pd again before the next run().
class BlockTest : public ::testing::Test {
protected:
  void SetUp() override { pd.prepare(128); }
  void run() { block::processBlock(*core, engine, pd.data); }
  // The points reported for one output parameter.
  std::vector<host::ParamValueQueue::Point> out(std::uint32_t id) {
    // A block that reported nothing for an id has no queue for it, so a missing queue and an empty
    // one both come back as an empty vector.
    host::ParamValueQueue* q = pd.outputChanges.find(id);
    return q ? q->points() : std::vector<host::ParamValueQueue::Point>{};
  }
  // The log without the assignment recomputations, which many cases do not care about.
  std::vector<Call> mainCalls() const {
    std::vector<Call> calls;
    // The remaining calls keep their order, render calls included, so a test can compare the whole
    // sequence and see where each render was cut.
    for (const Call& c : engine.log)
      if (c.what != "applyControllerAssignments")
        calls.push_back(c);
    return calls;
  }

  std::unique_ptr<ProcessorCore> core = std::make_unique<ProcessorCore>();
  test::RecordingEngine engine;
  host::StereoProcessData pd{512};
};

// The note at 37 acts at 37 / 16 * 16 = 32, which splits the block into 32 + 96 samples. The
// parameter point at 37 is not rounded and splits it into 37 + 91. In a render entry the first two
// numbers are start and length, and the last number of an entry is the position at which the call
// came.
TEST_F(BlockTest, NoteEventsActOnTheSixteenSampleGridAndParametersAtTheirOffset) {
  pd.events.addNoteOn(37, 60, 1.0f);
  run();
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"render", 0, 32, 0}, {"noteOn", 60, 127, 32}, {"render", 32, 96, 32}}));

  engine.log.clear();
  pd.prepare(128);
  pd.inputChanges.add(5, 37, 1.0);
  run();
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"render", 0, 37, 0}, {"setParameter", 5, 127, 37}, {"render", 37, 91, 37}}));
}

// On its own the note would act at grid position 32. The parameter at the same host offset goes
// first and has already moved rendering to 37, so the note acts at 37 instead of going back.
TEST_F(BlockTest, ParameterBeforeNoteAtOneOffsetAndTheRenderPositionNeverMovesBack) {
  pd.events.addNoteOn(37, 60, 1.0f);
  pd.inputChanges.add(5, 37, 0.0);
  run();
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"render", 0, 37, 0},
                                             {"setParameter", 5, 0, 37},
                                             {"noteOn", 60, 127, 37},
                                             {"render", 37, 91, 37}}));
}

// Offsets 3 and 10 both fall on grid position 0, so three notes start before the first render. Key
// 64 stays ahead of key 60 because the sort must not swap events with equal offsets.
TEST_F(BlockTest, EqualOffsetsKeepTheHostOrder) {
  pd.events.addNoteOn(10, 64, 1.0f);
  pd.events.addNoteOn(10, 60, 1.0f);
  pd.events.addNoteOn(16, 67, 1.0f);
  pd.inputChanges.add(5, 16, 0.0);  // the queue comes first at offset 16
  pd.events.addNoteOn(3, 50, 1.0f);  // out of order: sorted in front
  run();
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"noteOn", 50, 127, 0},
                                             {"noteOn", 64, 127, 0},
                                             {"noteOn", 60, 127, 0},
                                             {"render", 0, 16, 0},
                                             {"setParameter", 5, 0, 16},
                                             {"noteOn", 67, 127, 16},
                                             {"render", 16, 112, 16}}));
}

TEST_F(BlockTest, APointBeyondTheBlockIsAppliedAfterItAndReportedInsideIt) {
  // The index is the parameter and the stored value is the controller that drives it, so
  // controller 7 now moves parameter 5.
  core->midiLearnCc[5].store(7);
  pd.inputChanges.add(kMidiCcParamIdBase + 7, 200, 1.0);
  run();
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"render", 0, 128, 0}, {"controlChange", 7, 127, 128}, {"setParameter", 5, 127, 128}}));
  ASSERT_EQ(out(5).size(), 1u);
  // The engine sees the change at position 128, after the last render, but a reported offset has
  // to lie within the block, so it is limited to 128 - 1 = 127.
  EXPECT_EQ(out(5)[0].sampleOffset, 127);
  ASSERT_EQ(out(kLastCcParamId).size(), 1u);
  EXPECT_EQ(out(kLastCcParamId)[0].sampleOffset, 127);
}

TEST_F(BlockTest, VelocitiesMapToOneTo127) {
  const struct {
    float velocity;
    int expected;
  } cases[] = {{0.0f, 1}, {0.5f, 64}, {1.0f, 127}, {2.0f, 127}, {-1.0f, 1},
               {std::numeric_limits<float>::quiet_NaN(), 1}, {std::numeric_limits<float>::infinity(), 1}};
  for (const auto& c : cases) {
    engine.log.clear();
    pd.prepare(128);
    pd.events.addNoteOn(0, 60, c.velocity);
    run();
    ASSERT_EQ(engine.calls("noteOn").size(), 1u);
    EXPECT_EQ(engine.calls("noteOn")[0].b, c.expected) << c.velocity;
  }
}

TEST_F(BlockTest, NoteOffWhileThePedalIsDownOnlyMarksTheKeySustained) {
  // Pedal and key state are set directly on the engine, so the block holds nothing but the
  // note-off under test.
  engine.sustainPedal = 1;
  engine.keyHeld[60] = 1;
  pd.events.addNoteOff(0, 60);
  run();
  EXPECT_EQ(engine.keySustained[60], 1);
  EXPECT_EQ(engine.keyHeld[60], 0);
  EXPECT_TRUE(engine.calls("noteOff").empty());

  engine.sustainPedal = 0;
  pd.prepare(128);
  // 188 & 127 = 60, so a pitch above the MIDI range still indexes the 128-entry key tables within
  // bounds. With the pedal up the note-off now goes through to the engine.
  pd.events.addNoteOff(0, 60 + 128);  // the pitch is masked to a key
  run();
  ASSERT_EQ(engine.calls("noteOff").size(), 1u);
  EXPECT_EQ(engine.calls("noteOff")[0].a, 60);
  EXPECT_GE(engine.flushes, 2);
}

// Each entry makes the output unusable in a single way. Note-offs and parameters must still
// arrive, or keys would hang and values go stale, while the note-on is left out.
TEST_F(BlockTest, WithoutUsableStereoBuffersParametersAndNoteOffsStillApply) {
  // The lambda stores a pointer to this array in the block, so the array has to outlive the calls.
  // It covers a valid channel list with null channels, whereas the last entry covers a missing
  // list.
  float* null[2] = {nullptr, nullptr};
  const std::function<void(host::StereoProcessData&)> breakers[] = {
      [](host::StereoProcessData& p) { p.data.numOutputs = 0; },
      [](host::StereoProcessData& p) { p.data.outputs = nullptr; },
      [](host::StereoProcessData& p) { p.output.numChannels = 1; },
      [](host::StereoProcessData& p) { p.data.symbolicSampleSize = kSample64; },
      [&null](host::StereoProcessData& p) { p.output.channelBuffers32 = null; },
      [](host::StereoProcessData& p) { p.output.channelBuffers32 = nullptr; },
  };
  for (const auto& breakIt : breakers) {
    // Block and engine are new on each pass, so damage and log entries do not carry over; core is
    // shared by all passes.
    host::StereoProcessData p(128);
    p.prepare(128);
    breakIt(p);
    p.inputChanges.add(5, 10, 1.0);
    p.events.addNoteOn(0, 60, 1.0f);
    p.events.addNoteOff(20, 62);
    test::RecordingEngine e;
    block::processBlock(*core, e, p.data);
    // The host offsets 10 and 20 both show up as 0, since the position cannot advance when nothing
    // is rendered.
    EXPECT_EQ(e.log, (std::vector<Call>{{"setParameter", 5, 127, 0}, {"noteOff", 62, 0, 0}}));
    EXPECT_TRUE(std::isnan(p.left[0]));  // nothing written
  }
}

TEST_F(BlockTest, ControllerZeroDrivesNothingElse) {
  // A stored 0 stands for no learned controller. Controller 0 must therefore match no parameter
  // here, or it would move those that have nothing assigned. It still reaches the engine as a
  // plain controlChange.
  core->midiLearnCc[5].store(0);
  pd.inputChanges.add(kMidiCcParamIdBase + 0, 0, 1.0);
  run();
  EXPECT_EQ(engine.calls("controlChange"), (std::vector<Call>{{"controlChange", 0, 127, 0}}));
  EXPECT_TRUE(engine.calls("setParameter").empty());
  EXPECT_TRUE(out(kLastCcParamId).empty());
}

TEST_F(BlockTest, LearnedControllerDrivesItsParametersAndEveryControllerReportsLastCc) {
  core->midiLearnCc[tv::param::kOscMix].store(7);
  core->midiLearnCc[tv::param::kOscKeyShift].store(7);
  // The start value has to differ from the 0 that c = 64 maps to, because a learned controller
  // sends and reports only parameters whose value changes.
  core->paramValues[tv::param::kOscKeyShift].store(24);
  pd.inputChanges.add(kMidiCcParamIdBase + 7, 5, 0.5);  // c = 64
  run();
  EXPECT_EQ(engine.calls("setParameter"),
            (std::vector<Call>{{"setParameter", tv::param::kOscMix, 64, 5}, {"setParameter", tv::param::kOscKeyShift, 0, 5}}));
  EXPECT_EQ(core->paramValues[tv::param::kOscMix].load(), 64);
  ASSERT_EQ(out(tv::param::kOscMix).size(), 1u);
  EXPECT_DOUBLE_EQ(out(tv::param::kOscMix)[0].value, 64.0 / 127.0);
  EXPECT_DOUBLE_EQ(out(tv::param::kOscKeyShift)[0].value, 0.5);
  ASSERT_EQ(out(kLastCcParamId).size(), 1u);
  EXPECT_EQ(out(kLastCcParamId)[0].sampleOffset, 5);
  const double first = out(kLastCcParamId)[0].value;
  // The report packs the controller number into the low seven bits and a counter above them,
  // scaled by 1048576: the first report is 7 + 128 = 135, the second 7 + 256 = 263. The counter
  // makes the value differ even when the same controller moves twice.
  EXPECT_EQ(std::lround(first * 1048576.0), 7 + 128 * 1);

  // Same value again: the parameters stay, the counter still advances.
  engine.log.clear();
  pd.prepare(128);
  pd.inputChanges.add(kMidiCcParamIdBase + 7, 0, 0.5);
  run();
  EXPECT_TRUE(engine.calls("setParameter").empty());
  EXPECT_TRUE(out(tv::param::kOscMix).empty());
  ASSERT_EQ(out(kLastCcParamId).size(), 1u);
  EXPECT_EQ(std::lround(out(kLastCcParamId)[0].value * 1048576.0), 7 + 128 * 2);
  EXPECT_EQ(packedPayload(out(kLastCcParamId)[0].value), 7);
}

TEST_F(BlockTest, PatchVolumeBendAndPressurePointsReachTheEngine) {
  // Entries not listed are zero, so a gain target of 0.75 can only come from index 2. The table is
  // static because core holds just a pointer to it.
  static const float gains[128] = {0.f, 0.5f, 0.75f};
  core->volumeGainTable = gains;
  pd.inputChanges.add(tv::param::kOsc2Shape, 0, 0.25);      // 1 + floor(4 * 0.25) = 2
  pd.inputChanges.add(kVolumeParamId, 0, 2.0 / 128.0);      // volume 2
  pd.inputChanges.add(kPitchBendParamId, 0, 1.0);           // 8191
  pd.inputChanges.add(kChannelPressureParamId, 0, 0.5);      // 64
  pd.inputChanges.add(kChannelPressureParamId, 1, std::numeric_limits<double>::quiet_NaN());  // dropped
  pd.inputChanges.add(tv::param::kOscMix, 2, std::numeric_limits<double>::infinity());        // dropped
  run();
  EXPECT_EQ(engine.calls("setParameter"), (std::vector<Call>{{"setParameter", tv::param::kOsc2Shape, 2, 0}}));
  EXPECT_EQ(core->paramValues[tv::param::kOsc2Shape].load(), 2);
  EXPECT_EQ(core->volume.load(), 2);
  EXPECT_DOUBLE_EQ(engine.masterGainTarget, 0.75);
  // Bend and pressure each cause one recomputation with the current values of both, so the second
  // call still carries the bend of 8191. The NaN pressure point adds no third call.
  EXPECT_EQ(engine.calls("applyControllerAssignments"),
            (std::vector<Call>{{"applyControllerAssignments", 8191, 0, 0}, {"applyControllerAssignments", 8191, 64, 0}}));
  EXPECT_EQ(engine.flushes, 2);
}

// Adds a program bank and starts all parameters at their table defaults, so that a recalled
// program differs from the current sound only where a test makes it differ.
class ProgramChangeTest : public BlockTest {
protected:
  // Fills one slot with the defaults, replaces value 0 and marks just that slot as used. The block
  // is handed to bankExchange as a raw pointer and is not deleted here.
  void publishBankWithSlot(int slot, std::int32_t osc1Shape) {
    auto* bank = new ProgramBankBlock;
    for (int i = 0; i < tv::kParamCount; ++i)
      bank->values[static_cast<std::size_t>(slot)][static_cast<std::size_t>(i)] = tv::ParamTable[static_cast<std::size_t>(i)].defaultValue;
    bank->values[static_cast<std::size_t>(slot)][0] = osc1Shape;
    bank->used[static_cast<std::size_t>(slot)] = 1;
    core->bankExchange.publish(bank);
  }
  void programChange(int slot) {
    engine.log.clear();
    pd.prepare(128);
    // Slot numbers are normalised by 127, so 4 / 127.0 selects slot 4. Offset 8 makes a recall
    // visible in the log as a cut after eight samples.
    pd.inputChanges.add(kProgramParamId, 8, slot / 127.0);
    run();
  }
  void SetUp() override {
    // This override replaces the base version, so without the explicit call pd would not be
    // prepared.
    BlockTest::SetUp();
    for (int i = 0; i < tv::kParamCount; ++i)
      core->paramValues[static_cast<std::size_t>(i)].store(tv::ParamTable[static_cast<std::size_t>(i)].defaultValue);
  }
};

TEST_F(ProgramChangeTest, IgnoredWhenSwitchedOffOrTheSlotIsEmpty) {
  publishBankWithSlot(4, 0);
  programChange(4);  // switch off
  EXPECT_TRUE(engine.calls("setParameter").empty());
  EXPECT_EQ(pd.outputChanges.getParameterCount(), 0);

  // The bank published above is still in place, so from here on only the empty slot can be the
  // reason that nothing happens.
  core->programChangeOn.store(true);
  programChange(5);  // empty slot
  EXPECT_TRUE(engine.calls("beginPatchTransition").empty());
  EXPECT_EQ(pd.outputChanges.getParameterCount(), 0);
}

TEST_F(ProgramChangeTest, RecallsThePublishedProgramAndReportsWhatChanged) {
  core->programChangeOn.store(true);
  publishBankWithSlot(4, 0);
  programChange(4);
  auto calls = mainCalls();
  // The minimum of 101 is one render up to offset 8, one transition and 99 parameters.
  ASSERT_GE(calls.size(), 101u);
  EXPECT_EQ(calls[1], (Call{"beginPatchTransition", 0, 0, 8}));
  // All 99 parameters go to the engine although a single one changed; the host is told about the
  // changed one only.
  EXPECT_EQ(engine.calls("setParameter").size(), 99u);
  EXPECT_EQ(core->paramValues[0].load(), 0);
  ASSERT_EQ(out(0).size(), 1u);  // only osc1_shape differed
  // One queue is for parameter 0 and the other for the program-changed report.
  EXPECT_EQ(pd.outputChanges.getParameterCount(), 2);
  ASSERT_EQ(out(kProgramChangedParamId).size(), 1u);
  const double first = out(kProgramChangedParamId)[0].value;
  EXPECT_EQ(packedPayload(first), 4);

  programChange(4);
  EXPECT_TRUE(out(0).empty());
  ASSERT_EQ(out(kProgramChangedParamId).size(), 1u);
  // Recalling the same program changes no parameter but is still reported. The raw value differs
  // from the first while its payload stays 4, so the host can tell the two recalls apart.
  EXPECT_NE(out(kProgramChangedParamId)[0].value, first);
  EXPECT_EQ(packedPayload(out(kProgramChangedParamId)[0].value), 4);
}

TEST_F(ProgramChangeTest, UsesTheBlockPublishedLast) {
  core->programChangeOn.store(true);
  publishBankWithSlot(4, 1);
  publishBankWithSlot(4, 3);  // replaces the first before it was read
  programChange(4);
  EXPECT_EQ(core->paramValues[0].load(), 3);
  // Publishing and reading now alternate. Each shape differs from the one before it, so a recall
  // from an outdated block would show.
  for (std::int32_t shape : {0, 2, 1}) {
    publishBankWithSlot(4, shape);
    programChange(4);
    EXPECT_EQ(core->paramValues[0].load(), shape);
  }
}

// All requests are raised before a single block, which must take them in a fixed order at position
// 0: all notes off, transition, parameter values, then render.
TEST_F(BlockTest, RequestsAreTakenInOrderOnce) {
  static const float gains[128] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.5f};
  core->volumeGainTable = gains;
  for (int i = 0; i < tv::kParamCount; ++i)
    core->paramValues[static_cast<std::size_t>(i)].store(i % 3);
  core->volume.store(10);
  engine.keyHeld[5] = 1;
  engine.sustainPedal = 1;
  core->pendingValues.store(true);
  core->pendingPatchLoad.store(true);
  core->pendingAllNotesOff.store(true);
  core->soundedSinceReset.store(true);  // sound has played since the reset: the load fades
  run();
  const auto calls = mainCalls();
  // The 99 values are sent once, although both the value request and the patch load are pending.
  ASSERT_EQ(calls.size(), 1u + 1u + 99u + 1u);
  EXPECT_EQ(calls[0], (Call{"allNotesOff", 1, 0, 0}));
  EXPECT_EQ(calls[1], (Call{"beginPatchTransition", 0, 0, 0}));
  for (int i = 0; i < tv::kParamCount; ++i)
    EXPECT_EQ(calls[static_cast<std::size_t>(2 + i)], (Call{"setParameter", i, i % 3, 0}));
  EXPECT_EQ(engine.keyHeld[5], 0);
  EXPECT_EQ(engine.sustainPedal, 0);
  // Volume 10 picks the single non-zero entry of the table, at index 10.
  EXPECT_DOUBLE_EQ(engine.masterGainTarget, 0.5);
  EXPECT_FALSE(core->pendingValues.load() || core->pendingPatchLoad.load() || core->pendingAllNotesOff.load());

  engine.log.clear();
  pd.prepare(128);
  run();
  // A bare render shows that the first block used up the requests; a flag left set would send the
  // values again.
  EXPECT_EQ(mainCalls(), (std::vector<Call>{{"render", 0, 128, 0}}));
}

TEST_F(BlockTest, APatchLoadFadesOnlyOnceSomethingHasSounded) {
  // Runs one block with a patch load pending and tells whether it began a transition. The log is
  // cleared first so that an earlier fade cannot count.
  const auto loadFades = [this] {
    engine.log.clear();
    core->pendingPatchLoad.store(true);
    core->pendingValues.store(true);
    pd.prepare(128);
    run();
    return !engine.calls("beginPatchTransition").empty();
  };
  EXPECT_FALSE(loadFades());  // nothing played since the reset: applied at once
  // Skipping the fade does not skip the load: the full set of values is still sent.
  EXPECT_EQ(engine.calls("setParameter").size(), 99u);
  // The block just run rendered non-zero samples and so raised the flag. It is lowered again to
  // show that a running voice is enough by itself to cause a fade.
  core->soundedSinceReset.store(false);
  engine.voiceBits = 1;  // a voice still runs
  EXPECT_TRUE(loadFades());
  engine.voiceBits = 0;
  EXPECT_TRUE(loadFades());  // it has sounded (the recording engine renders non-zero samples)

  core->soundedSinceReset.store(false);
  engine.log.clear();
  pd.prepare(128);
  // An ordinary block without a load must raise the flag as well, so the load in the block after
  // it fades.
  pd.events.addNoteOn(0, 60, 1.0f);
  run();
  EXPECT_TRUE(loadFades());
}

// A context field counts only when its state bit is set. Without the bit, or with a tempo that is
// not finite or out of range, the tempo becomes 120 and not the previous value: the last case
// gives 120 right after a block at 140. Tempos of 1 and 999 are accepted, 0.5 and 1e6 are not. An
// unmarked position becomes 0.
TEST_F(BlockTest, TransportFromTheProcessContext) {
  const struct {
    uint32 state;
    double tempo;
    double position;
    double expectTempo;
    double expectPosition;
    int expectPlaying;
  } cases[] = {
      {0, 140, 3, 120, 0, 0},
      {ProcessContext::kTempoValid, 0, 0, 120, 0, 0},
      {ProcessContext::kTempoValid, std::numeric_limits<double>::infinity(), 0, 120, 0, 0},
      {ProcessContext::kTempoValid, 1e300, 0, 120, 0, 0},
      {ProcessContext::kTempoValid, 1e6, 0, 120, 0, 0},
      {ProcessContext::kTempoValid, 0.5, 0, 120, 0, 0},
      {ProcessContext::kTempoValid, 999, 0, 999, 0, 0},
      {ProcessContext::kTempoValid, 1, 0, 1, 0, 0},
      {ProcessContext::kTempoValid | ProcessContext::kPlaying, 140, 3, 140, 0, 1},
      {ProcessContext::kProjectTimeMusicValid, 140, 3.5, 120, 3.5, 0},
  };
  for (const auto& c : cases) {
    pd.context.state = c.state;
    pd.context.tempo = c.tempo;
    pd.context.projectTimeMusic = c.position;
    run();
    EXPECT_EQ(engine.tempo, c.expectTempo);
    EXPECT_EQ(engine.songPosition, c.expectPosition);
    EXPECT_EQ(engine.playing, c.expectPlaying);
  }
  // A missing context differs from one without valid bits: the former keeps the last values, here
  // 3.5, while the latter resets them.
  pd.data.processContext = nullptr;  // kept as they were
  run();
  EXPECT_EQ(engine.songPosition, 3.5);
}

// The 64 voice bits, two for each voice, are reported as four 16-bit quarters divided by 65535,
// and a quarter is sent only when it differs from what was last reported.
TEST_F(BlockTest, VoiceActivityIsReportedByChangedQuarter) {
  run();
  EXPECT_EQ(pd.outputChanges.getParameterCount(), 0);
  engine.voiceBits = 2 | (std::uint64_t{1} << 62);  // voice 0 gated, voice 31 releasing
  pd.prepare(128);
  run();
  ASSERT_EQ(out(kVoiceBitsParamId).size(), 1u);
  EXPECT_DOUBLE_EQ(out(kVoiceBitsParamId)[0].value, 2.0 / 65535.0);
  EXPECT_EQ(out(kVoiceBitsParamId)[0].sampleOffset, 0);
  EXPECT_TRUE(out(kVoiceBitsParamId + 1).empty());
  ASSERT_EQ(out(kVoiceBitsParamId + 3).size(), 1u);
  // Bit 62 is bit 62 - 48 = 14 of the last quarter, which is 0x4000.
  EXPECT_EQ(voiceQuarterFromNormalized(out(kVoiceBitsParamId + 3)[0].value), 0x4000u);
  pd.prepare(128);
  run();
  EXPECT_EQ(pd.outputChanges.getParameterCount(), 0);

  // A change in a block with nowhere to report it is reported by the next block that can.
  engine.voiceBits = 0;
  pd.prepare(128);
  // If this block recorded the new bits as reported without a list to write to, the host would go
  // on showing voices that have ended.
  pd.data.outputParameterChanges = nullptr;
  run();
  pd.prepare(128);
  pd.data.outputParameterChanges = &pd.outputChanges;
  run();
  ASSERT_EQ(out(kVoiceBitsParamId).size(), 1u);
  EXPECT_EQ(out(kVoiceBitsParamId)[0].value, 0.0);
  ASSERT_EQ(out(kVoiceBitsParamId + 3).size(), 1u);
  EXPECT_EQ(out(kVoiceBitsParamId + 3)[0].value, 0.0);
}

TEST_F(BlockTest, HostileBlocksStayInBoundsAndAllocateNothing) {
  pd.prepare(128);
  // A negative length renders nothing, and the engine gets a block length of 1 instead of 0 or
  // less. Unlike a block with unusable buffers, this one still delivers its note-on.
  pd.data.numSamples = -5;
  pd.events.addNoteOn(0, 60, 1.0f);
  pd.inputChanges.add(5, -3, 0.5);
  run();
  EXPECT_TRUE(engine.calls("render").empty());
  EXPECT_EQ(engine.blockLength, 1u);
  EXPECT_EQ(engine.calls("noteOn").size(), 1u);

  // 10 000 events in reverse order plus a parameter point for each of 200 ids.
  pd.prepare(512);
  // Offsets run from 10000 down to 1, so the sort meets its input fully reversed and most events
  // lie beyond the 512 samples.
  for (int i = 0; i < 10000; ++i) {
    if (i % 2)
      pd.events.addNoteOff(10000 - i, static_cast<int16>(i % 128));
    else
      pd.events.addNoteOn(10000 - i, static_cast<int16>(i % 128), 0.7f);
  }
  for (std::uint32_t id = 0; id < 200; ++id)
    pd.inputChanges.add(id < 99 ? id : kMidiCcParamIdBase + (id % 128), static_cast<int32>(id * 3), 0.3);
  engine.log.clear();
  // The log needs its room before counting starts, or the growth of the recording itself would be
  // counted as an allocation.
  engine.log.reserve(40000);
  std::size_t allocations = 0;
  {
    // The counter covers run() alone, because the calls() lookups below build vectors.
    test::AllocationCounter counter;
    run();
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
  std::uint64_t rendered = 0;
  for (const Call& c : engine.calls("render")) {
    // Each render must start where the one before ended. Together with the total of 512 this rules
    // out gaps, overlaps and writes past the end.
    EXPECT_EQ(c.a, static_cast<int>(rendered));
    rendered += static_cast<std::uint64_t>(c.b);
  }
  EXPECT_EQ(rendered, 512u);
  EXPECT_EQ(engine.calls("noteOn").size() + engine.calls("noteOff").size(), 10000u);
}

TEST_F(BlockTest, RecordsBeyondTheReservedRoomAreDroppedNotAllocated) {
  // The list holds note-ons only, so no priority between kinds of record applies:
  // kBlockEventReserve of them are kept and the other 4000 are counted as dropped.
  host::EventList many(kBlockEventReserve + 4000);
  for (std::size_t i = 0; i < kBlockEventReserve + 4000; ++i)
    many.addNoteOn(static_cast<int32>(i % 128), static_cast<int16>(i % 128), 0.5f);
  pd.prepare(128);
  pd.data.inputEvents = &many;
  engine.log.clear();
  engine.log.reserve(3 * kBlockEventReserve);
  std::size_t allocations = 0;
  {
    test::AllocationCounter counter;
    run();
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(engine.calls("noteOn").size(), kBlockEventReserve);
  EXPECT_EQ(core->droppedRecords, 4000u);
}

TEST_F(BlockTest, AFullBlockKeepsNoteOffsFirstThenNotesThenParameterPoints) {
  // 100 000 events: every note-off arrives, those without room at the end of the block.
  host::EventList many(100000);
  for (int i = 0; i < 50000; ++i) {
    many.addNoteOn(i % 128, static_cast<int16>(i % 128), 0.5f);
    many.addNoteOff(i % 128, static_cast<int16>(i % 128));
  }
  pd.prepare(128);
  pd.data.inputEvents = &many;
  engine.log.reserve(120000);
  run();
  EXPECT_EQ(engine.calls("noteOff").size(), 50000u);
  // The note-offs alone use up the reserved room, so no note-on finds a place. Only the 50000
  // note-ons count as dropped; note-offs without room are still applied.
  EXPECT_EQ(engine.calls("noteOn").size(), 0u);
  // Without overflow the log would end with the last render, so a final noteOff shows that the
  // surplus was applied after it.
  EXPECT_EQ(engine.log.back().what, "noteOff");
  EXPECT_EQ(core->droppedRecords, 50000u);

  // Two long automation queues cannot push out a note.
  host::ParameterChanges automation(4, 8192);
  // j / 64 spreads each queue over offsets 0 to 127. Both queues hold 8192 points, which fill the
  // room of 16384 records before the note is counted.
  for (std::uint32_t id : {3u, 4u})
    for (int j = 0; j < 8192; ++j) automation.add(id, j / 64, 0.5);
  pd.prepare(128);
  pd.data.inputParameterChanges = &automation;
  pd.data.inputEvents = &pd.events;
  pd.events.addNoteOn(64, 60, 1.0f);
  engine.log.clear();
  // Cleared by hand so that the count below covers this block alone.
  core->droppedRecords = 0;
  run();
  ASSERT_EQ(engine.calls("noteOn").size(), 1u);
  EXPECT_EQ(engine.calls("noteOn")[0].at, 64u);
  // The note takes one of the 16384 places, which leaves 16383 for points and drops one. All
  // points carry the same value, so points sent by the host reach the engine even when nothing
  // changes, unlike those from a learned controller.
  EXPECT_EQ(engine.calls("setParameter").size(), 2u * 8192 - 1);
  EXPECT_EQ(core->droppedRecords, 1u);
}

}  // namespace
}  // namespace vey
