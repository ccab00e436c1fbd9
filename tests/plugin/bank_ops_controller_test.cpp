// Bank and slot operations through the controller's model: the name, the counters and the current program
// that follow a load, a save, a swap, a copy and a deletion, and what the processor is told.
#include <gtest/gtest.h>

#include "plugin/bank_ops.h"
#include "plugin/editor_host_api.h"
#include "plugin/processor.h"
#include "tests/plugin/controller_fixture.h"
#include "tests/plugin/library_fixture.h"

namespace fs = std::filesystem;

namespace vey {
namespace {

// Each test works through the editor's function table on a real controller, then compares three
// views of the result: the controller's own fields, the files on disk and the messages the peer
// recorded. Set-up writes one factory bank and a bank "B" holding Lead in slot 0 and Pad in slot
// 1, scans them and empties the message record. Reading the record through sent() empties it
// again, so each comparison covers just the calls made since the previous one.
class BankOpsController : public test::ControllerFixture {
protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    tmp.write("Factory/001.sy1", test::patchFile("F1"));
    tmp.write("Lib/B/001.sy1", test::patchFile("Lead", 7));
    tmp.write("Lib/B/002.sy1", test::patchFile("Pad"));
    Library& lib = controller->library;
    lib.setPaths(tmp.path() / "Lib", tmp.path() / "Factory", "20");
    // With no recycle function set, deleting a bank has to report kDeletedPermanently, which the
    // deletion test relies on.
    lib.recycle = nullptr;
    lib.scanNow();
    api = makeEditorHostApi(controller.get());
    bank = lib.catalog.findBank(lib.root, "B");
    // Index 0 is the factory bank, and the tests pass a literal 0 for it, so "B" must come after
    // it.
    ASSERT_GE(bank, 1);
    peer.messages.clear();
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& m : peer.messages) {
      out.push_back(m.id);
      // The slot is joined to the id, as in "VeyProgram 4", so one string comparison checks both.
      // A VeyProgram message without a slot makes at() throw and fails the test.
      if (m.id == "VeyProgram") out.back().append(" ").append(std::to_string(m.ints.at("slot")));
    }
    peer.messages.clear();
    return out;
  }

  test::TempFolder tmp;
  EditorHostApi api;
  int bank = -1;
};

TEST_F(BankOpsController, LoadTakesThePatchAndItsLocation) {
  const std::int32_t changes = controller->changeCounter;
  EXPECT_FALSE(api.loadPreset(api.context, bank, 5));  // empty slot: nothing changes
  EXPECT_FALSE(api.loadPreset(api.context, -1, 0));
  EXPECT_EQ(controller->changeCounter, changes);
  EXPECT_TRUE(sent().empty());

  ASSERT_TRUE(api.loadPreset(api.context, bank, 0));
  EXPECT_EQ(controller->patchName, "Lead");
  // The 7 given to patchFile for Lead comes back as this parameter, so the load brought the values
  // over and not just the name.
  EXPECT_EQ(controller->getParam(tv::param::kOscMix), 7);
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"B", 0}));
  EXPECT_GT(controller->changeCounter, changes);
  const auto ids = sent();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "VeyPatchLoad");
  // The location, then the processor's program bank for it.
  ASSERT_GE(ids.size(), 2u);
  // Only the first and the last two messages are pinned down; what a load sends between them is
  // left open.
  EXPECT_EQ(ids[ids.size() - 2], "VeyProgram 0");
  EXPECT_EQ(ids.back(), "VeyProgramBank");
  ASSERT_TRUE(api.loadPreset(api.context, 0, 0));  // the factory bank loads
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{":factory", 0}));
}

TEST_F(BankOpsController, SaveAdvancesTheCountersAndRenamesOnlyWhenAsked) {
  Library& lib = controller->library;
  // Taken before the refused save, so the same numbers first prove that a refusal moves nothing
  // and then that one save moves each counter by exactly one.
  const std::int32_t scans = lib.scansStarted, generation = lib.generation, changes = controller->changeCounter;
  EXPECT_FALSE(api.savePreset(api.context, 0, 0, "X"));  // the factory bank
  EXPECT_EQ(test::readAll(tmp.path() / "Factory" / "001.sy1"), test::patchFile("F1"));
  EXPECT_EQ(lib.scansStarted, scans);
  EXPECT_EQ(controller->changeCounter, changes);

  // Slots count from 0 and file names from 1, so slot 4 is stored as 005.sy1. A null name keeps
  // the current one, and no VeyPatchName is sent.
  ASSERT_TRUE(api.savePreset(api.context, bank, 4, nullptr));  // keeps the name
  EXPECT_EQ(lib.scansStarted, scans + 1);
  EXPECT_EQ(lib.generation, generation + 1);
  EXPECT_EQ(controller->changeCounter, changes + 1);
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"B", 4}));
  // The bank changed on disk, so the processor gets it anew.
  EXPECT_EQ(sent(), (std::vector<std::string>{"VeyProgram 4", "VeyProgramBank"}));

  ASSERT_TRUE(api.savePreset(api.context, bank, 5, "Bright"));
  EXPECT_EQ(controller->patchName, "Bright");
  EXPECT_EQ(sent(), (std::vector<std::string>{"VeyPatchName", "VeyProgram 5", "VeyProgramBank"}));
  EXPECT_EQ(parsePatchText(test::readAll(tmp.path() / "Lib" / "B" / "006.sy1")).name, "Bright");
  EXPECT_STREQ(api.presetFile(api.context, bank, 5), pathText(tmp.path() / "Lib" / "B" / "006.sy1").c_str());
}

// A patch file keeps its name on the first line, so a line break inside the name would push the
// rest into the data. Each break character becomes one space: "\r\n" gives two spaces, and a final
// "\r" leaves one at the end.
TEST_F(BankOpsController, ATypedNameIsOneLineForTheFileTheControllerAndTheProcessor) {
  Steinberg::IPtr<VeyTaveloProcessor> processor = Steinberg::owned(new VeyTaveloProcessor());
  ASSERT_EQ(processor->initialize(&hostContext), Steinberg::kResultOk);
  // From here the peer passes messages on to a real processor. It outlives this local processor,
  // so the target is cleared before terminate.
  peer.target = processor.get();
  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {{"Lead\r\nTwo", "Lead  Two"}, {"A\nB", "A B"}, {"Pad\r", "Pad "}};
  int slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(api.savePreset(api.context, bank, slot, c.typed));
    EXPECT_EQ(controller->patchName, c.kept);
    EXPECT_EQ(processor->patchNameText(), c.kept);
    EXPECT_EQ(parsePatchText(test::readAll(tmp.path() / "Lib" / "B" / slotFileName(slot))).name, c.kept);
    ++slot;
    // The save above already left the kept name in place; a different name in between makes the
    // next call prove itself.
    api.setCurrentPatchName(api.context, "other");
    api.setCurrentPatchName(api.context, c.typed);
    EXPECT_EQ(controller->patchName, c.kept);
    EXPECT_EQ(processor->patchNameText(), c.kept);
  }
  peer.target = nullptr;
  processor->terminate();
}

TEST_F(BankOpsController, TheCurrentProgramFollowsSwapsAndDeletions) {
  ASSERT_TRUE(api.loadPreset(api.context, bank, 0));
  sent();
  ASSERT_TRUE(api.swapPresets(api.context, bank, 0, 1));
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"B", 1}));
  EXPECT_EQ(sent().front(), "VeyProgram 1");
  ASSERT_TRUE(api.swapPresets(api.context, bank, 1, 9));  // into an empty slot
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"B", 9}));
  EXPECT_EQ(parsePatchText(test::readAll(tmp.path() / "Lib" / "B" / "010.sy1")).name, "Lead");

  const std::int32_t scans = controller->library.scansStarted;
  // The swaps left Pad in slot 0 and Lead in slot 9, so slot 1 is the first gap.
  EXPECT_EQ(api.copyPreset(api.context, 0, 0, bank), 1);  // the factory's patch into the first gap
  EXPECT_EQ(controller->library.scansStarted, scans + 1);
  EXPECT_EQ(api.copyPreset(api.context, bank, 50, bank), -2);
  EXPECT_EQ(controller->library.scansStarted, scans + 1);

  ASSERT_TRUE(api.loadPreset(api.context, 0, 0));
  EXPECT_EQ(api.deleteBank(api.context, 0), 0);  // refused, yet the program no longer counts as stored
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"", -1}));
  EXPECT_TRUE(fs::exists(tmp.path() / "Factory" / "001.sy1"));

  // The copy and the refused deletion left the bank's index valid, so Lead can be loaded again
  // from slot 9.
  ASSERT_TRUE(api.loadPreset(api.context, bank, 9));
  EXPECT_EQ(api.deleteBank(api.context, bank), kDeletedPermanently);
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"", -1}));
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B"));
}

TEST_F(BankOpsController, CreateAndExportThroughTheTable) {
  const int created = api.createBank(api.context, "Mine");
  ASSERT_GE(created, 0);
  EXPECT_EQ(controller->library.catalog.banks[static_cast<std::size_t>(created)].folder,
            folderText(tmp.path() / "Lib" / "Mine"));
  tmp.mkdir("Out");
  // The export makes a folder named after the bank inside Out, and the returned path names that
  // folder.
  EXPECT_STREQ(api.exportBank(api.context, bank, pathText(tmp.path() / "Out").c_str()),
               pathText(tmp.path() / "Out" / "B").c_str());
  EXPECT_EQ(test::readAll(tmp.path() / "Out" / "B" / "002.sy1"), test::patchFile("Pad"));
}

}  // namespace
}  // namespace vey
