// Folder and ZIP import: names, layout of the written banks, zip-slip names, bombs, caps and no-overwrite.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "storage/data_paths.h"
#include "storage/import.h"
#include "tests/storage/temp_folder.h"
#include "tests/storage/zip_builder.h"

namespace fs = std::filesystem;
using vey::ImportCap;
using vey::test::TempFolder;
using vey::test::ZipBuilder;
using vey::test::readAll;

namespace {

using Tree = std::map<std::string, std::string>;  // '/' separated relative path -> content

// Maps the regular files below root to their contents, so that a whole import compares as one
// value. Folders leave no entry of their own, so an empty one goes unnoticed in a Tree.
Tree snapshot(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  // The error_code forms keep a missing root from throwing: ec ends the loop at once and the Tree
  // stays empty. By default the iterator does not enter linked folders, so a link cycle cannot
  // trap the walk.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = vey::pathText(it->path().lexically_relative(root));
    // Windows may separate with backslashes, while the expected trees are written with '/'.
    for (char& c : rel)
      if (c == '\\') c = '/';
    tree[rel] = readAll(it->path());
  }
  return tree;
}

// "p7.sy1" style names (appending keeps GCC's string-overlap warning quiet on the Windows build).
std::string numbered(const char* prefix, int n, const char* suffix) {
  return std::string(prefix).append(std::to_string(n)).append(suffix);
}

// Gives the archive as a string, so that it can be written to disk or become the content of an
// entry in an outer archive.
std::string zipText(const ZipBuilder& z) { return vey::test::textOf(z.build()); }

ZipBuilder zipOf(std::initializer_list<std::pair<const char*, std::string>> files) {
  ZipBuilder z;
  for (const auto& [name, content] : files) z.add(name, content);
  return z;
}

// The stem serves twice, as the file name on disk and as the folder the patches land in: "many" is
// stored as many.zip and fills out/many. Calls on one TempFolder share "out", so a test that
// imports more than once passes a different stem each time; with a repeated one the second import
// would add to the first bank.
vey::ImportResult importZip(const TempFolder& tmp, const ZipBuilder& z, const std::string& stem = "Z") {
  const fs::path archive = tmp.write(std::string(stem).append(".zip"), zipText(z));
  return vey::importZipFile(archive, {stem}, tmp.path() / "out");
}

}  // namespace

TEST(SanitizeName, MakesNamesSafeOnWindows) {
  // Separators and other characters Windows forbids become '-', one for one. Dots and spaces are
  // trimmed at both ends, and a name with nothing left becomes "Bank"; dots in the middle stay, as
  // "a-..-b" is an ordinary name. A device name is recognised by the part before the first dot,
  // whatever its case or trailing spaces, and gets a leading '-'; "com10" and "console" only begin
  // like one. The lone byte E9 is read as Windows-1252.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c", "a-b-c"},       {"..hidden", "hidden"}, {". .", "Bank"},        {"", "Bank"},
      {"a\tb", "a-b"},          {"CON", "-CON"},        {"aux.sy1", "-aux.sy1"}, {"Nul .txt", "-Nul .txt"},
      {"com1", "-com1"},        {"LPT9.x", "-LPT9.x"},  {"com10", "com10"},     {"console", "console"},
      {"x.", "x"},              {"Pads . ", "Pads"},    {"a*b?", "a-b-"},       {"<\"|>", "----"},
      {"a\\..\\b", "a-..-b"},   {"Caf\xE9", "Caf\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vey::sanitizeName(in), out) << in;
}

TEST(ImportNames, SiblingsAndFilesNeverClash) {
  EXPECT_EQ(vey::uniqueSiblingName({}, "Pads"), "Pads");
  // Names compare without regard to case or to trailing dots and spaces, as Windows treats them,
  // but the result keeps the spelling asked for.
  EXPECT_EQ(vey::uniqueSiblingName({"pads"}, "PADS"), "PADS 2");
  // "Pads." clashes with "pads", yet once the number is appended the dot is no longer trailing:
  // "Pads. 2" differs from the taken "pads 2", so 2 is free.
  EXPECT_EQ(vey::uniqueSiblingName({"pads", "pads 2"}, "Pads."), "Pads. 2");
  EXPECT_EQ(vey::uniqueSiblingName({"pads"}, "pads "), "pads  2");
  EXPECT_EQ(vey::fileStem("Pads.zip"), "Pads");
  // Cutting the extension here would leave an empty name, so the text is returned whole.
  EXPECT_EQ(vey::fileStem(".zip"), ".zip");
  EXPECT_TRUE(vey::isPatchOrZipName("a.ZIP"));
  EXPECT_FALSE(vey::isPatchOrZipName(".zip"));
  EXPECT_FALSE(vey::isPatchOrZipName("a.txt"));

  TempFolder tmp;
  tmp.write("Bass.SY1", "x");
  tmp.mkdir("Pads");
  // The number goes before the extension, which keeps its case, so the file is still recognised as
  // a patch. A folder gets it at the end, and a free path comes back unchanged.
  EXPECT_EQ(vey::uniqueFilePath(tmp.path() / "Bass.SY1"), tmp.path() / "Bass 2.SY1");
  EXPECT_EQ(vey::uniqueFilePath(tmp.path() / "Pads"), tmp.path() / "Pads 2");
  EXPECT_EQ(vey::uniqueFilePath(tmp.path() / "New.sy1"), tmp.path() / "New.sy1");
}

TEST(ImportFolder, LayoutOfTheWrittenBanks) {
  struct Case {
    const char* what;
    Tree source;  // a value starting with "zip:" is replaced by an archive of the listed "name=content" pairs
    Tree expected;
  };
  // In "mixed", the folder and the archive both ask for "Pads"; the folder gets it and the archive
  // becomes "Pads 2". A folder without patches claims nothing, so Empty.zip keeps its name.
  // Folders shared by all patches of an archive are dropped: Pads/Sub/a.sy1 and Pads/Sub/b.sy1
  // land directly in the bank. In K.zip, 001.sy1 lies at the top, so nothing is shared and Extra
  // stays. "lpt1.txt.sy1" counts as a device name despite its two extensions.
  const Case cases[] = {
      {"mixed",
       {{"a.sy1", "A"}, {"Pads/p.sy1", "P"}, {"Pads.zip", "zip:q.sy1=Q"}},
       {{"a.sy1", "A"}, {"Pads/p.sy1", "P"}, {"Pads 2/q.sy1", "Q"}}},
      {"an empty level reserves no name",
       {{"Empty/b.txt", "t"}, {"Empty.zip", "zip:x.sy1=X"}},
       {{"Empty/x.sy1", "X"}}},
      {"zipbank is flattened",
       {{"ZipBank/x.sy1", "X"}, {"ZipBank/Sub/y.sy1", "Y"}},
       {{"x.sy1", "X"}, {"Sub/y.sy1", "Y"}}},
      {"common folders stripped",
       {{"Pads.zip", "zip:Pads/Sub/a.sy1=A,Pads/Sub/b.sy1=B"}},
       {{"Pads/a.sy1", "A"}, {"Pads/b.sy1", "B"}}},
      {"nothing to strip",
       {{"K.zip", "zip:001.sy1=1,Extra/002.sy1=2"}},
       {{"K/001.sy1", "1"}, {"K/Extra/002.sy1", "2"}}},
      {"skipped entries",
       {{"S.zip", "zip:__MACOSX/a.sy1=m,.git/b.sy1=g,._x.sy1=d,b.txt=t,ok.sy1=O"}},
       {{"S/ok.sy1", "O"}}},
      {"hidden and foreign files",
       {{".h/a.sy1", "h"}, {"__MACOSX/a.sy1", "m"}, {"n.txt", "t"}, {"f.SY1", "F"}},
       {{"f.SY1", "F"}}},
      {"device and unsafe names in archives",
       {{"D.zip", "zip:nul.sy1=3,a*b.sy1=4,CON/x.sy1=2,lpt1.txt.sy1=5"}},
       {{"D/-nul.sy1", "3"}, {"D/a-b.sy1", "4"}, {"D/-CON/x.sy1", "2"}, {"D/-lpt1.txt.sy1", "5"}}},
#ifndef _WIN32
      // Windows cannot even hold such files in the source.
      {"device names in folders",
       {{"aux.sy1", "1"}, {"CON/x.sy1", "2"}},
       {{"-aux.sy1", "1"}, {"-CON/x.sy1", "2"}}},
#endif
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    for (const auto& [name, content] : c.source) {
      if (!content.starts_with("zip:")) {
        tmp.write(fs::path("src") / vey::pathFromText(name), content);
        continue;
      }
      // Splits the list at commas and each item at its first '=', so neither names nor contents in
      // the table may hold a comma. For "q.sy1=Q" no comma is found: comma becomes 7, the item is
      // the whole text, and start becomes 8, which ends the loop.
      ZipBuilder z;
      std::string list = content.substr(4);
      for (std::size_t start = 0; start < list.size();) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        z.add(item.substr(0, item.find('=')), item.substr(item.find('=') + 1));
        start = comma + 1;
      }
      tmp.write(fs::path("src") / name, zipText(z));
    }
    const vey::ImportResult r = vey::importFolderTree(tmp.path() / "src", tmp.path() / "out");
    EXPECT_EQ(snapshot(tmp.path() / "out"), c.expected) << c.what;
    // Written counts patches, not archives, so it equals the number of files in the expected tree.
    // Files that are skipped on purpose, such as n.txt, must not make the import incomplete.
    EXPECT_EQ(r.written, static_cast<int>(c.expected.size())) << c.what;
    EXPECT_TRUE(r.complete()) << c.what;
  }
}

TEST(ImportFolder, ImportingTwiceNumbersTheFilesAndReusesFolders) {
  TempFolder tmp;
  tmp.write("src/x.sy1", "X");
  tmp.write("src/B/y.sy1", "Y");
  // Unlike two siblings of one import, a folder left by an earlier import is entered again: the
  // second y.sy1 goes into the same B as "y 2.sy1" rather than into a "B 2".
  EXPECT_EQ(vey::importFolderTree(tmp.path() / "src", tmp.path() / "out").written, 2);
  EXPECT_EQ(vey::importFolderTree(tmp.path() / "src", tmp.path() / "out").written, 2);
  EXPECT_EQ(snapshot(tmp.path() / "out"),
            (Tree{{"x.sy1", "X"}, {"x 2.sy1", "X"}, {"B/y.sy1", "Y"}, {"B/y 2.sy1", "Y"}}));
}

TEST(ImportZip, NestedArchivesUpToFourLevelsBelow) {
  // Level k holds p<k>.sy1 and, below it, the archive of level k+1.
  auto nest = [](int levels) {
    // Builds from the inside out. For three levels the first pass makes an archive with p3.sy1
    // alone, the next wraps it as n3.zip beside p2.sy1, and the last holds p0.sy1 and n1.zip. The
    // patch at the top of each level also keeps the folders from being stripped as common ones.
    std::string inner;
    for (int k = levels; k >= 0; --k) {
      ZipBuilder z;
      z.add(numbered("p", k, ".sy1"), "P");
      if (!inner.empty()) z.add(numbered("n", k + 1, ".zip"), inner);
      inner = zipText(z);
    }
    return inner;
  };
  TempFolder tmp;
  const fs::path three = tmp.write("three.zip", nest(3));
  EXPECT_TRUE(vey::importZipFile(three, {"T"}, tmp.path() / "out").complete());
  EXPECT_EQ(snapshot(tmp.path() / "out"), (Tree{{"T/p0.sy1", "P"}, {"T/n1/p1.sy1", "P"}, {"T/n1/n2/p2.sy1", "P"},
                                               {"T/n1/n2/n3/p3.sy1", "P"}}));
  const fs::path six = tmp.write("six.zip", nest(6));
  const vey::ImportResult r = vey::importZipFile(six, {"S"}, tmp.path() / "six");
  // Patches p0 to p4 arrive. The unread n5.zip counts as one failure, although p5 and p6 are both
  // lost with it: failures count archives here, not the patches inside them.
  EXPECT_EQ(r.written, 5);  // the archive itself and four nested levels
  // The archive deeper down was not read, so the source still holds patches that did not arrive.
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(snapshot(tmp.path() / "six").count("S/n1/n2/n3/n4/p4.sy1"), 1u);
}

TEST(ImportZip, HostileNamesStayInsideTheTarget) {
  TempFolder tmp;
  tmp.write("keep/sentinel.txt", "s");
  // Taken before the archive is written, which is why Z.zip has to be removed from the later
  // snapshot.
  const Tree before = snapshot(tmp.path());
  ZipBuilder z;
  // Climbing with both separators, rooted, drive and share paths, a ".." behind a space that
  // trimming could expose, a stream name after a colon, dots in overlong UTF-8, a "." and a device
  // name ahead of "..", a control character and a bare folder entry.
  const char* names[] = {"../../e1.sy1",  "..\\..\\e2.sy1",       "/abs/e3.sy1",      "C:\\Windows\\e4.sy1",
                         "\\\\srv\\s\\e5.sy1", "a/ ../e6.sy1",    "x.sy1:ads.sy1",    "\xC0\xAE\xC0\xAE/e7.sy1",
                         "a/./../e8.sy1", "COM1/../e9.sy1",       "a\x01/e10.sy1",    "dir/"};
  for (const char* n : names) z.add(n, "hostile");
  const fs::path target = tmp.path() / "out";
  const vey::ImportResult r = importZip(tmp, z);
  // Without this, an import that refused the whole archive would pass the checks below with
  // nothing to look at. The exact names are left open; what counts is where the files lie.
  EXPECT_GT(r.written, 0);
  // Both sides are made canonical, so that links or ".." in the temporary path cannot make an
  // inside file look like an outside one.
  const fs::path canonicalTarget = fs::weakly_canonical(target);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(target, ec); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path real = fs::weakly_canonical(it->path());
    const std::string rel = vey::pathText(real.lexically_relative(canonicalTarget));
    EXPECT_FALSE(rel.empty() || rel.starts_with("..")) << vey::pathText(real);
  }
  // Nothing appeared or changed beside the target, apart from the archive itself.
  Tree after = snapshot(tmp.path());
  std::erase_if(after, [](const auto& kv) { return kv.first.starts_with("out/") || kv.first == "Z.zip"; });
  EXPECT_EQ(after, before);
}

TEST(ImportZip, BombsStopAtTheCaps) {
  TempFolder tmp;
  {
    // Far more entries than one import takes.
    ZipBuilder z;
    // Method 0 stores the data uncompressed. The 12000 patches exceed kImportMaxEntries, and those
    // read before the cap are still written.
    for (int i = 0; i < 12000; ++i) z.add(numbered("p", i, ".sy1"), "x", 0);
    const vey::ImportResult r = importZip(tmp, z, "many");
    EXPECT_EQ(r.written, static_cast<int>(vey::kImportMaxEntries));
    EXPECT_EQ(r.stoppedBy, ImportCap::Entries);
    EXPECT_FALSE(r.complete());
    EXPECT_NE(r.stoppedAt.find("many"), std::string::npos);
  }
  {
    // One entry declaring 4 GiB: refused before anything is allocated.
    ZipBuilder z;
    // Changes the declared size alone; the data remains one byte. The entry is refused by its
    // declaration and counts as a failure, while its neighbour is still imported.
    z.add("big.sy1", "x").size = 0xFFFFFFFFu;
    z.add("ok.sy1", "fine");
    const vey::ImportResult r = importZip(tmp, z, "huge");
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(r.complete());
  }
  {
    // Directory records that all point at one nested archive, four levels deep: the fan-out is cut off.
    std::string level = zipText(zipOf({{"leaf.sy1", std::string(1000, 'a')}}));
    // Four wraps with 200 records each make 200^4, or 1.6 billion, ways down to the leaf, though
    // the data of each level is stored once.
    for (int depth = 0; depth < 4; ++depth) {
      ZipBuilder z;
      z.add("n.zip", level, 0);
      const auto size = static_cast<std::uint32_t>(level.size());
      const std::uint32_t crc = vey::test::crcOf(vey::test::bytesOf(level));
      for (int i = 1; i < 200; ++i) {
        // Only the directory record: it points at the first entry's data.
        auto& e = z.add(numbered("n", i, ".zip"), "", 0);
        e.size = e.compressedSize = size;
        e.crc = crc;
        e.localOffset = 0;
      }
      level = zipText(z);
    }
    const fs::path archive = tmp.write("fan.zip", level);
    const vey::ImportResult r = vey::importZipFile(archive, {"fan"}, tmp.path() / "fan");
    // Does not name the cap, as several limits could end this walk first; the import just has to
    // end, admit that it is incomplete and stay within the entry limit.
    EXPECT_FALSE(r.complete());
    EXPECT_LE(r.written, static_cast<int>(vey::kImportMaxEntries));
  }
}

TEST(ImportWrite, NeverOverwritesAndCountsFailures) {
  TempFolder tmp;
  tmp.write("out/B/x.sy1", "mine");
  // notes.txt is no patch: it counts neither as written nor as failed.
  std::vector<vey::ImportEntry> entries = {{{"B"}, "x.sy1", "new"}, {{"B"}, "notes.txt", "t"}};
  std::error_code ec;
  // The link points at a file that does not exist. A check that follows links would call y.sy1
  // free, and the write would then create elsewhere.sy1 outside the bank. Where links cannot be
  // made, the rest of the test still runs.
  fs::create_symlink(tmp.path() / "elsewhere.sy1", tmp.path() / "out" / "B" / "y.sy1", ec);
  const bool links = !ec;
  if (links) entries.push_back({{"B"}, "y.sy1", "through the link?"});
  const vey::ImportWriteResult r = vey::writeImportEntries(entries, tmp.path() / "out");
  EXPECT_EQ(r.written, links ? 2 : 1);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(readAll(tmp.path() / "out/B/x.sy1"), "mine");
  EXPECT_EQ(readAll(tmp.path() / "out/B/x 2.sy1"), "new");
  if (links) {
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere.sy1"));
    EXPECT_EQ(readAll(tmp.path() / "out/B/y 2.sy1"), "through the link?");
  }

  // A target that cannot hold folders: every patch fails, nothing half-written stays.
  const fs::path blocked = tmp.write("blocked", "a file");
  // One patch needs a new folder below the target and the other goes directly into it, so both
  // ways of failing are counted.
  const vey::ImportWriteResult f = vey::writeImportEntries({{{"B"}, "a.sy1", "A"}, {{}, "b.sy1", "B"}}, blocked);
  EXPECT_EQ(f.written, 0);
  EXPECT_EQ(f.failed, 2);
  EXPECT_EQ(readAll(blocked), "a file");
}

TEST(ImportZip, DamagedEntriesMakeTheImportIncomplete) {
  TempFolder tmp;
  ZipBuilder z;
  z.add("good.sy1", "G");
  // The wrong checksum makes the extracted data fail its test; the patch is counted as failed
  // instead of being written damaged.
  z.add("bad.sy1", "B").crc = 1;
  const vey::ImportResult r = importZip(tmp, z);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(r.complete());

  // Nested archives that cannot be extracted or opened lose their patches just the same.
  ZipBuilder outer;
  outer.add("good.sy1", "G");
  // This archive is intact, but its own entry fails the checksum, whereas junk.zip extracts well
  // and then cannot be opened. Each counts once.
  outer.add("inner.zip", zipText(zipOf({{"p.sy1", "P"}}))).crc = 1;
  outer.add("junk.zip", "not an archive");
  const vey::ImportResult n = importZip(tmp, outer, "N");
  EXPECT_EQ(n.written, 1);
  EXPECT_EQ(n.failed, 2);
  EXPECT_FALSE(n.complete());

  // The same archives found in a folder import.
  tmp.write("src/ok.sy1", "O");
  tmp.write("src/junk.zip", "not an archive");
  const vey::ImportResult f = vey::importFolderTree(tmp.path() / "src", tmp.path() / "fromFolder");
  EXPECT_EQ(f.written, 1);
  EXPECT_EQ(f.failed, 1);
  EXPECT_FALSE(f.complete());
}

TEST(ImportFolder, LinkToAnAncestorEnds) {
  TempFolder tmp;
  tmp.write("src/A/a.sy1", "A");
  std::error_code ec;
  // Followed blindly, the link gives A/up/A/up and so on without end. The patch has to arrive
  // once, not again through the link.
  fs::create_directory_symlink(tmp.path() / "src", tmp.path() / "src" / "A" / "up", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  const vey::ImportResult r = vey::importFolderTree(tmp.path() / "src", tmp.path() / "out");
  EXPECT_EQ(snapshot(tmp.path() / "out"), (Tree{{"A/a.sy1", "A"}}));
  EXPECT_EQ(r.written, 1);
}

TEST(ImportZip, PartlyReadDirectoriesMakeTheImportIncomplete) {
  TempFolder tmp;
  struct Case {
    const char* what;
    std::optional<std::uint16_t> count;
    std::optional<std::uint32_t> offset;
    int written;
  };
  // A wrong count still lets both patches through, but the result must say that the directory was
  // not fully read. A wrong offset leaves no entries to find, which must not pass for an empty
  // archive. FFFF and FFFFFFFF are the ZIP64 marks for a value kept elsewhere.
  const Case cases[] = {
      {"more declared than present", 3, {}, 2},
      {"offset past the end", {}, 0x00FFFFFF, 0},
      {"ZIP64 count", 0xFFFF, {}, 2},
      {"ZIP64 offset", {}, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    ZipBuilder z = zipOf({{"a.sy1", "A"}, {"b.sy1", "B"}});
    z.count = c.count;
    z.directoryOffset = c.offset;
    const vey::ImportResult r = importZip(tmp, z, c.what);
    EXPECT_EQ(r.written, c.written) << c.what;
    EXPECT_FALSE(r.complete()) << c.what;
    EXPECT_NE(r.problem.find("partly"), std::string::npos) << c.what << ": " << r.problem;
  }

  // More entries than the directory count can say, the patches last.
  ZipBuilder big;
  // The count has 16 bits and ends at 65535, so after 70000 text files the two patches lie beyond
  // it. They are not reached, and an import of nothing must not be reported as complete.
  for (int i = 0; i < 70000; ++i) big.add(numbered("t/", i, ".txt"), "", 0);
  big.add("p/a.sy1", "A", 0);
  big.add("p/b.sy1", "B", 0);
  big.count = 0xFFFF;
  const vey::ImportResult r = importZip(tmp, big, "big");
  EXPECT_EQ(r.written, 0);
  EXPECT_FALSE(r.complete());
}

TEST(ImportZip, RecordsFanningOutToOneNestedArchiveCostBoundedWork) {
  // Each level: many directory records pointing at one stored nested archive and declaring size 0.
  // The innermost holds nothing importable, so no other cap ends the walk.
  std::string level = zipText(zipOf({{"readme.txt", "t"}}));
  for (int depth = 0; depth < 4; ++depth) {
    ZipBuilder z;
    z.add("n.zip", level, 0);
    const auto packed = static_cast<std::uint32_t>(level.size());
    const std::uint32_t crc = vey::test::crcOf(vey::test::bytesOf(level));
    // With a declared size of 0, a limit that adds up declared sizes would never fill. The 40
    // records per level give 40^4, or 2.56 million, ways to the innermost archive, so the number
    // of archives opened has to be limited itself.
    z.entries[0].size = 0;
    for (int i = 1; i < 40; ++i) {
      auto& e = z.add(numbered("n", i, ".zip"), "", 0);
      e.compressedSize = packed;
      e.size = 0;
      e.crc = crc;
      e.localOffset = 0;
    }
    level = zipText(z);
  }
  TempFolder tmp;
  const vey::ImportResult r = vey::importZipFile(tmp.write("fan.zip", level), {"fan"}, tmp.path() / "out");
  EXPECT_EQ(r.stoppedBy, ImportCap::NestedArchives);
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(r.written, 0);
}

TEST(ImportFolder, FoldersThatCannotBeListedAreFailures) {
  TempFolder tmp;
  const vey::ImportResult missing = vey::importFolderTree(tmp.path() / "missing", tmp.path() / "out");
  EXPECT_EQ(missing.written, 0);
  EXPECT_FALSE(missing.complete());
  EXPECT_NE(missing.problem.find("listed"), std::string::npos) << missing.problem;

#ifndef _WIN32
  tmp.write("src/a.sy1", "A");
  tmp.write("src/Locked/b.sy1", "B");
  const fs::path locked = tmp.path() / "src" / "Locked";
  fs::permissions(locked, fs::perms::none);
  std::error_code ec;
  // Tries the listing directly, since removing the permissions does not stop a privileged user.
  fs::directory_iterator probe(locked, ec);
  const bool unreadable = static_cast<bool>(ec);  // root reads everything
  const vey::ImportResult r = vey::importFolderTree(tmp.path() / "src", tmp.path() / "out");
  // Restored before the skip and the checks, so that no way out of the test leaves a folder whose
  // content cannot be deleted.
  fs::permissions(locked, fs::perms::owner_all);
  if (!unreadable) GTEST_SKIP() << "running as a user who can read any folder";
  EXPECT_EQ(r.written, 1);
  EXPECT_FALSE(r.complete());
#endif
}

TEST(ImportWrite, PatchNamesKeepTheirExtension) {
  TempFolder tmp;
  const vey::ImportWriteResult r =
      vey::writeImportEntries({{{}, " .sy1", "blank"}, {{}, "..  .sy1", "dots"}}, tmp.path() / "out");
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(snapshot(tmp.path() / "out"), (Tree{{"Bank.sy1", "blank"}, {"Bank 2.sy1", "dots"}}));
}
