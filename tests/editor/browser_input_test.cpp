// The library browser's input through the portable core: clicks, slot drags, the keys, the wheel, the
// display row, writing, the new-bank prompt and the bank list's tooltip, each ending in the library calls
// it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/browser_draw.h"
#include "editor/key_codes.h"
#include "editor/recording_canvas.h"
#include "tests/editor/browser_fake_library.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

using Log = std::vector<std::string>;
using test::BrowserRig;
using test::cellPoint;
using test::rowPoint;

// prefix + n, built without the GCC 12 -Wrestrict false positive of literal + std::to_string.
std::string numbered(const char* prefix, int n) {
  const std::string number = std::to_string(n);
  std::string out(prefix);
  return out += number;
}

// A press and its release at one point, as a click reaches the core.
void click(EditorCore& core, std::pair<float, float> p) {
  // No move comes between press and release, so a drag begun on a filled slot stays a click and
  // its release loads the slot.
  core.onMouseDown(p.first, p.second, false);
  core.onMouseUp();
}
// A whole click comes first, then the press with the double flag, as a window reports it. On a
// filled slot in browse mode this asks for the same load twice, which the double-click case below
// expects in its log.
void doubleClick(EditorCore& core, std::pair<float, float> p) {
  click(core, p);
  core.onMouseDown(p.first, p.second, true);
  core.onMouseUp();
}

// The rig's library in list order: 00 Factory (0, read-only, full), 01 bank 2 (3, empty), 02 Bank 10 (1,
// three presets), 03 Imported / Pads (2, full). The program playing is slot 1 of Bank 10.
TEST(BrowserClicks, TitleStripBankListAndGrid) {
  enum Action { Click, Double };
  // `bank` and `slot` are the selection expected afterwards, checked only if the browser is still
  // open. Banks are listing indexes, not rows.
  struct Case {
    const char* what;
    bool write;
    Action action;
    std::pair<float, float> at;
    Log log;
    int bank, slot;
    bool open;
  };
  // Rows are sorted by name, so row 1 is listing index 3. In browse mode choosing another bank
  // leaves no slot chosen (-1), while write mode offers one at once. cellPoint(5, 0) is slot 5 of
  // Bank 10, which has names just in slots 0 to 2. The points (650, 37) and (550, 61) lie on the
  // top and bottom edges of the button area, and x 499 falls in the gap between Import and Library
  // folder.
  const Case cases[] = {
      {"a bank row", false, Click, rowPoint(1), {}, 3, -1, true},
      {"a full bank's row", false, Click, rowPoint(3), {}, 2, -1, true},
      {"below the last bank", false, Click, rowPoint(6), {}, 1, 1, true},
      {"a filled slot loads at the release", false, Click, cellPoint(0, 0), {"load 1 0"}, 1, 0, true},
      {"an empty slot is chosen only", false, Click, cellPoint(5, 0), {}, 1, 5, true},
      {"a double click loads and closes", false, Double, cellPoint(2, 0), {"load 1 2", "load 1 2"}, 1, 2, false},
      {"Close", false, Click, {720, 48}, {}, 1, 1, false},
      {"Refresh starts a scan", false, Click, {650, 37}, {"scan"}, 1, 1, true},
      {"Library folder opens nothing that is not a folder", false, Click, {550, 61}, {"folder"}, 1, 1, true},
      {"between the buttons", false, Click, {499, 48}, {}, 1, 1, true},
      {"the factory bank cannot be written", true, Click, rowPoint(0), {}, 1, 1, true},
      {"an empty bank offers its first slot", true, Click, rowPoint(1), {}, 3, 0, true},
      {"a full bank offers slot 0", true, Click, rowPoint(3), {}, 2, 0, true},
      {"the new User row", true, Click, rowPoint(4), {}, browser::kNewUserBank, 0, true},
      {"write mode never loads", true, Click, cellPoint(2, 0), {}, 1, 2, true},
      {"Write patch", true, Click, {550, 48}, {"save 1 1 Init"}, 1, 1, false},
      {"Import is not a write-mode button", true, Click, {450, 48}, {}, 1, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    // Set before the browser opens, since opening takes its selection from the playing program.
    rig.library.curBank = 1;
    rig.library.curSlot = 1;
    EditorCore& core = rig.open(k.write);
    // Several cases expect that nothing changes, so the start at bank 1, slot 1 has to hold before
    // their result means anything.
    ASSERT_EQ(core.browser().model().selectedBank, 1);
    ASSERT_EQ(core.browser().model().selectedSlot, 1);
    if (k.action == Click) click(core, k.at);
    else doubleClick(core, k.at);
    EXPECT_EQ(rig.library.log, k.log);
    EXPECT_EQ(core.browser().isOpen(), k.open);
    if (k.open) {
      EXPECT_EQ(core.browser().model().selectedBank, k.bank);
      EXPECT_EQ(core.browser().model().selectedSlot, k.slot);
    }
    // A press on a filled slot starts a drag and captures the mouse. Both must be over after the
    // release, also where the click closed the browser.
    EXPECT_FALSE(core.browser().slotDrag().active);
    EXPECT_FALSE(rig.window.captured);
    // The rig's default folder names no real folder, so the folder button asks the library for the
    // path but hands nothing to the shell.
    EXPECT_TRUE(rig.dialogs.shellTargets.empty());
  }
}

TEST(BrowserClicks, LibraryFolderOpensOnlyAnAbsoluteExistingFolder) {
  test::TempFolder tmp;
  // A path that exists but is not a folder, to tell a check for a folder from a mere check for
  // existence.
  tmp.write("file.txt", "x");
  struct Case {
    std::string folder;
    bool opened;
  };
  const Case cases[] = {{tmp.path().string(), true},
                        {(tmp.path() / "file.txt").string(), false},
                        {"relative/folder", false},
                        {"", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.folder);
    BrowserRig rig;
    rig.library.folder = k.folder;
    EditorCore& core = rig.open(false);
    click(core, {550, 48});
    EXPECT_EQ(rig.dialogs.shellTargets.size(), k.opened ? 1u : 0u);
  }
}

TEST(BrowserClicks, NewBankFromThePrompt) {
  // `createAnswer` drives the fake: 0 makes the bank and answers its index, -1 refuses. An absent
  // `answer` is a cancelled prompt, after which no library call may follow.
  struct Case {
    std::optional<std::u16string> answer;
    int createAnswer;
    Log log;
    std::string warning;
    int selected;  // by name, after the rebuild
  };
  const Case cases[] = {
      {std::nullopt, 0, {}, "", -1},
      {u"Strings", 0, {"create Strings"}, "", 4},
      {u"Broken", -1, {"create Broken"}, "Cannot create that bank. Check the library folder is writable.", -1},
  };
  for (const Case& k : cases) {
    BrowserRig rig;
    rig.library.createAnswer = k.createAnswer;
    EditorCore& core = rig.open(true);
    // A cancelled prompt or a failed create must leave the selection where opening in write mode
    // put it.
    const int before = core.browser().model().selectedBank;
    // Queued before the click, because the prompt is shown and answered within it.
    rig.dialogs.pathAnswers.push_back(k.answer);
    click(core, {640, 48});
    ASSERT_GE(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].kind, "prompt");
    EXPECT_EQ(rig.dialogs.shown[0].text, u"New bank");
    EXPECT_EQ(rig.dialogs.shown[0].label, u"Bank name:");
    EXPECT_EQ(rig.dialogs.shown[0].initial, u"New Bank");
    EXPECT_EQ(rig.library.log, k.log);
    if (!k.warning.empty()) {
      // The prompt was the first dialog, so the warning is the second.
      ASSERT_EQ(rig.dialogs.shown.size(), 2u);
      EXPECT_EQ(vst::utf16ToUtf8(rig.dialogs.shown[1].text), k.warning);
      EXPECT_EQ(rig.dialogs.shown[1].caption, u"Tavelo");
      EXPECT_EQ(rig.dialogs.shown[1].type, MessageBoxKind::Warning);
    }
    EXPECT_EQ(core.browser().model().selectedBank, k.selected >= 0 ? k.selected : before);
    // The fake appends the new bank behind the rig's four, which makes it listing index 4. It is
    // also row 4, but by name order; the two numbers come from different rules and just happen to
    // agree here.
    if (k.selected >= 0) {
      EXPECT_EQ(core.browser().model().selectedSlot, 0);
      EXPECT_EQ(core.browser().model().bankRow(k.selected), 4) << "Strings sorts after Imported / Pads";
    }
  }
  // Without the entry there is no prompt.
  BrowserRig rig;
  // The table is copied, one entry is nulled and a second core is built from it. The rig's
  // constructor gave its dialogs to the first core, so the new one needs them again; otherwise an
  // empty `shown` would prove nothing.
  EditorHostApi api = rig.library.api();
  api.createBank = nullptr;
  rig.core = std::make_unique<EditorCore>(api, rig.clock, rig.settings);
  rig.core->dialogs = &rig.dialogs;
  click(rig.open(true), {640, 48});
  EXPECT_TRUE(rig.dialogs.shown.empty());
}

// --- slot drags ---------------------------------------------------------------------------------

struct DragCase {
  const char* what;
  bool write;
  std::pair<float, float> from;
  std::vector<std::pair<float, float>> path;  // canvas points; the screen cursor moves 10 pixels each
  // True drops by releasing the button; false presses Escape instead.
  bool commit;
  Log log;
  std::string status;
  // One cursor for each point of the path: Arrow over a slot of the grid, Copy over a bank that
  // can take the patch, No where the drop is refused.
  std::vector<DragCursor> cursors;
};

TEST(BrowserDrags, MoveCopyAndCancel) {
  using enum DragCursor;
  const auto slot2 = cellPoint(2, 0), slot9 = cellPoint(9, 0);
  // Status texts count slots from one, so slots 2 and 9 read "003 -> 010", while the log keeps the
  // library's indexes from zero. A copy names the target's row and the slot it landed in: bank 2,
  // listing index 3, gives "01:bank 2 001", and Bank 10, whose slots 0 to 2 are taken, gives
  // "02:Bank 10 004".
  const DragCase cases[] = {
      {"slot 2 onto slot 9 swaps them", false, slot2, {slot9}, true, {"swap 1 2 9"}, "moved 003 -> 010", {Arrow}},
      {"back onto itself does nothing", false, slot2, {slot9, slot2}, true, {}, "", {Arrow, Arrow}},
      {"onto a bank with room copies", false, slot2, {rowPoint(1)}, true, {"copy 1 2 3"}, "copied to 01:bank 2 001", {Copy}},
      {"over a full bank: warned once, no drop", false, slot2, {rowPoint(3), {110, 134}}, true, {},
       "Bank is full (128 patches): cannot add a patch", {No, No}},
      {"over the read-only bank", false, slot2, {rowPoint(0)}, true, {}, "", {No}},
      {"onto its own bank when it has room", false, slot2, {rowPoint(2)}, true, {"copy 1 2 1"},
       "copied to 02:Bank 10 004", {Copy}},
      {"Escape cancels", false, slot2, {slot9}, false, {}, "", {Arrow}},
      {"write mode moves within the bank", true, slot2, {slot9}, true, {"swap 1 2 9"}, "moved 003 -> 010", {Arrow}},
      {"write mode: bank rows are no targets", true, slot2, {rowPoint(1)}, true, {}, "", {No}},
  };
  for (const DragCase& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.curBank = 1;
    EditorCore& core = rig.open(k.write);
    ASSERT_EQ(core.browser().model().selectedBank, 1);
    core.onMouseDown(k.from.first, k.from.second, false);
    // The press alone makes the drag active and captures the mouse. Whether it ends as a click or
    // a drop depends on how far the cursor goes afterwards.
    ASSERT_TRUE(core.browser().slotDrag().active);
    EXPECT_TRUE(rig.window.captured);
    EXPECT_EQ(core.browser().slotDrag().label, u"003:Bank 10 3");
    const std::uint64_t pressed = rig.clock.time;
    for (const auto& p : k.path) {
      // The drag distance is measured on the window's screen cursor, which the fake holds apart
      // from the canvas point given to onMouseMove. Ten pixels pass the limit of 4 at the first
      // step.
      rig.window.cursor.first += 10;
      rig.clock.time += 100;
      core.onMouseMove(p.first, p.second, false);
    }
    EXPECT_EQ(rig.window.cursors, k.cursors);
    // The first move comes at pressed + 100 and its text stays for 3000. Had the second move, at
    // pressed + 200, warned again, the expiry would be pressed + 3200.
    if (k.cursors.back() == No && !k.status.empty()) {
      EXPECT_EQ(core.tooltipStatus().statusExpiry(), pressed + 100 + 3000) << "warned once, at the first move over the full bank";
    }
    if (k.commit) core.onMouseUp();
    else EXPECT_TRUE(core.handleKey(Key::Escape, false));
    EXPECT_FALSE(core.browser().slotDrag().active);
    EXPECT_FALSE(rig.window.captured);
    // The fake counts a release only while the mouse is captured, so 1 means that the end of the
    // drag really gave the capture back.
    EXPECT_EQ(rig.window.releases, 1);
    EXPECT_EQ(rig.library.log, k.log);
    EXPECT_EQ(rig.status(), k.status);
    EXPECT_TRUE(core.browser().isOpen()) << "Escape ends the drag, not the browser";
  }
}

TEST(BrowserDrags, ASmallMoveIsStillAClick) {
  // The limit of 4 holds for each axis by itself. A move of (3, 3) stays a click, though its
  // length is about 4.2 and its sum 6, while (4, 3) is a drag.
  for (int dx : {3, 4}) {
    BrowserRig rig;
    rig.library.curBank = 1;
    EditorCore& core = rig.open(false);
    const auto p = cellPoint(2, 0);
    core.onMouseDown(p.first, p.second, false);
    rig.window.cursor.first += dx;
    rig.window.cursor.second += 3;
    // The canvas point jumps to slot 9 in both rounds. With dx 3 the release still loads slot 2,
    // the one pressed, and not the one under the pointer.
    core.onMouseMove(cellPoint(9, 0).first, cellPoint(9, 0).second, false);
    EXPECT_EQ(core.browser().slotDrag().moved, dx == 4);
    core.onMouseUp();
    EXPECT_EQ(rig.library.log, dx == 4 ? Log{"swap 1 2 9"} : Log{"load 1 2"});
  }
}

TEST(BrowserDrags, CopyResultsReported) {
  struct Case {
    int answer;
    std::string status;
    std::uint64_t shownFor;
  };
  // An answer of -1 means the target is full, -2 and -7 are alike reported as a plain failure, and
  // 40 is the slot that was filled. It shows as 041 although bank 2 is empty and its first free
  // slot is 0, so the text must come from the answer and not from a look at the slots.
  const Case cases[] = {{-1, "Bank is full (128 patches): cannot add a patch", 5000}, {-2, "copy failed", 1500},
                        {-7, "copy failed", 1500}, {40, "copied to 01:bank 2 041", 3000}};
  for (const Case& k : cases) {
    BrowserRig rig;
    rig.library.curBank = 1;
    rig.library.copyAnswer = k.answer;
    EditorCore& core = rig.open(false);
    core.onMouseDown(cellPoint(0, 0).first, cellPoint(0, 0).second, false);
    rig.window.cursor.first += 10;
    core.onMouseMove(rowPoint(1).first, rowPoint(1).second, false);
    core.onMouseUp();
    EXPECT_EQ(rig.library.log, Log{"copy 1 0 3"});
    EXPECT_EQ(rig.status(), k.status);
    // The clock stands still in this test, so the expiry is the current time plus the time the
    // text is shown.
    EXPECT_EQ(core.tooltipStatus().statusExpiry(), rig.clock.time + k.shownFor);
  }
}

// The library changes under a drag: banks are found again by their folders when the drop lands.
TEST(BrowserDrags, TargetsFoundAgainAfterARebuild) {
  struct Case {
    const char* what;
    bool insertBefore;  // a new bank listed before the target
    bool removeTarget;
    bool removePressed;
    Log log;
  };
  // Listing indexes shift under the drag. With Aaa put in at index 1 the drop must ask for "copy 2
  // 2 4"; the indexes held at the press and the move would have given "copy 1 2 3". If either bank
  // is gone, the drop makes no library call.
  const Case cases[] = {
      {"a bank inserted before the target", true, false, false, {"copy 2 2 4"}},
      {"the target removed", false, true, false, {}},
      {"the pressed bank removed", false, false, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.curBank = 1;
    EditorCore& core = rig.open(false);
    core.onMouseDown(cellPoint(2, 0).first, cellPoint(2, 0).second, false);
    rig.window.cursor.first += 10;
    core.onMouseMove(rowPoint(1).first, rowPoint(1).second, false);  // bank 2 (index 3)
    // Confirms that the drag holds index 3 now, so that the changes below really make it out of
    // date.
    ASSERT_EQ(core.browser().slotDrag().targetBank, 3);
    auto& banks = rig.library.banks;
    if (k.insertBefore) {
      test::FakeLibrary::Bank b;
      b.name = "Aaa";
      b.source = "lib/Aaa";
      banks.insert(banks.begin() + 1, b);  // Bank 10 becomes 2, bank 2 becomes 4
    }
    if (k.removeTarget) banks.erase(banks.begin() + 3);
    if (k.removePressed) banks.erase(banks.begin() + 1);
    // The core learns of a changed library from the generation number, so without this step the
    // timer would have no reason to rebuild.
    ++rig.library.generation;
    core.onTimer();  // the timer rebuilds the model while the button is still held
    core.onMouseUp();
    EXPECT_EQ(rig.library.log, k.log);
  }
}

TEST(BrowserDrags, LostCaptureAndWindowLayerCancel) {
  BrowserRig rig;
  rig.library.curBank = 1;
  EditorCore& core = rig.open(false);
  core.onMouseDown(cellPoint(2, 0).first, cellPoint(2, 0).second, false);
  rig.window.cursor.first += 10;
  core.onMouseMove(cellPoint(9, 0).first, cellPoint(9, 0).second, false);
  EXPECT_EQ(core.browser().dragCursor(), DragCursor::Arrow);
  core.browser().endSlotDrag(false);  // what the window does on WM_CAPTURECHANGED
  // The button is still down when the capture is lost, so a release can follow. It must find no
  // drag and swap nothing.
  core.onMouseUp();
  EXPECT_TRUE(rig.library.log.empty());
  // With no drag left the cursor falls back to No.
  EXPECT_EQ(core.browser().dragCursor(), DragCursor::No);
}

// Closing the browser by any road ends a held slot drag as Escape does: the capture goes and the release
// that follows moves or copies nothing in a browser no longer shown.
TEST(BrowserDrags, ClosingTheBrowserEndsAHeldDrag) {
  struct Case {
    const char* what;
    bool write;
    std::function<void(EditorCore&)> close;
    Log log;
  };
  // With Bank 10 current but no current slot, write mode offers the bank's first free slot, index
  // 3, and Enter saves there; the held press on slot 2 and the move to slot 9 do not change that
  // choice. In browse mode Enter is tried by both roads into the core, handleKey and onKeyDown.
  const Case cases[] = {
      {"Enter in browse mode", false, [](EditorCore& c) { c.handleKey(Key::Enter, false); }, {}},
      {"Enter in write mode writes, then closes", true, [](EditorCore& c) { c.handleKey(Key::Enter, false); },
       {"save 1 3 Init"}},
      {"the host's Enter key", false, [](EditorCore& c) { c.onKeyDown(0, kHostKeyEnter, 0); }, {}},
      {"MIDI learn from the menu", false, [](EditorCore& c) { c.setMidiLearnMode(true); }, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.curBank = 1;
    EditorCore& core = rig.open(k.write);
    core.onMouseDown(cellPoint(2, 0).first, cellPoint(2, 0).second, false);
    ASSERT_TRUE(core.browser().slotDrag().active);
    rig.window.cursor.first += 10;
    core.onMouseMove(cellPoint(9, 0).first, cellPoint(9, 0).second, false);
    k.close(core);
    EXPECT_FALSE(core.browser().isOpen());
    EXPECT_FALSE(core.browser().slotDrag().active);
    EXPECT_FALSE(rig.window.captured);
    EXPECT_EQ(rig.window.releases, 1);
    // This row would take a copy if the drag were still alive, so the log may hold no more than
    // what the closing itself caused.
    core.onMouseMove(rowPoint(1).first, rowPoint(1).second, false);
    core.onMouseUp();
    EXPECT_EQ(rig.library.log, k.log);
  }
}

// --- stepping and keys --------------------------------------------------------------------------

TEST(BrowserKeys, StepProgramWalksFilledSlotsInListOrder) {
  struct Case {
    const char* what;
    int curBank, curSlot;
    int direction;
    Log log;
  };
  // List order: Factory (0, 128 presets), bank 2 (3, none), Bank 10 (1, slots 0..2), Imported / Pads (2, full).
  const Case cases[] = {
      {"next within a bank", 1, 0, 1, {"load 1 1"}},
      {"past the last filled slot into the next bank", 1, 2, 1, {"load 2 0"}},
      {"over the empty bank backwards", 1, 0, -1, {"load 0 127"}},
      {"first of the first bank wraps to the last of the last", 0, 0, -1, {"load 2 127"}},
      {"last of the last bank wraps to the first", 2, 127, 1, {"load 0 0"}},
      {"no current program: from the selected bank's start", -1, -1, 1, {"load 0 0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.curBank = k.curBank;
    rig.library.curSlot = k.curSlot;
    EditorCore& core = rig.open(false);
    // The walk goes by rows, not by listing index. Forward from slot 2 of Bank 10 (row 2) it
    // reaches row 3, which is index 2. Backward from slot 0 it passes the empty bank 2 in row 1
    // and lands on slot 127 of Factory.
    core.browser().stepProgram(k.direction);
    EXPECT_EQ(rig.library.log, k.log);
  }
}

TEST(BrowserKeys, ALibraryWithoutPresetsLoadsNothing) {
  BrowserRig rig;
  for (auto& b : rig.library.banks) b.slots.assign(128, "");
  rig.library.banks[1].slots.resize(3);  // any size of bank walks to its end
  EditorCore& core = rig.open(false);
  // With no filled slot anywhere the walk has to give up after looking everywhere, in both
  // directions, instead of going round for ever.
  core.browser().stepProgram(1);
  core.browser().stepProgram(-1);
  EXPECT_TRUE(rig.library.log.empty());
}

TEST(BrowserKeys, ArrowsAndEnter) {
  struct Case {
    const char* what;
    std::vector<int> filled;  // filled slots of the selected bank (Bank 10)
    int curSlot;
    Key key;
    bool write;
    bool handled;
    Log log;
  };
  // A column holds 32 slots, so slot 5 is row 5 of column 0. In column 1, slot 33 is row 1 and
  // slot 41 is row 9, both four rows away, and the lower one wins; slot 37 is row 5 itself. Slot
  // 100 lies in column 3 (96 to 127), with no column to its right. Up and Down go by slot number
  // to the next filled slot, even across columns, as from 5 to 40.
  const Case cases[] = {
      {"Right: the nearest of column 1, the first on a tie", {5, 33, 41}, 5, Key::Right, false, true, {"load 1 33"}},
      {"Right: the same row when filled", {5, 33, 37, 41}, 5, Key::Right, false, true, {"load 1 37"}},
      {"Right in column 3 does nothing", {100, 120}, 100, Key::Right, false, true, {}},
      {"Left in column 0 does nothing", {5, 40}, 5, Key::Left, false, true, {}},
      {"Left into column 0", {5, 40}, 40, Key::Left, false, true, {"load 1 5"}},
      {"Right into an empty column", {5}, 5, Key::Right, false, true, {}},
      {"Down steps", {5, 40}, 5, Key::Down, false, true, {"load 1 40"}},
      {"Up steps", {5, 40}, 40, Key::Up, false, true, {"load 1 5"}},
      {"no current program here: the first filled slot", {7, 9}, -1, Key::Down, false, true, {"load 1 7"}},
      {"write mode leaves the arrows", {5, 33}, 5, Key::Right, true, false, {}},
      {"Enter in write mode writes", {5}, 5, Key::Enter, true, true, {"save 1 5 Init"}},
      {"other keys", {5}, 5, Key::Other, false, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    // Filled before the browser opens, because the model is built from the listing when the core
    // is attached.
    auto& slots = rig.library.banks[1].slots;
    slots.assign(128, "");
    for (int s : k.filled) slots[static_cast<std::size_t>(s)] = numbered("P", s);
    // A `curSlot` of -1 puts the playing program in Factory, slot 3, so the arrows find no current
    // program in Bank 10.
    rig.library.curBank = k.curSlot >= 0 ? 1 : 0;
    rig.library.curSlot = k.curSlot >= 0 ? k.curSlot : 3;
    EditorCore& core = rig.open(k.write);
    // Chosen by hand, since with the program playing in Factory the browser would not open on Bank
    // 10.
    core.browser().model().selectedBank = 1;
    core.browser().model().selectedSlot = k.curSlot >= 0 ? k.curSlot : 0;
    // False gives the key back to the host. An arrow with nowhere to go in browse mode must
    // therefore still answer true, while in write mode the arrows are left alone.
    EXPECT_EQ(core.handleKey(k.key, false), k.handled);
    EXPECT_EQ(rig.library.log, k.log);
  }
  // Enter in browse mode closes; the arrows with no valid bank are taken and do nothing.
  BrowserRig rig;
  EditorCore& core = rig.open(false);
  core.browser().model().selectedBank = -1;
  EXPECT_TRUE(core.handleKey(Key::Down, false));
  EXPECT_TRUE(rig.library.log.empty());
  EXPECT_TRUE(core.handleKey(Key::Enter, false));
  EXPECT_FALSE(core.browser().isOpen());
  EXPECT_FALSE(core.handleKey(Key::Down, false)) << "closed: the keys go back to the host";
}

TEST(BrowserKeys, LoadingScrollsTheSlotAndTheBankIntoView) {
  BrowserRig rig;
  // Together with the rig's four banks this makes 30 rows, ten more than the list shows. The
  // numbers all have two digits, so name order is also number order and Z35 comes last.
  for (int k = 0; k < 26; ++k) rig.library.add(numbered("Z", 10 + k), 128);
  EditorCore& core = rig.open(false);
  const int last = rig.bank("Z35");  // row 29, the last
  core.browser().loadSlot(last, 60);           // grid row 28 of 32
  EXPECT_EQ(core.browser().model().selectedBank, last);
  EXPECT_EQ(core.browser().model().selectedSlot, 60);
  // Twenty rows are visible, so row r becomes the bottom one at a scroll of r - 19. Loading
  // scrolls just that far: 10 for the list and 9 for the grid.
  EXPECT_EQ(core.browser().model().bankScroll, 29 - 19);
  EXPECT_EQ(core.browser().model().slotScroll, 28 - 19);
  core.browser().loadSlot(last, 33);  // grid row 1, above the visible rows
  EXPECT_EQ(core.browser().model().slotScroll, 1);
  core.browser().loadSlot(last, 52);  // row 20, visible with the scroll at 1
  EXPECT_EQ(core.browser().model().slotScroll, 1);
  core.browser().loadSlot(1, 0);  // another bank: the grid starts at its top, the row comes back into view
  EXPECT_EQ(core.browser().model().slotScroll, 0);
  EXPECT_EQ(core.browser().model().bankScroll, 0);
  // The fake now logs the call but answers false and keeps its current program, so the selection
  // has to stay on bank 1.
  rig.library.loadOk = false;
  core.browser().loadSlot(last, 5);  // a failed load changes nothing
  EXPECT_EQ(core.browser().model().selectedBank, 1);
}

TEST(BrowserKeys, TheBrowserFollowsTheCurrentPreset) {
  BrowserRig rig;
  rig.library.curBank = 2;
  rig.library.curSlot = 40;
  EditorCore& core = rig.open(false);
  EXPECT_EQ(core.browser().model().selectedBank, 2);
  EXPECT_EQ(core.browser().model().selectedSlot, 40);
  core.closeBrowser();
  rig.library.curBank = 1;  // a program loaded from elsewhere: the next opening shows its bank
  rig.library.curSlot = 2;
  core.openBrowser(false);
  EXPECT_EQ(core.browser().model().selectedBank, 1);
  EXPECT_EQ(core.browser().model().selectedSlot, 2);
  // The grid lights the playing slot only in its own bank, read afresh at each paint of the panel.
  RecordingCanvas canvas;
  core.drawDynamicLayer(canvas);
  EXPECT_EQ(core.browser().shownBank(), 1);
  EXPECT_EQ(core.browser().shownSlot(), 2);
}

// --- the wheel, the hover zones, the display row ------------------------------------------------

TEST(BrowserWheel, ScrollsTheListAndTheGrid) {
  BrowserRig rig;
  for (int k = 0; k < 26; ++k) rig.library.add(numbered("Z", 10 + k), 128);
  EditorCore& core = rig.open(false);
  core.browser().model().selectedBank = 2;
  core.onMouseWheel(-8, 300, 200);  // one notch down over the grid: 4 rows
  EXPECT_EQ(core.browser().model().slotScroll, 4);
  rig.clock.time += 400;
  // From row 4, ten notches of 4 rows would lead to 44; the scroll stops at 32 - 20 = 12.
  core.onMouseWheel(-80, 300, 200);
  EXPECT_EQ(core.browser().model().slotScroll, 12) << "128 slots scroll by 12 rows at most";
  rig.clock.time += 400;
  core.onMouseWheel(-8, 100, 200);  // over the list: 8 rows
  EXPECT_EQ(core.browser().model().bankScroll, 8);
  rig.clock.time += 400;
  core.onMouseWheel(-8, 100, 200);
  EXPECT_EQ(core.browser().model().bankScroll, 10) << "30 rows: 10 at most";
  rig.clock.time += 400;
  // The grid kept its 12 while the list was scrolled, so one notch up gives 12 - 4 = 8.
  core.onMouseWheel(8, 300, 200);
  EXPECT_EQ(core.browser().model().slotScroll, 8);
  // Forgets the earlier repaints. The list already stands at its last position, and a turn that
  // changes nothing must ask for no paint.
  rig.window.clear();
  rig.clock.time += 400;
  core.onMouseWheel(-8, 100, 200);  // nothing to scroll: nothing repainted
  EXPECT_TRUE(rig.window.rects.empty());
}

TEST(BrowserHover, ButtonsOfEachMode) {
  struct Case {
    bool write;
    float x, y;
    int zone;
  };
  // The edges are tested closely: y 37 and 61 are inside and 36.9 and 61.1 outside, and Close
  // still answers at x 759.9 but not at 760. The point (450, 50) is Import when browsing and no
  // button in write mode, while Close keeps its zone in both.
  const Case cases[] = {{false, 430, 37, 11}, {false, 497.9f, 61, 11}, {false, 502, 50, 12}, {false, 620, 50, 13},
                        {false, 690, 50, 14},  {false, 759.9f, 50, 14}, {false, 760, 50, 0},   {false, 550, 36.9f, 0},
                        {false, 550, 61.1f, 0}, {true, 514, 50, 9},      {true, 604, 50, 10},  {true, 450, 50, 0},
                        {true, 690, 50, 14}};
  for (const Case& k : cases) {
    BrowserRig rig;
    EditorCore& core = rig.open(k.write);
    core.onMouseMove(k.x, k.y, false);
    EXPECT_EQ(core.panel().hoverZone(), k.zone) << k.x << "," << k.y;
  }
  // Entering and leaving a button repaints its box (the window is 700 x 509 before a size is set).
  BrowserRig rig;
  EditorCore& core = rig.open(false);
  // At this size the repaint box comes out in canvas units. Close is drawn at (690, 38) with 64 x
  // 20, and the box adds 2 on each side: 688 to 756 and 36 to 60.
  core.onSize(WindowRect{0, 0, 770, 560});
  // Drops whatever the resize asked for, so the two boxes compared below belong to entering and
  // leaving the button.
  rig.window.clear();
  core.onMouseMove(700, 50, false);
  core.onMouseMove(300, 300, false);
  const std::vector<std::array<int, 4>> close{{688, 36, 756, 60}, {688, 36, 756, 60}};
  EXPECT_EQ(rig.window.rects, close);
}

TEST(BrowserDisplayRow, ButtonsAndTextOpenCloseWriteAndStep) {
  struct Case {
    const char* what;
    bool open, write;
    float x, y;
    Log log;
    bool openAfter, writeAfter;
  };
  // At y 517.9 the write button still answers and at 519.9 the next arrow, while 520 already
  // counts as display text. From slot 1 of Bank 10 the arrows load slots 0 and 2. A "scan" in the
  // log marks an opening, also when the write button turns an open browse mode into write mode.
  // Writing and closing both leave write mode off.
  const Case cases[] = {
      {"write button opens write mode", false, false, 500, 490, {"scan"}, true, true},
      {"write button writes in write mode", true, true, 500, 517.9f, {"save 1 1 Init"}, false, false},
      {"write button from browse mode switches to write", true, false, 500, 500, {"scan"}, true, true},
      {"display text opens the browser", false, false, 200, 520, {"scan"}, true, false},
      {"display text closes it", true, true, 60, 554, {}, false, false},
      {"previous program", false, false, 430, 500, {"load 1 0"}, false, false},
      {"next program, even while the browser is open", true, false, 460, 519.9f, {"load 1 2"}, true, false},
      {"below the arrows is display text", false, false, 460, 520, {"scan"}, true, false},
      {"the menu button is not the browser's", false, false, 500, 530, {}, false, false},
      {"past the display text", false, false, 485, 500, {}, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.curBank = 1;
    rig.library.curSlot = 1;
    // Attached by hand instead of through rig.open, because some cases start with the browser
    // closed.
    rig.core->attached(&rig.window);
    EditorCore& core = *rig.core;
    if (k.open) core.openBrowser(k.write);
    // Opening logs a scan of its own, so the log is emptied here to leave just what the click
    // causes.
    rig.library.log.clear();
    click(core, {k.x, k.y});
    EXPECT_EQ(rig.library.log, k.log);
    EXPECT_EQ(core.browser().isOpen(), k.openAfter);
    EXPECT_EQ(core.browser().writeMode(), k.writeAfter);
  }
}

// --- writing --------------------------------------------------------------------------------------

TEST(BrowserWrite, IntoASlotTheNewUserRowAndFailures) {
  struct Case {
    const char* what;
    int bank;  // -3: the new User row
    int slot;
    std::optional<std::u16string> nameField;
    bool saveOk;
    int createAnswer;
    Log log;
    std::string status, warning;
    bool openAfter;
  };
  // A status names the bank by row and counts slots from one: slot 4 of bank 2 is "01:bank 2 005".
  // A new User bank gets index 4 behind the rig's four and sorts to row 4, hence "save 4 0" and
  // "04:User 001". If it cannot be made, no save is tried, and after either failure the browser
  // stays open.
  const Case cases[] = {
      {"the name field's text", 3, 4, u"Warm Keys", true, 0, {"save 3 4 Warm Keys"}, "written to 01:bank 2 005", "", false},
      {"an emptied name field", 3, 0, u"", true, 0, {"save 3 0 "}, "written to 01:bank 2 001", "", false},
      {"no name field: the patch name", 3, 0, std::nullopt, true, 0, {"save 3 0 Init"}, "written to 01:bank 2 001", "",
       false},
      {"the new User row creates User", -3, 0, std::nullopt, true, 0, {"create User", "save 4 0 Init"},
       "written to 04:User 001", "", false},
      {"the new User row, slot chosen in the grid", -3, 9, std::nullopt, true, 0, {"create User", "save 4 9 Init"},
       "written to 04:User 010", "", false},
      {"User cannot be made", -3, 0, std::nullopt, true, -1, {"create User"}, "",
       "Cannot create the User bank. Check the library folder is writable.", true},
      {"the save fails", 3, 0, std::nullopt, false, 0, {"save 3 0 Init"}, "",
       "Cannot write that preset. Check the library folder is writable.", true},
      {"the factory bank is never written", 0, 0, std::nullopt, true, 0, {}, "", "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BrowserRig rig;
    rig.library.saveOk = k.saveOk;
    rig.library.createAnswer = k.createAnswer;
    rig.window.nameField = k.nameField;
    EditorCore& core = rig.open(true);
    // Set by hand because a click in write mode does not select the read-only bank. The last case
    // thus shows that writing refuses that bank by itself.
    core.browser().model().selectedBank = k.bank;
    core.browser().model().selectedSlot = k.slot;
    core.browser().writeSelectedSlot();
    EXPECT_EQ(rig.library.log, k.log);
    EXPECT_EQ(rig.status(), k.status);
    EXPECT_EQ(core.browser().isOpen(), k.openAfter);
    if (k.warning.empty()) {
      EXPECT_TRUE(rig.dialogs.shown.empty());
    } else {
      ASSERT_EQ(rig.dialogs.shown.size(), 1u);
      EXPECT_EQ(vst::utf16ToUtf8(rig.dialogs.shown[0].text), k.warning);
    }
  }
}

TEST(BrowserWrite, OpeningAndClosingTellTheWindow) {
  BrowserRig rig;
  EditorCore& core = rig.open(true);
  // rig.open clears the window's record, but this list is BrowserWindow's own and survives that,
  // so the notice from the opening is still in it.
  EXPECT_EQ(rig.window.changes, std::vector<bool>{true});
  core.closeBrowser();
  EXPECT_EQ(rig.window.changes, (std::vector<bool>{true, false}));
}

// The host closes and reopens the view while the browser is open: the new window is told, so write mode
// has its name field and the keyboard again.
TEST(BrowserWrite, ReattachingWithTheBrowserOpenTellsTheNewWindow) {
  for (bool write : {true, false}) {
    BrowserRig rig;
    EditorCore& core = rig.open(write);
    core.removing();
    test::BrowserWindow again;
    // removing() leaves the browser open in the core. The second window starts with no notices, so
    // the one found below can come only from this attach.
    core.attached(&again);
    EXPECT_EQ(again.changes, std::vector<bool>{true}) << write;
    EXPECT_TRUE(core.browser().isOpen());
    EXPECT_EQ(core.browser().writeMode(), write);
  }
  BrowserRig rig;
  rig.core->attached(&rig.window);
  EXPECT_TRUE(rig.window.changes.empty()) << "a closed browser is nothing to tell";
}

// --- the tooltip ----------------------------------------------------------------------------------

TEST(BrowserTooltip, OnlyForRowsThatDoNotShowTheWholeName) {
  BrowserRig rig(10);  // 10 units a character: 11 characters fit the 114 units of a row
  // At 10 units a character this name needs 12 * 10 = 120 units and does not fit in 114, while 11
  // characters take 110. It is added before the opening so that the model lists it.
  rig.library.add("Twelve chars", 1);
  EditorCore& core = rig.open(false);
  struct Case {
    int row;
    std::string text;
  };
  // Rows: 00 Factory, 01 bank 2, 02 Bank 10, 03 Imported / Pads, 04 Twelve chars.
  const Case cases[] = {{2, ""}, {3, "03:Imported / Pads"}, {4, "04:Twelve chars"}, {0, ""}};
  for (const Case& k : cases) {
    // The move itself sets the text, before any tooltip is visible. Row 3 gets one although "Pads"
    // would fit, because the row shows just that short part of "Imported / Pads".
    core.onMouseMove(rowPoint(k.row).first, rowPoint(k.row).second, false);
    EXPECT_EQ(vst::utf16ToUtf8(core.tooltipStatus().tooltipText()), k.text) << k.row;
  }
  // The first shows after 500 ms of rest; the next within 5 s of hiding one shows at once.
  core.onMouseMove(rowPoint(3).first, rowPoint(3).second, false);
  EXPECT_FALSE(core.tooltipStatus().tooltipVisible());
  // One short of the 500 ms, which the next step then reaches exactly. The tooltip appears in
  // onTimer, so each advance of the clock is followed by a timer call.
  rig.clock.time += 499;
  core.onTimer();
  EXPECT_FALSE(core.tooltipStatus().tooltipVisible());
  rig.clock.time += 1;
  core.onTimer();
  EXPECT_TRUE(core.tooltipStatus().tooltipVisible());
  core.onMouseMove(rowPoint(4).first, rowPoint(4).second, false);
  EXPECT_TRUE(core.tooltipStatus().tooltipVisible());
  EXPECT_EQ(vst::utf16ToUtf8(core.tooltipStatus().tooltipText()), "04:Twelve chars");
  // No tooltip during a drag, over a value popup, outside the list or once the mouse left.
  core.onMouseLeave();
  EXPECT_TRUE(core.tooltipStatus().tooltipText().empty());
  EXPECT_EQ(core.tooltipStatus().tooltipKey(), -1);
}

// --- drawing --------------------------------------------------------------------------------------

std::vector<std::u16string> texts(const RecordingCanvas& c) {
  std::vector<std::u16string> out;
  for (const CanvasOp& op : c.ops)
    if (op.kind == CanvasOp::FillText) {
      // The op holds just the outline, while outlineText takes a TextPath, so the outline is
      // wrapped in one to read its text back.
      TextPath p;
      p.path = op.outline;
      out.push_back(test::outlineText(p));
    }
  return out;
}

// Whole strings are compared, so the grid's "Bank 10 3" is not mistaken for the drag label
// "003:Bank 10 3".
bool has(const std::vector<std::u16string>& v, std::u16string_view t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

TEST(BrowserLayer, PanelDropMarksDragLabelAndTheBankOnTheDisplay) {
  BrowserRig rig;
  rig.library.curBank = 2;
  rig.library.curSlot = 6;
  EditorCore& core = rig.open(false);
  // The grid now shows Bank 10 while the playing program is in Imported / Pads. The two texts must
  // therefore come from different banks: "03: Pads" from the playing one and "Bank 10 3" from the
  // selected one.
  core.browser().model().selectedBank = 1;
  core.setStatus(u"", 0);
  {
    RecordingCanvas c;
    core.drawDynamicLayer(c);
    const auto t = texts(c);
    EXPECT_TRUE(has(t, u"03: Pads")) << "the display's second line: the playing bank's row and short name";
    EXPECT_TRUE(has(t, u"Banks"));
    EXPECT_TRUE(has(t, u"Bank 10 3"));
  }
  // A drag in progress onto a bank: the row's outline and the label beside the pointer.
  core.onMouseDown(cellPoint(2, 0).first, cellPoint(2, 0).second, false);
  rig.window.cursor.first += 10;
  core.onMouseMove(rowPoint(1).first, rowPoint(1).second, false);
  RecordingCanvas c;
  core.drawDynamicLayer(c);
  const auto t = texts(c);
  EXPECT_TRUE(has(t, u"003:Bank 10 3"));
  // The pointer is at (100, 94), so the label's box is expected at (110, 100) with 140 x 18.
  const RectF label = browser::dragLabelRect(rowPoint(1).first, rowPoint(1).second);
  bool labelBox = false, outline = false;
  for (const CanvasOp& op : c.ops) {
    if (op.kind == CanvasOp::FillRoundRect && op.rect == label) labelBox = true;
    // The box of row 1 starts at (8, 84), and the outline is inset by 0.75 on each side: 187 - 1.5
    // = 185.5 and 19 - 1.5 = 17.5.
    if (op.kind == CanvasOp::StrokeRect && op.rect == RectF{8.75f, 84.75f, 185.5f, 17.5f}) outline = true;
  }
  EXPECT_TRUE(labelBox);
  EXPECT_TRUE(outline) << "the drop target bank 2 on row 01";
  // Closed: no browser, the panel's controls again.
  core.browser().endSlotDrag(false);
  core.closeBrowser();
  RecordingCanvas closed;
  core.drawDynamicLayer(closed);
  EXPECT_FALSE(has(texts(closed), u"Banks"));
}

}  // namespace
}  // namespace vey
