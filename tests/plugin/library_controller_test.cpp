// The library inside the controller: the start from the cached index, the program bank sent once per
// change with its list names, and a host program change played from that bank by a connected processor.
// Native only: the user's library lives in a temporary home.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "plugin/controller.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_ids.h"
#include "plugin/preset_index.h"
#include "plugin/processor.h"
#include "tests/host/host_fakes.h"
#include "tests/host/host_message.h"
#include "tests/host/plugin_session.h"
#include "tests/plugin/fake_home.h"
#include "tests/plugin/library_fixture.h"
#include "vst/host_helpers.h"
#include "vst/string_convert.h"

namespace vey {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::patchFile;
namespace fs = std::filesystem;

// The "?" marks a refused index and cannot be mistaken for a list entry, since those start with a
// three-digit number such as "001:".
std::string listName(VeyTaveloController& c, int i) {
  String128 name{};
  if (c.getProgramName(kProgramParamId, i, name) != kResultOk) return "?";
  return vst::utf16ToUtf8(name, 128);
}

// A user library of two banks: A (slots 1 and 3) and B (slot 2).
struct Home {
  test::FakeHome home;
  // Each patch has its own oscillator mix (11, 33, 22), so a test can tell from that one value
  // which file is playing. The number in the file name counts from 1: 003.sy1 fills slot index 2.
  Home() {
    home.write("docs/Vey Music/Vey Tavelo/A/001.sy1", patchFile("A one", 11));
    home.write("docs/Vey Music/Vey Tavelo/A/003.sy1", patchFile("A three", 33));
    home.write("docs/Vey Music/Vey Tavelo/B/002.sy1", patchFile("B two", 22));
  }
  fs::path index() const { return home.dataRoot() / "preset_index.bin"; }
};

// The host fakes are declared before c, so they are destroyed after it and the controller can
// still reach them while it goes away. The handler is set only after initialize, so its record
// holds nothing from the start itself.
struct Controller {
  host::HostContext context;
  host::RecordingPeer peer;
  host::RecordingHandler handler;
  IPtr<VeyTaveloController> c = owned(new VeyTaveloController());
  Controller() {
    EXPECT_EQ(c->initialize(&context), kResultOk);
    c->setComponentHandler(&handler);
  }
  ~Controller() { c->terminate(); }
  void clear() {
    peer.messages.clear();
    handler.calls.clear();
  }
  // Builds the expected block afresh from the files on disk, using the controller's own root and
  // factory folder, so a message can be compared byte for byte with what the bank holds now.
  std::vector<std::uint8_t> bankBytes(std::string_view id) const {
    return encodeProgramBankBlock(
        buildProgramBankBlock(loadProgramBank(c->library.root, c->library.factoryFolder, id)));
  }
};

}  // namespace

TEST(LibraryController, StartsFromTheIndexAndRewritesItAfterAChange) {
  Home h;
  std::string listing;
  {
    Controller first;
    EXPECT_FALSE(first.c->library.loaded) << "no index yet";
    EXPECT_EQ(first.c->pollLibrary(), 0);
    EXPECT_FALSE(fs::exists(h.index())) << "nothing to write before a catalog exists";
    first.c->library.startRescan();
    // The scan runs in the background and is only taken over by a poll. The loop ends at the first
    // poll that reports a change and gives up after 2000 tries, at least 4 seconds.
    for (int i = 0; i < 2000 && first.c->pollLibrary() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(first.c->library.generation, 1);
    ASSERT_TRUE(fs::exists(h.index()));
    listing = first.c->library.toJson();
  }
  const std::string written = test::readAll(h.index());

  Controller second;
  // Before any scan: the index's banks and names, the generation the index gave, nothing written back.
  EXPECT_TRUE(second.c->library.loaded);
  EXPECT_EQ(second.c->library.generation, 1);
  // Equal generations mean the index on disk matches the library, which is why the polls below
  // have nothing to write.
  EXPECT_EQ(second.c->indexedGeneration, 1);
  EXPECT_EQ(second.c->library.scansStarted, 0);
  EXPECT_EQ(second.c->library.toJson(), listing);
  // With the file deleted, any write by the next two polls would show up as a file that exists
  // again.
  fs::remove(h.index());
  second.c->pollLibrary();
  second.c->pollLibrary();
  EXPECT_FALSE(fs::exists(h.index())) << "unchanged: the index is not written again";

  // A new patch, a scan: the index follows once.
  h.home.write("docs/Vey Music/Vey Tavelo/B/005.sy1", patchFile("B five"));
  second.c->library.scanNow();
  // Adopting the index gave generation 1 and the scan makes it 2, which is what the poll returns.
  EXPECT_EQ(second.c->pollLibrary(), 2);
  std::vector<Bank> banks;
  ASSERT_TRUE(readPresetIndex(getDataPaths(), second.c->library.root, second.c->library.factoryFolder, banks));
  ASSERT_EQ(banks.size(), 2u);
  // Bank B comes second after A, and 005.sy1 lands in slot index 4.
  EXPECT_EQ(banks[1].slots[4].name, "B five");
  EXPECT_NE(test::readAll(h.index()), written);

  // The index also serves the start when the first controller finds an unreadable one.
  h.home.write("config/Vey Music/Vey Tavelo/preset_index.bin", "junk");
  Controller third;
  // An unreadable index counts as no index: no banks are adopted and the generation stays 0 until
  // a scan.
  EXPECT_FALSE(third.c->library.loaded);
  EXPECT_EQ(third.c->library.generation, 0);
}

TEST(LibraryController, OneBankMessagePerChangeOfBankOrGeneration) {
  Home h;
  Controller ctl;
  // The first program of the library, chosen at initialize, before any processor listens.
  ASSERT_EQ(ctl.c->currentProgram, (ProgramLocation{"A", 0}));
  EXPECT_FALSE(ctl.c->bankSent);
  // The bank chosen at initialize had no receiver yet, so connecting is what sends it, exactly
  // once, together with one program list notice to the host.
  ASSERT_EQ(ctl.c->connect(&ctl.peer), kResultOk);
  ASSERT_EQ(ctl.peer.ids(), (std::vector<std::string>{"VeyProgramBank"}));
  EXPECT_EQ(ctl.peer.messages[0].binaries.at("values"), ctl.bankBytes("A"));
  EXPECT_EQ(ctl.handler.calls, (std::vector<std::string>{"programList 1400 -1"}));
  EXPECT_EQ(listName(*ctl.c, 0), "001:A one");
  EXPECT_EQ(listName(*ctl.c, 1), "002:----");
  EXPECT_EQ(listName(*ctl.c, 2), "003:A three");

  struct Step {
    std::string what;
    std::function<void()> act;
    std::vector<std::string> messages;
    std::string bank;  // the bank whose bytes the "VeyProgramBank" carries
  };
  // The steps run in order on one controller, and each starts from the state the last one left.
  // Selecting {"A", 2} twice, for example, sends a message only the first time. After the patch
  // from outside, B remains the sent bank, so the next library change sends B again.
  const std::vector<Step> steps = {
      {"polls without change", [&] { for (int i = 0; i < 3; ++i) ctl.c->pollLibrary(); }, {}, ""},
      {"another slot of the same bank", [&] { ctl.c->selectProgram({"A", 2}); }, {"VeyProgram"}, ""},
      {"the same location again", [&] { ctl.c->selectProgram({"A", 2}); }, {}, ""},
      {"another bank", [&] { ctl.c->selectProgram({"B", 1}); }, {"VeyProgram", "VeyProgramBank"}, "B"},
      {"a library change", [&] { ctl.c->library.localChange(); ctl.c->pollLibrary(); }, {"VeyProgramBank"}, "B"},
      {"a patch from outside the library", [&] { ctl.c->selectProgram({"", -1}); }, {"VeyProgram"}, ""},
      {"then a library change", [&] { ctl.c->library.catalogChanged(); ctl.c->pollLibrary(); }, {"VeyProgramBank"}, "B"},
  };
  for (const Step& s : steps) {
    // Clearing before the action leaves only this step's own messages and handler calls to
    // compare.
    ctl.clear();
    s.act();
    EXPECT_EQ(ctl.peer.ids(), s.messages) << s.what;
    const bool bank = !s.bank.empty();
    EXPECT_EQ(ctl.handler.calls.size(), bank ? 1u : 0u) << s.what;
    // EXPECT does not stop the test, so the empty check keeps back() valid after a failure. The
    // bank message is the last one in each step that expects it.
    if (bank && !ctl.peer.messages.empty()) {
      EXPECT_EQ(ctl.peer.messages.back().binaries.at("values"), ctl.bankBytes(s.bank)) << s.what;
    }
  }
  EXPECT_EQ(listName(*ctl.c, 1), "002:B two");
  EXPECT_EQ(listName(*ctl.c, 0), "001:----");
}

TEST(LibraryController, AHostProgramChangePlaysTheSlotOfTheSentBank) {
  Home h;
  IPtr<IPluginFactory> factory = owned(GetPluginFactory());
  auto session = host::PluginSession::create(factory, VeyTaveloProcessorUID.toTUID());
  ASSERT_TRUE(session);
  ASSERT_EQ(session->start(48000, 256), kResultOk);
  auto* controller = static_cast<VeyTaveloController*>(session->controller);
  auto* processor = static_cast<VeyTaveloProcessor*>(session->component);
  ASSERT_EQ(controller->currentProgram, (ProgramLocation{"A", 0}));
  ASSERT_TRUE(controller->bankSent);
  controller->setProgramChangeOn(true);

  host::StereoProcessData pd(256);
  double reported = -1;
  // Block 0 runs without a change, block 1 carries the program change at its first sample, and
  // block 2 leaves time for a report that comes one block later.
  for (int block = 0; block < 3; ++block) {
    pd.prepare(256);
    // Programs 0 to 127 map to 0..1, so 2 / 127 selects index 2, the file 003.sy1 with oscillator
    // mix 33.
    if (block == 1) pd.inputChanges.add(kProgramParamId, 0, 2 / 127.0);
    ASSERT_EQ(session->processor->process(pd.data), kResultOk);
    // The report may come in any of the blocks, so the last point seen is kept. The initial -1
    // lies outside the normalized range and shows later whether one came at all.
    if (auto* q = pd.outputChanges.find(kProgramChangedParamId))
      if (!q->points().empty()) reported = q->points().back().value;
  }
  EXPECT_EQ(processor->coreState().paramValues[tv::param::kOscMix].load(), 33);
  // The host hands the processor's report to the controller, which names the program.
  ASSERT_GE(reported, 0.0);
  controller->setParamNormalized(kProgramChangedParamId, reported);
  EXPECT_EQ(controller->patchName, "A three");
  EXPECT_EQ(controller->currentProgram, (ProgramLocation{"A", 2}));
  EXPECT_EQ(processor->programLocation(), (ProgramLocation{"A", 2}));
  session->stop();
}

}  // namespace vey

#endif
