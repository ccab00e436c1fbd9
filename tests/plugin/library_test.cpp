// The preset library model: scans at once and in the background, archive conversion, the listing, the
// notice, the two counters and the scan thread's life.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "plugin/library.h"
#include "storage/text_encoding.h"
#include "tests/plugin/library_fixture.h"
#include "tests/storage/zip_builder.h"

namespace fs = std::filesystem;
using vey::Library;
using vey::test::TempFolder;

namespace {

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries, std::uint16_t method = 8) {
  vey::test::ZipBuilder zip;
  for (const auto& [name, content] : entries) zip.add(name, content, method);
  return vey::test::textOf(zip.build());
}

// "bank: slot=name ..." per bank, the whole catalog on one line each.
std::string describe(const vey::BankCatalog& catalog) {
  std::string out;
  for (const vey::Bank& b : catalog.banks) {
    out += b.name + (b.readOnly ? " (ro):" : ":");
    // A slot counts as filled by its file, not its name. Slots are printed from 0, so a patch in
    // 002.sy1 appears as 1=name, and an empty bank is just its name and a colon.
    for (int i = 0; i < vey::kSlotsPerBank; ++i)
      if (!b.slots[i].file.empty()) {
        out += ' ';
        out += std::to_string(i) + "=" + b.slots[i].name;
      }
    out += "\n";
  }
  return out;
}

// Polls the way the editor's timer does until the background scan is collected.
bool collect(Library& lib) {
  // True only when a finished scan was adopted. False covers both a dropped stale result and the
  // limit of 2000 polls of 2 ms, about 4 seconds; isScanning tells the two apart.
  for (int i = 0; i < 2000 && lib.isScanning(); ++i) {
    if (lib.collectRescan()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Member order matters: root and factory are built from tmp, and lib, declared last, is destroyed
// first, which ends its scan thread while the folder and the recycled list still exist. root is
// only a path; a test that wants the folder writes into it.
struct Fixture {
  TempFolder tmp;
  fs::path root = tmp.path() / "Lib";
  fs::path factory = tmp.mkdir("Factory");
  std::vector<fs::path> recycled;
  Library lib;

  // A Recycle Bin that takes everything (and removes it, as the real one does).
  void recycleBin(bool takes) {
    // Can run on the scan thread, and recycled has no lock, so read it only after the scan is
    // over. Returning false means refused, and the library then deletes the archive itself.
    lib.recycle = [this, takes](const fs::path& p) {
      if (!takes) return false;
      recycled.push_back(p);
      std::error_code ec;
      return fs::remove(p, ec);
    };
  }
  // Call it after the test has written its files: a root that does not exist yet is given a User
  // bank at this point.
  void start() { lib.setPaths(root, factory, "20"); }
  bool exists(const fs::path& relative) const { return fs::exists(root / relative); }
};

}  // namespace

TEST(LibraryScan, SyncAndBackgroundScansSeeTheSameTree) {
  Fixture f;
  f.tmp.write("Factory/001.sy1", vey::test::patchFile("Init A"));
  f.tmp.write("Lib/Pads/001.sy1", vey::test::patchFile("Soft"));
  f.tmp.write("Lib/Pads/Dark/002.sy1", vey::test::patchFile("Deep"));
  f.tmp.write("Lib/__MACOSX/x.sy1", vey::test::patchFile("hidden"));
  f.tmp.write("Lib/Big/huge.sy1", std::string(2u << 20, 'x'));
  f.tmp.write("Lib/Big/ok.sy1", vey::test::patchFile("Ok"));
  f.tmp.mkdir("Lib/Odd/folder.sy1");
  f.tmp.write("Lib/Odd/a.sy1", vey::test::patchFile("A"));
  f.tmp.write("Outside/o.sy1", vey::test::patchFile("Out"));
  // Numbered files go to the slot before their number, so 002.sy1 is slot 1; the other names here
  // fill from slot 0. The factory bank comes first, the rest by name.
  std::string expected =
      "Tavelo Factory (ro): 0=Init A\nBig: 0=Ok\nOdd: 0=A\nOdd / folder.sy1:\nPads: 0=Soft\nPads / Dark: 1=Deep\n";
  if (vey::test::hasFolderLinks(f.tmp)) {
    fs::create_directory_symlink(f.tmp.path() / "Outside", f.root / "Linked");
    // A link to a folder outside is listed as a bank, while this one points back at the root and
    // must neither loop nor list Pads again.
    fs::create_directory_symlink(f.root, f.root / "Pads" / "Up");
    expected = "Tavelo Factory (ro): 0=Init A\nBig: 0=Ok\nLinked: 0=Out\nOdd: 0=A\nOdd / folder.sy1:\nPads: 0=Soft\nPads / Dark: 1=Deep\n";
  }
  f.start();

  for (const bool background : {false, true}) {
    Library lib;
    lib.setPaths(f.root, f.factory, "20");
    if (background) {
      lib.startRescan();
      EXPECT_TRUE(lib.isScanning());
      ASSERT_TRUE(collect(lib));
      EXPECT_FALSE(lib.isScanning());
    } else {
      lib.scanNow();
    }
    EXPECT_EQ(describe(lib.catalog), expected) << (background ? "background" : "sync");
    EXPECT_TRUE(lib.loaded);
    EXPECT_EQ(lib.generation, 1);
    const int dark = lib.catalog.findBank(f.root, "Pads/Dark");
    ASSERT_GE(dark, 0);
    EXPECT_EQ(lib.catalog.banks[static_cast<std::size_t>(dark)].name, "Pads / Dark");
    EXPECT_EQ(lib.catalog.findBank(f.root, ":factory"), 0);
    // An id has to be the plain relative path: a parent step or leading slash fails even where, as
    // in Pads/../Pads, it would lead to an existing bank.
    for (const char* id : {"Gone", "../Outside", "/Pads", "Pads/../Pads"}) EXPECT_EQ(lib.catalog.findBank(f.root, id), -1) << id;
  }
}

TEST(LibraryScan, MissingRootGetsAUserBank) {
  Fixture f;
  f.start();
  EXPECT_TRUE(fs::is_directory(f.root / "User"));
  f.lib.scanNow();
  EXPECT_EQ(describe(f.lib.catalog), "Tavelo Factory (ro):\nUser:\n");
}

TEST(LibraryListing, ExactBytes) {
  Fixture f;
  f.tmp.write("Factory/001.sy1", vey::test::patchFile("Init A"));
  // The name holds a quote, a backslash, a tab and the byte FF. The listing escapes the first two,
  // turns the tab into a space and shows FF as U+00FF, bytes C3 BF. Quoting alone would give "?"
  // for FF, so the name has to be converted before it is quoted.
  f.tmp.write("Lib/Pads/002.sy1", "Q\"\\\t\xFF\ncolor=default\nver=112\n");
  f.tmp.mkdir("Lib/User");
  f.start();
  auto slots = [](std::map<int, std::string> filled) {
    std::string out = "[";
    for (int i = 0; i < vey::kSlotsPerBank; ++i) out += (i ? ",\"" : "\"") + filled[i] + "\"";
    return out + "]";
  };
  const auto quoted = [](const fs::path& p) {
    return vey::jsonQuote(vey::pathText(p), vey::JsonQuoteRule::kBlankControls);
  };
  const std::string root = quoted(f.root);
  const std::string source = quoted(f.factory);
  const std::string expected = "{\"root\":" + root + ",\"banks\":[{\"name\":\"Tavelo Factory\",\"source\":" + source +
                               ",\"readOnly\":true,\"slots\":" + slots({{0, "Init A"}}) +
                               "},{\"name\":\"Pads\",\"source\":" + quoted(f.root / "Pads") +
                               ",\"readOnly\":false,\"slots\":" + slots({{1, "Q\\\"\\\\ \xC3\xBF"}}) +
                               "},{\"name\":\"User\",\"source\":" + quoted(f.root / "User") +
                               ",\"readOnly\":false,\"slots\":" + slots({}) + "}]}";
  // Not loaded yet: the listing scans first.
  EXPECT_EQ(f.lib.toJson(), expected);
  EXPECT_EQ(f.lib.generation, 1);

  Library empty;
  EXPECT_EQ(empty.toJson(), "{\"root\":\"\",\"banks\":[]}");
}

TEST(LibraryListing, QuotingAndNotice) {
  // Bytes that are not valid UTF-8 become one "?" each, so the cut-off sequence E2 82 gives two
  // and the A after it survives. The literal is split after \xFF because the hex escape would
  // otherwise take in the b.
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", "\"\""},
           {"a\"b", "\"a\\\"b\""},
           {"a\\b", "\"a\\\\b\""},
           {"a\tb\nc", "\"a b c\""},
           {"\x7F", "\"\x7F\""},
           {"a\xFF" "b", "\"a?b\""},
           {"\xE2\x82" "A", "\"??A\""},
           {"\xC3\xA9", "\"\xC3\xA9\""}})
    EXPECT_EQ(vey::jsonQuote(in, vey::JsonQuoteRule::kBlankControls), out) << in;

  Library lib;
  // Names within a group are joined by commas, groups by semicolons; taking the notice also
  // empties the lists, so the second call returns nothing.
  lib.zipNames.recycledZipNames = {"A.zip", "B.zip"};
  lib.zipNames.deletedZipNames = {"C.zip"};
  EXPECT_EQ(lib.takeImportNotice(),
            "A.zip, B.zip imported and moved to the Recycle Bin; C.zip imported (zip removed)");
  EXPECT_EQ(lib.takeImportNotice(), "");
  lib.zipNames.deletedZipNames = {"C.zip"};
  lib.zipNames.keptZipNames = {"D.zip"};
  EXPECT_EQ(lib.takeImportNotice(), "C.zip imported (zip removed); D.zip partly imported (zip kept)");
}

TEST(LibraryCounters, Ledger) {
  Fixture f;
  f.tmp.write("Lib/A/001.sy1", vey::test::patchFile("a"));
  f.start();
  // The first number moves on scanNow and localChange but not on startRescan; the second moves
  // when a catalog is adopted or a local change is made.
  auto at = [&f] { return std::pair{f.lib.scansStarted, f.lib.generation}; };
  using P = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(at(), P(0, 0));
  vey::BankCatalog indexed;
  indexed.rebuild(f.root, f.factory);
  EXPECT_TRUE(f.lib.adoptIndexedBanks(std::move(indexed.banks)));
  EXPECT_EQ(at(), P(0, 1));
  EXPECT_FALSE(f.lib.adoptIndexedBanks({}));
  EXPECT_EQ(at(), P(0, 1));
  f.lib.scanNow();
  EXPECT_EQ(at(), P(1, 2));
  f.lib.localChange();  // a save
  EXPECT_EQ(at(), P(2, 3));
  f.lib.startRescan();
  ASSERT_TRUE(collect(f.lib));
  EXPECT_EQ(at(), P(2, 4));
  // A change on this thread after the scan started: its result is stale.
  f.lib.startRescan();
  // The local change gives 3 and 5; had the dropped scan been adopted too, generation would be 6.
  f.lib.localChange();
  EXPECT_FALSE(collect(f.lib));
  EXPECT_FALSE(f.lib.isScanning());
  EXPECT_EQ(at(), P(3, 5));
}

TEST(LibraryAutoImport, ArchivesBecomeBanks) {
  struct Case {
    std::string what;
    std::string archive;  // below the root
    std::string bytes;
    int recycle;  // 1 takes it, 0 refuses, 2 the system's own
    std::string notice;
    bool archiveStays;
    std::vector<std::string> expectFiles;
  };
  // Both patches sit in a Pads folder inside the archive, yet the files are expected in Pads, not
  // Pads/Pads.
  const std::string two = zipOf({{"Pads/a.sy1", vey::test::patchFile("a")}, {"Pads/b.sy1", vey::test::patchFile("b")}});
  vey::test::ZipBuilder damaged;
  damaged.add("a.sy1", vey::test::patchFile("a"));
  damaged.add("b.sy1", vey::test::patchFile("b"), 12);  // a method the reader does not have
  const std::string partial = vey::test::textOf(damaged.build());
#ifdef _WIN32
  const std::string systemNotice = "Pads.zip imported and moved to the Recycle Bin";
#else
  const std::string systemNotice = "Pads.zip imported (zip removed)";
#endif
  // Converted patches land in a folder beside the archive and named after it, even below A/B and
  // with .ZIP in capitals. An archive is removed only after a full import; one without patches
  // stays and gives no notice.
  const std::vector<Case> cases = {
      {"recycled", "A/B/Pads.ZIP", two, 1, "Pads.ZIP imported and moved to the Recycle Bin", false,
       {"A/B/Pads/a.sy1", "A/B/Pads/b.sy1"}},
      {"deleted", "Pads.zip", two, 0, "Pads.zip imported (zip removed)", false, {"Pads/a.sy1", "Pads/b.sy1"}},
      {"system", "Pads.zip", two, 2, systemNotice, false, {"Pads/a.sy1"}},
      {"no patches", "Pads.zip", zipOf({{"b.txt", "text"}}), 1, "", true, {}},
      {"not an archive", "Pads.zip", "junk", 1, "", true, {}},
      {"partial", "Pads.zip", partial, 1, "Pads.zip partly imported (zip kept)", true, {"Pads/a.sy1"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.tmp.write(fs::path("Lib") / c.archive, c.bytes);
    f.start();
    if (c.recycle == 2)
      f.lib.recycle = vey::moveToRecycleBin;
    else
      f.recycleBin(c.recycle == 1);
    f.lib.scanNow();
    EXPECT_EQ(f.lib.takeImportNotice(), c.notice) << c.what;
    EXPECT_EQ(f.exists(c.archive), c.archiveStays) << c.what;
    for (const std::string& file : c.expectFiles) EXPECT_TRUE(f.exists(file)) << c.what << " " << file;
    // A second scan converts nothing again, whatever stayed.
    f.lib.scanNow();
    EXPECT_EQ(f.lib.takeImportNotice(), "") << c.what;
    // Pads 2 is the name a repeated conversion would pick, since Pads is taken; a kept archive
    // must not be unpacked again on each scan.
    EXPECT_FALSE(f.exists(fs::path(c.archive).parent_path() / "Pads 2")) << c.what;
  }
}

TEST(LibraryAutoImport, NamesAreMadeUniqueAndLinksLeadNowhereOutside) {
  Fixture f;
  f.tmp.write("Lib/Pads/001.sy1", vey::test::patchFile("old"));
  f.tmp.write("Lib/Pads.zip", zipOf({{"a.sy1", vey::test::patchFile("a")}}));
  f.start();
  f.recycleBin(true);
  const bool links = vey::test::hasFolderLinks(f.tmp);
  // Patches behind a link are listed, but archives behind one must be left alone: Far.zip is
  // neither unpacked nor removed.
  const fs::path outsideZip = f.tmp.write("Outside/Far.zip", zipOf({{"far.sy1", vey::test::patchFile("far")}}));
  if (links) {
    fs::create_directory_symlink(f.tmp.path() / "Outside", f.root / "Linked");
    fs::create_directory_symlink(f.root, f.root / "Pads" / "Loop");
  }
  f.lib.scanNow();
  EXPECT_TRUE(f.exists("Pads 2/a.sy1"));
  EXPECT_EQ(f.lib.takeImportNotice(), "Pads.zip imported and moved to the Recycle Bin");
  EXPECT_TRUE(fs::exists(outsideZip));
  EXPECT_FALSE(fs::exists(f.tmp.path() / "Outside" / "Far"));
  EXPECT_EQ(f.recycled.size(), 1u);
}

TEST(LibraryThread, OneScanAtATimeAndStaleResultsDropped) {
  Fixture f;
  f.tmp.write("Lib/Pads.zip", zipOf({{"a.sy1", vey::test::patchFile("a")}}));
  f.start();
  // The scan thread stops inside recycle until the gate opens, which pins the scan in the middle
  // of a conversion for the checks below.
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> calls{0};
  f.lib.recycle = [open, &calls](const fs::path& p) {
    ++calls;
    open.wait();
    std::error_code ec;
    return fs::remove(p, ec);
  };
  f.lib.startRescan();
  // The second start must not launch another scan beside the held one.
  f.lib.startRescan();
  EXPECT_TRUE(f.lib.isScanning());
  EXPECT_FALSE(f.lib.collectRescan());
  // A save while the scan is held inside its conversion.
  f.lib.localChange();
  gate.set_value();
  EXPECT_FALSE(collect(f.lib));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(f.lib.loaded);
  // The 1 comes from localChange alone. The notice still survives the dropped result, because the
  // archive really was moved.
  EXPECT_EQ(f.lib.generation, 1);
  EXPECT_EQ(f.lib.takeImportNotice(), "Pads.zip imported and moved to the Recycle Bin");
}

TEST(LibraryThread, DestroyedDuringASlowScanReturnsPromptly) {
  TempFolder tmp;
  for (int i = 0; i < 100; ++i) tmp.write("Lib/z" + std::to_string(i) + ".zip", zipOf({{"a.sy1", vey::test::patchFile("a")}}));
  auto lib = std::make_unique<Library>();
  lib->setPaths(tmp.path() / "Lib", fs::path(), "20");
  std::atomic<int> calls{0};
  lib->recycle = [&calls](const fs::path&) {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
  };
  lib->startRescan();
  while (calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto t0 = std::chrono::steady_clock::now();
  // The destructor has to stop the thread between archives: it may wait out the 20 ms call in
  // progress but not the rest of the 100. The thread must also be gone before calls, which it uses
  // by reference.
  lib.reset();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 100) << "the whole scan would take about 2 s";
  EXPECT_LT(calls.load(), 10);
}

TEST(LibraryThread, BackgroundScanBesideSavesAndAnotherInstancesScan) {
  TempFolder tmp;
  const fs::path root = tmp.path() / "Lib";
  for (int i = 0; i < 8; ++i) tmp.write("Lib/z" + std::to_string(i) + ".zip", zipOf({{"a.sy1", vey::test::patchFile("a")}}));
  Library a, b;
  a.setPaths(root, fs::path(), "20");
  b.setPaths(root, fs::path(), "20");
  a.startRescan();
  // Each save makes a's running scan stale, while its thread goes on converting archives in the
  // same root.
  for (int i = 0; i < 20; ++i) {
    tmp.write("Lib/User/" + std::to_string(i) + ".sy1", vey::test::patchFile("s"));
    a.localChange();
  }
  b.scanNow();
  // The answer does not matter here; the call waits for a's thread to finish so that the next scan
  // sees what it converted.
  collect(a);
  a.scanNow();
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(fs::exists(root / ("z" + std::to_string(i) + ".zip"))) << i;
    EXPECT_TRUE(fs::exists(root / ("z" + std::to_string(i)) / "a.sy1")) << i;
    EXPECT_FALSE(fs::exists(root / ("z" + std::to_string(i) + " 2"))) << "converted twice: " << i;
  }
  b.scanNow();
  EXPECT_EQ(describe(a.catalog), describe(b.catalog));
  a.startRescan();  // left running: the destructor ends it
}
