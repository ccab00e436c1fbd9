// The library browser's context menu and import commands on a real library in a fixture folder: the items
// offered at each place, what each command asks, the model calls it ends in and the files it leaves, the
// library changing while a dialog is open, and the import report read into the user's feedback.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_core.h"
#include "editor/library_menu.h"
#include "plugin/bank_ops.h"
#include "plugin/editor_host_api.h"
#include "plugin/path_import.h"
#include "storage/data_paths.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/plugin/controller_fixture.h"
#include "tests/plugin/library_fixture.h"
#include "tests/storage/zip_builder.h"
#include "vst/string_convert.h"

namespace fs = std::filesystem;

namespace vey {
namespace {

using Core = SynthEditorCore*;

// The model's own table, and the calls of it the editor made.
EditorHostApi real;
std::map<std::string, int> calls;
std::vector<std::string> importLines;

class LibraryMenu : public test::ControllerFixture {
protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    current = this;
    tmp.write("Factory/001.sy1", test::patchFile("F1"));
    tmp.write("Lib/B/001.sy1", test::patchFile("Lead"));
    tmp.write("Lib/B/002.sy1", test::patchFile("Pad"));
    tmp.write("Lib/B/007.sy1", test::patchFile("Brass Pad"));
    tmp.write("Lib/One/001.sy1", test::patchFile("Solo"));
    tmp.mkdir("Bin");
    tmp.mkdir("Out");
    Library& lib = controller->library;
    lib.setPaths(tmp.path() / "Lib", tmp.path() / "Factory", "20");
    lib.recycle = [](const fs::path& p) { return current->toBin(p); };
    bankFileOps().recycleOffered = [](const fs::path&) { return current->binOn; };
    lib.scanNow();

    real = makeEditorHostApi(controller.get());
    calls.clear();
    importLines.clear();
    EditorHostApi api = real;
    api.startLibraryScan = nullptr;  // no background scan: the library changes only where a test says
    api.libraryJson = [](Core c) { return ++calls["listing"], real.libraryJson(c); };
    api.scanLibrary = [](Core c) { ++calls["scan"], real.scanLibrary(c); };
    api.deleteBank = [](Core c, std::int32_t b) { return ++calls["deleteBank"], real.deleteBank(c, b); };
    api.exportBank = [](Core c, std::int32_t b, const char* f) { return ++calls["export"], real.exportBank(c, b, f); };
    api.importPaths = [](Core c, const char* lines) { return importLines.emplace_back(lines), real.importPaths(c, lines); };
    core = std::make_unique<EditorCore>(api, clock, settings);
    core->dialogs = &dialogs;
    core->recycleBin = {[](const fs::path&) { return current->binOn; }, [](const fs::path& p) { return current->toBin(p); }};
    core->attached(&window);
    core->openBrowser(false);
    calls.clear();
  }
  void TearDown() override {
    core.reset();
    bankFileOps() = systemBankFileOps();
    ControllerFixture::TearDown();
  }

  // The test's Recycle Bin: a folder of the fixture; it may also refuse an item.
  bool toBin(const fs::path& p) {
    if (!binOn || binRefuses) return false;
    std::error_code ec;
    fs::rename(p, tmp.path() / "Bin" / (std::to_string(++binned) + "-" + p.filename().string()), ec);
    return !ec;
  }

  int bank(std::string_view name) const {
    for (std::size_t k = 0; k < core->browser().model().banks.size(); ++k)
      if (core->browser().model().banks[k].name == name) return static_cast<int>(k);
    return -1;
  }
  std::pair<float, float> bankPoint(int b) const {
    return {100.0f, 64.0f + 20.0f * float(core->browser().model().bankRow(b) - core->browser().model().bankScroll) + 10.0f};
  }
  // A slot of the selected bank.
  std::pair<float, float> slotPoint(int slot) const {
    const int rows = core->browser().model().rowsPerColumn();
    return {204.0f + 138.5f * float(slot / rows) + 20.0f, 64.0f + 20.0f * float(slot % rows - core->browser().model().slotScroll) + 10.0f};
  }
  std::vector<std::string> menuAt(std::pair<float, float> p) {
    dialogs.shown.clear();
    EXPECT_TRUE(core->showLibraryMenu(p.first, p.second, 300, 200));
    if (dialogs.shown.empty()) return {};
    EXPECT_EQ(dialogs.shown.front().kind, "menu");
    EXPECT_EQ(dialogs.shown.front().x, 300);
    return test::FakeDialogs::listing(dialogs.shown.front().menu);
  }
  // Opens the menu on a slot of a bank and picks a command.
  void pickOnSlot(const std::string& bankName, int slot, LibraryMenuCommand command) {
    core->browser().model().selectedBank = bank(bankName);
    dialogs.menuAnswers.push_back(int(command));
    menuAt(slotPoint(slot));
  }
  void pickOnBank(const std::string& bankName, LibraryMenuCommand command) {
    dialogs.menuAnswers.push_back(int(command));
    menuAt(bankPoint(bank(bankName)));
  }
  const test::FakeDialogs::Shown& lastBox() const {
    for (auto it = dialogs.shown.rbegin(); it != dialogs.shown.rend(); ++it)
      if (it->kind == "box") return *it;
    static const test::FakeDialogs::Shown none;
    return none;
  }
  std::string status() const { return vst::utf16ToUtf8(core->tooltipStatus().statusText()); }
  std::string text(const std::string& rel) const { return fs::exists(tmp.path() / rel) ? test::readAll(tmp.path() / rel) : ""; }
  std::size_t binCount() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path() / "Bin")) ++n;
    return n;
  }

  static inline LibraryMenu* current = nullptr;
  test::TempFolder tmp;
  test::FakeClock clock;
  test::FakeSettings settings;
  test::FakeWindow window;
  test::FakeDialogs dialogs;
  std::unique_ptr<EditorCore> core;
  bool binOn = true, binRefuses = false;
  int binned = 0;
};

const std::vector<std::string> kBankItems{"Export bank... =1", "Show in Explorer =2", "-", "Delete bank... =3"};
const std::vector<std::string> kReadOnlyBankItems{"Export bank... =1", "Show in Explorer =2"};
const std::vector<std::string> kPatchItems{"Show in Explorer =2", "-", "Delete =4"};

TEST_F(LibraryMenu, ItemsOfferedAtEachPlace) {
  ASSERT_EQ(core->browser().model().banks.size(), 3u);
  const int factory = 0;
  ASSERT_TRUE(core->browser().model().banks[factory].readOnly);
  struct Case {
    const char* what;
    bool write;
    int bank;       // the bank row, or the selected bank for a slot
    int slot;       // -1: the bank's row
    bool noPresetFile;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"factory row, browse", false, factory, -1, false, kReadOnlyBankItems},
      {"user row, browse", false, bank("B"), -1, false, kBankItems},
      {"factory row, write", true, factory, -1, false, {}},
      {"user row, write", true, bank("B"), -1, false, kBankItems},
      {"new User row, write", true, browser::kNewUserBank, -1, false, {}},
      {"filled user slot, browse", false, bank("B"), 6, false, kPatchItems},
      {"filled user slot, write", true, bank("B"), 1, false, kPatchItems},
      {"empty user slot", false, bank("B"), 3, false, {}},
      {"filled factory slot", false, factory, 0, false, {"Show in Explorer =2"}},
      {"filled slot without presetFile", false, bank("B"), 6, true, {}},
      {"new User row's slot, write", true, browser::kNewUserBank, 0, false, {}},
  };
  for (const Case& c : cases) {
    core->closeBrowser();
    core->openBrowser(c.write);
    core->hostApi.presetFile = c.noPresetFile ? nullptr : real.presetFile;
    core->tooltipStatus().requestTooltip(-1, u"tip", 0, 0);
    std::vector<std::string> items;
    if (c.slot < 0) {
      items = menuAt(bankPoint(c.bank));
    } else {
      core->browser().model().selectedBank = c.bank;
      items = menuAt(slotPoint(c.slot));
    }
    EXPECT_EQ(items, c.items) << c.what;
    EXPECT_TRUE(core->tooltipStatus().tooltipText().empty()) << c.what;
  }
  // The title strip and the list's background: an empty menu, yet answered (no main menu either).
  EXPECT_EQ(menuAt({300, 40}), std::vector<std::string>{});
  EXPECT_EQ(menuAt({100, 64 + 20 * 3 + 10}), std::vector<std::string>{});
  // Outside the panel, or with the browser closed: not answered, so the window shows the main menu.
  const std::pair<float, float> outside[] = {{5.9f, 100.0f}, {764.0f, 100.0f}, {100.0f, 33.9f}, {100.0f, 478.0f}};
  for (auto [x, y] : outside)
    EXPECT_FALSE(core->showLibraryMenu(x, y, 0, 0)) << x << "," << y;
  core->closeBrowser();
  EXPECT_FALSE(core->showLibraryMenu(100, 100, 0, 0));
}

TEST_F(LibraryMenu, ExportAndShowInExplorer) {
  const std::string bSource = core->browser().model().banks[bank("B")].source;
  const std::string out = pathText(tmp.path() / "Out");
  dialogs.pathAnswers = {vst::utf8ToUtf16(out)};
  pickOnBank("B", LibraryMenuCommand::ExportBank);
  ASSERT_EQ(dialogs.shown.back().kind, "folder");
  EXPECT_EQ(dialogs.shown.back().text, u"Export bank: a folder holding its patches is created in the folder you choose");
  EXPECT_EQ(status(), "bank exported as B");
  EXPECT_EQ(core->tooltipStatus().statusExpiry(), clock.time + 4000);
  EXPECT_EQ(text("Out/B/007.sy1"), test::patchFile("Brass Pad"));
  EXPECT_EQ(text("Out/B/001.sy1"), test::patchFile("Lead"));
  EXPECT_EQ(dialogs.explorerPaths, std::vector<std::u16string>{vst::utf8ToUtf16(pathText(tmp.path() / "Out" / "B"))});
  EXPECT_GT(window.wholeRepaints, 0);

  // A folder that is not there, a cancelled chooser, and the bank gone while the chooser was open.
  dialogs.pathAnswers = {vst::utf8ToUtf16(out + "/missing")};
  pickOnBank("One", LibraryMenuCommand::ExportBank);
  EXPECT_EQ(lastBox().text, u"Unable to export this bank.");
  EXPECT_EQ(lastBox().caption, u"Tavelo");
  EXPECT_EQ(lastBox().type, MessageBoxKind::Warning);
  pickOnBank("One", LibraryMenuCommand::ExportBank);  // no answer: cancelled
  EXPECT_EQ(dialogs.shown.size(), 2u);  // the menu and the chooser, no box
  dialogs.pathAnswers = {vst::utf8ToUtf16(out)};
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "folder") return;
    fs::remove_all(tmp.path() / "Lib" / "One");
    controller->library.scanNow();
  };
  calls.clear();
  pickOnBank("One", LibraryMenuCommand::ExportBank);
  dialogs.whileOpen = nullptr;
  EXPECT_EQ(calls["export"], 0);
  EXPECT_EQ(lastBox().text, u"Unable to export this bank.");
  EXPECT_FALSE(fs::exists(tmp.path() / "Out" / "One"));
  EXPECT_EQ(bank("One"), -1);  // the model was rebuilt by the search

  // Show in Explorer: the bank's folder, or the slot's file.
  dialogs.explorerPaths.clear();
  pickOnBank("B", LibraryMenuCommand::ShowInExplorer);
  pickOnSlot("B", 6, LibraryMenuCommand::ShowInExplorer);
  EXPECT_EQ(dialogs.explorerPaths,
            (std::vector<std::u16string>{vst::utf8ToUtf16(bSource),
                                         vst::utf8ToUtf16(pathText(tmp.path() / "Lib" / "B" / "007.sy1"))}));
}

TEST_F(LibraryMenu, DeleteBankAsksWithTheRecycleBinsWordingAndNoPreselected) {
  struct Case {
    const char* bank;
    bool bin;
    const char16_t* question;
  };
  const Case cases[] = {
      {"B", true, u"\u201CB\u201D (3 patches) will be moved to the Recycle Bin."},
      {"One", false, u"\u201COne\u201D (1 patch) will be deleted: this drive has no Recycle Bin. This can't be undone."},
  };
  for (const Case& c : cases) {
    binOn = c.bin;
    dialogs.boxAnswers = {kIdNo};
    pickOnBank(c.bank, LibraryMenuCommand::DeleteBank);
    EXPECT_EQ(lastBox().text, c.question) << c.bank;
    EXPECT_EQ(lastBox().caption, u"Delete bank?");
    EXPECT_EQ(lastBox().type, MessageBoxKind::YesNoWarning);
  }
  // No: nothing changes and nothing is asked of the model or rebuilt.
  EXPECT_EQ(calls["deleteBank"], 0);
  EXPECT_EQ(calls["listing"], 0);
  EXPECT_EQ(text("Lib/One/001.sy1"), test::patchFile("Solo"));
  EXPECT_EQ(status(), "");

  // Yes: to the bin, or deleted for good where there is none.
  binOn = true;
  dialogs.boxAnswers = {kIdYes};
  pickOnBank("B", LibraryMenuCommand::DeleteBank);
  EXPECT_EQ(status(), "bank B moved to the Recycle Bin");
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B"));
  EXPECT_EQ(binCount(), 1u);
  EXPECT_EQ(bank("B"), -1);
  binOn = false;
  dialogs.boxAnswers = {kIdYes};
  pickOnBank("One", LibraryMenuCommand::DeleteBank);
  EXPECT_EQ(status(), "bank One deleted");
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "One"));
  EXPECT_EQ(bank("One"), -1);
  EXPECT_EQ(calls["deleteBank"], 2);
}

TEST_F(LibraryMenu, ADeletionThatLeavesPatchesSaysWhichStayed) {
  // 130 patches: the bank shows 128 and the question counts those.
  for (int i = 0; i < 130; ++i) tmp.write(fs::path("Lib") / "Big" / slotFileName(i), test::patchFile("P"));
  controller->library.scanNow();
  core->browser().pollAndRefreshLibrary();
  binOn = false;
  dialogs.boxAnswers = {kIdYes};
  pickOnBank("Big", LibraryMenuCommand::DeleteBank);
  ASSERT_GE(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].text, u"\u201CBig\u201D (128 patches) will be deleted: this drive has no Recycle Bin. This can't be undone.");
  EXPECT_EQ(lastBox().text, u"Unable to delete this bank.");
  EXPECT_EQ(status(), "bank Big was not deleted completely: 129.sy1, 130.sy1 stayed in its folder");
  ASSERT_NE(bank("Big"), -1);  // what stayed is still a bank
  EXPECT_EQ(text("Lib/Big/130.sy1"), test::patchFile("P"));
  EXPECT_EQ(text("Lib/Big/001.sy1"), "");
}

TEST_F(LibraryMenu, DeleteBankFindsItsBankAgainAfterEachDialog) {
  // A bank added while the menu is open moves B to another index: the question and the deletion follow B.
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "menu") return;
    tmp.write("Lib/A/001.sy1", test::patchFile("Other"));
    controller->library.scanNow();
  };
  dialogs.boxAnswers = {kIdYes};
  binOn = false;
  pickOnBank("B", LibraryMenuCommand::DeleteBank);
  dialogs.whileOpen = nullptr;
  EXPECT_NE(bank("A"), -1);
  EXPECT_EQ(lastBox().text, u"\u201CB\u201D (3 patches) will be deleted: this drive has no Recycle Bin. This can't be undone.");
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B"));
  EXPECT_EQ(text("Lib/A/001.sy1"), test::patchFile("Other"));
  EXPECT_EQ(text("Lib/One/001.sy1"), test::patchFile("Solo"));

  // The bank gone while the question was open: the warning, nothing else deleted, the model rebuilt.
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "box" || s.caption != u"Delete bank?") return;
    fs::rename(tmp.path() / "Lib" / "One", tmp.path() / "Lib" / "Two");
    controller->library.scanNow();
  };
  dialogs.boxAnswers = {kIdYes};
  calls.clear();
  pickOnBank("One", LibraryMenuCommand::DeleteBank);
  dialogs.whileOpen = nullptr;
  EXPECT_EQ(calls["deleteBank"], 0);
  EXPECT_EQ(lastBox().text, u"Unable to delete this bank.");
  EXPECT_EQ(lastBox().caption, u"Tavelo");
  EXPECT_EQ(text("Lib/Two/001.sy1"), test::patchFile("Solo"));
  EXPECT_NE(bank("Two"), -1);
}

TEST_F(LibraryMenu, DeletePatchGoesToTheBinAtOnceAndAsksBeforeDeletingForGood) {
  // With a Recycle Bin: no question, the status names the slot by its label, the model rescanned.
  pickOnSlot("B", 6, LibraryMenuCommand::DeletePatch);
  EXPECT_EQ(lastBox().kind, "");
  EXPECT_EQ(status(), "007:Brass Pad moved to the Recycle Bin");
  EXPECT_EQ(core->tooltipStatus().statusExpiry(), clock.time + 1500);
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B" / "007.sy1"));
  EXPECT_EQ(binCount(), 1u);
  EXPECT_EQ(calls["scan"], 1);
  EXPECT_EQ(core->browser().model().banks[bank("B")].slots[6], "");

  // Without one, or when the bin refuses the file: asked first, No the default, worded as for a bank.
  struct Case {
    bool bin, refuses;
    const char16_t* question;
  };
  const Case cases[] = {
      {false, false, u"\u201C002:Pad\u201D will be deleted: this drive has no Recycle Bin. This can't be undone."},
      {true, true, u"\u201C002:Pad\u201D could not be moved to the Recycle Bin and will be deleted. This can't be undone."},
  };
  for (const Case& c : cases) {
    binOn = c.bin;
    binRefuses = c.refuses;
    calls.clear();
    dialogs.boxAnswers = {kIdNo};
    pickOnSlot("B", 1, LibraryMenuCommand::DeletePatch);
    EXPECT_EQ(lastBox().text, c.question);
    EXPECT_EQ(lastBox().caption, u"Delete patch?");
    EXPECT_EQ(lastBox().type, MessageBoxKind::YesNoWarning);
    EXPECT_EQ(text("Lib/B/002.sy1"), test::patchFile("Pad"));  // No keeps it
    EXPECT_EQ(calls["scan"], 0);
  }
  dialogs.boxAnswers = {kIdYes};
  pickOnSlot("B", 1, LibraryMenuCommand::DeletePatch);
  EXPECT_EQ(status(), "002:Pad deleted");
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B" / "002.sy1"));
  EXPECT_EQ(binCount(), 1u);
  EXPECT_EQ(core->browser().model().banks[bank("B")].slots[1], "");

  // A file that cannot be removed either (a folder now stands at its name): "delete failed".
  binOn = false;
  dialogs.boxAnswers = {kIdYes};
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "box") return;
    fs::remove(tmp.path() / "Lib" / "B" / "001.sy1");
    fs::create_directory(tmp.path() / "Lib" / "B" / "001.sy1");
  };
  pickOnSlot("B", 0, LibraryMenuCommand::DeletePatch);
  dialogs.whileOpen = nullptr;
  EXPECT_EQ(status(), "delete failed");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "Lib" / "B" / "001.sy1"));
}

TEST_F(LibraryMenu, DeletePatchTakesTheFileTheCatalogHoldsAfterTheMenu) {
  binOn = false;
  // A bank listed before B appears while the menu is open, holding a "Brass Pad" in the same slot: the
  // index B had when the menu opened is now that bank's, yet B's own file goes.
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "menu") return;
    tmp.write("Lib/A/007.sy1", test::patchFile("Brass Pad"));
    controller->library.scanNow();
  };
  const int before = bank("B");
  dialogs.boxAnswers = {kIdYes};
  pickOnSlot("B", 6, LibraryMenuCommand::DeletePatch);
  dialogs.whileOpen = nullptr;
  ASSERT_EQ(bank("A"), before);
  EXPECT_FALSE(fs::exists(tmp.path() / "Lib" / "B" / "007.sy1"));
  EXPECT_EQ(text("Lib/A/007.sy1"), test::patchFile("Brass Pad"));

  // The slot holds another patch by the time the menu answers, or is empty, or its bank is gone: nothing
  // is deleted and nothing asked.
  struct Case {
    const char* what;
    int slot;
    std::function<void()> change;
    const char* survivor;
  };
  const Case cases[] = {
      {"another patch in the slot", 0,
       [&] {
         tmp.write("Lib/B/001.sy1", test::patchFile("Changed"));
         EXPECT_EQ(text("Lib/B/001.sy1"), test::patchFile("Changed"));
       },
       "Lib/B/001.sy1"},
      {"moved to another slot", 0, [&] { fs::rename(tmp.path() / "Lib/B/001.sy1", tmp.path() / "Lib/B/010.sy1"); },
       "Lib/B/010.sy1"},
      {"bank renamed", 1, [&] { fs::rename(tmp.path() / "Lib/B", tmp.path() / "Lib/C"); }, "Lib/C/002.sy1"},
  };
  for (const Case& c : cases) {
    dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
      if (s.kind != "menu") return;
      const std::string shown = core->browser().model().banks[bank("B")].slots[c.slot];  // not refreshed while open
      c.change();
      controller->library.scanNow();
      EXPECT_GT(controller->library.generation, core->browser().libraryGeneration()) << c.what;
      // The rescan itself no longer holds that patch there: a file deleted below is then the editor's doing.
      const Library& lib = controller->library;
      const int now = lib.catalog.findBank(lib.root, "B");
      if (now >= 0) {
        const BankSlot& slot = lib.catalog.banks[static_cast<std::size_t>(now)].slots[static_cast<std::size_t>(c.slot)];
        EXPECT_TRUE(slot.file.empty() || slot.name != shown) << c.what << ": still " << slot.name;
      }
    };
    core->setStatus(u"", 0);
    dialogs.boxAnswers = {kIdYes};
    pickOnSlot("B", c.slot, LibraryMenuCommand::DeletePatch);
    dialogs.whileOpen = nullptr;
    EXPECT_EQ(dialogs.shown.size(), 1u) << c.what;  // the menu only
    EXPECT_TRUE(fs::exists(tmp.path() / c.survivor)) << c.what;
    EXPECT_EQ(status(), "") << c.what;
  }
  // The patch changed while the question was open: nothing deleted either.
  ASSERT_EQ(core->browser().model().banks[bank("C")].slots[9], "Changed");
  dialogs.whileOpen = [&](const test::FakeDialogs::Shown& s) {
    if (s.kind != "box") return;
    tmp.write("Lib/C/010.sy1", test::patchFile("Saved over"));
    controller->library.scanNow();
  };
  dialogs.boxAnswers = {kIdYes};
  core->setStatus(u"", 0);
  pickOnSlot("C", 9, LibraryMenuCommand::DeletePatch);
  dialogs.whileOpen = nullptr;
  EXPECT_EQ(lastBox().caption, u"Delete patch?");
  EXPECT_EQ(text("Lib/C/010.sy1"), test::patchFile("Saved over"));
  EXPECT_EQ(status(), "");
}

TEST_F(LibraryMenu, ImportMenuAndChoosers) {
  dialogs.menuAnswers = {0};
  core->showImportDialog(40, 50);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(test::FakeDialogs::listing(dialogs.shown[0].menu),
            (std::vector<std::string>{"Import .sy1 or ZIP bank... =1", "Import folder... =2"}));
  EXPECT_EQ(dialogs.shown[0].x, 40);
  EXPECT_EQ(dialogs.shown[0].y, 50);

  dialogs.menuAnswers = {int(ImportMenuCommand::ImportFile), int(ImportMenuCommand::ImportFolder)};
  core->showImportDialog(0, 0);  // both choosers cancelled
  core->showImportDialog(0, 0);
  ASSERT_EQ(dialogs.shown.size(), 5u);
  EXPECT_EQ(dialogs.shown[2].kind, "file");
  EXPECT_EQ(dialogs.shown[2].mode, FileDialogMode::Import);
  EXPECT_EQ(dialogs.shown[4].kind, "folder");
  EXPECT_EQ(dialogs.shown[4].text, u"Choose a folder containing Tavelo .sy1 presets");
  EXPECT_TRUE(importLines.empty());

  core->hostApi.importPaths = nullptr;  // no chooser without the entry
  dialogs.menuAnswers = {int(ImportMenuCommand::ImportFile)};
  core->showImportDialog(0, 0);
  EXPECT_EQ(dialogs.shown.size(), 6u);
}

TEST_F(LibraryMenu, ImportedFolderBecomesABankAndTheBrowserShowsIt) {
  tmp.write("Outside/Strings/001.sy1", test::patchFile("Violin"));
  tmp.write("Outside/Strings/a.sy1", test::patchFile("Cello"));
  const std::string folder = pathText(tmp.path() / "Outside" / "Strings");
  dialogs.menuAnswers = {int(ImportMenuCommand::ImportFolder)};
  dialogs.pathAnswers = {vst::utf8ToUtf16(folder)};
  core->showImportDialog(0, 0);
  EXPECT_EQ(importLines, std::vector<std::string>{folder});  // the one path, no line feed
  EXPECT_EQ(status(), "imported 2 patches into 1 bank");
  EXPECT_EQ(core->tooltipStatus().statusExpiry(), clock.time + 1500);
  EXPECT_EQ(text("Lib/Strings/001.sy1"), test::patchFile("Violin"));
  ASSERT_NE(bank("Strings"), -1);
  EXPECT_EQ(core->browser().model().banks[bank("Strings")].slots[1], "Cello");

  // Something already in the library: the model's first problem in the box.
  const std::string inside = pathText(tmp.path() / "Lib" / "B");
  dialogs.menuAnswers = {int(ImportMenuCommand::ImportFolder)};
  dialogs.pathAnswers = {vst::utf8ToUtf16(inside)};
  core->showImportDialog(0, 0);
  EXPECT_EQ(lastBox().text, u"Nothing was imported.\n\n" + vst::utf8ToUtf16(inside) + u": already in the library");
  EXPECT_EQ(lastBox().caption, u"Tavelo");
  EXPECT_EQ(lastBox().type, MessageBoxKind::Information);
}

// The model's answer scripted: what the user is told.
const char* scriptedReport = nullptr;

TEST_F(LibraryMenu, ImportReportBecomesStatusOrBox) {
  core->hostApi.importPaths = [](Core, const char*) { return scriptedReport; };
  const std::string fixed = "Already in the library, not a bank folder / zip / .sy1, or no .sy1 presets inside.";
  struct Case {
    const char* report;
    std::string status;  // empty: a box
    std::string box;
  };
  const Case cases[] = {
      {"patches=12\n+12 /x/Pads\n!a: could not be read\n!b: too large", "imported 12 patches into 1 bank (2 skipped)", ""},
      {"patches=1\n+1 /x/A\n+0 /x/B", "imported 1 patch into 2 banks", ""},
      {"patches=0\n+3 x", "imported 0 patches into 1 bank", ""},
      {"patches=99999999999999999999\n+1 x", "imported 2147483647 patches into 1 bank", ""},
      {"!first problem\n!second", "", "Nothing was imported.\n\nfirst problem"},
      {"patches=0", "", "Nothing was imported.\n\n" + fixed},
      {nullptr, "", "Nothing was imported.\n\n" + fixed},
  };
  for (const Case& c : cases) {
    scriptedReport = c.report;
    core->setStatus(u"", 0);
    dialogs.shown.clear();
    window.clear();
    core->onImportPathChosen(u"/some/path");
    EXPECT_EQ(status(), c.status) << (c.report ? c.report : "null");
    EXPECT_EQ(dialogs.shown.empty() ? "" : vst::utf16ToUtf8(dialogs.shown.back().text), c.box);
    EXPECT_GT(window.wholeRepaints, 0);
  }
}

TEST(ImportReport, ParsesTheModelsReport) {
  struct Case {
    const char* text;
    int patches, banks;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"", 0, 0, {}},
      {"patches=0\n+3 x", 0, 1, {}},
      {"patches=12x", 12, 0, {}},
      {"patches", 0, 1, {}},  // no '=': a bank line
      {"patches=", 0, 0, {}},
      {"patches=-3", 0, 0, {}},
      {"patches=5\npatches=7\n", 7, 0, {}},  // the later one holds
      {"!a\n\n!b", 0, 0, {"a", "b"}},
      {"!", 0, 0, {""}},
      {"patches=2\r\n+2 x\r\n\r", 2, 2, {}},  // a carriage return stays in its line
      {"patches=2147483647", INT_MAX, 0, {}},
      {"patches=2147483648", INT_MAX, 0, {}},
      {"patches=00000000000000000000000012", 12, 0, {}},
      {"+1 a\n+1 b\n!x\n+1 c", 0, 3, {"x"}},
  };
  for (const Case& c : cases) {
    const ImportReport r = parseImportReport(c.text);
    EXPECT_EQ(r.patches, c.patches) << c.text;
    EXPECT_EQ(r.banks, c.banks) << c.text;
    EXPECT_EQ(r.problems, c.problems) << c.text;
  }
}

TEST(ImportReport, AnArchiveEntryNameAddsNoLine) {
  test::TempFolder tmp;
  test::ZipBuilder zip;
  zip.add("good.sy1", test::patchFile("G"));
  zip.add("bad\n+7 fake bank\nx.sy1", test::patchFile("B")).crc = 1;  // damaged: named in the report
  const fs::path archive = tmp.write("Src/Pads.zip", test::textOf(zip.build()));
  const std::string report = importPathList(tmp.mkdir("Lib"), pathText(archive));
  const ImportReport r = parseImportReport(report);
  EXPECT_EQ(r.patches, 1) << report;
  EXPECT_EQ(r.banks, 1) << report;
  ASSERT_EQ(r.problems.size(), 1u) << report;
  EXPECT_NE(r.problems[0].find("bad?+7 fake bank?x.sy1"), std::string::npos) << report;
}

}  // namespace
}  // namespace vey
