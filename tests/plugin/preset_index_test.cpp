// The preset index: exact bytes for a scanned fixture, the round trip, hostile files and writer refusals.
#include <gtest/gtest.h>

#include "plugin/preset_index.h"
#include "plugin/program_bank.h"
#include "tests/plugin/library_fixture.h"

namespace fs = std::filesystem;
using vey::Bank;
using vey::test::TempFolder;

namespace {

// Index bytes written field by field, for the golden file and the hostile ones.
struct IndexBytes {
  // Every builder starts with the magic, so a case adds only what follows it.
  std::string bytes{vey::kPresetIndexMagic};
  // Least significant byte first, whatever the machine: 50001 is 0xC351 and becomes 51 C3 00 00.
  IndexBytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  // The length comes first and counts bytes, not characters, so the two-byte "\xC3\xA9" has length
  // 2. No terminator follows.
  IndexBytes& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes.append(s);
    return *this;
  }
  // Writes the slot count as given and does not compare it with the slot() calls that follow,
  // which is what lets the hostile cases lie about it.
  IndexBytes& bank(std::string_view name, std::string_view source, std::uint32_t slots) {
    return str(name).str(source).u32(slots);
  }
  IndexBytes& slot(std::uint32_t n, std::string_view name, std::string_view file) { return u32(n).str(name).str(file); }
};

// A factory bank, a presets root "R" holding a patch itself and a nested bank A / B.
struct Library {
  // Declared first because the folders below are made inside it during initialisation.
  TempFolder tmp;
  fs::path factory = tmp.mkdir("Tavelo Factory");
  fs::path root = tmp.mkdir("R");
  // Only the path is set; the folder is left for the writer to create.
  fs::path data = tmp.path() / "data";
  // File numbers count from 1 and slots from 0: 001 is slot 0, 005 slot 4 and 128 the last slot,
  // 127.
  Library() {
    tmp.write("Tavelo Factory/001.sy1", vey::test::patchFile("Init A"));
    tmp.write("R/005.sy1", vey::test::patchFile("x"));
    tmp.write("R/A/B/128.sy1", vey::test::patchFile("\xC3\xA9"));
  }
  std::vector<Bank> scan() const {
    vey::BankCatalog catalog;
    catalog.rebuild(root, factory);
    return catalog.banks;
  }
  vey::DataPaths paths() const {
    vey::DataPaths p;
    p.dataRoot = data;
    return p;
  }
  bool read(std::vector<Bank>& banks) const { return vey::readPresetIndex(paths(), root, factory, banks); }
  bool decode(std::string_view bytes, std::vector<Bank>& banks) const {
    return vey::decodePresetIndex(bytes, root, factory, banks);
  }
  fs::path indexFile() const { return data / "preset_index.bin"; }
};

// The order is part of the format under test: the factory first, then the root as ".", then nested
// banks with '/' in their source on every system.
IndexBytes golden() {
  IndexBytes b;
  b.u32(3);
  b.bank("Tavelo Factory", ":factory", 1).slot(0, "Init A", "001.sy1");
  b.bank("R", ".", 1).slot(4, "x", "005.sy1");
  b.bank("A / B", "A/B", 1).slot(127, "\xC3\xA9", "128.sy1");
  return b;
}

// Name, folder, read-only flag and the filled slots of every bank, for comparisons.
std::string describe(const std::vector<Bank>& banks) {
  // One line per bank. The slot number is part of the text, so a patch that moved to another slot
  // makes two catalogs differ.
  std::string out;
  for (const Bank& b : banks) {
    out += b.name + "|" + b.folder + "|" + (b.readOnly ? "ro" : "rw");
    for (int i = 0; i < vey::kSlotsPerBank; ++i)
      if (!b.slots[i].file.empty()) {
        out += '|';
        out += std::to_string(i) + "=" + b.slots[i].name + "@" + b.slots[i].file;
      }
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(PresetIndex, WritesTheScannedCatalogExactlyAndReadsItBack) {
  Library lib;
  const std::vector<Bank> banks = lib.scan();
  ASSERT_EQ(banks.size(), 3u);
  // A data root that does not exist yet is created.
  ASSERT_TRUE(vey::writePresetIndex(lib.data, lib.root, lib.factory, banks));
  // Byte equality pins the format itself; a round trip alone would also pass if writer and reader
  // changed together.
  EXPECT_EQ(vey::test::readAll(lib.indexFile()), golden().bytes);
  // 23 bytes of magic, 4 of bank count, then 59, 34 and 41 for the three banks: 161.
  EXPECT_EQ(golden().bytes.size(), 161u);

  std::vector<Bank> read;
  ASSERT_TRUE(lib.read(read));
  EXPECT_EQ(describe(read), describe(banks));
  // The file stores "A/B" relative to the root, and reading turns it back into a full path in the
  // system's spelling.
  EXPECT_EQ(read[2].folder, vey::pathText(lib.root / "A" / "B"));

  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(lib.data)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST(PresetIndex, EveryTruncationAndATrailingByteAreRefused) {
  Library lib;
  const std::string good = golden().bytes;
  // A bank that is already in the output shows that a refused file leaves the caller's list as it
  // was.
  std::vector<Bank> sentinel(1);
  sentinel[0].name = "kept";
  // Covers each prefix from 0 to 160 bytes, so a cut inside any field is tried.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<Bank> banks = sentinel;
    EXPECT_FALSE(lib.decode(std::string_view(good).substr(0, n), banks)) << n;
    EXPECT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0].name, "kept");
  }
  std::vector<Bank> banks;
  EXPECT_FALSE(lib.decode(good + '\0', banks));
  // The untouched bytes decode, so the refusals above come from the cut or the extra byte alone.
  EXPECT_TRUE(lib.decode(good, banks));
}

TEST(PresetIndex, HostileFilesAreRefusedWhole) {
  Library lib;
  // Builds a file with one bank and one filled slot. With source "." the defaults are valid, as
  // the accepted files at the end show, so a case fails for the one field it changes.
  auto one = [](std::string_view source, std::string_view file = "001.sy1", std::uint32_t slot = 0) {
    IndexBytes b;
    b.u32(1).bank("B", source, 1).slot(slot, "n", file);
    return b.bytes;
  };
  std::string badMagic = golden().bytes;
  badMagic[3] = 'X';
  std::string noZero = golden().bytes;
  // Index 22 is the last of the 23 magic bytes, the zero that ends it.
  noZero[22] = '1';
  IndexBytes countTooLarge;
  countTooLarge.u32(50001);
  IndexBytes countBeyondBytes;
  // Announces four banks but holds one.
  countBeyondBytes.u32(4).bank("R", ".", 0);
  IndexBytes longString;
  // The 65537 bytes are really there, so the length is refused for its size and not because the
  // file ends early. append returns the string, not the builder, hence the second statement.
  longString.u32(1).u32(65537).bytes.append(65537, 'a');
  longString.str(".").u32(0);
  IndexBytes slotCount;
  slotCount.u32(1).bank("R", ".", 129);
  IndexBytes twice;
  // Two different files claim slot 3.
  twice.u32(1).bank("R", ".", 2).slot(3, "a", "a.sy1").slot(3, "b", "b.sy1");
  IndexBytes fileTwice;
  fileTwice.u32(1).bank("R", ".", 2).slot(3, "a", "a.sy1").slot(4, "a", "a.sy1");
  IndexBytes fileTwiceInTwoCases;
  // The names differ only in case and would be one file on a system that ignores case.
  fileTwiceInTwoCases.u32(1).bank("R", ".", 2).slot(3, "a", "a.sy1").slot(4, "a", "A.SY1");
  IndexBytes factorySecond;
  factorySecond.u32(2).bank("R", ".", 0).bank("F", ":factory", 0);
  IndexBytes rootTwice;
  rootTwice.u32(2).bank("R", ".", 0).bank("R2", ".", 0);
  IndexBytes sameFolderTwice;
  // The bank names differ; the shared folder is what makes the file invalid.
  sameFolderTwice.u32(2).bank("A / B", "A/B", 0).bank("again", "A/B", 0);
  IndexBytes nulName;
  // The explicit length 3 keeps the zero byte and the x, where a plain literal would end at the
  // zero.
  nulName.u32(1).bank(std::string_view("R\0x", 3), ".", 0);
  // Makes the source "file.sy1" exist as a file, so that case tests for a folder and not merely
  // for something of that name.
  lib.tmp.write("R/file.sy1", vey::test::patchFile("f"));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"magic", badMagic},
      {"magic without its zero", noZero},
      {"50001 banks", countTooLarge.bytes},
      {"more banks than bytes", countBeyondBytes.bytes},
      {"string of 65537", longString.bytes},
      {"129 slots", slotCount.bytes},
      {"slot 128", one(".", "001.sy1", 128)},
      {"one slot twice", twice.bytes},
      {"one file under two slots", fileTwice.bytes},
      {"one file under two slots in two cases", fileTwiceInTwoCases.bytes},
      {"factory second", factorySecond.bytes},
      {"root twice", rootTwice.bytes},
      {"folder twice", sameFolderTwice.bytes},
      {"zero byte in a name", nulName.bytes},
      {"file in a folder", one(".", "a/b.sy1")},
      {"file ..", one(".", "..")},
      {"file .sy1", one(".", ".sy1")},
      {"file x.txt", one(".", "x.txt")},
      {"file with a stream", one(".", "foo:bar.sy1")},
      {"device file", one(".", "CON.sy1")},
      {"device file with blank", one(".", "com1 .sy1")},
      {"file with trailing blank", one(".", "a.sy1 ")},
      {"file with a wildcard", one(".", "a*.sy1")},
      {"source /A", one("/A")},
      {"source \\A", one("\\A")},
      {"source C:A", one("C:A")},
      {"source C:\\A", one("C:\\A")},
      {"source server", one("\\\\srv\\s\\A")},
      {"source A/../..", one("A/../../x")},
      {"source ..", one("..")},
      {"source empty", one("")},
      {"source A/", one("A/")},
      {"source of a missing folder", one("Gone")},
      {"source naming a file", one("file.sy1")},
      {"device folder", one("aux")},
  };
  for (const auto& [what, bytes] : cases) {
    std::vector<Bank> banks;
    EXPECT_FALSE(lib.decode(bytes, banks)) << what;
    // Refused whole: no bank read before the bad field may reach the output.
    EXPECT_TRUE(banks.empty()) << what;
  }

  // What the format allows: any case of the extension, a slot file that is gone, a blank inside.
  for (const char* file : {"x.SY1", "gone.sy1", "a b.sy1"}) {
    std::vector<Bank> banks;
    EXPECT_TRUE(lib.decode(one(".", file), banks)) << file;
  }
}

TEST(PresetIndex, FactoryAndBankFoldersMustStillBeThere) {
  Library lib;
  ASSERT_TRUE(vey::writePresetIndex(lib.data, lib.root, lib.factory, lib.scan()));
  std::vector<Bank> banks;
  fs::remove(lib.root / "005.sy1");
  EXPECT_TRUE(lib.read(banks)) << "a vanished slot file is no reason to drop the index";
  // A missing bank folder drops the whole index, unlike the missing patch file above.
  fs::remove_all(lib.root / "A" / "B");
  EXPECT_FALSE(lib.read(banks));
  // Writes an index that fits the folders again, so the next refusal is due to the factory folder
  // alone.
  ASSERT_TRUE(vey::writePresetIndex(lib.data, lib.root, lib.factory, lib.scan()));
  fs::remove_all(lib.factory);
  EXPECT_FALSE(lib.read(banks));
  // Empty paths give no data root to read from.
  EXPECT_FALSE(vey::readPresetIndex(vey::DataPaths{}, lib.root, lib.factory, banks));
}

TEST(PresetIndex, CatalogsItCannotDescribeLeaveTheOldFile) {
  Library lib;
  const std::vector<Bank> good = lib.scan();
  ASSERT_TRUE(vey::writePresetIndex(lib.data, lib.root, lib.factory, good));
  // Each refused write is compared with these bytes, which shows that a refusal happens without
  // touching the index in place.
  const std::string before = vey::test::readAll(lib.indexFile());

  std::vector<Bank> outside = good;
  outside[1].folder = vey::pathText(lib.tmp.path());
  std::vector<Bank> foreignReadOnly = good;
  foreignReadOnly[1].readOnly = true;
  std::vector<Bank> strayFile = good;
  // The file name equals the valid one, 005.sy1, so only its folder can give it away.
  strayFile[1].slots[4].file = vey::pathText(lib.tmp.path() / "005.sy1");
  std::vector<Bank> tooMany(50001, good[1]);
  for (const auto& [what, banks] : std::vector<std::pair<std::string, std::vector<Bank>>>{
           {"bank outside the root", outside},
           {"read-only bank that is not the factory", foreignReadOnly},
           {"slot file in another folder", strayFile},
           {"50001 banks", tooMany}}) {
    EXPECT_FALSE(vey::writePresetIndex(lib.data, lib.root, lib.factory, banks)) << what;
    EXPECT_EQ(vey::test::readAll(lib.indexFile()), before) << what;
  }
  // An empty data root or an empty presets root is refused as well.
  EXPECT_FALSE(vey::writePresetIndex(fs::path(), lib.root, lib.factory, good));
  EXPECT_FALSE(vey::writePresetIndex(lib.data, fs::path(), lib.factory, good));
}

TEST(PresetIndex, NamesAreWrittenSoTheyReadBack) {
  Library lib;
  std::vector<Bank> banks = lib.scan();
  // A patch whose first line held a zero byte (a UTF-16 file, say), and a name longer than a string may be.
  banks[1].slots[4].name = std::string("a\0b", 3);
  // 65535 + 2 = 65537 bytes, one of the lengths the reader refuses. A cut at 65536 would split the
  // last character, so the name ends at 65535.
  banks[1].name = std::string(65535, 'n') + "\xC3\xA9";
  ASSERT_TRUE(vey::writePresetIndex(lib.data, lib.root, lib.factory, banks));
  std::vector<Bank> read;
  ASSERT_TRUE(lib.read(read));
  // The reader refuses a zero byte in a name, so the writer puts a blank in its place; otherwise
  // one such patch would make the whole index unreadable.
  EXPECT_EQ(read[1].slots[4].name, "a b");
  EXPECT_EQ(read[1].name, std::string(65535, 'n')) << "cut before the two-byte sequence, not inside it";
}

TEST(PresetIndex, ABankFolderHasOneSpellingBeforeAndAfterTheFirstScan) {
  TempFolder tmp;
  // The per-user root is built with a '/' inside, which Windows spells '\' once normalised.
  const fs::path root = tmp.path() / fs::path("Vey Music/Vey Tavelo");
  tmp.write("Vey Music/Vey Tavelo/Pads/001.sy1", vey::test::patchFile("p"));
  tmp.write("Vey Music/Vey Tavelo/A/B/001.sy1", vey::test::patchFile("q"));
  vey::BankCatalog scanned;
  // An empty factory path means there is no factory bank, so the list starts with the user's
  // folders.
  scanned.rebuild(root, fs::path());
  vey::DataPaths paths;
  paths.dataRoot = tmp.path() / "data";
  ASSERT_TRUE(vey::writePresetIndex(paths.dataRoot, root, fs::path(), scanned.banks));
  vey::BankCatalog indexed;
  ASSERT_TRUE(vey::readPresetIndex(paths, root, fs::path(), indexed.banks));
  EXPECT_EQ(describe(indexed.banks), describe(scanned.banks));
  for (const char* id : {"Pads", "A/B"}) {
    // Bank ids are matched against folder text, so an index that spelled a folder differently from
    // the scan would lose the bank here.
    const int at = scanned.findBank(root, id);
    ASSERT_GE(at, 0) << id;
    EXPECT_EQ(indexed.findBank(root, id), at) << id;
    // bankFolder builds the path from root and id without a scan and has to reach the same
    // spelling.
    EXPECT_EQ(vey::bankFolder(root, id), scanned.banks[static_cast<std::size_t>(at)].folder) << id;
  }
}
