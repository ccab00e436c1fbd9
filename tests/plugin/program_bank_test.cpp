// The program bank: loading a bank by id, the list names, the block's bytes, and when it is loaded and sent.
#include <gtest/gtest.h>

#include "plugin/library.h"
#include "plugin/program_bank.h"
#include "tests/plugin/library_fixture.h"

namespace fs = std::filesystem;
using vey::ProgramBank;
using vey::test::patchFile;
using vey::test::TempFolder;

namespace {

// Loads banks by id from a library root or a separate factory folder, turns them into bytes, and
// checks when those bytes are sent. Each test starts from a temp tree with one patch in each of
// three folders, so an id that loads from it gives one used slot or none. The helpers count used
// slots and read single parameters back out of the encoded block. The last test drives
// ProgramBankSync with made-up millisecond times, and each of its steps relies on the state the
// earlier ones left. tmp is declared first because the initialisers of root and factory call it.
struct Banks {
  TempFolder tmp;
  fs::path root = tmp.mkdir("Lib");
  fs::path factory = tmp.mkdir("Factory");
  Banks() {
    tmp.write("Factory/001.sy1", patchFile("Init A"));
    tmp.write("Lib/004.sy1", patchFile("Root Four"));
    tmp.write("Lib/A/B/003.sy1", patchFile("Deep"));
  }
  ProgramBank load(std::string_view id) const { return vey::loadProgramBank(root, factory, id); }
};

int usedCount(const ProgramBank& bank) {
  int n = 0;
  for (const auto u : bank.used) n += u;
  return n;
}

std::int32_t valueAt(const std::vector<std::uint8_t>& bytes, int slot, int param) {
  // The block opens with 128 used flags, one byte a slot, then gives each slot 396 bytes, which is
  // 99 values of four bytes. Slot 1, parameter 2 therefore starts at 128 + 396 + 8 = 532.
  const std::size_t at = 128 + 396 * static_cast<std::size_t>(slot) + 4 * static_cast<std::size_t>(param);
  // Lowest byte first. The top byte is made unsigned before its shift, since 128 or more shifted
  // by 24 does not fit a signed int.
  return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

}  // namespace

TEST(ProgramBank, LoadsTheBankAnIdNames) {
  Banks b;
  struct Case {
    std::string id;
    int slot;  // the one used slot, -1 for none
    std::string name;
  };
  // "A" exists but holds only the subfolder B, so a load does not look into subfolders. The last
  // three ids point at or towards the Factory folder, which does hold a patch; an empty result
  // shows that the id was refused.
  for (const Case& c : std::vector<Case>{{":factory", 0, "Init A"},
                                          {"", 3, "Root Four"},
                                          {"A/B", 2, "Deep"},
                                          {"A", -1, ""},
                                          {"Gone", -1, ""},
                                          {"../Factory", -1, ""},
                                          {"/Factory", -1, ""},
                                          {"A/../../Factory", -1, ""}}) {
    const ProgramBank bank = b.load(c.id);
    EXPECT_EQ(usedCount(bank), c.slot < 0 ? 0 : 1) << c.id;
    if (c.slot >= 0) {
      EXPECT_EQ(bank.patches[c.slot].name, c.name) << c.id;
    }
  }
  // With an empty root even an id that loads above gives an empty bank.
  EXPECT_EQ(usedCount(vey::loadProgramBank(fs::path(), b.factory, "A/B")), 0);
  EXPECT_EQ(vey::bankFolder(b.root, ""), vey::pathText(b.root));
  EXPECT_EQ(vey::bankFolder(b.root, "A/B"), vey::pathText(b.root / "A" / "B"));
}

TEST(ProgramBank, ListNames) {
  Banks b;
  ProgramBank bank = b.load("");
  // Slots count from 0 but labels from 1, padded to three digits, with four dashes for an unused
  // slot.
  EXPECT_EQ(vey::programListName(bank, 0), "001:----");
  EXPECT_EQ(vey::programListName(bank, 3), "004:Root Four");
  EXPECT_EQ(vey::programListName(bank, 127), "128:----");
  EXPECT_EQ(vey::programListName(ProgramBank{}, 3), "004:----");
}

TEST(ProgramBank, BlockBytes) {
  Banks b;
  // Slot 1: every parameter i set to i (clamped where i is out of range); slot 3: parameter 0 far too high.
  std::string all = "All\ncolor=red\nver=112\n";
  for (int i = 0; i < vey::tv::kParamCount; ++i) all += std::to_string(i) + "," + std::to_string(i) + "\n";
  b.tmp.write("Lib/X/002.sy1", all);
  b.tmp.write("Lib/X/004.sy1", "High\ncolor=default\nver=112\n0,200\n");
  const std::vector<std::uint8_t> bytes = vey::encodeProgramBankBlock(vey::buildProgramBankBlock(b.load("X")));
  ASSERT_EQ(bytes.size(), vey::kProgramBankBlockBytes);
  // 002.sy1 and 004.sy1 fill slots 1 and 3, so those two flags are set.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5), (std::vector<std::uint8_t>{0, 1, 0, 1, 0}));
  for (int i = 0; i < vey::tv::kParamCount; ++i) {
    const vey::tv::ParamInfo& row = vey::tv::ParamTable[static_cast<std::size_t>(i)];
    EXPECT_EQ(valueAt(bytes, 1, i), std::clamp(i, row.minValue, row.maxValue)) << i;
    EXPECT_EQ(valueAt(bytes, 0, i), row.defaultValue) << "an empty slot holds the defaults: " << i;
  }
  EXPECT_EQ(valueAt(bytes, 3, 0), vey::tv::ParamTable[0].maxValue);
}

TEST(ProgramBankSync, LoadsWhenBankOrGenerationChangeAndRetriesCalmly) {
  Banks b;
  vey::Library lib;
  lib.setPaths(b.root, b.factory, "20");
  vey::ProgramBankSync sync;
  int sends = 0;
  bool delivered = true;
  std::vector<std::uint8_t> last;
  // The sender captures by reference: changing delivered later decides what the next send reports
  // back.
  const vey::ProgramBankSync::Send send = [&](const vey::ProgramBankBlock& block) {
    ++sends;
    last = vey::encodeProgramBankBlock(block);
    return delivered;
  };
  // Clears the count first, so the result is the number of sends caused by this one call.
  auto step = [&](const vey::ProgramLocation& at, std::int64_t ms) {
    sends = 0;
    sync.sync(at, lib, send, ms);
    return sends;
  };
  const vey::ProgramLocation none;
  const vey::ProgramLocation deep{"A/B", 2};

  // No bank was ever chosen: nothing goes out, not even after a connection.
  EXPECT_EQ(step(none, 0), 0);
  sync.connected();
  EXPECT_EQ(step(none, 0), 0);
  EXPECT_EQ(sync.usedPatch(2), nullptr);

  EXPECT_EQ(step(deep, 0), 1);
  EXPECT_TRUE(sync.bankSent);
  // Byte 2 is the used flag of slot 2, where 003.sy1 belongs.
  EXPECT_EQ(last[2], 1);
  EXPECT_EQ(step(deep, 50), 0) << "delivered, nothing changed";

  // A change on disk is seen only through the generation.
  b.tmp.write("Lib/A/B/001.sy1", patchFile("New"));
  EXPECT_EQ(step(deep, 100), 0);
  lib.catalogChanged();
  EXPECT_EQ(step(deep, 150), 1);
  EXPECT_EQ(last[0], 1);
  ASSERT_NE(sync.usedPatch(0), nullptr);
  EXPECT_EQ(sync.usedPatch(0)->name, "New");

  // A patch from outside the library keeps the bank for later program changes.
  EXPECT_EQ(step(none, 200), 0);
  lib.catalogChanged();
  EXPECT_EQ(step(none, 250), 1);
  EXPECT_EQ(sync.sentBankId, "A/B");

  // Nobody takes it: the kept block is offered again about once a second, not reloaded.
  delivered = false;
  EXPECT_EQ(step({":factory", 0}, 1000), 1);
  const std::vector<std::uint8_t> offered = last;
  b.tmp.write("Factory/002.sy1", patchFile("Later"));
  int retries = 0;
  // The calls run from 1050 to 2950 ms, under two seconds after the offer at 1000, so only one
  // retry fits.
  for (std::int64_t ms = 1050; ms < 3000; ms += 50) retries += step(none, ms);
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(last, offered);
  // 002.sy1 was written after the bank was loaded; finding it here would mean that a retry had
  // read the folder again.
  EXPECT_EQ(sync.usedPatch(1), nullptr);
  // A new connection gets it at once.
  sync.connected();
  delivered = true;
  EXPECT_EQ(step(none, 3010), 1);
  EXPECT_TRUE(sync.bankSent);
  EXPECT_EQ(step(none, 5000), 0);

  // 128 and -1 lie just outside the slot range, while 5 is a valid slot with no patch; all three
  // give null.
  EXPECT_EQ(sync.usedPatch(128), nullptr);
  EXPECT_EQ(sync.usedPatch(-1), nullptr);
  EXPECT_EQ(sync.usedPatch(5), nullptr);
  ASSERT_NE(sync.usedPatch(0), nullptr);
  EXPECT_EQ(sync.usedPatch(0)->name, "Init A");
}
