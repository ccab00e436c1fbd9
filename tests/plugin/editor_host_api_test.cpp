// The editor host API table: its layout is pinned at compile time, entry by entry, against the list
// the editor is built for; then each entry's behaviour over a model.
#include "plugin/editor_host_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "plugin/param_ids.h"
#include "storage/data_paths.h"
#include "tests/plugin/controller_fixture.h"

namespace vey {
namespace {

using Core = SynthEditorCore*;
using i32 = std::int32_t;

// Position n of the table holds `name` with exactly this type.
#define VEY_HOST_API_ENTRY(n, name, ...)                                                   \
  static_assert(offsetof(EditorHostApi, name) == ((n) + 1) * sizeof(void*), #name " moved"); \
  static_assert(std::is_same_v<decltype(EditorHostApi::name), __VA_ARGS__>, #name " changed its signature");

static_assert(std::is_standard_layout_v<EditorHostApi>);
// Context plus the entries and nothing else: padding, or an entry added without raising the
// constant, breaks the build here.
static_assert(sizeof(EditorHostApi) == (kEditorHostApiEntries + 1) * sizeof(void*));
static_assert(offsetof(EditorHostApi, context) == 0);
static_assert(sizeof(bool) == 1);
// Numbers count entries, not pointers: the context takes the first place, so with 8-byte pointers
// entry 0 sits at byte 8 and entry 44 at byte 360. Swapping two entries of the same type still
// fails, because the offset is checked by name.
VEY_HOST_API_ENTRY(0, paramValue, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(1, beginParamEdit, void (*)(Core, i32))
VEY_HOST_API_ENTRY(2, setParamValue, void (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(3, endParamEdit, void (*)(Core, i32))
VEY_HOST_API_ENTRY(4, paramRange, void (*)(Core, i32, i32*, i32*, i32*))
VEY_HOST_API_ENTRY(5, paramName, const char* (*)(Core, i32))
VEY_HOST_API_ENTRY(6, paramLabel, const char* (*)(Core, i32))
VEY_HOST_API_ENTRY(7, paramValueText, const char* (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(8, currentPatchName, const char* (*)(Core))
VEY_HOST_API_ENTRY(9, setCurrentPatchName, void (*)(Core, const char*))
VEY_HOST_API_ENTRY(10, changeCount, i32 (*)(Core))
VEY_HOST_API_ENTRY(11, currentPatchText, const char* (*)(Core))
VEY_HOST_API_ENTRY(12, loadPatchFile, bool (*)(Core, const char*))
VEY_HOST_API_ENTRY(13, savePatchFile, bool (*)(Core, const char*))
VEY_HOST_API_ENTRY(14, libraryJson, const char* (*)(Core))
VEY_HOST_API_ENTRY(15, scanLibrary, void (*)(Core))
VEY_HOST_API_ENTRY(16, startLibraryScan, void (*)(Core))
VEY_HOST_API_ENTRY(17, pollLibrary, i32 (*)(Core))
VEY_HOST_API_ENTRY(18, isLibraryScanning, bool (*)(Core))
VEY_HOST_API_ENTRY(19, takeLibraryNotice, const char* (*)(Core))
VEY_HOST_API_ENTRY(20, libraryFolder, const char* (*)(Core))
VEY_HOST_API_ENTRY(21, loadPreset, bool (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(22, savePreset, bool (*)(Core, i32, i32, const char*))
VEY_HOST_API_ENTRY(23, presetFile, const char* (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(24, createBank, i32 (*)(Core, const char*))
VEY_HOST_API_ENTRY(25, swapPresets, bool (*)(Core, i32, i32, i32))
VEY_HOST_API_ENTRY(26, copyPreset, i32 (*)(Core, i32, i32, i32))
VEY_HOST_API_ENTRY(27, deleteBank, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(28, exportBank, const char* (*)(Core, i32, const char*))
VEY_HOST_API_ENTRY(29, importPaths, const char* (*)(Core, const char*))
VEY_HOST_API_ENTRY(30, paramMidiCc, i32 (*)(Core, i32))
VEY_HOST_API_ENTRY(31, setParamMidiCc, void (*)(Core, i32, i32))
VEY_HOST_API_ENTRY(32, lastMidiCc, i32 (*)(Core))
VEY_HOST_API_ENTRY(33, initPatch, void (*)(Core))
VEY_HOST_API_ENTRY(34, voiceActivity, std::uint64_t (*)(Core))
VEY_HOST_API_ENTRY(35, currentPreset, void (*)(Core, i32*, i32*))
VEY_HOST_API_ENTRY(36, allNotesOff, void (*)(Core))
VEY_HOST_API_ENTRY(37, instanceTheme, const char* (*)(Core))
VEY_HOST_API_ENTRY(38, setInstanceTheme, void (*)(Core, const char*))
VEY_HOST_API_ENTRY(39, programChangeEnabled, bool (*)(Core))
VEY_HOST_API_ENTRY(40, setProgramChangeEnabled, void (*)(Core, i32))
VEY_HOST_API_ENTRY(41, mouseWheelInverted, bool (*)(Core))
VEY_HOST_API_ENTRY(42, setMouseWheelInverted, void (*)(Core, i32))
VEY_HOST_API_ENTRY(43, instanceEditorZoom, i32 (*)(Core))
VEY_HOST_API_ENTRY(44, setInstanceEditorZoom, void (*)(Core, i32))
#undef VEY_HOST_API_ENTRY

TEST(EditorHostApi, AnEmptyTableHasOnlyNullEntries) {
  const EditorHostApi api;
  const unsigned char zeros[sizeof api] = {};
  EXPECT_EQ(std::memcmp(&api, zeros, sizeof api), 0);
}

using HostApi = test::ControllerFixture;

TEST_F(HostApi, EveryEntryIsFilledOverAModelAndNoneWithout) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  // The cast matters: the context is the address of the SynthEditorCore base inside the
  // controller, which need not equal the controller's own address.
  EXPECT_EQ(api.context, static_cast<SynthEditorCore*>(controller.get()));
  // Function pointers of different types cannot be walked with an index, so the table is copied
  // into an array of plain pointers. Slot 0 is the context, hence the loop starts at 1 and the
  // message subtracts 1 to give the entry number used in the list above.
  void* slots[kEditorHostApiEntries + 1];
  std::memcpy(slots, &api, sizeof api);
  for (int i = 1; i <= kEditorHostApiEntries; ++i) EXPECT_NE(slots[i], nullptr) << "entry " << i - 1;
  const EditorHostApi none = makeEditorHostApi(nullptr);
  const unsigned char zeros[sizeof none] = {};
  EXPECT_EQ(std::memcmp(&none, zeros, sizeof none), 0);
}

TEST_F(HostApi, ParameterIdsAndValuesAreCheckedOrClamped) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  controller->setParam(kVolumeParamId, 77);
  handler.calls.clear();
  EXPECT_EQ(api.paramValue(api.context, 99), 77);
  // 100 and -1 are the nearest ids outside the range at either end; both read as 0.
  EXPECT_EQ(api.paramValue(api.context, 100), 0);
  EXPECT_EQ(api.paramValue(api.context, -1), 0);
  // Values are held to each parameter's own range, not a common one: 9 becomes 4 for id 14, 200
  // becomes 127 for id 99, and -100 becomes -24 for id 9.
  api.setParamValue(api.context, 14, 9);
  EXPECT_EQ(controller->getParam(14), 4);
  api.setParamValue(api.context, 99, 200);
  EXPECT_EQ(controller->getParam(99), 127);
  api.setParamValue(api.context, 9, -100);
  EXPECT_EQ(controller->getParam(9), -24);
  // A write to an id that does not exist must be dropped before the host hears of it, so the
  // length of the call log may not change.
  const std::size_t edits = handler.calls.size();
  api.setParamValue(api.context, 100, 5);
  api.setParamValue(api.context, -1, 5);
  EXPECT_EQ(handler.calls.size(), edits);
  api.beginParamEdit(api.context, 19);
  api.endParamEdit(api.context, 19);
  EXPECT_EQ(handler.calls.back(), "end 19");

#ifndef _WIN32  // learning saves the user's mapping file, which only the native cases keep in a home of their own
  api.setParamMidiCc(api.context, 5, 7);
  EXPECT_EQ(api.paramMidiCc(api.context, 5), 7);
#endif
  api.setParamMidiCc(api.context, -1, 7);
  EXPECT_EQ(api.paramMidiCc(api.context, -1), 0);
  EXPECT_EQ(api.paramMidiCc(api.context, 99), 0);
}

// Whole-patch changes while the editor holds a knob's gesture: the host sees, per parameter, gestures that
// open and close in turn, never one inside another, and every value inside one.
TEST_F(HostApi, AWholePatchChangeInsideAKnobGestureLeavesGesturesBalancedAndUnnested) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  // The file is saved before any edits, so loading it later puts a complete patch over the value
  // the held knob has just set.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vey-gesture-test.sy1";
  ASSERT_TRUE(api.savePatchFile(api.context, file.string().c_str()));
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The lambdas hold references to api and file, both of which outlive the array. A failed
  // ASSERT_TRUE inside one leaves only that lambda, so the trace is still checked afterwards.
  const Case cases[] = {
      {"Initialize patch", [&] { api.initPatch(api.context); }},
      {"a patch file loaded", [&] { ASSERT_TRUE(api.loadPatchFile(api.context, file.string().c_str())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handler.calls.clear();
    // Parameter 19 is the held knob. It is set to 40, the whole patch changes underneath it, then
    // it is set to 50, all before the one end call.
    api.beginParamEdit(api.context, 19);
    api.setParamValue(api.context, 19, 40);
    c.change();
    api.setParamValue(api.context, 19, 50);
    api.endParamEdit(api.context, 19);
    // Whether a gesture is open, per parameter id. An id not seen before reads as false, so its
    // first call has to be a begin.
    std::map<int, bool> open;
    int beginsOf19 = 0;
    for (const std::string& call : handler.calls) {
      char what[16] = {};
      int id = -1;
      // The width 15 leaves room for the terminating zero in what[16]. Log lines that are not a
      // word followed by a number are skipped, since they belong to no gesture.
      if (std::sscanf(call.c_str(), "%15s %d", what, &id) != 2) continue;
      const std::string kind = what;
      if (kind == "begin") {
        EXPECT_FALSE(open[id]) << "a gesture inside an open one: " << call;
        open[id] = true;
        beginsOf19 += id == 19;
      } else if (kind == "end") {
        EXPECT_TRUE(open[id]) << "an end without its begin: " << call;
        open[id] = false;
      } else if (kind == "perform") {
        EXPECT_TRUE(open[id]) << "a value outside any gesture: " << call;
      }
    }
    for (const auto& [id, isOpen] : open) EXPECT_FALSE(isOpen) << "left open: " << id;
    // A second begin would mean the patch change closed the user's gesture and opened its own for
    // 19, which the alternation check alone would accept.
    EXPECT_EQ(beginsOf19, 1);
    EXPECT_EQ(handler.calls.back(), "end 19");
    EXPECT_EQ(controller->getParam(19), 50);
  }
  std::filesystem::remove(file);
}

TEST_F(HostApi, MetadataFollowsTheModel) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  std::int32_t min = 9, max = 9, reset = 9;
  api.paramRange(api.context, 0, &min, &max, &reset);
  EXPECT_EQ((std::vector<std::int32_t>{min, max, reset}), (std::vector<std::int32_t>{0, 3, 1}));
  api.paramRange(api.context, 99, &min, nullptr, nullptr);  // null outputs are left alone
  api.paramRange(api.context, 99, nullptr, nullptr, &reset);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(reset, 64);
  EXPECT_STREQ(api.paramName(api.context, 99), "volume");
  controller->setParam(tv::param::kEffectType, 3);
  EXPECT_STREQ(api.paramLabel(api.context, 80), "bit depth");
  controller->setParam(tv::param::kEffectType, 4);
  EXPECT_STREQ(api.paramLabel(api.context, 80), "unused");
  controller->setParam(tv::param::kEffectType, 6);
  EXPECT_STREQ(api.paramValueText(api.context, 81, 96), "+51%");
  EXPECT_STREQ(api.paramValueText(api.context, 43, 0), "0.08 Hz");
  // The sync switch changes the unit, not the stored value: 0 for parameter 43 reads "0.08 Hz"
  // while it is off and "16 bars" once on.
  controller->setParam(tv::param::kLfo1TempoSync, 1);
  EXPECT_STREQ(api.paramValueText(api.context, 43, 0), "16 bars");
  EXPECT_STREQ(api.paramValueText(api.context, 48, 0), "0.08 Hz");  // the other LFO's switch is off
}

TEST_F(HostApi, BorrowedTextsLiveAsLongAsTheTableSays) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  const char* name = api.paramName(api.context, 3);
  const char* text = api.paramValueText(api.context, 3, 0);
  const std::string copy = text;
  // Entries that do not use the shared text leave it alone...
  api.paramValue(api.context, 3);
  api.paramLabel(api.context, 81);
  api.currentPatchName(api.context);
  api.changeCount(api.context);
  api.instanceTheme(api.context);
  api.libraryJson(api.context);
  // Two char pointers are compared by address here, so this says the shared text has not moved;
  // the next line compares its characters with the copy.
  EXPECT_EQ(api.paramValueText(api.context, 3, 0), text);
  EXPECT_EQ(text, copy);
  // ...and the next of the seven that share it takes it over.
  const char* patch = api.currentPatchText(api.context);
  // From the call above, text may no longer be read; patch is now the valid pointer. The patch
  // text opens with the name on a line of its own.
  EXPECT_EQ(std::string(patch).substr(0, 5), "Init\n");
  EXPECT_STREQ(name, "osc2 fine tune");  // static text outlives everything
  // The name's own text changes only with the name.
  const char* current = api.currentPatchName(api.context);
  api.paramValueText(api.context, 0, 0);
  EXPECT_STREQ(current, "Init");
  api.setCurrentPatchName(api.context, "Other");
  EXPECT_STREQ(api.currentPatchName(api.context), "Other");
}

TEST_F(HostApi, NullTextsAndTheBankEntriesAnswerTheirFailureResults) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  Core c = api.context;
  api.setCurrentPatchName(c, nullptr);
  EXPECT_STREQ(api.currentPatchName(c), "");
  EXPECT_FALSE(api.loadPatchFile(c, nullptr));
  EXPECT_FALSE(api.savePatchFile(c, nullptr));
  EXPECT_FALSE(api.loadPatchFile(c, ""));
  EXPECT_FALSE(api.savePatchFile(c, ""));

  // Bank indexes past the end or below zero must be answered, not followed. The failure result
  // differs by entry: false, an empty text, -2 from copyPreset, 0 from deleteBank.
  EXPECT_FALSE(api.loadPreset(c, 9999, 0));
  EXPECT_FALSE(api.savePreset(c, -1, 0, nullptr));
  EXPECT_STREQ(api.presetFile(c, 9999, 0), "");
  EXPECT_FALSE(api.swapPresets(c, 9999, 0, 1));
  EXPECT_EQ(api.copyPreset(c, -1, 0, 0), -2);
  EXPECT_EQ(api.deleteBank(c, 9999), 0);
  EXPECT_STREQ(api.exportBank(c, 0, nullptr), "");
  EXPECT_STREQ(api.importPaths(c, nullptr), "patches=0");
  api.currentPreset(c, nullptr, nullptr);
  EXPECT_EQ(api.lastMidiCc(c), 0);
  EXPECT_EQ(api.voiceActivity(c), 0u);
}

TEST_F(HostApi, LibraryEntriesListScanAndFindTheCurrentPreset) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  Core c = api.context;
  EXPECT_EQ(std::string(api.libraryFolder(c)), pathText(controller->library.root));
  // If the library is not loaded yet, asking for the listing scans it first, so loaded must be
  // true afterwards whatever came before.
  const std::string listing = api.libraryJson(c);
  EXPECT_EQ(listing.rfind("{\"root\":", 0), 0u) << listing;
  EXPECT_TRUE(controller->library.loaded);
  api.startLibraryScan(c);
  EXPECT_TRUE(api.isLibraryScanning(c));
  std::int32_t generation = 0;
  // Scanning stays true until pollLibrary collects the result, so waiting without polling would
  // never finish. The bound of 2000 ticks of 5 ms gives up after about 10 seconds.
  for (int tick = 0; tick < 2000 && api.isLibraryScanning(c); ++tick) {
    generation = api.pollLibrary(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(api.isLibraryScanning(c));
  EXPECT_GE(generation, 1);
  EXPECT_STREQ(api.takeLibraryNotice(c), "");

  // Starting from 7 shows that -1 is really written when there is no answer, not left over.
  std::int32_t bank = 7, slot = 7;
  api.currentPreset(c, &bank, &slot);  // no current program
  EXPECT_EQ(bank, -1);
  EXPECT_EQ(slot, -1);
  // The program is remembered by bank name, not index. When no bank has that name the slot is -1
  // too, although 3 would be a valid slot number.
  controller->currentProgram = ProgramLocation{"No Such Bank", 3};
  bank = slot = 7;
  api.currentPreset(c, &bank, &slot);
  EXPECT_EQ(bank, -1);
  EXPECT_EQ(slot, -1);
  api.currentPreset(c, nullptr, nullptr);
#ifndef _WIN32  // the fake home's library holds the one "User" bank a fresh root gets
  controller->currentProgram = ProgramLocation{"User", 5};
  api.currentPreset(c, &bank, &slot);
  EXPECT_EQ(bank, controller->library.catalog.findBank(controller->library.root, "User"));
  EXPECT_GE(bank, 0);
  EXPECT_EQ(slot, 5);
#endif
}

TEST_F(HostApi, InstanceSettingsSendOnlyChanges) {
  const EditorHostApi api = makeEditorHostApi(controller.get());
  Core c = api.context;
  // -30 is clamped to 0, which the zoom already was, so no message goes out: the first message
  // checked below carries 5000.
  api.setInstanceEditorZoom(c, -30);
  EXPECT_EQ(api.instanceEditorZoom(c), 0);
  api.setInstanceEditorZoom(c, 5000);
  api.setInstanceEditorZoom(c, 5000);
  EXPECT_EQ(api.instanceEditorZoom(c), 5000);
  api.setInstanceTheme(c, "{\"panel\":\"#102030\"}");
  api.setInstanceTheme(c, "{\"panel\":\"#102030\"}");
  EXPECT_STREQ(api.instanceTheme(c), "{\"panel\":\"#102030\"}");
  api.setInstanceTheme(c, nullptr);  // clears it
  EXPECT_STREQ(api.instanceTheme(c), "");
  api.allNotesOff(c);
  // Seven calls, four messages: the clamped zoom and the two repeats send nothing, clearing the
  // theme is a change and sends, and allNotesOff sends without any value to compare.
  EXPECT_EQ(peer.ids(), (std::vector<std::string>{"VeyEditorZoom", "VeyTheme", "VeyTheme", "VeyAllNotesOff"}));
  EXPECT_EQ(peer.messages[0].ints.at("zoom"), 5000);

  api.initPatch(c);
  EXPECT_STREQ(api.currentPatchName(c), "INIT");
  EXPECT_EQ(api.changeCount(c), controller->changeCounter);

#ifndef _WIN32  // these write the user's settings file
  api.setProgramChangeEnabled(c, 5);
  api.setProgramChangeEnabled(c, 1);
  EXPECT_TRUE(api.programChangeEnabled(c));
  EXPECT_EQ(peer.ids().back(), "VeyProgramChangeOn");
  // The wheel setting is one for the whole process: two tables see one value.
  VeyTaveloController other;
  const EditorHostApi second = makeEditorHostApi(&other);
  // The old value is put back through the second table, since a process-wide setting left flipped
  // would carry over into later tests in the same process.
  const bool was = api.mouseWheelInverted(c);
  api.setMouseWheelInverted(c, was ? 0 : 7);
  EXPECT_EQ(second.mouseWheelInverted(second.context), !was);
  second.setMouseWheelInverted(second.context, was);
  EXPECT_EQ(api.mouseWheelInverted(c), was);
#endif
}

TEST(HostApiWithoutPeer, EntriesThatSendStillChangeTheModel) {
#ifndef _WIN32
  // Declared before the controller so the temporary home is in place when it initializes and is
  // still there when it is destroyed.
  test::FakeHome home;
#endif
  host::HostContext context;
  // No peer is connected to this controller, so an entry that would send a message has nobody to
  // send to and must still update its own state.
  Steinberg::IPtr<VeyTaveloController> controller = Steinberg::owned(new VeyTaveloController());
  ASSERT_EQ(controller->initialize(&context), Steinberg::kResultOk);
  const EditorHostApi api = makeEditorHostApi(controller.get());
  Core c = api.context;
  api.setCurrentPatchName(c, "Quiet");
  api.initPatch(c);
  // Has to follow initPatch, which resets the whole patch and would overwrite the 3.
  api.setParamValue(c, 19, 3);
  api.setInstanceTheme(c, "{}");
  api.setInstanceEditorZoom(c, 300);
  api.allNotesOff(c);
  EXPECT_STREQ(api.currentPatchName(c), "INIT");
  EXPECT_EQ(api.paramValue(c, 19), 3);
  EXPECT_STREQ(api.instanceTheme(c), "{}");
  EXPECT_EQ(api.instanceEditorZoom(c), 300);
#ifndef _WIN32
  api.setParamMidiCc(c, 5, 9);
  api.setProgramChangeEnabled(c, 1);
  EXPECT_EQ(api.paramMidiCc(c, 5), 9);
  EXPECT_TRUE(api.programChangeEnabled(c));
#endif
  controller->terminate();
}

}  // namespace
}  // namespace vey
