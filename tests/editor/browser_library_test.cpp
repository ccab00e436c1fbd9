// The browser over the real model's host table and a fixture library on disk: what the user's clicks,
// drags and typed bank names leave in the folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "editor/editor_core.h"
#include "plugin/editor_host_api.h"
#include "tests/editor/browser_fake_library.h"
#include "tests/plugin/controller_fixture.h"
#include "tests/plugin/library_fixture.h"

namespace fs = std::filesystem;

namespace vey {
namespace {

class BrowserOnLibrary : public test::ControllerFixture {
protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    root = tmp.path() / "run" / "Lib";
    tmp.write("run/Factory/001.sy1", test::patchFile("Factory One"));
    tmp.write("run/Lib/B/001.sy1", test::patchFile("Lead", 7));
    tmp.write("run/Lib/B/002.sy1", test::patchFile("Pad"));
    tmp.mkdir("run/Lib/C");
    Library& lib = controller->library;
    lib.setPaths(root, tmp.path() / "run" / "Factory", "20");
    lib.recycle = nullptr;
    lib.scanNow();
    api = makeEditorHostApi(controller.get());
    core = std::make_unique<EditorCore>(api, clock, settings);
    core->dialogs = &dialogs;
    core->attached(&window);
    ASSERT_GE(core->browser().libraryGeneration(), 1);
  }
  void TearDown() override {
    core.reset();
    ControllerFixture::TearDown();
  }
  // Every file and folder under the temporary folder, relative to it: the presets root lies two levels
  // down, so a name that climbed out of it would land here too.
  std::set<std::string> tree() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
      out.insert(fs::relative(e.path(), tmp.path()).generic_string());
    return out;
  }
  int bank(const std::string& name) const { return controller->library.catalog.findBank(root, name); }

  test::TempFolder tmp;
  fs::path root;
  EditorHostApi api;
  test::FakeClock clock;
  test::FakeSettings settings;
  test::BrowserWindow window;
  test::FakeDialogs dialogs;
  std::unique_ptr<EditorCore> core;
};

TEST_F(BrowserOnLibrary, TypedBankNamesStayInsideThePresetsRoot) {
  const std::set<std::string> before = tree();
  for (const char16_t* name : {u"..\\..\\x", u"CON", u"a/b", u"../x", u"/x"}) {
    SCOPED_TRACE(vst::utf16ToUtf8(name));
    core->openBrowser(true);
    dialogs.pathAnswers.push_back(std::u16string(name));
    core->onMouseDown(640, 48, false);  // "New bank..."
    core->onMouseUp();
  }
  for (const std::string& entry : tree()) {
    if (before.count(entry)) continue;
    EXPECT_EQ(entry.rfind("run/Lib/", 0), 0u) << entry << " was made outside the presets root";
    EXPECT_EQ(fs::path(entry).parent_path(), fs::path("run/Lib")) << entry << " is not a bank folder of the root";
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "run" / "x"));
  EXPECT_FALSE(fs::exists(root / "a" / "b")) << "a slash makes no sub-folder";
}

TEST_F(BrowserOnLibrary, DragCopyWriteAndMoveLeaveTheExpectedFiles) {
  const int b = bank("B"), c = bank("C");
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  core->openBrowser(false);
  core->browser().model().selectedBank = b;
  // Drag slot 0 of B ("Lead") onto C's row: C gets it in its first slot.
  const int rowC = core->browser().model().bankRow(c);
  ASSERT_GE(rowC, 0);
  window.cursor = {100, 100};
  core->onMouseDown(260, 74, false);
  window.cursor = {140, 100};
  core->onMouseMove(100, 74 + 20.0f * static_cast<float>(rowC), false);
  ASSERT_EQ(core->browser().slotDrag().targetBank, c);
  core->onMouseUp();
  EXPECT_EQ(vst::utf16ToUtf8(core->tooltipStatus().statusText()).rfind("copied to ", 0), 0u) << vst::utf16ToUtf8(core->tooltipStatus().statusText());
  std::set<std::string> inC;
  for (const auto& e : fs::directory_iterator(root / "C")) inC.insert(e.path().filename().string());
  ASSERT_EQ(inC.size(), 1u);
  EXPECT_NE(test::readAll(root / "C" / *inC.begin()).find("Lead"), std::string::npos);

  // Slot 1 of B ("Pad") dragged onto slot 9: the file moves to the tenth place.
  core->browser().model().selectedBank = bank("B");
  window.cursor = {100, 100};
  core->onMouseDown(260, 94, false);
  window.cursor = {100, 140};
  core->onMouseMove(260, 254, false);
  core->onMouseUp();
  EXPECT_EQ(vst::utf16ToUtf8(core->tooltipStatus().statusText()), "moved 002 -> 010");
  EXPECT_FALSE(fs::exists(root / "B" / "002.sy1"));
  EXPECT_TRUE(fs::exists(root / "B" / "010.sy1"));

  // Write mode on the new User row: "User" is made and the patch written into its first slot.
  core->openBrowser(true);
  const int newRow = core->browser().model().bankRow(browser::kNewUserBank);
  ASSERT_GE(newRow, 0);
  core->onMouseDown(100, 74 + 20.0f * static_cast<float>(newRow), false);
  core->onMouseUp();
  ASSERT_EQ(core->browser().model().selectedBank, browser::kNewUserBank);
  window.nameField = u"Mine";
  core->browser().writeSelectedSlot();
  EXPECT_FALSE(core->browser().isOpen());
  ASSERT_TRUE(fs::exists(root / "User" / "001.sy1"));
  EXPECT_NE(test::readAll(root / "User" / "001.sy1").find("Mine"), std::string::npos);
}

}  // namespace
}  // namespace vey
