// Path import and the starter banks: the report for each kind of offered path, the banks it leaves, and
// an install that happens once per build and never over what the user has.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "plugin/controller.h"
#include "plugin/path_import.h"
#include "storage/bank_catalog.h"
#include "storage/data_paths.h"
#include "tests/host/host_message.h"
#include "tests/plugin/fake_home.h"
#include "tests/plugin/library_fixture.h"
#include "tests/storage/zip_builder.h"

namespace fs = std::filesystem;

namespace vey {
namespace {

using test::TempFolder;

// Folder names directly below a folder, with how many files each holds ("name:count ").
std::string foldersOf(const fs::path& folder) {
  // The map sorts by name, so the text does not depend on the order of directory_iterator, which
  // the standard leaves open.
  std::map<std::string, int> counts;
  // With the error code a missing folder yields an empty iteration, and so an empty string,
  // instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_directory()) continue;
    int n = 0;
    // Counts through all nested levels, so a file in a subfolder adds to the folder directly below
    // the root. Loose files in the root itself are not listed.
    for (auto it = fs::recursive_directory_iterator(entry.path(), ec); it != fs::recursive_directory_iterator(); ++it)
      n += it->is_regular_file() ? 1 : 0;
    counts[entry.path().filename().string()] = n;
  }
  std::string out;
  for (const auto& [name, n] : counts) out += name + ":" + std::to_string(n) + " ";
  return out;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again; replacing "/" by "/" therefore ends. `from` must not be empty, because an empty
// string is found at every position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class PathImport : public ::testing::Test {
protected:
  // One source tree serves every case: nested patches, two folders named Pads, an empty folder, a
  // foreign file, upper-case extensions, a name that is nothing but the extension, a zip with a
  // patch and a zip without one. Lib/User stands for what the user already has.
  void SetUp() override {
    tmp.write("Lib/User/001.sy1", test::patchFile("Mine"));
    tmp.write("Src/Pads/001.sy1", test::patchFile("P1"));
    tmp.write("Src/Pads/Lead.sy1", test::patchFile("P2"));
    tmp.write("Src/Pads/Deep/Bass.sy1", test::patchFile("P3"));
    tmp.write("Src/Other/Pads/a.sy1", test::patchFile("Q"));
    tmp.mkdir("Src/Empty");
    tmp.write("Src/notes.txt", "text");
    tmp.write("Src/one.SY1", test::patchFile("Loose1"));
    tmp.write("Src/two.sy1", test::patchFile("Loose2"));
    tmp.write("Src/.sy1", "x");
    test::ZipBuilder zip;
    zip.add("Keys/k.sy1", test::patchFile("K"), 8);
    tmp.write("Src/Arch.ZIP", test::textOf(zip.build()));
    test::ZipBuilder none;
    none.add("readme.txt", "r", 8);
    tmp.write("Src/none.zip", test::textOf(none.build()));
  }
  // The report with the library root shown as <R> and the source folder as <S>.
  // Every '/' in the lines stands for the system's separator.
  std::string run(const std::string& lines) {
    // The joined path is "a/b" or "a\b", so the character at index 1 is the system's separator.
    const std::string sep = pathText(fs::path("a") / "b").substr(1, 1);
    // Slashes are turned before <S> is filled in, so only the ones written in the test line are
    // changed, not those of the temporary path.
    const std::string text =
        importPathList(root, replaceAll(replaceAll(lines, "/", sep), "<S>", pathText(tmp.path() / "Src")));
    // Puts the placeholders back, which keeps the expected texts free of the temporary folder's
    // name. Lib and Src are siblings and neither path begins with the other, so the order of the
    // two replacements does not matter.
    return replaceAll(replaceAll(text, pathText(root), "<R>"), pathText(tmp.path() / "Src"), "<S>");
  }

  // Must stay before `root`: members are initialised in the order they are declared, and `root`
  // reads tmp.path().
  TempFolder tmp;
  fs::path root = tmp.path() / "Lib";
};

// Each case checks the report and the folders on disk together, so a refusal that still left an
// empty bank behind would show.
TEST_F(PathImport, EachKindOfPathGivesItsReportAndBanks) {
  const std::string sep = pathText(fs::path("a") / "b").substr(1, 1);
  struct Case {
    std::string lines;
    std::string report;
    std::string folders;  // below the root afterwards
  };
  // Offers are separated by newlines. A trailing separator names the same bank, a second folder
  // called Pads becomes "Pads 2", and loose patches share one "Imported" line although each was
  // offered on its own. Added banks begin with '+', refused paths with '!'.
  const Case cases[] = {
      {"", "patches=0", "User:1 "},
      {"<S>/Pads", "patches=3\n+3 <R>" + sep + "Pads", "Pads:3 User:1 "},
      {"<S>/Pads/", "patches=3\n+3 <R>" + sep + "Pads", "Pads:3 User:1 "},
      {"<S>/Pads\n<S>/Other/Pads", "patches=4\n+3 <R>" + sep + "Pads\n+1 <R>" + sep + "Pads 2",
       "Pads:3 Pads 2:1 User:1 "},
      {"<S>/Arch.ZIP", "patches=1\n+1 <R>" + sep + "Arch", "Arch:1 User:1 "},
      {"<S>/Empty\n<S>/none.zip", "patches=0\n!<S>/Empty: no .sy1 patches found\n!<S>/none.zip: no .sy1 patches found",
       "User:1 "},
      {"<S>/notes.txt\n<S>/.sy1\n<S>/two.sy1\r",
       "patches=0\n!<S>/notes.txt: not a bank folder, a zip or a .sy1 patch\n!<S>/.sy1: not a bank folder, a zip or a "
       ".sy1 patch\n!<S>/two.sy1?: not a bank folder, a zip or a .sy1 patch",  // the CR shown as '?'
       "User:1 "},
      {"<S>/one.SY1\n<S>/two.sy1\n<S>/gone.sy1",
       "patches=2\n+2 <R>" + sep + "Imported\n!<S>/gone.sy1: could not be read", "Imported:2 User:1 "},
      {"\xff.txt", "patches=0\n!?.txt: not a bank folder, a zip or a .sy1 patch", "User:1 "},  // no UTF-8
      {"<R>\n<R>/User", "patches=0\n!<R>: already in the library\n!<R>/User: already in the library", "User:1 "},
      {pathText(tmp.path()), "patches=0\n!" + pathText(tmp.path()) + ": contains the library", "User:1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Banks made by the case before would change both names and counts, for example turn Pads into
    // "Pads 2", so every case starts again from the User bank alone.
    fs::remove_all(root);
    tmp.write("Lib/User/001.sy1", test::patchFile("Mine"));
    // run() fills in only <S>, so <R> is expanded here; the report comes back with <R> in its
    // place.
    const std::string lines = replaceAll(c.lines, "<R>", pathText(root));
    EXPECT_EQ(run(lines), replaceAll(c.report, "/", sep));
    EXPECT_EQ(foldersOf(root), c.folders);
  }
}

// An unreadable archive gets the same report as a proper one without patches, and no bank folder
// is made for it.
TEST_F(PathImport, AZipThatIsNoArchiveHoldsNoPatches) {
  test::ZipBuilder zip;
  zip.add("k.sy1", test::patchFile("K"), 8);
  const std::string whole = test::textOf(zip.build());
  // A zip keeps its directory at the end, so the first half holds data but nothing that lists it.
  tmp.write("Src/cut.zip", whole.substr(0, whole.size() / 2));
  tmp.write("Src/text.zip", "just some text");
  tmp.write("Src/empty.zip", "");
  // gone.zip is never written. A missing zip is reported like an empty one, whereas a missing .sy1
  // in the test above "could not be read".
  for (const char* name : {"gone.zip", "cut.zip", "text.zip", "empty.zip"}) {
    SCOPED_TRACE(name);
    const std::string sep = pathText(fs::path("a") / "b").substr(1, 1);
    EXPECT_EQ(run("<S>/" + std::string(name)), "patches=0\n!<S>" + sep + name + ": no .sy1 patches found");
    EXPECT_EQ(foldersOf(root), "User:1 ");
  }
}

// The bank holds 128 patches and starts with 126, so of five loose ones two go in and three are
// reported as left out.
TEST_F(PathImport, LoosePatchesFillTheLowestFreeSlotsAndReportWhatDidNotFit) {
  for (int i = 0; i < 126; ++i) {
    char name[16];
    // Names run from 001.sy1 to 126.sy1, which leaves 127 and 128 as the free slots.
    std::snprintf(name, sizeof name, "%03d.sy1", i + 1);
    tmp.write(fs::path("Lib/Imported") / name, test::patchFile("I"));
  }
  std::string lines = "<S>/Pads\n<S>/notes.txt";
  for (const char* name : {"l0", "l1", "l2", "l3", "l4"}) {
    // The patch name is 'L' plus the digit of the file name, so l0.sy1 holds "L0" and the contents
    // tell later which file landed where.
    tmp.write(std::string("Src/") + name + ".sy1", test::patchFile(std::string(1, 'L') + name[1]));
    lines.append("\n<S>/").append(name).append(".sy1");
  }
  const std::string sep = pathText(fs::path("a") / "b").substr(1, 1);
  // The total is 3 + 2 = 5. Lines for added banks come before those for refusals, even though
  // notes.txt was offered ahead of the loose patches.
  EXPECT_EQ(run(lines), "patches=5\n+3 <R>" + sep + "Pads\n+2 <R>" + sep + "Imported\n!<S>" + sep +
                            "notes.txt: not a bank folder, a zip or a .sy1 patch\n!Imported bank is full (128 "
                            "patches): 3 left out");
  // The first two offered take the free slots in the order of the lines.
  EXPECT_EQ(test::readAll(root / "Imported" / "127.sy1"), test::patchFile("L0"));
  EXPECT_EQ(test::readAll(root / "Imported" / "128.sy1"), test::patchFile("L1"));
}

class StarterBanks : public ::testing::Test {
protected:
  // Only Alpha and Beta count as banks: the tests expect neither the empty folder nor the loose
  // file to be installed. Lib is created here because nothing is installed without a root.
  void SetUp() override {
    tmp.write("Starter/Alpha/001.sy1", test::patchFile("A"));
    tmp.write("Starter/Beta/001.sy1", test::patchFile("B"));
    tmp.mkdir("Starter/Empty");
    tmp.write("Starter/loose.sy1", test::patchFile("x"));
    tmp.mkdir("Lib");
  }
  std::string stamp() const { return test::readAll(root / ".starter_banks"); }
  // Looks for entries whose name begins with the prefix; rfind with position 0 can match only at
  // the start. An install, finished or skipped, must leave none.
  bool leftovers() const {
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind(".vey_seed_", 0) == 0) return true;
    return false;
  }

  TempFolder tmp;
  fs::path root = tmp.path() / "Lib";
  fs::path starter = tmp.path() / "Starter";
};

// The stamp file holds the build of the last install, and it decides whether an install runs at
// all; the folders present decide what it copies.
TEST_F(StarterBanks, InstallOncePerBuildAndNeverOverTheUsersFolders) {
  tmp.write("Lib/Beta/mine.sy1", "mine\n");
  // Beta exists already, so only Alpha is copied and counted.
  EXPECT_EQ(installStarterBanks(root, starter, "20"), 1);
  // Beta's one file is the user's own: the shipped 001.sy1 was not merged into it.
  EXPECT_EQ(foldersOf(root), "Alpha:1 Beta:1 ");
  EXPECT_EQ(test::readAll(root / "Beta" / "mine.sy1"), "mine\n");
  EXPECT_EQ(stamp(), "build 20\n");
  EXPECT_FALSE(leftovers());

  fs::remove_all(root / "Alpha");  // the user deleted it: it stays deleted for this build
  EXPECT_EQ(installStarterBanks(root, starter, "20"), 0);
  EXPECT_FALSE(fs::exists(root / "Alpha"));
  // Alpha is missing again and Beta is still there, hence 1.
  EXPECT_EQ(installStarterBanks(root, starter, "21"), 1);  // a new build brings back what is missing
  EXPECT_EQ(stamp(), "build 21\n");
  EXPECT_FALSE(leftovers());
}

TEST_F(StarterBanks, NothingHappensWithoutBothFolders) {
  EXPECT_EQ(installStarterBanks(root, tmp.path() / "Missing", "20"), 0);
  // No stamp without a starter folder; with one, this build would count as installed and the banks
  // could not arrive later.
  EXPECT_FALSE(fs::exists(root / ".starter_banks"));
  EXPECT_EQ(installStarterBanks(tmp.path() / "NoRoot", starter, "20"), 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "NoRoot"));
  // Any entry of that name blocks a bank, even a plain file.
  tmp.write("Lib/Alpha", "a file of that name");
  // The link points nowhere, so fs::exists would call the name free; it still counts as taken.
  if (test::hasFolderLinks(tmp)) fs::create_directory_symlink(tmp.path() / "nowhere", root / "Beta");
  // With the link both names are taken and the result is 0; where links cannot be made, Beta is
  // free and gives 1.
  EXPECT_EQ(installStarterBanks(root, starter, "20"), fs::is_symlink(root / "Beta") ? 0 : 1);
  EXPECT_EQ(test::readAll(root / "Alpha"), "a file of that name");
}

TEST_F(StarterBanks, TwoInstancesAndARestartInstallOnce) {
  // A second call for the same build must find the stamp and return 0, whatever has changed in
  // either folder since.
  EXPECT_EQ(installStarterBanks(root, starter, "20"), 2);
  fs::remove_all(root / "Beta");
  tmp.write("Starter/Gamma/001.sy1", test::patchFile("G"));  // even a bank added to the shipped ones waits
  EXPECT_EQ(installStarterBanks(root, starter, "20"), 0);
  Library second;
  second.setPaths(root, tmp.path() / "Factory", "20");  // the factory folder names the starter folder beside it
  EXPECT_EQ(foldersOf(root), "Alpha:1 ");
}

// No factory patches and one starter bank: the processor's start-up and the controller's initial program
// are the same patch at the same place, whichever of them starts first.
TEST(StarterAgreement, ProcessorAndControllerPickTheSameFirstProgram) {
#ifndef _WIN32
  test::FakeHome home;  // the controller's own start reads the user's folders
#endif
  // Each order gets a folder tree of its own, so the side that runs first is the one that finds
  // the library not yet set up.
  for (const bool processorFirst : {true, false}) {
    SCOPED_TRACE(processorFirst ? "processor first" : "controller first");
    TempFolder tmp;
    tmp.mkdir("Bundle/Tavelo Factory");
    tmp.write("Bundle/Tavelo Starter Banks/Pads/003.sy1", test::patchFile("Warm", 9));
    const fs::path root = tmp.path() / "Presets";
    const fs::path factory = tmp.path() / "Bundle" / "Tavelo Factory";
    Patch fromProcessor;
    ProgramLocation processorAt;
    Patch fromController;
    ProgramLocation controllerAt;
    // The controller's order: the library set up by the controller's start, then its choice.
    auto controllerSide = [&] {
      // An ASSERT in here leaves only the lambda. The context is declared before the controller
      // and so outlives it.
      host::HostContext context;
      Steinberg::IPtr<VeyTaveloController> controller = Steinberg::owned(new VeyTaveloController());
      ASSERT_EQ(controller->initialize(&context), Steinberg::kResultOk);
      controller->startFromLibrary(root, factory);
      fromController.name = controller->patchName;
      for (int i = 0; i < tv::kParamCount; ++i) fromController.values[static_cast<std::size_t>(i)] = controller->getParam(i);
      controllerAt = controller->currentProgram;
      controller->terminate();
    };
    if (processorFirst) {
      ASSERT_TRUE(prepareLibraryAndFindInitialProgram(root, factory, fromProcessor, processorAt));
      controllerSide();
    } else {
      controllerSide();
      ASSERT_TRUE(prepareLibraryAndFindInitialProgram(root, factory, fromProcessor, processorAt));
    }
    EXPECT_EQ(fromProcessor.name, "Warm");
    EXPECT_EQ(fromProcessor.values, fromController.values);
    EXPECT_EQ(fromProcessor.name, fromController.name);
    // Slots count from 0, so 003.sy1 is slot 2. The outer parentheses keep the macro from
    // splitting its arguments at the comma in the braces.
    EXPECT_EQ(processorAt, (ProgramLocation{"Pads", 2}));
    EXPECT_EQ(processorAt, controllerAt);
  }
}

}  // namespace
}  // namespace vey
