// The library browser's input: the title strip's buttons, choosing banks and slots, loading with a click,
// writing the current patch into a slot, a new bank from a prompt, slot drags that move a preset within
// its bank or copy it into another, stepping through the presets, and the bank list's tooltip. Every
// model call goes through the host table and is skipped when absent.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "editor/browser_draw.h"
#include "editor/browser_interaction.h"
#include "editor/editor_core.h"
#include "editor/key_codes.h"
#include "vst/string_convert.h"

namespace vey {

namespace {

using browser::formatted;
using browser::kNewUserBank;
using browser::kNoBank;

constexpr std::u16string_view kCaption = u"Tavelo";
// Shown both when a drag passes over a full bank and when the host's copy reports one.
constexpr std::u16string_view kBankFull = u"Bank is full (128 patches): cannot add a patch";

// Any slot number may be passed, as one out of range simply counts as not filled. The bank itself
// must already be a valid one.
bool filled(const browser::BrowserBank& b, int slot) {
  return slot >= 0 && slot < static_cast<int>(b.slots.size()) && !b.slots[static_cast<std::size_t>(slot)].empty();
}

// A bank with no slots at all also gives false, and so is treated as full.
bool hasEmptySlot(const browser::BrowserBank& b) {
  return std::find(b.slots.begin(), b.slots.end(), std::string()) != b.slots.end();
}

}  // namespace

// The list numbers banks by row, not by index, so messages use the row too. A bank without a row
// falls back to its index.
int BrowserInteraction::bankDisplayNumber(int bank) const {
  const int row = model_.bankRow(bank);
  return row >= 0 ? row : bank;
}

// --- clicks -------------------------------------------------------------------------------------

void BrowserInteraction::browserClick(float x, float y, bool doubleClick) {
  using namespace browser;
  const int banks = static_cast<int>(model_.banks.size());
  // The title strip is tried first. A point on no button of the current mode falls through to the
  // bank list and the grid.
  switch (browserButtonAt(writeMode_, x, y)) {
    case BrowserClose:
      closeBrowser();
      return;
    case BrowserWrite:
      writeSelectedSlot();
      return;
    case BrowserNewBank:
      // The callback holds this object's pointer, so the object must outlive the prompt.
      if (core_.hostApi.createBank)
        core_.promptText(u"New bank", u"Bank name:", u"New Bank", [this](const std::u16string& t) { onNewBankName(t); });
      return;
    case BrowserImport: {
      const auto [sx, sy] = core_.window ? core_.window->cursorScreenPos() : std::pair<int, int>{0, 0};
      core_.showImportDialog(sx, sy);
      return;
    }
    case BrowserLibraryFolder:
      if (core_.hostApi.libraryFolder) core_.openFolder(apiText(core_.hostApi.libraryFolder(core_.hostApi.context)));
      return;
    case BrowserRefresh:
      // The background scan is preferred, and the direct one is used only when the host does not
      // offer it.
      if (core_.hostApi.startLibraryScan) core_.hostApi.startLibraryScan(core_.hostApi.context);
      else if (core_.hostApi.scanLibrary) core_.hostApi.scanLibrary(core_.hostApi.context);
      refreshLibrary();
      return;
    default:
      break;
  }
  // Clicks outside the rows leave without the full repaint at the end.
  if (y < kRowsTop || y > kRowsBottom) return;
  if (x >= kBankLeft && x < kBankRight) {
    const int bank = model_.bankAt(x, y);
    // Choosing this row creates nothing yet; writeSelectedSlot makes the bank when the patch is
    // written. Slot 0 is preselected so that a write is possible straight away.
    if (bank == kNewUserBank) {
      model_.selectedBank = kNewUserBank;
      model_.selectedSlot = 0;
      model_.slotScroll = 0;
    } else if (bank >= 0 && bank < banks && writeMode_) {
      const BrowserBank& b = model_.banks[static_cast<std::size_t>(bank)];
      // A read-only bank cannot become the write target, so the earlier choice stays as it was.
      if (b.readOnly) return;
      model_.selectedBank = bank;
      model_.slotScroll = 0;
      // Preselecting the first free slot avoids overwriting a patch: with slots 0 to 4 filled,
      // slot 5 is chosen. A full bank falls back to slot 0, where a write replaces what is there.
      const auto empty = std::find(b.slots.begin(), b.slots.end(), std::string());
      model_.selectedSlot = empty == b.slots.end() ? 0 : static_cast<int>(empty - b.slots.begin());
    } else if (bank >= 0 && bank < banks) {
      model_.selectedBank = bank;
      // Showing another bank in browse mode loads nothing, and no slot is chosen until one is
      // clicked.
      model_.selectedSlot = -1;
      model_.slotScroll = 0;
    }
  } else if (x >= kGridLeft && x < kGridRight) {
    const int slot = model_.slotAt(x, y);
    if (slot < 0) return;
    const int bank = model_.selectedBank;
    // The new user bank has no presets to drag or load, so the click just picks the slot to write.
    if (bank == kNewUserBank) {
      model_.selectedSlot = slot;
    } else if (!doubleClick && bank >= 0 && bank < banks && filled(model_.banks[static_cast<std::size_t>(bank)], slot)) {
      // A press on a filled slot may turn out to be a click or a drag, and endSlotDrag decides
      // which. Starting from a fresh value clears the targets of the previous drag.
      slotDrag_ = SlotDrag{};
      slotDrag_.active = true;
      slotDrag_.bank = bank;
      slotDrag_.slot = slot;
      slotDrag_.bankSource = model_.banks[static_cast<std::size_t>(bank)].source;
      const auto [sx, sy] = core_.window ? core_.window->cursorScreenPos() : std::pair<int, int>{0, 0};
      // The start is kept in screen pixels for the drag threshold, while x and y are canvas units
      // that place the label.
      slotDrag_.startX = sx;
      slotDrag_.startY = sy;
      slotDrag_.x = x;
      slotDrag_.y = y;
      slotDrag_.label = slotLabel(slot, model_.banks[static_cast<std::size_t>(bank)].slots[static_cast<std::size_t>(slot)]);
      // Paired with releaseMouse in endSlotDrag, so every way of ending a drag has to pass through
      // there.
      if (core_.window) core_.window->captureMouse();
      return;  // choosing and loading happen at the release
    } else {
      // Reached by a click on an empty slot, which starts no drag, and by a double click.
      activateSlot(slot, doubleClick);
      return;
    }
  }
  core_.invalidateAll();
}

void BrowserInteraction::activateSlot(int slot, bool close) {
  model_.selectedSlot = slot;
  const int bank = model_.selectedBank;
  bool loaded = false;
  if (!writeMode_ && bank >= 0 && bank < static_cast<int>(model_.banks.size()) &&
      filled(model_.banks[static_cast<std::size_t>(bank)], slot) && core_.hostApi.loadPreset) {
    core_.hostApi.loadPreset(core_.hostApi.context, bank, slot);
    loaded = true;
  }
  // Closing depends on a load having been requested, so a double click on an empty slot leaves the
  // browser open.
  if (close && loaded) closeBrowser();
  else core_.invalidateAll();
}

bool BrowserInteraction::displayRowClick(float x, float y) {
  if (x >= 492 && x < 542 && y < 518) {
    // The same button opens the browser in write mode and, once there, carries out the write. From
    // browse mode it switches to write mode first.
    if (open_ && writeMode_) writeSelectedSlot();
    else openBrowser(true);
    return true;
  }
  if (x >= 492 && x < 542) return false;  // the menu button
  // The step arrows lie inside the wider toggle area tested below, so they must come first. Left
  // of 448 steps back, the rest steps forward; at y 520 and beyond the click toggles the browser
  // instead.
  if (x >= 420 && x < 473 && y < 520) {
    stepProgram(x < 448 ? -1 : 1);
    return true;
  }
  if (x >= 50 && x < 482) {
    if (open_) closeBrowser();
    else openBrowser(false);
    return true;
  }
  return false;
}

// --- the name prompt and writing ----------------------------------------------------------------

void BrowserInteraction::onNewBankName(const std::u16string& text) {
  if (!core_.hostApi.createBank) return;
  // The model makes the name safe for a folder inside the presets root; the editor passes it as typed.
  const std::int32_t index = core_.hostApi.createBank(core_.hostApi.context, vst::utf16ToUtf8(text).c_str());
  // A negative index means the host made no bank, so the list and the selection are left alone.
  if (index < 0) {
    core_.messageBox(u"Cannot create that bank. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
    return;
  }
  // The new bank enters the model through this refresh, so it can be selected only afterwards. If
  // the index is still beyond the list, the old selection stays.
  pollAndRefreshLibrary();
  if (index < static_cast<int>(model_.banks.size())) {
    model_.selectedBank = index;
    model_.selectedSlot = 0;
    model_.slotScroll = 0;
  }
  core_.invalidateAll();
}

void BrowserInteraction::writeSelectedSlot() {
  const int slot = model_.selectedSlot;
  int bank = model_.selectedBank;
  // Called from the title button, the display row and Enter, so the state is checked here and not
  // by the callers.
  if (!open_ || !writeMode_ || slot < 0) return;
  const int banks = static_cast<int>(model_.banks.size());
  if (bank != kNewUserBank && (bank < 0 || bank >= banks || model_.banks[static_cast<std::size_t>(bank)].readOnly))
    return;
  std::u16string name = core_.patchName();
  // Text in the window's name field, when there is one, takes precedence over the patch's own
  // name.
  if (core_.window)
    if (std::optional<std::u16string> typed = core_.window->nameFieldText()) name = std::move(*typed);
  if (bank == kNewUserBank) {
    // From here on bank is a real index, either the one selected or the one just created.
    bank = core_.hostApi.createBank ? core_.hostApi.createBank(core_.hostApi.context, "User") : -1;
    if (bank < 0) {
      core_.messageBox(u"Cannot create the User bank. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
      return;
    }
  }
  // A host without savePreset is reported like a failed write. The browser stays open, so the user
  // can pick another slot and try again.
  if (!core_.hostApi.savePreset || !core_.hostApi.savePreset(core_.hostApi.context, bank, slot, vst::utf16ToUtf8(name).c_str())) {
    core_.messageBox(u"Cannot write that preset. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
    return;
  }
  // Closing may reset the model's selection, but bank and slot are local copies and still serve
  // for the message.
  closeBrowser();
  refreshLibrary();
  // Slots are counted from 1 on screen: slot 4 of a bank named User in row 2 reads "written to
  // 02:User 005".
  if (bank < static_cast<int>(model_.banks.size()))
    core_.setStatus(u"written to " + formatted("%02d:", bankDisplayNumber(bank)) +
                  model_.banks[static_cast<std::size_t>(bank)].shortName + formatted(" %03d", slot + 1),
              1500);
}

// --- loading and stepping -----------------------------------------------------------------------

void BrowserInteraction::loadSlot(int bank, int slot) {
  // The selection follows a successful load only, so a refused one leaves the view unchanged.
  if (!core_.hostApi.loadPreset || !core_.hostApi.loadPreset(core_.hostApi.context, bank, slot)) return;
  if (bank != model_.selectedBank) model_.slotScroll = 0;
  model_.selectedBank = bank;
  model_.selectedSlot = slot;
  model_.scrollBankIntoView(bank);
  const int rows = std::max(1, model_.rowsPerColumn());
  const int r = slot % rows;
  // Scrolls just far enough to show the row. If 22 rows were visible and the scroll 0, row 30
  // would give 9, placing it last.
  if (r < model_.slotScroll) model_.slotScroll = r;
  else if (r >= model_.slotScroll + browser::kVisibleRows) model_.slotScroll = r - (browser::kVisibleRows - 1);
  core_.invalidateAll();
}

void BrowserInteraction::stepProgram(int direction) {
  // Stepping also works before the browser has been opened, so an empty list is fetched first.
  if (model_.banks.empty()) refreshLibrary();
  const int n = static_cast<int>(model_.bankOrder.size());
  if (n == 0) return;
  const bool forward = direction > 0;
  // Takes a row in list order, which bankOrder maps to the bank's index.
  auto slotsAt = [&](int row) {
    return static_cast<int>(model_.banks[static_cast<std::size_t>(model_.bankOrder[static_cast<std::size_t>(row)])].slots.size());
  };
  std::int32_t curBank = -1, curSlot = -1;
  if (generation_ >= 1 && core_.hostApi.currentPreset) core_.hostApi.currentPreset(core_.hostApi.context, &curBank, &curSlot);
  int row = curBank >= 0 ? model_.bankRow(curBank) : -1;
  int slot = curSlot;
  if (row >= 0 && row < n) {
    // With a bank but no slot known, the start lies just outside the bank, so the first move lands
    // on its first or last slot.
    if (slot < 0) slot = forward ? -1 : slotsAt(row);
  } else {
    // The playing preset is not in the list, so stepping starts at the selected bank. With no bank
    // selected the negative row is clamped to the first.
    row = std::clamp(model_.bankRow(model_.selectedBank), 0, n - 1);
    slot = forward ? -1 : slotsAt(row);
  }
  // Every slot once and every change of bank once, whatever the banks' sizes, and one step more.
  long long limit = n + 1;
  // Two banks of 128 slots give 3 + 256 = 259 passes. The bound ends the search when no slot in
  // the list is filled.
  for (int k = 0; k < n; ++k) limit += slotsAt(k);
  for (long long step = 0; step < limit; ++step) {
    slot += forward ? 1 : -1;
    if (slot >= slotsAt(row)) {
      row = (row + 1) % n;
      // One before the first slot, as the next pass adds 1 before looking. A bank without slots is
      // passed over the same way.
      slot = -1;
      continue;
    }
    if (slot < 0) {
      // Adding n keeps the remainder from going negative: row 0 of 3 becomes 2. The slot is set
      // one past the end because the next pass subtracts 1.
      row = (row + n - 1) % n;
      slot = slotsAt(row);
      continue;
    }
    const int bank = model_.bankOrder[static_cast<std::size_t>(row)];
    if (filled(model_.banks[static_cast<std::size_t>(bank)], slot)) {
      loadSlot(bank, slot);
      return;
    }
  }
}

bool BrowserInteraction::browserKey(Key key) {
  if (key == Key::Enter) {
    if (writeMode_) writeSelectedSlot();
    else closeBrowser();
    return true;
  }
  const bool arrow = key == Key::Left || key == Key::Up || key == Key::Right || key == Key::Down;
  // Returning false leaves the key unhandled, so in write mode the arrows do not change the
  // preset.
  if (!arrow || writeMode_) return false;
  const int bank = model_.selectedBank;
  // The arrow still counts as handled although there is no bank to move in.
  if (bank < 0 || bank >= static_cast<int>(model_.banks.size())) return true;
  const browser::BrowserBank& b = model_.banks[static_cast<std::size_t>(bank)];
  std::int32_t curBank = -1, curSlot = -1;
  if (generation_ >= 1 && core_.hostApi.currentPreset) core_.hostApi.currentPreset(core_.hostApi.context, &curBank, &curSlot);
  if (curBank == bank && curSlot >= 0) {
    // Up and Down go through stepProgram and can cross into a neighbouring bank, while Left and
    // Right stay in this one.
    if (key == Key::Up || key == Key::Down) {
      stepProgram(key == Key::Up ? -1 : 1);
      return true;
    }
    const int n = static_cast<int>(b.slots.size());
    // Rounded up so that a partial column counts: with 4 columns, 126 slots need 32 rows.
    const int rows = std::max((n + browser::kGridColumns - 1) / browser::kGridColumns, 1);
    // With 32 rows, slot 40 is column 1, row 8, and Right aims at slot 72.
    const int column = curSlot / rows + (key == Key::Right ? 1 : -1), row = curSlot % rows;
    if (column < 0 || column * rows >= n) return true;
    const int want = rows * column + row;
    // Picks the filled slot nearest the same row of the new column. On a tie the lower slot wins:
    // for 72 with 71 and 73 filled, 71 is loaded.
    int best = -1;
    for (int s = rows * column; s < std::min(rows * (column + 1), n); ++s)
      if (filled(b, s) && (best < 0 || std::abs(s - want) < std::abs(best - want))) best = s;
    if (best >= 0) loadSlot(bank, best);
    return true;
  }
  // The playing preset is not in the shown bank, so there is no place to move from, and any arrow
  // loads the bank's first filled slot.
  for (int s = 0; s < static_cast<int>(b.slots.size()); ++s)
    if (filled(b, s)) {
      loadSlot(bank, s);
      break;
    }
  return true;
}

// Target -3 is the slot grid and any other value the bank list. The result tells whether the view
// really moved.
bool BrowserInteraction::browserWheel(int target, int steps) {
  const int before = target == -3 ? model_.slotScroll : model_.bankScroll;
  if (target == -3) {
    // The grid moves at half the wheel steps, rounded up so that a single step still counts: 1
    // gives 1, 3 gives 2.
    const int delta = (std::abs(steps) + 1) / 2;
    model_.scrollSlots(steps > 0 ? -delta : delta);
  } else {
    model_.scrollBanks(-steps);
  }
  const bool changed = (target == -3 ? model_.slotScroll : model_.bankScroll) != before;
  if (changed) core_.invalidateCanvasRect(browser::kPanelRect);
  return changed;
}

// --- slot drags ---------------------------------------------------------------------------------

DragCursor BrowserInteraction::dragCursor() const {
  // trackSlotDrag sets at most one of the two targets. A bank means a copy, a slot means a move
  // within the pressed bank.
  if (slotDrag_.targetBank >= 0) return DragCursor::Copy;
  if (slotDrag_.targetSlot >= 0) return DragCursor::Arrow;
  return DragCursor::No;
}

void BrowserInteraction::trackSlotDrag(float x, float y) {
  if (!slotDrag_.active) return;
  if (!slotDrag_.moved) {
    const auto [sx, sy] = core_.window ? core_.window->cursorScreenPos() : std::pair<int, int>{0, 0};
    const auto [dx, dy] = core_.window ? core_.window->dragDistance() : std::pair<int, int>{4, 4};
    // Reaching the distance on either axis is enough: with 4 by 4, going 3 and 3 is still a click,
    // 4 and 0 is a drag. Once moved is set, returning to the start does not make it a click again.
    if (std::abs(sx - slotDrag_.startX) < dx && std::abs(sy - slotDrag_.startY) < dy) return;
    slotDrag_.moved = true;
  }
  // Canvas repaints reach 2 window pixels beyond the rectangle, as the label's box needs.
  core_.invalidateCanvasRect(browser::dragLabelRect(slotDrag_.x, slotDrag_.y));
  // The label's old rectangle had to be marked for repaint before this overwrites the position;
  // the new one is marked at the end.
  slotDrag_.x = x;
  slotDrag_.y = y;
  const int oldSlot = slotDrag_.targetSlot, oldBank = slotDrag_.targetBank;
  const int banks = static_cast<int>(model_.banks.size());
  // The grid must still show the pressed bank, found by its folder (the model may have been rebuilt).
  const int pressed = model_.findBankBySource(slotDrag_.bankSource);
  const int slot = model_.slotAt(x, y);
  const bool gridShowsPressed = pressed >= 0 && pressed == model_.selectedBank;
  // Moving within the bank is allowed in both modes, but needs a writable bank.
  if (slot >= 0 && gridShowsPressed && !model_.banks[static_cast<std::size_t>(pressed)].readOnly) {
    slotDrag_.targetSlot = slot;
    slotDrag_.targetBank = -1;
    slotDrag_.targetRef = {};
    slotDrag_.fullBank = -1;
  } else {
    const int b = model_.bankAt(x, y);
    // Copying into another bank is possible in browse mode only, and read-only banks take no
    // drops.
    if (b < 0 || b >= banks || writeMode_ || model_.banks[static_cast<std::size_t>(b)].readOnly) {
      slotDrag_.targetSlot = slotDrag_.targetBank = slotDrag_.fullBank = -1;
      slotDrag_.targetRef = {};
    } else if (hasEmptySlot(model_.banks[static_cast<std::size_t>(b)])) {
      slotDrag_.targetBank = b;
      // Kept beside the index because the drop finds the bank again by this reference, even if the
      // list has been rebuilt meanwhile.
      slotDrag_.targetRef = model_.refOf(b);
      slotDrag_.targetSlot = -1;
      slotDrag_.fullBank = -1;
    } else {
      // fullBank remembers the bank already reported, so the message is set on entering it and not
      // again at each mouse move.
      if (b != slotDrag_.fullBank) core_.setStatus(std::u16string(kBankFull), 3000);
      slotDrag_.fullBank = b;
      slotDrag_.targetBank = slotDrag_.targetSlot = -1;
      slotDrag_.targetRef = {};
    }
  }
  // The whole panel is repainted only when the target mark changes; otherwise the two label
  // rectangles are enough.
  if (slotDrag_.targetSlot != oldSlot || slotDrag_.targetBank != oldBank) core_.invalidateCanvasRect(browser::kPanelRect);
  core_.invalidateCanvasRect(browser::dragLabelRect(x, y));
  if (core_.window) core_.window->showCursor(dragCursor());
}

void BrowserInteraction::endSlotDrag(bool commit) {
  if (!slotDrag_.active) return;
  // The copy keeps the targets for the drop below, since the shared state is cleared first. With
  // active already false, a call back into this method during the mouse release returns at once.
  const SlotDrag drag = slotDrag_;
  slotDrag_.active = false;
  slotDrag_.targetSlot = slotDrag_.targetBank = slotDrag_.fullBank = -1;
  slotDrag_.targetRef = {};
  if (core_.window) core_.window->releaseMouse();
  core_.invalidateCanvasRect(browser::kPanelRect);
  // A cancelled drag ends here, with the mouse released and the marks cleared but no preset
  // touched.
  if (!commit) return;
  if (!drag.moved) {
    // A plain click: the bank pressed is still the one shown (by its folder, as a rebuild may have
    // renumbered the banks), so the slot is chosen and, in browse mode, loaded.
    const int bank = model_.selectedBank;
    const bool same = bank >= 0 && bank < static_cast<int>(model_.banks.size()) &&
                      model_.banks[static_cast<std::size_t>(bank)].source == drag.bankSource;
    if (!same) return;
    model_.selectedSlot = drag.slot;
    if (!writeMode_ && filled(model_.banks[static_cast<std::size_t>(bank)], drag.slot) && core_.hostApi.loadPreset)
      core_.hostApi.loadPreset(core_.hostApi.context, bank, drag.slot);
    core_.invalidateAll();
    return;
  }
  const int bank = bankIndexBySource(drag.bankSource);
  if (bank < 0) return;
  if (drag.targetSlot >= 0) {
    // Dropping a preset on its own slot changes nothing.
    if (drag.targetSlot == drag.slot || !core_.hostApi.swapPresets) return;
    if (!core_.hostApi.swapPresets(core_.hostApi.context, bank, drag.slot, drag.targetSlot)) return;
    pollAndRefreshLibrary();
    char text[40];
    std::snprintf(text, sizeof text, "moved %03d -> %03d", drag.slot + 1, drag.targetSlot + 1);
    core_.setStatus(browser::toUtf16(text), 1500);
    return;
  }
  if (drag.targetBank < 0 || !core_.hostApi.copyPreset) return;
  const int destination = model_.findBankByRef(drag.targetRef);
  if (destination < 0) return;  // the bank aimed at is gone
  // Row and name are read before the refresh below, which may renumber the banks and leave
  // destination pointing at another one.
  const int row = model_.bankRow(destination);
  const std::u16string shortName = model_.banks[static_cast<std::size_t>(destination)].shortName;
  const std::int32_t result = core_.hostApi.copyPreset(core_.hostApi.context, bank, drag.slot, destination);
  pollAndRefreshLibrary();
  // The host answers -1 for a full bank, another negative value for other failures, and otherwise
  // the slot it used, so 11 is shown as 012.
  if (result == -1) core_.setStatus(std::u16string(kBankFull), 5000);
  else if (result < 0) core_.setStatus(u"copy failed", 1500);
  else
    core_.setStatus(u"copied to " + formatted("%02d:", row >= 0 ? row : destination) + shortName +
                  formatted(" %03d", result + 1),
              3000);
}

// --- the bank list's tooltip --------------------------------------------------------------------

void BrowserInteraction::updateBrowserTooltip(float x, float y) {
  // A closed browser, a running drag or an open popup counts as being over no bank, which also
  // takes down a tooltip already set.
  const int bank = open_ && !slotDrag_.active && core_.panel().popupParam() == -1 ? model_.bankAt(x, y) : -1;
  // Moving within one row keeps the same key, so the tooltip is not restarted.
  if (bank == core_.tooltipStatus().tooltipKey()) return;
  core_.tooltipStatus().resetTooltip(bank);
  // The new user bank's row has no entry in the list and gets no tooltip.
  if (bank < 0 || bank >= static_cast<int>(model_.banks.size())) return;
  const browser::BrowserBank& b = model_.banks[static_cast<std::size_t>(bank)];
  // Only a row that does not show the whole name: the same outline the row draws.
  bool cut = b.shortName != b.displayName;
  if (!cut && core_.textPaths) cut = core_.textPaths->lookup(b.shortName, 10.5f * 1.08f, 114, TextFont::Mono).truncated;
  if (!cut) return;
  core_.tooltipStatus().requestTooltip(bank, formatted("%02d:", bankDisplayNumber(bank)) + b.displayName, x, y);
}

// --- drawing --------------------------------------------------------------------------------------

void BrowserInteraction::drawBrowserLayer(Canvas& canvas) {
  if (open_ && meets(browser::kPanelRect, core_.dirtyRect())) {
    // The playing slot is read afresh, so a repaint of the panel alone does not light a stale one.
    shownBank_ = shownSlot_ = -1;
    if (generation_ >= 1 && core_.hostApi.currentPreset) core_.hostApi.currentPreset(core_.hostApi.context, &shownBank_, &shownSlot_);
    browser::BrowserMarks marks;
    if (slotDrag_.active) {
      marks.dropSlot = slotDrag_.targetSlot;
      // The target is looked up by reference at each repaint, so the mark stays on the right bank
      // after a rebuild and disappears if that bank is gone.
      marks.dropBank = slotDrag_.targetBank >= 0 ? model_.findBankByRef(slotDrag_.targetRef) : -1;
    }
    marks.shownBank = shownBank_;
    marks.shownSlot = shownSlot_;
    marks.listed = generation_ >= 1;
    browser::drawBrowser(core_, canvas, model_, marks);
  }
}

void BrowserInteraction::drawSlotDragLabel(Canvas& canvas) {
  // No label appears until the pointer has passed the drag distance, so a plain click does not
  // flash one.
  if (!slotDrag_.active || !slotDrag_.moved) return;
  const RectF box = browser::dragLabelRect(slotDrag_.x, slotDrag_.y);
  if (!meets(box, core_.dirtyRect())) return;
  canvas.fillRoundRect(box, 2, withAlpha(core_.role(themes::ColorRole::DisplayTop), 0xE6));
  core_.drawText(canvas, slotDrag_.label, RectF{box.x + 3, box.y, 134, 18}, 10.2f, 0xFFE0FFFFu, false, TextFont::Mono);
}

void BrowserInteraction::closeBrowser() {
  // A slot drag held in the browser ends as Escape ends it: nothing is dropped in a browser no longer shown.
  if (slotDrag_.active) endSlotDrag(false);
  open_ = false;
  // The mode is held twice and must be changed together: clicks and keys read writeMode_, while
  // the drawing reads the model's copy.
  writeMode_ = false;
  model_.writeMode = false;
  // The new user bank exists only as a choice for writing, so that selection does not outlast the
  // browser.
  if (model_.selectedBank == browser::kNewUserBank) model_.selectedBank = browser::kNoBank;
  core_.tooltipStatus().resetTooltip();
  if (core_.window) core_.window->browserChanged(false);
  core_.invalidateAll();
}

}  // namespace vey
