// Bank and slot operations on fixture folders: every result, the factory bank's refusals, failures
// injected into the file layer, and the disk afterwards compared as a listing with contents.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "plugin/bank_ops.h"
#include "storage/text_encoding.h"
#include "tests/plugin/library_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace vey {
namespace {

using test::patchFile;
using test::TempFolder;
using Listing = std::map<std::string, std::string>;

// Every file below a folder (links not followed) by its '/'-separated relative path, with its bytes.
Listing listing(const fs::path& folder) {
  // Folders get a trailing "/" and empty contents, so an empty folder still shows up in a
  // comparison. A folder that can't be opened gives an empty listing, because the error code ends
  // the loop before its first pass.
  Listing out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(folder);
    // The link test has to come first: the two tests after it look through a link and would report
    // its target's kind.
    if (it->is_symlink(ec)) out[rel.generic_string()] = "->link";
    else if (it->is_regular_file(ec)) out[rel.generic_string()] = test::readAll(it->path());
    else if (it->is_directory(ec)) out[rel.generic_string() + "/"] = "";
  }
  return out;
}

// The listing of these files with the folders that hold them.
Listing withFolders(const Listing& files) {
  // A file "B/Sub/001.sy1" adds "B/Sub/" and "B/". A folder that holds no file can't be derived
  // this way, so a test that expects one must list it itself.
  Listing out = files;
  for (const auto& [rel, bytes] : files)
    for (fs::path up = fs::path(rel).parent_path(); !up.empty(); up = up.parent_path()) out[up.generic_string() + "/"] = "";
  return out;
}

// The file call a test wants to fail, by its number among the calls of that kind.
struct FaultPlan {
  // Counted from 0, so 1 fails the second rename; -1 matches no call.
  int failRenameAt = -1;
  int renames = 0;
  bool failWrite = false;
  bool failCopy = false;
  bool recycleOffered = false;
};
// The replaced file calls capture nothing and reach the running test's plan through this pointer,
// which is set only between SetUp and TearDown.
FaultPlan* plan = nullptr;

// Runs the operations on real files in a temporary folder. The file calls are wrapped so that a
// test can make one fail through its plan; otherwise the wrappers pass on to the system's own
// calls. The factory bank holds two patches and the library starts empty, so a test writes its
// files first and then calls start or restart to get them into the catalog.
class BankOps : public ::testing::Test {
protected:
  void SetUp() override {
    tmp.write("Factory/001.sy1", patchFile("F1"));
    tmp.write("Factory/002.sy1", patchFile("F2"));
    tmp.mkdir("Lib");
    plan = &faults;
    // This is a reference to the table the operations themselves use, so the changes last until
    // TearDown puts the system's calls back.
    BankFileOps& ops = bankFileOps();
    ops.writeFile = [](const fs::path& t, std::string_view b) {
      return !plan->failWrite && systemBankFileOps().writeFile(t, b);
    };
    ops.renameNoReplace = [](const fs::path& f, const fs::path& t) {
      // Every attempt counts, including the one that fails, and a failing one never reaches the
      // disk. With failRenameAt = 1 the second rename is refused, but the third has number 2 and
      // goes through, so the code under test can still undo its first rename.
      return plan->renames++ != plan->failRenameAt && systemBankFileOps().renameNoReplace(f, t);
    };
    ops.copyNoReplace = [](const fs::path& f, const fs::path& t) {
      return !plan->failCopy && systemBankFileOps().copyNoReplace(f, t);
    };
    ops.recycleOffered = [](const fs::path&) { return plan->recycleOffered; };
  }
  void TearDown() override {
    // The wrappers read plan, so they are taken out before the pointer is cleared.
    bankFileOps() = systemBankFileOps();
    plan = nullptr;
  }
  void start() {
    // Files written after this call are on disk but not in the catalog, which the copy test uses
    // to plant a stray file.
    lib.setPaths(root, tmp.path() / "Factory", "20");
    lib.scanNow();
  }
  // The root holding exactly these files (relative to `below`), scanned afresh.
  void restart(const Listing& files, const fs::path& below = {}) {
    // Only the library folder is emptied; the factory folder and anything else in the temporary
    // folder stay as they are.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [rel, bytes] : files) tmp.write(fs::path("Lib") / below / rel, bytes);
    lib.loaded = false;
    start();
  }
  // The bank of a folder below the root ("" for the root itself).
  int bankIndex(std::string_view rel) const {
    // Banks are matched by folder text and read-only ones are skipped, so the factory bank is not
    // found here; tests address it as 0. An unknown folder gives -1, which callers check before
    // they index with it.
    const std::string folder = folderText(rel.empty() ? root : root / rel);
    for (std::size_t i = 0; i < lib.catalog.banks.size(); ++i)
      if (!lib.catalog.banks[i].readOnly && lib.catalog.banks[i].folder == folder) return static_cast<int>(i);
    return -1;
  }
  std::string slotName(int bank, int slot) const {
    const BankSlot& s = lib.catalog.banks[static_cast<std::size_t>(bank)].slots[static_cast<std::size_t>(slot)];
    // An empty slot is told by its missing file, not by its name. Both indexes must be in range,
    // as nothing checks them here.
    return s.file.empty() ? "-" : s.name;
  }
  void recycleBin(bool takes) {
    faults.recycleOffered = true;
    // Plays the bin: one that refuses leaves the disk untouched, one that takes removes the path
    // for real, so the listing afterwards shows it gone.
    lib.recycle = [this, takes](const fs::path& p) {
      if (!takes) return false;
      recycled.push_back(p.filename().string());
      std::error_code ec;
      return fs::remove_all(p, ec) > 0;
    };
  }

  FaultPlan faults;
  TempFolder tmp;
  // Members are initialised in the order they are declared, so tmp has to stay above root.
  fs::path root = tmp.path() / "Lib";
  Library lib;
  std::vector<std::string> recycled;
};

TEST_F(BankOps, WriteSlotStoresUnderTheNumberedNameOrRefuses) {
  struct Case {
    const char* what;
    Listing before;
    std::string bank;
    int slot;
    bool fail;
    bool ok;
    Listing after;  // below the root; empty: as before
  };
  const std::string p = patchFile("Saved");
  // In the first case 001.sy1 takes slot 0 and the unnumbered Lead.sy1 falls into slot 1. Saving
  // slot 1 therefore writes 002.sy1 and removes Lead.sy1, so the slot doesn't end up with two
  // files. Slot 127 is the last one (128.sy1), and 128 is refused.
  const Case cases[] = {
      {"renamed file", {{"B/001.sy1", patchFile("A")}, {"B/Lead.sy1", patchFile("L")}}, "B", 1, false, true,
       {{"B/001.sy1", patchFile("A")}, {"B/002.sy1", p}}},
      {"empty slot", {{"B/001.sy1", patchFile("A")}}, "B", 127, false, true,
       {{"B/001.sy1", patchFile("A")}, {"B/128.sy1", p}}},
      {"own file rewritten", {{"B/001.sy1", patchFile("A")}}, "B", 0, false, true, {{"B/001.sy1", p}}},
      // "005 Bass.sy1" takes slot 4, so "005.sy1" lands in slot 0: saving slot 4 must not overwrite it.
      {"numbered name held by another slot", {{"B/005 Bass.sy1", patchFile("Bass")}, {"B/005.sy1", patchFile("X")}},
       "B", 4, false, false, {}},
      {"failed write keeps the old file", {{"B/001.sy1", patchFile("A")}}, "B", 0, true, false, {}},
      {"slot out of range", {{"B/001.sy1", patchFile("A")}}, "B", 128, false, false, {}},
      {"factory", {{"B/001.sy1", patchFile("A")}}, "Factory", 0, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(c.before);
    faults.failWrite = c.fail;
    const Listing factoryBefore = listing(tmp.path() / "Factory");
    const int bank = c.bank == "Factory" ? 0 : bankIndex(c.bank);
    ASSERT_GE(bank, 0);
    Patch patch = parsePatchText(p);
    // A copy, not a reference, so it still holds the old file names after writeSlot has worked on
    // the catalog.
    const Bank old = lib.catalog.banks[static_cast<std::size_t>(bank)];
    EXPECT_EQ(writeSlot(lib, bank, c.slot, patch), c.ok);
    // The whole library folder is compared, so a scratch file left behind by a failed write would
    // show too.
    EXPECT_EQ(listing(root), withFolders(c.ok ? c.after : c.before));
    EXPECT_EQ(listing(tmp.path() / "Factory"), factoryBefore);
    if (c.ok) {
      EXPECT_EQ(slotName(bank, c.slot), "Saved");
      EXPECT_EQ(slotFile(lib, bank, c.slot), pathText(root / "B" / slotFileName(c.slot)));
    } else if (c.slot < kSlotsPerBank) {
      // Slot 128 is kept out of this check because it would index past the bank's slots.
      EXPECT_EQ(lib.catalog.banks[static_cast<std::size_t>(bank)].slots[static_cast<std::size_t>(c.slot)].file,
                old.slots[static_cast<std::size_t>(c.slot)].file);
    }
  }
}

TEST_F(BankOps, WriteSlotKeepsAFileAnotherSlotStillShows) {
  restart({{"B/Lead.sy1", patchFile("Lead")}});
  const int bank = bankIndex("B");
  ASSERT_EQ(slotName(bank, 0), "Lead");
  // Two slots on one file, as an index from elsewhere could list them.
  Bank& b = lib.catalog.banks[static_cast<std::size_t>(bank)];
  // Slots 0 and 3 now both show Lead.sy1. Saving slot 0 writes 001.sy1 and must leave Lead.sy1 for
  // slot 3; saving slot 3 then writes 004.sy1 and may remove it.
  b.slots[3] = b.slots[0];
  const std::string p = patchFile("Saved");
  ASSERT_TRUE(writeSlot(lib, bank, 0, parsePatchText(p)));
  EXPECT_EQ(listing(root), withFolders({{"B/001.sy1", p}, {"B/Lead.sy1", patchFile("Lead")}}));
  // Once no other slot shows it, the old file is the leftover it always was.
  ASSERT_TRUE(writeSlot(lib, bank, 3, parsePatchText(p)));
  EXPECT_EQ(listing(root), withFolders({{"B/001.sy1", p}, {"B/004.sy1", p}}));
}

TEST_F(BankOps, CreateBankMakesUniqueFoldersAndFindsThem) {
  start();
  // An empty name falls back to "New Bank", and a name already taken gets a number after it.
  const int first = createBank(lib, "");
  ASSERT_GE(first, 0);
  EXPECT_EQ(lib.catalog.banks[static_cast<std::size_t>(first)].folder, folderText(root / "New Bank"));
  const int second = createBank(lib, "");
  ASSERT_GE(second, 0);
  EXPECT_EQ(lib.catalog.banks[static_cast<std::size_t>(second)].folder, folderText(root / "New Bank 2"));
  // The "/" and the ":" each become "-", so the name makes one folder and not a folder "b-c"
  // inside "a".
  const int odd = createBank(lib, "a/b:c");
  ASSERT_GE(odd, 0);
  EXPECT_TRUE(fs::is_directory(root / "a-b-c"));
  // Without paths there is no root to create a folder in.
  Library noRoot;
  EXPECT_EQ(createBank(noRoot, "x"), -1);
}

// A swap renames every patch of the bank twice: first to a parking name, then to its final number.
// Parking them all first keeps two files from needing the same name at once. If any rename fails,
// those already done are undone. Slot a must hold a patch, while b may be empty, which makes the
// swap a move.
TEST_F(BankOps, SwapRenumbersTheBankOrLeavesItAsItWas) {
  struct Case {
    const char* what;
    Listing before;
    int a, b;
    int failRenameAt;  // -1: no fault
    bool ok;
    Listing after;
  };
  // A patch file's first line is its name; that is all a swap needs.
  const std::string A = "A\n", B = "B\n", L = "L\n";
  // With two files, renames 0 and 1 park and 2 and 3 place, so a fault at 1 hits the second
  // parking and one at 3 the second placing. With three files, 0 to 2 park and 3 to 5 place, and 5
  // is the last of all.
  const Case cases[] = {
      {"exchange", {{"001.sy1", A}, {"002.sy1", B}}, 0, 1, -1, true, {{"001.sy1", B}, {"002.sy1", A}}},
      {"into an empty slot", {{"001.sy1", A}}, 0, 7, -1, true, {{"008.sy1", A}}},
      {"others renumbered", {{"001.sy1", A}, {"002.sy1", B}, {"Lead.sy1", L}}, 0, 1, -1, true,
       {{"001.sy1", B}, {"002.sy1", A}, {"003.sy1", L}}},
      {"leftover parking file kept", {{"001.sy1", A}, {"002.sy1", B}, {".vey_move_0.tmp", L}}, 0, 1, -1, true,
       {{"001.sy1", B}, {"002.sy1", A}, {".vey_move_0.tmp", L}}},
      {"parking fails", {{"001.sy1", A}, {"002.sy1", B}}, 0, 1, 1, false, {}},
      {"placing fails", {{"001.sy1", A}, {"002.sy1", B}}, 0, 1, 3, false, {}},
      {"last placing fails", {{"001.sy1", A}, {"002.sy1", B}, {"Lead.sy1", L}}, 0, 1, 5, false, {}},
      {"empty a", {{"001.sy1", A}}, 5, 0, -1, false, {}},
      {"a equals b", {{"001.sy1", A}}, 0, 0, -1, false, {}},
      {"slot out of range", {{"001.sy1", A}}, 0, 128, -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(c.before, "B");
    // The count runs on across cases, so it starts from 0 again for the fault numbers to fit.
    faults.renames = 0;
    faults.failRenameAt = c.failRenameAt;
    const int bank = bankIndex("B");
    ASSERT_GE(bank, 0);
    // Read after restart, which scans once itself.
    const int scans = lib.scansStarted;
    EXPECT_EQ(swapSlotFiles(lib, bank, c.a, c.b), c.ok);
    Listing expected;
    for (const auto& [rel, bytes] : c.ok ? c.after : c.before) expected["B/" + rel] = bytes;
    EXPECT_EQ(listing(root), withFolders(expected));
    // Any swap that got past its checks rescans, so the catalog shows the disk.
    if (c.ok || c.failRenameAt >= 0) {
      EXPECT_EQ(lib.scansStarted, scans + 1);
    }
  }
  EXPECT_FALSE(swapSlotFiles(lib, 0, 0, 1));  // the factory bank
  EXPECT_EQ(listing(tmp.path() / "Factory").size(), 2u);
}

TEST_F(BankOps, CopyTakesTheFirstFreeSlotThatHasNoStrayFile) {
  tmp.write("Lib/B/001.sy1", patchFile("A"));
  tmp.write("Lib/Full/001.sy1", patchFile("x"));
  start();
  const int b = bankIndex("B"), full = bankIndex("Full");
  // Only the catalog is filled: the other 127 slots get a made-up file name, enough for the search
  // for a free slot to find none.
  for (int i = 1; i < kSlotsPerBank; ++i) lib.catalog.banks[static_cast<std::size_t>(full)].slots[static_cast<std::size_t>(i)].file.assign(1, 'x');
  tmp.write("Lib/B/002.sy1", patchFile("stray"));  // arrived after the scan

  // Slot 1 is free in the catalog, but 002.sy1 is on disk by now, so the copy moves on to slot 2
  // and writes 003.sy1.
  EXPECT_EQ(copySlotFile(lib, 0, 1, b), 2);  // from the factory
  EXPECT_EQ(test::readAll(root / "B" / "003.sy1"), patchFile("F2"));
  EXPECT_EQ(slotName(b, 2), "F2");
  EXPECT_EQ(copySlotFile(lib, b, 0, b), 3);  // within the bank
  // A full target gives -1; each refusal or failure below gives -2.
  EXPECT_EQ(copySlotFile(lib, b, 0, full), -1);
  EXPECT_EQ(copySlotFile(lib, b, 0, 0), -2);   // into the factory
  EXPECT_EQ(copySlotFile(lib, b, 9, b), -2);   // empty source
  EXPECT_EQ(copySlotFile(lib, b, 128, b), -2);
  EXPECT_EQ(copySlotFile(lib, 99, 0, b), -2);
  faults.failCopy = true;
  EXPECT_EQ(copySlotFile(lib, b, 0, b), -2);
  // Slot 4 was the next free one; the failed copy must not leave it listed as taken.
  EXPECT_EQ(slotName(b, 4), "-");
  EXPECT_EQ(test::readAll(root / "B" / "002.sy1"), patchFile("stray"));
  EXPECT_EQ(listing(tmp.path() / "Factory").size(), 2u);
}

TEST_F(BankOps, DeleteRemovesOnlyListedPatchesAndNeverBreaksTheBinsPromise) {
  struct Case {
    const char* what;
    Listing before;
    std::string bank;  // "" = the root's own bank
    int bin;           // -1 none offered, 0 offered but refuses, 1 takes
    std::int32_t result;
    // Written out with its folders, since a bank folder left empty can't be derived from file
    // names.
    Listing after;
    std::string notice;
  };
  const std::string A = "A\n";
  // 130 patches: the bank shows 128, so 129.sy1 and 130.sy1 were never offered for deletion.
  Listing big, bigLeft{{"B/", ""}, {"B/129.sy1", A}, {"B/130.sy1", A}};
  for (int i = 0; i < 130; ++i) big["B/" + slotFileName(i)] = A;
  Listing bigRoot, bigRootLeft{{"129.sy1", A}, {"130.sy1", A}, {"B/", ""}, {"B/001.sy1", A}};
  for (int i = 0; i < 130; ++i) bigRoot[slotFileName(i)] = A;
  bigRoot["B/001.sy1"] = A;
  const std::string notDone = "bank B was not deleted completely: ";
  // With a bin the whole folder goes, notes.txt included. Without one, only the listed patches are
  // deleted: a loose file that remains makes the result kDeleteFailed and is named in the notice.
  // A sub-folder with patches stays too, but does not count as a failure. When the bin refuses,
  // the patch is kept and not deleted for good instead.
  const Case cases[] = {
      {"whole folder to the bin", {{"B/001.sy1", A}, {"B/notes.txt", "n"}}, "B", 1, kDeleteRecycled, {}, ""},
      {"whole folder deleted", {{"B/001.sy1", A}}, "B", -1, kDeletedPermanently, {}, ""},
      {"other files stay, named", {{"B/001.sy1", A}, {"B/notes.txt", "n"}, {"B/.DS_Store", "d"}}, "B", -1,
       kDeleteFailed, {{"B/", ""}, {"B/notes.txt", "n"}, {"B/.DS_Store", "d"}},
       notDone + ".DS_Store, notes.txt stayed in its folder"},
      {"patches the bank did not show stay, named", big, "B", -1, kDeleteFailed, bigLeft,
       notDone + "129.sy1, 130.sy1 stayed in its folder"},
      {"sub-folders stay", {{"B/001.sy1", A}, {"B/Sub/001.sy1", A}}, "B", -1, kDeletedPermanently,
       {{"B/", ""}, {"B/Sub/", ""}, {"B/Sub/001.sy1", A}}, ""},
      {"files to the bin", {{"B/001.sy1", A}, {"B/Sub/001.sy1", A}}, "B", 1, kDeleteRecycled,
       {{"B/", ""}, {"B/Sub/", ""}, {"B/Sub/001.sy1", A}}, ""},
      {"bin refuses: nothing deleted", {{"B/001.sy1", A}}, "B", 0, kDeleteFailed, {{"B/", ""}, {"B/001.sy1", A}},
       notDone + "001.sy1 stayed in its folder"},
      {"root bank", {{"001.sy1", A}, {"B/001.sy1", A}}, "", -1, kDeletedPermanently,
       {{"B/", ""}, {"B/001.sy1", A}}, ""},
      {"root bank with patches it did not show", bigRoot, "", -1, kDeleteFailed, bigRootLeft,
       "bank Lib was not deleted completely: 129.sy1, 130.sy1 stayed in its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bin set up by one case would otherwise still be there for the next.
    lib.recycle = nullptr;
    faults.recycleOffered = false;
    if (c.bin >= 0) recycleBin(c.bin == 1);
    restart(c.before);
    const int bank = bankIndex(c.bank);
    ASSERT_GE(bank, 0);
    EXPECT_EQ(deleteBankFiles(lib, bank), c.result);
    EXPECT_EQ(listing(root), c.after);
    EXPECT_EQ(lib.takeImportNotice(), c.notice);
  }
  EXPECT_EQ(deleteBankFiles(lib, 0), kDeleteFailed);  // the factory bank
  EXPECT_EQ(deleteBankFiles(lib, -1), kDeleteFailed);
  EXPECT_EQ(listing(tmp.path() / "Factory").size(), 2u);
  // The factory bank and the bad index are refused without a notice, and the last case's notice,
  // taken in the loop, does not come back.
  EXPECT_EQ(lib.takeImportNotice(), "");
}

TEST_F(BankOps, DeleteNeverFollowsALinkOutOfTheBank) {
  if (!test::hasFolderLinks(tmp)) GTEST_SKIP() << "no folder links here";
  tmp.write("Outside/keep.sy1", patchFile("K"));
  tmp.write("Elsewhere/Inner/001.sy1", patchFile("I"));
  tmp.write("Third/001.sy1", patchFile("T"));
  tmp.write("Lib/B/001.sy1", patchFile("A"));
  // Three kinds of link are set up: one inside a bank, one that is itself a bank, and one above
  // two banks, of which InnerLink is a further link.
  fs::create_directory_symlink(tmp.path() / "Outside", root / "B" / ".hidden");
  fs::create_directory_symlink(tmp.path() / "Outside", root / "Linked");
  fs::create_directory_symlink(tmp.path() / "Elsewhere", root / "LinkedParent");
  fs::create_directory_symlink(tmp.path() / "Third", tmp.path() / "Elsewhere" / "InnerLink");
  start();
  // The hidden link keeps folder B in place, yet the result is a full deletion: a link is not
  // counted as something left over.
  EXPECT_EQ(deleteBankFiles(lib, bankIndex("B")), kDeletedPermanently);
  EXPECT_TRUE(fs::is_symlink(root / "B" / ".hidden"));
  // Taken once B is gone and over the whole temporary folder, so a loss behind any of the links
  // would show.
  const Listing outside = listing(tmp.path());
  // A bank below a linked folder lies outside: it loses nothing, and the user is told.
  for (const char* below : {"LinkedParent/Inner", "LinkedParent/InnerLink"}) {
    SCOPED_TRACE(below);
    const int bank = bankIndex(below);
    ASSERT_GE(bank, 0);
    const std::string name = lib.catalog.banks[static_cast<std::size_t>(bank)].name;
    EXPECT_EQ(deleteBankFiles(lib, bank), kDeleteFailed);
    EXPECT_EQ(listing(tmp.path()), outside);
    EXPECT_EQ(lib.takeImportNotice(),
              "bank " + name + " lies outside the library folder (through a link): nothing was deleted");
  }
  // Here the link itself sits in the library folder, so it can be removed; the banks above are
  // reached only by passing through one.
  EXPECT_EQ(deleteBankFiles(lib, bankIndex("Linked")), kDeletedPermanently);
  // A bank that is a link to a folder elsewhere loses the link, never what lies behind it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Linked")));
  EXPECT_EQ(test::readAll(tmp.path() / "Outside" / "keep.sy1"), patchFile("K"));

  // A library whose root is a link: its own bank loses its patches, never the link.
  fs::create_directory_symlink(root, tmp.path() / "RootLink");
  lib.setPaths(tmp.path() / "RootLink", tmp.path() / "Factory", "20");
  tmp.write("Lib/001.sy1", patchFile("R"));
  lib.scanNow();
  int rootBank = -1;
  // bankIndex compares with root, but this library's banks carry the RootLink path, so the search
  // is done by hand.
  for (std::size_t i = 0; i < lib.catalog.banks.size(); ++i)
    if (lib.catalog.banks[i].folder == folderText(tmp.path() / "RootLink")) rootBank = static_cast<int>(i);
  ASSERT_GE(rootBank, 0);
  EXPECT_EQ(deleteBankFiles(lib, rootBank), kDeletedPermanently);
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "RootLink"));
  EXPECT_FALSE(fs::exists(root / "001.sy1"));
}

TEST_F(BankOps, ExportCopiesIntoANewFolder) {
  tmp.write("Lib/B/001.sy1", patchFile("A"));
  // A folder named Factory is already there, so the export has to go to "Factory 2" and not mix
  // with it.
  tmp.mkdir("Out/Factory");
  start();
  EXPECT_EQ(exportBank(lib, 0, tmp.path() / "Out"), pathText(tmp.path() / "Out" / "Factory 2"));
  EXPECT_EQ(listing(tmp.path() / "Out" / "Factory 2").size(), 2u);
  // A target folder that doesn't exist, like an unknown bank index, gives an empty path.
  EXPECT_EQ(exportBank(lib, bankIndex("B"), tmp.path() / "Missing"), "");
  EXPECT_EQ(exportBank(lib, 7, tmp.path() / "Out"), "");
  faults.failCopy = true;
  EXPECT_EQ(exportBank(lib, bankIndex("B"), tmp.path() / "Out"), "");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "Out" / "B"));  // what was made stays
}

#ifdef _WIN32
// The run's freedesktop Trash as a Windows path (Wine maps the Unix root to Z:); empty when unknown.
fs::path trashFiles() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data == nullptr || data[0] != '/') return {};
  // A data folder of /tmp/data gives Z:\tmp\data\Trash\files; a value that isn't an absolute Unix
  // path is turned away above.
  return fs::path(std::string("Z:") + data + "/Trash/files").make_preferred();
}

std::string lowerNames(const Listing& files) {
  // Gives "003.sy1=stray " for a file 003.SY1 whose first line is "stray", so a test holds
  // whichever case the name kept on disk.
  std::string out;
  for (const auto& [rel, bytes] : files) out += asciiLower(rel) + "=" + bytes.substr(0, bytes.find('\n')) + " ";
  return out;
}

TEST_F(BankOps, SlotNamesDifferingOnlyInCaseAreOneSlot) {
  restart({{"006.SY1", patchFile("Old")}, {"001.sy1", "A\n"}, {"002.sy1", "B\n"}}, "B");
  const int bank = bankIndex("B");
  ASSERT_EQ(slotName(bank, 5), "Old");
  // The slot's old file 006.SY1 and its new name 006.sy1 are one file on a file system that
  // ignores case. Were the old name treated as a leftover and removed, the patch just saved would
  // go with it.
  ASSERT_TRUE(writeSlot(lib, bank, 5, parsePatchText(patchFile("New"))));
  EXPECT_EQ(lowerNames(listing(root / "B")), "001.sy1=A 002.sy1=B 006.sy1=New ");
  // A stray numbered file in another case is not written over by a copy either.
  tmp.write("Lib/B/003.SY1", "stray\n");
  EXPECT_EQ(copySlotFile(lib, bank, 0, bank), 3);
  EXPECT_EQ(lowerNames(listing(root / "B")), "001.sy1=A 002.sy1=B 003.sy1=stray 004.sy1=A 006.sy1=New ");
}

TEST_F(BankOps, AFileHeldOpenWithoutDeleteSharingFailsCleanly) {
  restart({{"001.sy1", patchFile("A")}, {"002.sy1", patchFile("B")}}, "B");
  const Listing before = listing(root);
  const int bank = bankIndex("B");
  const fs::path held = root / "B" / "001.sy1";  // parked second, so the first park is undone
  // Delete sharing is left out, so while the handle is open Windows refuses to rename, replace or
  // delete the file, though it can still be read.
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Both calls must run before the handle is closed; their results are kept and checked
  // afterwards.
  const bool saved = writeSlot(lib, bank, 0, parsePatchText(patchFile("C")));
  const bool swapped = swapSlotFiles(lib, bank, 0, 1);
  CloseHandle(h);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(swapped);
  EXPECT_EQ(listing(root), before);  // no parked file and no scratch file left either
}

TEST_F(BankOps, ADeletedBankIsFoundInTheRecycleBin) {
  restart({{"001.sy1", "A\n"}}, "Bank To Bin");
  // The wrapped call answers from the plan, so the system's real answer is put there and the real
  // bin is used below.
  faults.recycleOffered = isRecycleBinAvailable(root);
  ASSERT_TRUE(faults.recycleOffered);
  lib.recycle = moveToRecycleBin;
  EXPECT_EQ(deleteBankFiles(lib, bankIndex("Bank To Bin")), kDeleteRecycled);
  EXPECT_FALSE(fs::exists(root / "Bank To Bin"));
  const fs::path trash = trashFiles();
  // The contents are looked up only where the trash folder is known; elsewhere the result code and
  // the missing folder have to do.
  if (!trash.empty()) {
    EXPECT_EQ(test::readAll(trash / "Bank To Bin" / "001.sy1"), "A\n");
  }
}
#endif

}  // namespace
}  // namespace vey
