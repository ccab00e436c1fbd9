// The edit controller as a host sees it: the parameter listing, program list and unit, MIDI mapping,
// state mirroring, the SynthEditorCore slots with their messages, and the program-change report.
#include "plugin/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/param_ids.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor.h"
#include "plugin/processor_state.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "storage/bank_catalog.h"
#include "tests/host/host_message.h"
#include "tests/host/controller_listing.h"
#include "tests/host/host_fakes.h"
#include "tests/host/plugin_session.h"
#include "tests/plugin/fake_home.h"
#include "vst/host_helpers.h"
#include "vst/string_convert.h"

namespace vey {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The array parameter is really a pointer, so the 128 units of a String128 have to be given as the
// limit.
std::string text(const String128 s) { return vst::utf16ToUtf8(s, 128); }

// A controller initialised with a host context, a recording component handler and a recording peer.
class ControllerTest : public ::testing::Test {
protected:
  // A fatal failure in here makes GoogleTest skip the test body but still run TearDown, so no case
  // goes on with a half-connected controller.
  void SetUp() override {
    ASSERT_EQ(controller->initialize(&hostContext), kResultOk);
    controller->setComponentHandler(&handler);
    ASSERT_EQ(controller->connect(&peer), kResultOk);
    // Whatever the controller sends on connecting is dropped here, so each case can compare the
    // peer's whole message list with just what it caused itself.
    peer.messages.clear();
  }
  // terminate runs while the peer, handler and host context are still alive; the controller was
  // handed the addresses of all three.
  void TearDown() override { controller->terminate(); }

  // Feeds a blob to the controller the way a host does at project load, and returns the
  // controller's answer so that refusals can be tested as well.
  tresult restore(const std::vector<std::uint8_t>& bytes) {
    host::ChunkStream stream(bytes, 1000);
    return controller->setComponentState(&stream);
  }

#ifndef _WIN32
  // Declared first, so it is in place before the controller is built and initialised, and goes
  // away only after the controller has been released.
  test::FakeHome home;  // the user's data files live here while the case runs
#endif
  host::RecordingPeer peer;
  host::RecordingHandler handler;
  host::HostContext hostContext;
  // Members are destroyed in reverse order, so being last makes this reference go first, before
  // the objects the controller was given by plain pointer.
  IPtr<VeyTaveloController> controller = owned(new VeyTaveloController());
};

using host::describeParameter;

// Expected and real parameters go through the same describeParameter and are compared as lists of
// strings, so a mismatch in order, title, steps, default, flags or unit prints as readable text.
TEST_F(ControllerTest, ListsEveryParameterInOrderWithTitlesStepsDefaultsAndFlags) {
  std::vector<std::string> expected;
  // Fields not set here stay zero from the braces, which is why the rows end in "unit 0".
  const auto add = [&](ParamID id, const std::string& title, int32 steps, double def, int32 flags) {
    ParameterInfo p{};
    p.id = id;
    vst::utf8ToUtf16(title, p.title, 128);
    p.stepCount = steps;
    p.defaultNormalizedValue = def;
    p.flags = flags;
    expected.push_back(describeParameter(p));
  };
  for (int i = 0; i < tv::kParamCount; ++i) {
    const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(i)];
    // The step count is the distance between the two ends, and the default is its position within
    // it: polyphony has 31 steps and starts 15 above its minimum, 15 / 31 = 0.483870968.
    const int32 span = row.maxValue - row.minValue;
    // 16 is the SDK's hidden flag. It is added to rows with a very wide range, such as row 86 with
    // its 65536 steps, on top of the flags from the table.
    add(static_cast<ParamID>(i), row.name, span, double(row.defaultValue - row.minValue) / span,
        row.flags | (span >= 4097 ? 16 : 0));
  }
  // The flag sums are SDK bits: 1 can be automated, 2 read only, 16 hidden. So 17 is hidden but
  // automatable, which the MIDI inputs need, and 18 is a hidden output.
  add(99, "Volume", 127, 64 / 127.0, 1);
  add(1000, "Pitch Bend", 0, 0.5, 17);
  add(1001, "Channel Pressure", 0, 0, 17);
  for (int n = 0; n < 128; ++n)
    add(static_cast<ParamID>(1100 + n), "CC " + std::to_string(n), 0, 0, 17);
  add(1300, "Last CC", 0, 0, 18);
  for (int q = 1; q <= 4; ++q)
    add(static_cast<ParamID>(1300 + q), "Voices " + std::to_string(q), 0, 0, 18);
  // 1401 is listed before 1400. The lists are compared position by position, so this order is part
  // of what is checked.
  add(1401, "Program Changed", 0, 0, 18);
  add(1400, "Program", 127, 0, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);

  // 99 table rows, the volume, pitch bend and channel pressure, 128 controllers, the last CC, four
  // voice words, and the two program parameters add up to 237.
  ASSERT_EQ(controller->getParameterCount(), 237);
  std::vector<std::string> listed;
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo p{};
    ASSERT_EQ(controller->getParameterInfo(i, p), kResultOk);
    listed.push_back(describeParameter(p));
  }
  EXPECT_EQ(listed, expected);

  // A few rows spelled out, so the expectation above cannot drift with the code.
  EXPECT_EQ(listed[0], "0 \"osc1 shape\" steps 3 default 0.666666667 flags 1 unit 0");
  EXPECT_EQ(listed[86], "86 \"midi ctrl src1\" steps 65536 default 0.687530518 flags 16 unit 0");
  EXPECT_EQ(listed[94], "94 \"polyphony\" steps 31 default 0.483870968 flags 0 unit 0");
  // 32776 is 32768 for program change plus 8 for list.
  EXPECT_EQ(listed[236], "1400 \"Program\" steps 127 default 0.000000000 flags 32776 unit 0");
}

// The list id equals the id of the Program parameter, 1400; this shared number is how the unit,
// the list and the parameter are tied together.
TEST_F(ControllerTest, OneUnitWithTheProgramListOf128Entries) {
  ASSERT_EQ(controller->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(controller->getUnitInfo(0, unit), kResultTrue);
  EXPECT_EQ(unit.id, 0);
  // -1 is the SDK's "no parent", which marks unit 0 as the root.
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(text(unit.name), "Root");
  EXPECT_EQ(unit.programListId, 1400);

  ASSERT_EQ(controller->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(controller->getProgramListInfo(0, list), kResultTrue);
  EXPECT_EQ(list.id, 1400);
  EXPECT_EQ(text(list.name), "Program");
  EXPECT_EQ(list.programCount, 128);
  String128 name{};
  for (int32 i = 0; i < 128; ++i) {
    ASSERT_EQ(controller->getProgramName(1400, i, name), kResultTrue);
    char want[16];
    // Slots count from 0 but are shown from 1, so slot 0 reads "001:----" and slot 127 "128:----";
    // the dashes stand for a slot with no patch.
    std::snprintf(want, sizeof want, "%03d:----", i + 1);
    EXPECT_EQ(text(name), want);
    // The list parameter shows the same names.
    String128 shown{};
    // 128 entries make 127 steps, so entry i sits at i / 127 and the last one at exactly 1.0.
    ASSERT_EQ(controller->getParamStringByValue(1400, i / 127.0, shown), kResultOk);
    EXPECT_EQ(text(shown), want);
  }
  // One past the end, one before the start, and an id that is a parameter but not a program list
  // must each be refused.
  EXPECT_NE(controller->getProgramName(1400, 128, name), kResultTrue);
  EXPECT_NE(controller->getProgramName(1400, -1, name), kResultTrue);
  EXPECT_NE(controller->getProgramName(1401, 0, name), kResultTrue);
}

TEST_F(ControllerTest, NormalisedValuesSurvivePlainRoundTrips) {
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo p{};
    controller->getParameterInfo(i, p);
    std::vector<double> xs = {0.0, 0.25, 0.5, 1.0};
    // A stepped parameter has to return only values that lie on a step. With 31 steps, 0.25 would
    // fall at 7.75, between two of them, so the samples are the first two, the middle and the last
    // two steps.
    if (p.stepCount > 0) {
      xs.clear();
      for (int32 k : {0, 1, p.stepCount / 2, p.stepCount - 1, p.stepCount})
        xs.push_back(double(k) / p.stepCount);
    }
    for (double x : xs) {
      const double plain = controller->normalizedParamToPlain(p.id, x);
      // The small tolerance allows for floating-point rounding in the two conversions; the
      // parameter id and the input are printed on failure.
      EXPECT_NEAR(controller->plainParamToNormalized(p.id, plain), x, 1e-12) << p.id << " at " << x;
    }
  }
  EXPECT_EQ(controller->normalizedParamToPlain(9, 0.0), -24);  // osc key shift's plain range
  EXPECT_EQ(controller->normalizedParamToPlain(9, 1.0), 24);
}

// Both tables hold the accepted inputs beside the nearest refused ones, and both check that a
// refused query leaves the caller's output variable alone.
TEST_F(ControllerTest, MidiControllerAssignmentsAndUnitsByBus) {
  const struct {
    int32 bus;
    int16 channel;
    CtrlNumber number;
    bool found;
    // A controller number maps to 1100 plus itself, so 74 gives 1174 and 127 gives 1227.
    // Aftertouch and pitch bend have ids of their own, while 130, the next number after them, has
    // none.
    ParamID id;
  } assignments[] = {
      {0, 9, 74, true, 1174},      {0, 0, 0, true, 1100},       {0, 15, 127, true, 1227},
      {0, 0, kAfterTouch, true, 1001}, {0, 0, kPitchBend, true, 1000}, {0, 0, 130, false, 0},
      {0, 0, -1, false, 0},        {1, 0, 1, false, 0},         {-1, 0, 1, false, 0},
  };
  for (const auto& a : assignments) {
    // 12345 is no parameter's id, so finding it unchanged afterwards proves that a refused query
    // wrote nothing.
    ParamID id = 12345;
    EXPECT_EQ(controller->getMidiControllerAssignment(a.bus, a.channel, a.number, id) == kResultOk, a.found)
        << a.bus << "/" << a.number;
    EXPECT_EQ(id, a.found ? a.id : 12345u);
  }
  // Every channel and number a host may ask about.
  for (int16 channel = 0; channel < 16; ++channel) {
    // The channel makes no difference: controller n gives the same parameter on all 16 channels.
    for (int n = 0; n < 128; ++n) {
      ParamID id = 0;
      ASSERT_EQ(controller->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(n), id), kResultOk);
      EXPECT_EQ(id, 1100u + n);
    }
  }

  const struct {
    MediaType type;
    BusDirection dir;
    int32 bus;
    int32 channel;
    // Only the event input bus 0 with channels 0 to 15 belongs to the unit; 16 and -1 are the
    // first channels outside on either side.
    bool found;
  } units[] = {
      {kEvent, kInput, 0, 0, true},   {kEvent, kInput, 0, 15, true},  {kEvent, kInput, 0, 16, false},
      {kEvent, kInput, 0, -1, false}, {kEvent, kInput, 1, 0, false},  {kAudio, kOutput, 0, 0, false},
      {kEvent, kOutput, 0, 0, false},
  };
  for (const auto& u : units) {
    // The root unit's id is 0, so the variable starts at 77; a start of 0 would hide a missing
    // write.
    UnitID unit = 77;
    EXPECT_EQ(controller->getUnitByBus(u.type, u.dir, u.bus, u.channel, unit) == kResultOk, u.found)
        << u.type << "/" << u.dir << "/" << u.bus << "/" << u.channel;
    EXPECT_EQ(unit, u.found ? 0 : 77);
  }
}

TEST_F(ControllerTest, InterfacesAndClassNames) {
  // Each interface is asked for through a query from the IEditController side, as a host does it,
  // so the test covers the query and not just the C++ inheritance.
  FUnknownPtr<IMidiMapping> mapping(static_cast<IEditController*>(controller.get()));
  EXPECT_TRUE(mapping);
  FUnknownPtr<IUnitInfo> units(static_cast<IEditController*>(controller.get()));
  EXPECT_TRUE(units);
  FUnknownPtr<IEditController2> controller2(static_cast<IEditController*>(controller.get()));
  EXPECT_TRUE(controller2);
  EXPECT_STREQ(controller->isA(), "VeyTaveloController");
  // With true the question also goes to the base classes, with false it is put to the class itself
  // only, so each base name must answer yes and then no.
  for (const char* base : {"EditControllerEx1", "EditController", "ComponentBase", "FObject"}) {
    EXPECT_TRUE(controller->isTypeOf(base, true)) << base;
    EXPECT_FALSE(controller->isTypeOf(base, false)) << base;
  }
  EXPECT_TRUE(controller->isTypeOf("VeyTaveloController", false));
  // Its own state in projects is the SDK's default: none.
  host::ChunkStream stream;
  EXPECT_EQ(controller->getState(&stream), kNotImplemented);
  EXPECT_EQ(controller->setState(&stream), kNotImplemented);
}

TEST_F(ControllerTest, NoViewButTheEditorsAndNoneYet) {
  EXPECT_EQ(controller->createView("other"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
  EXPECT_EQ(controller->createView("editor"), nullptr);  // no editor is linked into this suite
}

// --- state mirroring

std::vector<std::uint8_t> blobOf(const ProcessorState& state) { return writeStateBlob(state); }

// The values are chosen to differ from a fresh controller's, so that each field must really have
// travelled through the blob to pass.
TEST_F(ControllerTest, ComponentStateMirrorsTheProcessorsBlob) {
  ProcessorState state;
  state.patch.name = "Bass";
  state.patch.color = "red";
  state.patch.values[tv::param::kOscMix] = 100;
  state.patch.values[9] = -24;
  state.volume = 100;
  state.program = {"A/B", 3};
  state.theme = "{\"panel\":\"#112233\"}";
  state.editorZoom = 12000;
  state.extraLines = "vey.future=1\n";
  // Only the difference is checked: one restore, however many fields it changes, counts as one
  // change.
  const int before = controller->changeCounter;
  ASSERT_EQ(restore(blobOf(state)), kResultOk);
  EXPECT_EQ(controller->getParam(tv::param::kOscMix), 100);
  EXPECT_EQ(controller->getParam(9), -24);
  EXPECT_EQ(controller->getParam(99), 100);
  EXPECT_EQ(controller->patchName, "Bass");
  EXPECT_EQ(controller->patchColor, "red");
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"A/B", 3}));
  EXPECT_EQ(controller->theme, state.theme);
  EXPECT_EQ(controller->editorZoom, 12000);
  EXPECT_EQ(controller->changeCounter, before + 1);
  // Taking the processor's state tells the processor and the host nothing of it (these are their own
  // values); only the bank of the restored location goes over for program changes, with its list names.
  EXPECT_EQ(peer.ids(), (std::vector<std::string>{"VeyProgramBank"}));
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"programList 1400 -1"}));

  // Out-of-range volume and a negative zoom (written as its bit pattern).
  state.volume = 200;
  // Both values are read without refusing the blob, then brought into range: volume 200 ends at
  // the top, 1.0 normalised, and zoom -5 becomes 0.
  state.editorZoom = -5;
  ASSERT_EQ(restore(blobOf(state)), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(99), 1.0);
  EXPECT_EQ(controller->editorZoom, 0);
}

// Loading must be all or nothing. A blob that fails late may not leave the fields before the fault
// already applied, so each refusal is followed by a look at the whole mirrored state.
TEST_F(ControllerTest, ABlobThatCannotBeReadChangesNothing) {
  ProcessorState state;
  state.patch.name = "Kept";
  state.patch.values[tv::param::kOscMix] = 7;
  state.theme = "t";
  state.editorZoom = 5000;
  state.program = {"Keep", 1};
  // A good restore comes first, so the controller holds values that a partial load or a reset to
  // defaults would visibly overwrite.
  ASSERT_EQ(restore(blobOf(state)), kResultOk);
  const int counter = controller->changeCounter;

  std::vector<std::uint8_t> good = blobOf(state);
  std::vector<std::uint8_t> badLength = good;
  badLength[16] = 0xFF;  // the bank id's length runs past the end
  std::vector<std::uint8_t> badMagic = good;
  badMagic[0] = 'X';
  ProcessorState cutState;
  std::vector<std::uint8_t> cut = blobOf(cutState);
  // This one has an intact start and breaks only in the patch text, so it catches a reader that
  // applies fields while it is still parsing.
  cut.resize(cut.size() - 40);  // a version 4 patch text cut short
  const std::vector<std::vector<std::uint8_t>> blobs = {
      {}, {'V', 'Y', 'T', '7', 4, 0, 0}, badLength, badMagic, cut,
  };
  for (const auto& blob : blobs) {
    EXPECT_EQ(restore(blob), kResultFalse) << blob.size() << " bytes";
    EXPECT_EQ(controller->getParam(tv::param::kOscMix), 7);
    EXPECT_EQ(controller->patchName, "Kept");
    EXPECT_EQ(controller->theme, "t");
    EXPECT_EQ(controller->editorZoom, 5000);
    EXPECT_EQ(controller->currentProgram, (ProgramLocation{"Keep", 1}));
    // An unchanged counter matters as much as unchanged values, since a refused blob is not a
    // change.
    EXPECT_EQ(controller->changeCounter, counter);
  }
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);

  // A stream that never ends is refused once it passes 16 MiB, not read to exhaustion.
  host::ChunkStream endless;
  // Without a limit in the controller's read loop this case would not come back at all.
  endless.endless = true;
  EXPECT_EQ(controller->setComponentState(&endless), kResultFalse);
  std::vector<std::uint8_t> huge = good;
  // 17 << 20 is 17 MiB, just over the limit. The data begins as a readable blob and is padded with
  // line ends, so its beginning gives no cause for refusal.
  huge.resize(17u << 20, '\n');
  EXPECT_EQ(restore(huge), kResultFalse);
  EXPECT_EQ(controller->patchName, "Kept");
}

// A bad bank id does not make the blob fail: the restore still succeeds, and only the program
// location falls back to its default.
TEST_F(ControllerTest, BankIdsThatLeaveThePresetsRootNameNoProgram) {
  const struct {
    const char* bank;
    // ":factory" is accepted although "a:b" and "C:/x" are not, so a colon alone cannot be the
    // rule. "A/../../x" starts inside the root and climbs out on its second "..", so looking at
    // the first part is not enough either.
    bool kept;
  } cases[] = {
      {":factory", true}, {"A/B", true}, {"", true},        {"../x", false},   {"/x", false},
      {"C:/x", false},    {"A/../../x", false}, {"//srv/s", false}, {"a:b", false}, {"A\\..\\x", false},
  };
  for (const auto& c : cases) {
    ProcessorState state;
    state.program = {c.bank, 4};
    ASSERT_EQ(restore(blobOf(state)), kResultOk) << c.bank;
    EXPECT_EQ(controller->currentProgram, (c.kept ? ProgramLocation{c.bank, 4} : ProgramLocation{})) << c.bank;
  }
}

TEST_F(ControllerTest, AStreamsLastShortReadCounts) {
  // Hosts answer the final, short read with kResultFalse and the count they delivered.
  class ShortLastRead : public host::ChunkStream {
  public:
    using ChunkStream::ChunkStream;
    // Delivers the same bytes as the base class and changes only the result. It reads the count
    // back through the pointer, so the caller must pass one.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) SMTG_OVERRIDE {
      ChunkStream::read(buffer, numBytes, numBytesRead);
      return *numBytesRead < numBytes ? kResultFalse : kResultOk;
    }
  };
  ProcessorState state;
  state.patch.name = "Tail";
  ShortLastRead stream(blobOf(state));
  // A read loop that looked at the result before keeping the bytes would lose the end of the blob,
  // or all of it if it fits into one read.
  ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
  EXPECT_EQ(controller->patchName, "Tail");
}

// --- the SynthEditorCore slots

TEST_F(ControllerTest, EditsGoToTheHostWithPlainValuesClamped) {
  // Each parameter is tried two below and two above its range, at both ends, and one step inside
  // each end; the very wide ones get three more values from within.
  for (int id = 0; id < tv::kParamCount; ++id) {
    const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(id)];
    std::vector<std::int32_t> values = {row.minValue - 2, row.minValue, row.minValue + 1, row.maxValue - 1,
                                        row.maxValue, row.maxValue + 2};
    if (row.maxValue - row.minValue > 4096)
      values.insert(values.end(), {0, 32767, 65534});
    for (std::int32_t v : values) {
      controller->setParam(id, v);
      // The clamped value must be readable straight after the call, without any answer from the
      // host or the processor.
      EXPECT_EQ(controller->getParam(id), std::clamp(v, row.minValue, row.maxValue)) << id << " = " << v;
    }
  }
  // The loop above filled both records, and the exact comparison below needs them empty.
  handler.calls.clear();
  handler.performed.clear();

  controller->beginEdit(99);
  // 200 is clamped to 127 before it goes out, so the host hears the normalised 1 and not an
  // overshoot.
  controller->setParam(99, 200);
  controller->endEdit(99);
  EXPECT_EQ(controller->getParamNormalized(99), 1.0);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 99", "perform 99 1", "end 99"}));

  handler.calls.clear();
  // None of these ids is a table row or the volume. 1000 does exist as a host parameter, yet it
  // cannot be set through this slot: it reads as 0 and no call reaches the host.
  for (std::int32_t id : {100, 1000, -1, -99}) {
    controller->setParam(id, 5);
    EXPECT_EQ(controller->getParam(id), 0) << id;
  }
  EXPECT_TRUE(handler.calls.empty());

  controller->groupEdit(true);
  controller->groupEdit(false);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"startGroup", "finishGroup"}));
}

// Sends one message of each kind, then checks names, attributes and bytes, since the receiving
// side finds the data by exactly these names and positions.
TEST_F(ControllerTest, MessagesCarryTheirAttributesExactly) {
  // The two escaped bytes are one accented letter in UTF-8; it must come back unchanged from the
  // message's text attribute.
  controller->sendPatchName("Bass \xC3\xA9");
  controller->sendPatchLoad();
  controller->sendAllNotesOff();
  controller->sendProgram({"A/B", 5});
  // An empty bank with slot -1 stands for no program and must still be sent, with the -1 intact.
  controller->sendProgram({"", -1});
  controller->sendTheme("{\"panel\":\"#000000\"}");
  controller->sendEditorZoom(12500);
  ProgramBankBlock block;
  block.used[2] = 1;
  block.values[2][tv::param::kOscMix] = 3;
  // The last parameter of the last slot, which puts its four bytes at the very end of the message.
  block.values[127][98] = -1;
  EXPECT_TRUE(controller->sendProgramBank(block));

  ASSERT_EQ(peer.ids(), (std::vector<std::string>{"VeyPatchName", "VeyPatchLoad", "VeyAllNotesOff", "VeyProgram",
                                                  "VeyProgram", "VeyTheme", "VeyEditorZoom", "VeyProgramBank"}));
  const auto& m = peer.messages;
  EXPECT_EQ(m[0].text("name"), "Bass \xC3\xA9");
  EXPECT_TRUE(m[1].binaries.empty() && m[1].ints.empty());
  EXPECT_TRUE(m[2].binaries.empty() && m[2].ints.empty());
  EXPECT_EQ(m[3].text("bank"), "A/B");
  EXPECT_EQ(m[3].ints.at("slot"), 5);
  EXPECT_EQ(m[4].text("bank"), "");
  EXPECT_EQ(m[4].ints.at("slot"), -1);
  EXPECT_EQ(m[5].text("theme"), "{\"panel\":\"#000000\"}");
  EXPECT_EQ(m[6].ints.at("zoom"), 12500);
  const std::vector<std::uint8_t>& values = m[7].binaries.at("values");
  // 128 bytes saying which slots are used, then 128 slots of 99 values of four bytes: 128 + 50688
  // = 50816.
  ASSERT_EQ(values.size(), 50816u);
  EXPECT_EQ(values[2], 1);
  EXPECT_EQ(values[1], 0);
  // Skips the 128 used bytes and two whole slots, 128 + 2 * 99 * 4 = 920, then goes four bytes
  // further for each parameter before this one.
  const std::size_t at = 128 + (2 * 99 + tv::param::kOscMix) * 4;
  // Values are stored lowest byte first, so 3 reads 3, 0, 0, 0, and the -1 at the end reads as
  // four bytes of 0xFF.
  EXPECT_EQ(std::vector<std::uint8_t>(values.begin() + at, values.begin() + at + 4),
            (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(values.end() - 4, values.end()),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  // The program list follows the slot without an edit announced; slot -1 leaves it.
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(1400), 5 / 127.0);
  // The only call comes from the bank and carries -1 as the program index, which tells the host
  // that any name in the list may have changed.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"programList 1400 -1"}));
}

// The names shown come from the controller's own programBank and not from the block being sent,
// which is empty here.
TEST_F(ControllerTest, TheProgramBankRenamesTheListEvenWithoutAProcessor) {
  controller->programBank.used[4] = 1;
  controller->programBank.patches[4].name = "Bass";
  // 126 units and a character outside the basic plane: the pair would straddle the 127-unit cut.
  controller->programBank.patches[5].name = std::string(122, 'x') + "\xF0\x9F\x8E\xB9";
  controller->programBank.used[5] = 1;
  // With the peer gone the send must report false, but the list has to be renamed all the same,
  // because the host shows it whether or not a processor is connected.
  ASSERT_EQ(controller->disconnect(&peer), kResultOk);
  EXPECT_FALSE(controller->sendProgramBank(ProgramBankBlock{}));
  EXPECT_TRUE(peer.messages.empty());
  String128 name{};
  controller->getProgramName(1400, 4, name);
  EXPECT_EQ(text(name), "005:Bass");
  controller->getProgramName(1400, 3, name);
  EXPECT_EQ(text(name), "004:----");
  controller->getProgramName(1400, 5, name);
  std::size_t units = 0;
  // Counts UTF-16 units, not characters, up to the terminating zero. Keeping half of the pair
  // would give 127 here and leave an invalid character at the end of the name.
  while (name[units])
    ++units;
  EXPECT_EQ(units, 126u);  // 4 + 122 units; the pair did not fit whole and is left out
  EXPECT_EQ(text(name), "006:" + std::string(122, 'x'));
}

TEST_F(ControllerTest, OutputParametersDecode) {
  EXPECT_EQ(controller->getVoiceBits(), 0u);
  EXPECT_EQ(controller->getLastCc(), 0);
  // Each of the four parameters carries 16 voice bits as a fraction of 65535. The first is the
  // lowest word, so 0x0001 ends at the bottom and 0x1234 at the top of the 64-bit result.
  const std::uint32_t quarters[] = {0x0001, 0x8000, 0xFFFF, 0x1234};
  for (int q = 0; q < 4; ++q)
    controller->setParamNormalized(static_cast<ParamID>(1301 + q), quarters[q] / 65535.0);
  EXPECT_EQ(controller->getVoiceBits(), 0x1234FFFF80000001ull);
  // The number travels as a fraction of 2^20. 5 + 128 * 3 is 389, and the getter returns all of
  // it, the part above the low seven bits included.
  controller->setParamNormalized(1300, (5 + 128 * 3) / 1048576.0);
  EXPECT_EQ(controller->getLastCc(), 389);
}

// A report holds the slot in its low seven bits and a counter above them. The counter makes two
// changes to the same slot differ, so a repeated value can be told from a new change.
TEST_F(ControllerTest, ProgramChangedReportsAreTakenOnceEach) {
  controller->programBank.used[5] = 1;
  controller->programBank.patches[5].name = "Five";
  controller->programBank.patches[5].color = "blue";
  controller->bankKnown = true;
  controller->sentBankId = "B";
  // As if that bank had gone to the processor at this library state.
  controller->sentGeneration = controller->library.generation;
  controller->bankSent = true;
  const int counter = controller->changeCounter;

  // 5 + 128 = 133 is slot 5 with counter 1.
  controller->setParamNormalized(1401, (5 + 128) / 1048576.0);
  controller->setParamNormalized(1401, (5 + 128) / 1048576.0);  // the same report delivered again
  EXPECT_EQ(controller->patchName, "Five");
  EXPECT_EQ(controller->patchColor, "blue");
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"B", 5}));
  EXPECT_EQ(controller->changeCounter, counter + 1);
  // The first report changes both the name and the location, so both are sent. The one with
  // counter 2 lands on the same location and adds only the name.
  EXPECT_EQ(peer.ids(), (std::vector<std::string>{"VeyPatchName", "VeyProgram"}));

  controller->setParamNormalized(1401, (5 + 256) / 1048576.0);  // program 5 again, next counter
  EXPECT_EQ(controller->changeCounter, counter + 2);
  EXPECT_EQ(peer.ids(), (std::vector<std::string>{"VeyPatchName", "VeyProgram", "VeyPatchName"}));

  // Unused slots and a bank never chosen change nothing.
  controller->setParamNormalized(1401, (6 + 384) / 1048576.0);
  EXPECT_EQ(controller->patchName, "Five");
  // Slot 5 is still marked used and 5 + 512 brings a new counter, so only the missing bank can be
  // what stops this report.
  controller->bankKnown = false;
  controller->setParamNormalized(1401, (5 + 512) / 1048576.0);
  EXPECT_EQ(controller->changeCounter, counter + 2);
}

TEST_F(ControllerTest, AHostWritingAStoredValueInto1401AtLoadIsTakenAsAProgramChange) {
  // Hosts may write an output parameter's stored or default value back at project load. The
  // controller cannot tell that from a report: any new value is one, so a 0 after a report
  // recalls slot 0's name when slot 0 is used, and does nothing when it is not.
  controller->programBank.used[0] = 1;
  controller->programBank.patches[0].name = "Zero";
  controller->programBank.used[9] = 1;
  controller->programBank.patches[9].name = "Nine";
  controller->bankKnown = true;
  controller->sentGeneration = controller->library.generation;
  controller->bankSent = true;
  controller->setParamNormalized(1401, (9 + 128) / 1048576.0);
  EXPECT_EQ(controller->patchName, "Nine");
  controller->setParamNormalized(1401, 0.0);
  EXPECT_EQ(controller->patchName, "Zero");
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"", 0}));

  controller->programBank.used[0] = 0;
  // This report has to come between the two zeros. A 0.0 straight after the earlier 0.0 would be
  // dropped as a repeat and would show nothing about unused slots.
  controller->setParamNormalized(1401, (9 + 256) / 1048576.0);
  controller->setParamNormalized(1401, 0.0);
  EXPECT_EQ(controller->patchName, "Nine");
}

// Reads of ids outside the map give 0, and refused writes must neither send a message nor touch
// the map.
TEST_F(ControllerTest, MidiLearnReadsAndRefusesOutOfRangeIds) {
  for (std::int32_t id : {-1, -100, 99, 100})
    EXPECT_EQ(controller->getMidiLearn(id), 0) << id;
  // In turn: a parameter that cannot be learned, a controller number one above the highest
  // allowed, a negative one, a negative id, and the volume, which lies just past the table.
  for (auto [id, cc] : std::vector<std::pair<int, int>>{{86, 5}, {5, 120}, {5, -1}, {-1, 5}, {99, 5}})
    controller->setMidiLearn(id, cc);
  EXPECT_TRUE(peer.messages.empty());
  EXPECT_EQ(controller->midiLearnCc, MidiLearnMap{});
}

#ifndef _WIN32

// The result of the read is not looked at; a file that could not be read shows up as text that
// fails the comparison.
std::string readText(const std::filesystem::path& path) {
  std::string bytes;
  readWholeFile(path, bytes);
  return bytes;
}

TEST_F(ControllerTest, MidiLearnSavesTheMapAndSendsItOncePerChange) {
  controller->setMidiLearn(5, 7);
  // Learning the same controller again is no change, so it must not send a second message.
  controller->setMidiLearn(5, 7);
  EXPECT_EQ(controller->getMidiLearn(5), 7);
  ASSERT_EQ(peer.ids(), (std::vector<std::string>{"VeyMidiLearn"}));
  EXPECT_EQ(readText(home.dataRoot() / "midi_mappings.json"), "{\n  \"osc_mix\": 7\n}\n");
  const std::vector<std::uint8_t>& cc = peer.messages[0].binaries.at("cc");
  // Four bytes for each of the 99 parameters.
  ASSERT_EQ(cc.size(), 396u);
  // Entry 5 starts at byte 5 * 4 = 20, lowest byte first. With 395 of the 396 bytes zero, the 7 is
  // the only thing set.
  EXPECT_EQ(std::vector<std::uint8_t>(cc.begin() + 20, cc.begin() + 24), (std::vector<std::uint8_t>{7, 0, 0, 0}));
  EXPECT_EQ(std::count(cc.begin(), cc.end(), 0), 395);

  // 0 means not learned. It removes the entry from the file instead of writing a zero, and counts
  // as a change, so a second message goes out.
  controller->setMidiLearn(5, 0);
  EXPECT_EQ(peer.ids().size(), 2u);
  EXPECT_EQ(readText(home.dataRoot() / "midi_mappings.json"), "{}\n");
  // No temporary file stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(home.dataRoot()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Instances of one project learn into the one file: each save keeps what the others learned since it
// read the file, so every instance made afterwards holds all of it.
TEST(ControllerLearn, InstancesKeepEachOthersLearning) {
  test::FakeHome home;
  host::HostContext hostContext;
  // The peer stands before the controller so that it outlives it, as in the fixture.
  struct Instance {
    host::RecordingPeer peer;
    IPtr<VeyTaveloController> controller = owned(new VeyTaveloController());
  };
  // An ASSERT inside a lambda leaves only the lambda, which must therefore return nothing; the
  // test itself goes on.
  auto make = [&](Instance& x) {
    ASSERT_EQ(x.controller->initialize(&hostContext), kResultOk);
    ASSERT_EQ(x.controller->connect(&x.peer), kResultOk);
  };
  Instance a, b;
  make(a);
  // Both read the file before either learns, so b does not know of a's entry when it saves.
  // Writing out only its own map would lose the 20.
  make(b);
  a.controller->setMidiLearn(tv::param::kFilterFreq, 20);
  b.controller->setMidiLearn(tv::param::kOscMix, 21);
  // The entries stand in parameter order, not in the order they were learned.
  EXPECT_EQ(readText(home.dataRoot() / "midi_mappings.json"), "{\n  \"osc_mix\": 21,\n  \"filter_freq\": 20\n}\n");

  // Then both at once on two threads, each learning its own half of the learnable parameters.
  std::vector<int> learnable;
  for (int p = 0; p < tv::kParamCount; ++p)
    if (isMidiLearnable(p) && p != tv::param::kFilterFreq && p != tv::param::kOscMix) learnable.push_back(p);
  auto learnHalf = [&](Instance& x, std::size_t first) {
    // The step of 2 with first 0 or 1 gives the instances the even and the odd places, so they
    // never learn the same parameter. 1 + i % 119 stays within 1 to 119 and avoids 0, which would
    // clear the entry.
    for (std::size_t i = first; i < learnable.size(); i += 2)
      x.controller->setMidiLearn(learnable[i], static_cast<std::int32_t>(1 + i % 119));
  };
  std::thread ta([&] { learnHalf(a, 0); });
  std::thread tb([&] { learnHalf(b, 1); });
  // Both must have finished before c is made, since c is to find every entry in the file when it
  // initialises.
  ta.join();
  tb.join();

  Instance c;
  make(c);
  EXPECT_EQ(c.controller->getMidiLearn(tv::param::kFilterFreq), 20);
  EXPECT_EQ(c.controller->getMidiLearn(tv::param::kOscMix), 21);
  for (std::size_t i = 0; i < learnable.size(); ++i)
    EXPECT_EQ(c.controller->getMidiLearn(learnable[i]), static_cast<std::int32_t>(1 + i % 119)) << learnable[i];
  // Clearing in one instance clears only that entry.
  a.controller->setMidiLearn(tv::param::kFilterFreq, 0);
  MidiLearnMap onDisk;
  // Read from disk again because c took its copy before the clearing.
  loadMidiMappings(home.dataRoot(), onDisk);
  EXPECT_EQ(onDisk[tv::param::kFilterFreq], 0);
  EXPECT_EQ(onDisk[tv::param::kOscMix], 21);
  // There is no fixture here to do it, so each controller is terminated by hand while its peer and
  // the host context still exist.
  for (Instance* x : {&a, &b, &c}) x->controller->terminate();
}

// As with MIDI learn, setting the value it already has is no change: the second true adds no
// message.
TEST_F(ControllerTest, TheProgramChangeSwitchIsSavedAndSentOncePerChange) {
  EXPECT_FALSE(controller->getProgramChangeOn());
  controller->setProgramChangeOn(true);
  controller->setProgramChangeOn(true);
  EXPECT_TRUE(controller->getProgramChangeOn());
  ASSERT_EQ(peer.ids(), (std::vector<std::string>{"VeyProgramChangeOn"}));
  EXPECT_EQ(peer.messages[0].ints.at("on"), 1);
  EXPECT_EQ(readText(home.dataRoot() / "settings.json"), "{\n  \"programChange\": true\n}\n");
  controller->setProgramChangeOn(false);
  EXPECT_EQ(peer.messages.back().ints.at("on"), 0);
  EXPECT_EQ(readText(home.dataRoot() / "settings.json"), "{\n  \"programChange\": false\n}\n");
}

TEST(ControllerStart, ReadsTheUsersFilesAndTakesTheLibrarysFirstProgram) {
  test::FakeHome home;
  // ctrl_src1 belongs to parameter 86, which cannot be learned, so its entry is ignored while the
  // one beside it is taken.
  home.write("config/Vey Music/Vey Tavelo/midi_mappings.json", "{\"filter_freq\": 74, \"ctrl_src1\": 5}");
  home.write("config/Vey Music/Vey Tavelo/settings.json", "{\"programChange\": true}");
  Patch patch;
  patch.name = "Lead";
  patch.color = "red";
  patch.values[tv::param::kOscMix] = 3;
  patch.values[9] = 99;  // out of range: shown clamped
  // File names count from 1 and slots from 0, so "002.sy1" is slot 1. No "001.sy1" exists, so the
  // first program is the first slot that has a file, not slot 0.
  home.write("docs/Vey Music/Vey Tavelo/Leads/002.sy1", formatPatchText(patch));

  host::HostContext hostContext;
  IPtr<VeyTaveloController> controller = owned(new VeyTaveloController());
  ASSERT_EQ(controller->initialize(&hostContext), kResultOk);
  EXPECT_EQ(controller->getMidiLearn(tv::param::kFilterFreq), 74);
  EXPECT_EQ(controller->getMidiLearn(86), 0);
  EXPECT_TRUE(controller->getProgramChangeOn());
  EXPECT_EQ(controller->patchName, "Lead");
  EXPECT_EQ(controller->patchColor, "red");
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"Leads", 1}));
  EXPECT_EQ(controller->getParam(tv::param::kOscMix), 3);
  EXPECT_EQ(controller->getParam(9), 24);
  EXPECT_EQ(controller->changeCounter, 1);

  // The processor, made from the same folders, starts on the same program.
  ProcessorStartupRecord record;
  // The record is given a full set of default values before the processor's startup code gets it;
  // name and location are what the two sides are compared on.
  record.values = tv::defaultParamValues();
  VeyTaveloProcessor::loadStartupState(record);
  EXPECT_EQ(record.name, controller->patchName);
  EXPECT_EQ(record.location, controller->currentProgram);
  controller->terminate();

  // A factory bank comes before the user's banks.
  test::TempFolder factory;
  patch.name = "Factory One";
  factory.write("001.sy1", formatPatchText(patch));
  IPtr<VeyTaveloController> second = owned(new VeyTaveloController());
  ASSERT_EQ(second->initialize(&hostContext), kResultOk);
  // initialize has already gone through the user's folders, so this second start must replace that
  // program. Leads still exists, which makes it a real choice between the two banks.
  second->startFromLibrary(home.presetsRoot(), factory.path());
  EXPECT_EQ(second->patchName, "Factory One");
  EXPECT_EQ(second->currentProgram, (ProgramLocation{":factory", 0}));
  second->terminate();
}

// An empty home leaves the built-in patch in place, and the counter stays at 0 because nothing was
// taken over.
TEST(ControllerStart, WithoutFilesTheCoreKeepsInit) {
  test::FakeHome home;
  host::HostContext hostContext;
  IPtr<VeyTaveloController> controller = owned(new VeyTaveloController());
  ASSERT_EQ(controller->initialize(&hostContext), kResultOk);
  EXPECT_EQ(controller->patchName, "Init");
  EXPECT_EQ(controller->patchColor, "default");
  EXPECT_EQ(controller->currentProgram, ProgramLocation{});
  EXPECT_EQ(controller->changeCounter, 0);
  EXPECT_EQ(controller->midiLearnCc, MidiLearnMap{});
  EXPECT_FALSE(controller->getProgramChangeOn());
  EXPECT_EQ(controller->getParam(0), tv::ParamTable[0].defaultValue);
  // A second initialize is the base's refusal, and nothing is added twice.
  EXPECT_EQ(controller->initialize(&hostContext), kResultFalse);
  EXPECT_EQ(controller->getParameterCount(), 237);
  controller->terminate();
}


// The controller's edits and messages on the user-interface thread while the audio thread processes
// blocks with program changes and controllers; under ThreadSanitizer this shows the two meet only
// through race-free hand-overs.
TEST(ControllerThreads, EditsAndMessagesWhileTheProcessorPlays) {
  test::FakeHome home;
  // GetPluginFactory hands over a reference that the caller owns; false keeps the pointer from
  // adding another, which nobody would release.
  IPtr<IPluginFactory> factory(GetPluginFactory(), false);
  auto session = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
  ASSERT_TRUE(session && session->controller);
  FUnknownPtr<FObject> object(session->controller);
  // The cast below is unchecked, so the class name is tested first.
  ASSERT_TRUE(object && object->isTypeOf("VeyTaveloController", false));
  auto* controller = static_cast<VeyTaveloController*>(object.getInterface());
  ASSERT_EQ(session->start(48000, 256), kResultOk);
  // The one variable the two loops share directly, hence atomic.
  std::atomic<bool> done{false};

  std::thread ui([&] {
    for (int n = 0; n < 200; ++n) {
      controller->groupEdit(true);
      controller->beginEdit(n % 99);
      // n % 99 goes through the whole table twice and a little more; values outside a parameter's
      // range are clamped, so any n will do.
      controller->setParam(n % 99, n);
      controller->endEdit(n % 99);
      controller->groupEdit(false);
      controller->sendPatchName("Thread " + std::to_string(n));
      controller->sendPatchLoad();
      controller->sendProgram({"B", n % 128});
      controller->sendTheme("{}");
      controller->sendEditorZoom(n);
      ProgramBankBlock block;
      block.used[n % 128] = 1;
      controller->sendProgramBank(block);
      if (n % 20 == 0) {
        controller->setMidiLearn(5, 1 + n % 100);
        // n is a multiple of 20 here, so the switch alternates on and off, and each call is a real
        // change that saves a file and sends a message.
        controller->setProgramChangeOn(n % 40 == 0);
      }
      controller->sendAllNotesOff();
      std::vector<std::uint8_t> state;
      // The state is saved while the other thread is inside process, then fed back to the
      // controller, which closes the loop between the two halves of the plug-in.
      if (session->saveState(state)) {
        host::ChunkStream stream(state);
        controller->setComponentState(&stream);
      }
    }
    done.store(true);
  });

  host::StereoProcessData pd(256);
  int blocks = 0;
  // Runs until the other thread is done, but for at least 50 blocks, so a quick editing thread
  // cannot leave the processor almost unused.
  while (!done.load() || blocks < 50) {
    pd.prepare(256);
    pd.inputChanges.add(kProgramParamId, 0, (blocks % 128) / 127.0);
    // Goes through controllers 1 to 100, which includes each number the editing thread learns (1 +
    // n % 100), so learned controllers arrive while the map is being replaced.
    pd.inputChanges.add(kMidiCcParamIdBase + 1 + blocks % 100, 10, 0.5);
    // Note on at sample 16 and off at 200 both fall within the 256 samples, so no block ends with
    // the key held.
    pd.events.addNoteOn(16, 60, 0.9f);
    pd.events.addNoteOff(200, 60);
    ASSERT_EQ(session->processor->process(pd.data), kResultOk);
    ++blocks;
  }
  // Joining first makes the plain reads below race-free. They must show the last round, n = 199,
  // even though the state was saved and restored in each round.
  ui.join();
  EXPECT_EQ(controller->patchName, "Thread 199");
  EXPECT_EQ(controller->editorZoom, 199);
}

#endif

}  // namespace
}  // namespace vey
