// Bank folders: slot assignment, names, the tree walk (links included), start-up and bank ids.
#include <gtest/gtest.h>

#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::Bank;
using vey::BankCatalog;
using vey::test::TempFolder;

namespace {

// Checks how patch files are given the 128 slots of a bank, how a folder tree becomes a list of
// banks, which program is picked at start-up, and how bank ids map to folders. Most tests write
// small patches into a temp folder, scan it and compare names. Patch names pass through one cache
// shared by the whole process, so a test that rewrites a file must mind its size, its time and
// what the cache still holds. The name and the one parameter set here let a test tell which patch
// it got.
std::string patchText(std::string_view name, int oscMix = 69) {
  vey::Patch p;
  p.name = std::string(name);
  p.values[vey::tv::param::kOscMix] = oscMix;
  return vey::formatPatchText(p);
}

// Slot number -> file name of every filled slot.
std::map<int, std::string> filled(const Bank& bank) {
  // Only the file name is kept, so expected maps do not depend on where the temp folder lies.
  std::map<int, std::string> out;
  for (int i = 0; i < vey::kSlotsPerBank; ++i)
    if (!bank.slots[i].file.empty()) out[i] = vey::pathText(vey::pathFromText(bank.slots[i].file).filename());
  return out;
}

std::vector<std::string> bankNames(const BankCatalog& catalog) {
  std::vector<std::string> names;
  for (const Bank& b : catalog.banks) names.push_back(b.name);
  return names;
}

BankCatalog scan(const fs::path& root) {
  BankCatalog catalog;
  // The empty second path means no factory folder, so the result lists only banks found under
  // root.
  catalog.rebuild(root, fs::path());
  return catalog;
}

Bank assigned(const std::vector<std::string>& fileNames) {
  std::vector<vey::SlotCandidate> candidates;
  // The slot name is set to the file name, so a test can read from a slot which file landed there.
  for (const std::string& n : fileNames) candidates.push_back({n, {n, "/" + n}});
  Bank bank;
  vey::assignSlots(bank, candidates);
  return bank;
}

}  // namespace

TEST(AssignSlots, NumberedNamesFirstThenTheGaps) {
  // Both names ask for slot 0. 001.sy1 sorts first and gets it, and 1.sy1 moves to the next gap,
  // slot 1.
  Bank bank = assigned({"1.sy1", "001.sy1"});
  EXPECT_EQ(bank.slots[0].name, "001.sy1");
  EXPECT_EQ(bank.slots[1].name, "1.sy1");

  // A leading number counts only from 1 to 128, and text may follow it. 0, 129 and 1234 fall
  // outside, so they are treated as unnumbered and fill the gaps 0, 2 and 3 around 002.sy1 in slot
  // 1.
  bank = assigned({"0.sy1", "129.sy1", "1234.sy1", "12a.sy1", "7 Bass.sy1", "002.sy1"});
  EXPECT_EQ(bank.slots[1].name, "002.sy1");
  EXPECT_EQ(bank.slots[11].name, "12a.sy1");
  EXPECT_EQ(bank.slots[6].name, "7 Bass.sy1");
  // The unnumbered ones in sorted order: 0, 1234, 129.
  EXPECT_EQ(bank.slots[0].name, "0.sy1");
  EXPECT_EQ(bank.slots[2].name, "1234.sy1");
  EXPECT_EQ(bank.slots[3].name, "129.sy1");

  std::vector<std::string> many;
  // The leading p keeps the digits from being read as a slot number. All names from p1000 to p1129
  // have the same length, so sorted order is the order made here, and the last two of the 130 find
  // no slot.
  for (int i = 0; i < 130; ++i) many.push_back(std::to_string(1000 + i).insert(0, 1, 'p').append(".sy1"));
  bank = assigned(many);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(bank.slots[i].name, many[i]);
}

TEST(BankFolders, PatchNamesAndFileKinds) {
  for (const auto& [name, yes] : std::vector<std::pair<std::string, bool>>{
           {"Pad.SY1", true}, {"a.sy1", true}, {".sy1", false}, {"x.sy2", false}, {"sy1", false}})
    EXPECT_EQ(vey::isPatchFileName(name), yes) << name;

  TempFolder tmp;
  const fs::path bank = tmp.mkdir("Bank");
  tmp.write("Bank/a.sy1", "Name\r\ncolor=x\n");
  // A lone E9 byte is not valid UTF-8; it is read as a Latin-1 é and comes back below as the two
  // bytes C3 A9.
  tmp.write("Bank/b.sy1", "Caf\xE9\n");
  tmp.write("Bank/c.sy1", "");
  tmp.write("Bank/Pad.SY1", "Pad");
  tmp.mkdir("Bank/x.sy1");  // a folder is no patch
  // 20 MiB. The file has a proper patch name, yet its size keeps it out of the bank.
  std::string big(20u << 20, 'x');
  tmp.write("Bank/huge.sy1", big);
  tmp.write("Bank/.sy1", "hidden");
  tmp.write("Bank/notes.txt", "text");

  BankCatalog catalog;
  catalog.loadFolder(bank);
  ASSERT_EQ(catalog.banks.size(), 1u);
  const Bank& b = catalog.banks[0];
  EXPECT_EQ(b.name, "Bank");
  // Pad.SY1 comes last because sorting ignores case; by plain byte order its capital P would put
  // it first.
  EXPECT_EQ(filled(b), (std::map<int, std::string>{{0, "a.sy1"}, {1, "b.sy1"}, {2, "c.sy1"}, {3, "Pad.SY1"}}));
  EXPECT_EQ(b.slots[0].name, "Name");
  EXPECT_EQ(b.slots[1].name, "Caf\xC3\xA9");
  EXPECT_EQ(b.slots[2].name, "");
  EXPECT_EQ(b.slots[3].name, "Pad");
}

TEST(BankFolders, CacheAnswersFromSizeAndTime) {
  TempFolder tmp;
  const fs::path file = tmp.write("B/x.sy1", "Old1\n");
  // Set once, so the stamp has whatever resolution setting a time has here.
  const auto stamp = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, stamp);
  EXPECT_EQ(scan(tmp.path()).banks.at(0).slots[0].name, "Old1");
  // As many bytes as "Old1\n"; with the stamp put back, the cache cannot see the change until
  // forget drops the entry.
  tmp.write("B/x.sy1", "New1\n");
  fs::last_write_time(file, stamp);
  EXPECT_EQ(scan(tmp.path()).banks.at(0).slots[0].name, "Old1");  // same size and time: stale by design
  vey::PatchNameCache::instance().forget(file);
  EXPECT_EQ(scan(tmp.path()).banks.at(0).slots[0].name, "New1");
  // Two bytes longer, so the size alone makes the cache read the file again, although the time is
  // the same.
  tmp.write("B/x.sy1", "Longer\n");
  fs::last_write_time(file, stamp);
  EXPECT_EQ(scan(tmp.path()).banks.at(0).slots[0].name, "Longer");
}

TEST(BankTree, NamesAndOrder) {
  struct Case {
    std::vector<std::string> files;  // '/' separated below the root "Lib"; a trailing '/' makes a folder
    std::vector<std::string> banks;
  };
  // A folder that only leads to others gets no bank and just lends its name to those below, while
  // a folder with nothing inside is still listed. The root appears under its own name only when it
  // holds patches itself. Hidden and __MACOSX folders are left out, and the order ignores case.
  const Case cases[] = {
      {{"A/B/C/x.sy1"}, {"A / B / C"}},
      {{"A/B/C/x.sy1", "y.sy1"}, {"Lib", "A / B / C"}},
      {{"A/p.sy1", "A/Sub/q.sy1"}, {"A", "A / Sub"}},
      {{"Empty/", "Only/Inner/z.sy1", "P/p.sy1"}, {"Empty", "Only / Inner", "P"}},
      {{".hidden/a.sy1", "__MACOSX/b.sy1", "zz/._c.sy1"}, {"zz"}},
      {{"b/x.sy1", "A/x.sy1", "C/x.sy1"}, {"A", "b", "C"}},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    const fs::path lib = tmp.mkdir("Lib");
    for (const std::string& f : c.files) {
      if (f.back() == '/')
        tmp.mkdir(fs::path("Lib") / f.substr(0, f.size() - 1));
      else
        tmp.write(fs::path("Lib") / f, patchText(f));
    }
    EXPECT_EQ(bankNames(scan(lib)), c.banks) << c.files.front();
  }
}

TEST(BankTree, LinksToABankAndToAnAncestor) {
  TempFolder tmp;
  const fs::path lib = tmp.mkdir("Lib");
  tmp.write("Lib/A/a.sy1", patchText("a"));
  tmp.write("Elsewhere/e.sy1", patchText("e"));
  std::error_code ec;
  fs::create_directory_symlink(tmp.path() / "Elsewhere", lib / "Linked", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // Loop points back to the root being scanned, so a walk that did not recognise visited folders
  // would go round in it.
  fs::create_directory_symlink(lib, lib / "A" / "Loop", ec);
  fs::create_directory_symlink(lib / "A", lib / "Again", ec);
  ASSERT_FALSE(ec);
  const BankCatalog catalog = scan(lib);
  // The loop back to the root and the second way into A add nothing.
  EXPECT_EQ(bankNames(catalog), (std::vector<std::string>{"A", "Linked"}));
  EXPECT_EQ(catalog.banks[1].slots[0].name, "e");
}

TEST(BankTree, DeepTreesStopAtTheDepthCap) {
  // Three levels past the cap must find nothing; the first level beyond it is not pinned down
  // here.
  for (const auto& [levels, found] : {std::pair{vey::kMaxFolderDepth, true}, std::pair{vey::kMaxFolderDepth + 3, false}}) {
    TempFolder tmp;
    fs::path deep = "Lib";
    for (int i = 0; i < levels; ++i) deep /= "d";
    tmp.write(deep / "x.sy1", patchText("x"));
    EXPECT_EQ(scan(tmp.path() / "Lib").banks.size(), found ? 1u : 0u) << levels;
  }
}

TEST(BankTree, NamesDifferingOnlyInCaseKeepTheirSlots) {
  TempFolder tmp;
  tmp.write("B/a.sy1", patchText("lower"));
  tmp.write("B/A.sy1", patchText("upper"));
  // Where names ignore case, the second write replaced the first file, so there is only one file
  // and nothing to order.
  if (fs::equivalent(tmp.path() / "B/a.sy1", tmp.path() / "B/A.sy1")) GTEST_SKIP() << "case-insensitive names";
  for (int round = 0; round < 20; ++round) {
    // Forgetting just one of the two files makes its name be read anew in each round while the
    // other may come from the cache; the slots must not depend on that.
    vey::PatchNameCache::instance().forget(tmp.path() / "B/a.sy1");
    const BankCatalog catalog = scan(tmp.path());
    ASSERT_EQ(catalog.banks.size(), 1u);
    EXPECT_EQ(catalog.banks[0].slots[0].name, "upper");
    EXPECT_EQ(catalog.banks[0].slots[1].name, "lower");
  }
}

TEST(StartUp, FirstProgramOfTheFactoryOrTheFirstFilledBank) {
  TempFolder tmp;
  const fs::path factory = tmp.mkdir("Factory");
  const fs::path root = tmp.mkdir("Presets");
  tmp.mkdir("Presets/A");
  tmp.write("Presets/B/004.sy1", patchText("Four", 11));
  tmp.write("Presets/B/010.sy1", patchText("Ten"));
  tmp.write("Presets/C/001.sy1", patchText("C"));

  BankCatalog catalog;
  catalog.scanForFirstProgram(root, factory);
  // The scan stops at the first bank with a patch: the empty factory and A are listed on the way,
  // B ends it, and C is never reached.
  EXPECT_EQ(bankNames(catalog), (std::vector<std::string>{"Tavelo Factory", "A", "B"}));
  EXPECT_TRUE(catalog.banks[0].readOnly);
  vey::Patch patch;
  vey::ProgramLocation location;
  ASSERT_TRUE(vey::findInitialProgram(root, factory, patch, location));
  EXPECT_EQ(location.bank, "B");
  EXPECT_EQ(location.slot, 3);
  EXPECT_EQ(patch.name, "Four");
  // The value 11 shows that the whole patch was loaded, not just its name.
  EXPECT_EQ(patch.values[vey::tv::param::kOscMix], 11);

  tmp.write("Factory/002.sy1", patchText("Factory Two"));
  catalog.scanForFirstProgram(root, factory);
  EXPECT_EQ(bankNames(catalog), (std::vector<std::string>{"Tavelo Factory"}));
  ASSERT_TRUE(vey::findInitialProgram(root, factory, patch, location));
  EXPECT_EQ(location.bank, ":factory");
  EXPECT_EQ(location.slot, 1);
  EXPECT_EQ(patch.name, "Factory Two");
}

TEST(StartUp, NothingToLoadLeavesTheOutputs) {
  TempFolder tmp;
  vey::Patch patch;
  patch.name = "Init";
  vey::ProgramLocation location;
  EXPECT_FALSE(vey::findInitialProgram(tmp.path() / "none", tmp.path() / "none", patch, location));
  tmp.mkdir("Empty/A");
  EXPECT_FALSE(vey::findInitialProgram(tmp.path() / "Empty", fs::path(), patch, location));
  EXPECT_EQ(patch.name, "Init");
  EXPECT_EQ(location.bank, "");
  EXPECT_EQ(location.slot, -1);

  BankCatalog catalog;
  catalog.loadFolder(tmp.path() / "Empty" / "A");
  vey::Patch out;
  // Bank 0 exists but is empty. The four calls try an unfilled slot, a slot past the end, a
  // missing bank and a negative slot.
  EXPECT_FALSE(catalog.loadSlotPatch(0, 0, out));
  EXPECT_FALSE(catalog.loadSlotPatch(0, 128, out));
  EXPECT_FALSE(catalog.loadSlotPatch(1, 0, out));
  EXPECT_FALSE(catalog.loadSlotPatch(0, -1, out));
}

TEST(BankIds, RelativeToTheRootAndNeverOutsideIt) {
  TempFolder tmp;
  const fs::path root = tmp.path() / "lib";
  EXPECT_EQ(vey::bankIdForFolder(root, vey::pathText(root)), "");
  EXPECT_EQ(vey::bankIdForFolder(root, vey::pathText(root / "A" / "B")), "A/B");
  EXPECT_EQ(vey::bankIdForFolder(root, vey::pathText(root / "A" / "B" / "")), "A/B");
  // A folder outside the root gets an id starting with "..", which bankFolderForId turns down
  // below, so it cannot lead back out of the library.
  EXPECT_EQ(vey::bankIdForFolder(root, vey::pathText(tmp.path() / "X")), "../X");
  EXPECT_EQ(vey::bankIdForFolder(root, "relative"), "..");

  EXPECT_EQ(vey::bankFolderForId(root, ""), vey::pathText(root));
  EXPECT_EQ(vey::pathFromText(vey::bankFolderForId(root, "A/B")), root / "A" / "B");
  // An empty result means refused, and cannot be mistaken for the root, whose id is empty but
  // whose folder is not. "A//B" and "A/" fail for their empty part.
  for (const char* id : {"..", "../X", "A/../../X", "A//B", "/abs", "A/", ".hidden", "C:x", "A\\..\\..\\X"})
    EXPECT_EQ(vey::bankFolderForId(root, id), "") << id;
#ifdef _WIN32
  // The drive letter is compared without regard to case, a different drive counts as outside, and
  // mixed slashes in the root make no difference.
  EXPECT_EQ(vey::bankIdForFolder(L"C:\\Lib", "c:\\Lib\\A"), "A");
  EXPECT_EQ(vey::bankIdForFolder(L"C:\\Lib", "D:\\Lib\\A"), "..");
  EXPECT_EQ(vey::bankIdForFolder(L"C:\\Users\\x/Vey Music/Vey Tavelo", "C:\\Users\\x\\Vey Music\\Vey Tavelo\\B"), "B");
#endif
}
