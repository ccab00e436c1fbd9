// Whole patches through the controller's model: the grouped edit and its messages, files, the Init
// patch and renaming.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/init_patch.h"
#include "plugin/param_ids.h"
#include "tests/plugin/controller_fixture.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

using PatchCapture = test::ControllerFixture;

// Seventeen significant digits tell any two different doubles apart, so comparing these strings
// compares the performed values exactly. The text has to match what the fixture's handler records.
std::string performCall(int id, double x) {
  char value[32];
  std::snprintf(value, sizeof value, " %.17g", x);
  return "perform " + std::to_string(id) + value;
}

std::string utf8(const std::filesystem::path& path) {
  std::string text;
  EXPECT_TRUE(platform::pathToUtf8(path, text));
  return text;
}

TEST_F(PatchCapture, ApplyIsOneGroupEditAnnouncedToTheProcessor) {
  // With a program current, applying a patch has to clear it and announce slot -1, which is the
  // last message expected below.
  controller->currentProgram = ProgramLocation{"User", 3};
  controller->setParam(kVolumeParamId, 20);
  handler.calls.clear();
  const std::int32_t counter = controller->changeCounter;

  Patch patch = makeInitPatch();
  patch.name = "Lead";
  patch.color = "red";
  patch.values[0] = 200;  // clamped to 3
  patch.values[5] = -9;   // clamped to 0
  controller->applyPatch(patch);

  // The load message comes before the first edit, so the processor hears of the patch before its
  // values arrive. Name and program follow once the group is closed.
  std::vector<std::string> expected = {"message VeyPatchLoad", "startGroup"};
  for (int id = 0; id < tv::kParamCount; ++id) {
    const tv::ParamInfo& row = tv::ParamTable[id];
    // Mirrors the clamp expected of applyPatch: the 200 and -9 set above must reach the host as 3
    // and 0, already within range.
    const std::int32_t v = std::clamp(patch.values[id], row.minValue, row.maxValue);
    expected.push_back("begin " + std::to_string(id));
    expected.push_back(performCall(id, patchParamToNormalized(id, v)));
    expected.push_back("end " + std::to_string(id));
  }
  expected.insert(expected.end(), {"finishGroup", "message VeyPatchName", "message VeyProgram"});
  EXPECT_EQ(handler.calls, expected);
  EXPECT_EQ(peer.messages[1].text("name"), "Lead");
  EXPECT_EQ(peer.messages[2].ints.at("slot"), -1);

  EXPECT_EQ(controller->getParam(0), 3);
  EXPECT_EQ(controller->getParam(5), 0);
  EXPECT_EQ(controller->getParam(kVolumeParamId), 20);  // the volume is no part of a patch
  EXPECT_EQ(controller->patchName, "Lead");
  EXPECT_EQ(controller->patchColor, "red");
  EXPECT_EQ(controller->currentProgram.slot, -1);
  // The whole patch counts as one change, however many parameters it edits.
  EXPECT_EQ(controller->changeCounter, counter + 1);

  // Unchanged values are edited all the same; with no program current none is sent.
  handler.calls.clear();
  controller->applyPatch(patch);
  // One call fewer than before: the slot is already -1, so the program message drops out, while
  // the begin, perform and end of each parameter remain.
  EXPECT_EQ(handler.calls.size(), expected.size() - 1);
  EXPECT_EQ(handler.calls.back(), "message VeyPatchName");
}

TEST_F(PatchCapture, InitPatchAndCapture) {
  controller->applyInitPatch();
  const Patch captured = controller->capturePatch();
  EXPECT_EQ(captured.name, "INIT");
  EXPECT_EQ(captured.color, "blue");
  EXPECT_EQ(captured.values, InitPatchValues);
  EXPECT_EQ(captured.values[tv::param::kFilterFreq], 127);
  EXPECT_EQ(captured.values[tv::param::kSubShape], 3);
  EXPECT_EQ(captured.version, 0);
  const std::string text = controller->patchText();
  EXPECT_EQ(text.substr(0, 32), "INIT\ncolor=blue\nver=112\n0,1\n1,2\n");
  // The text ends with id 98 and a line break, so the volume, id 99, is not saved with a patch.
  EXPECT_EQ(text.substr(text.size() - 6), "98,64\n");
}

TEST_F(PatchCapture, RenameKeepsOneLineAndTheCounter) {
  const std::int32_t counter = controller->changeCounter;
  // The explicit length of 21 is needed because the string holds a NUL, which would otherwise end
  // it before the x. Each control character becomes one space, hence two before the x. A line
  // break kept in the name would split it over two lines of the line-based patch text.
  controller->renamePatch(std::string("A\nvey.editorZoom=9\r\0x", 21));
  EXPECT_EQ(controller->patchName, std::string("A vey.editorZoom=9  x"));
  EXPECT_EQ(controller->changeCounter, counter);
  EXPECT_EQ(peer.ids(), std::vector<std::string>{"VeyPatchName"});
  EXPECT_EQ(peer.messages[0].text("name"), "A vey.editorZoom=9  x");
  EXPECT_EQ(handler.calls, std::vector<std::string>{"message VeyPatchName"});  // no parameter is edited
}

TEST_F(PatchCapture, FilesLoadAppliedOrRefusedWithTheModelUntouched) {
  test::TempFolder tmp;
  // The non-ASCII file name and the four-byte character in the patch name check that both survive
  // as UTF-8 through the write and the read.
  const std::string path = utf8(tmp.path() / u8"音色.sy1");
  controller->applyInitPatch();
  controller->renamePatch("Saved \xF0\x9F\x8E\xB9");
  controller->setParam(19, 5);
  ASSERT_TRUE(controller->writePatchFile(path));
  // Puts other values in the model, so that the load at the end has to bring back the saved name
  // and the 5 itself.
  controller->applyInitPatch();

  const std::int32_t counter = controller->changeCounter;
  // An empty file, the start of a JPEG with a NUL inside (hence its length of 10) and a version
  // line without a number.
  const std::string refused[] = {"", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "ver="};
  for (const std::string& bytes : refused) {
    const auto file = tmp.write("bad.sy1", bytes);
    peer.messages.clear();
    handler.calls.clear();
    EXPECT_FALSE(controller->readPatchFile(utf8(file)));
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(controller->changeCounter, counter);
    EXPECT_EQ(controller->patchName, "INIT");
  }
  EXPECT_FALSE(controller->readPatchFile(utf8(tmp.path() / "missing.sy1")));
  EXPECT_TRUE(handler.calls.empty());

  ASSERT_TRUE(controller->readPatchFile(path));
  EXPECT_EQ(controller->patchName, "Saved \xF0\x9F\x8E\xB9");
  EXPECT_EQ(controller->getParam(19), 5);
  // The counter was taken before the refused files, so a rise of one means that the successful
  // load alone was counted.
  EXPECT_EQ(controller->changeCounter, counter + 1);
  EXPECT_EQ(controller->currentProgram.slot, -1);
}

}  // namespace
}  // namespace vey
