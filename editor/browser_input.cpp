// The library browser's input: the title strip's buttons, choosing banks and slots, loading with a click,
// writing the current patch into a slot, a new bank from a prompt, slot drags that move a preset within
// its bank or copy it into another, stepping through the presets, and the bank list's tooltip. Every
// model call goes through the host table and is skipped when absent.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "editor/browser_draw.h"
#include "editor/editor_core.h"
#include "editor/key_codes.h"
#include "vst/string_convert.h"

namespace vey {

namespace {

using browser::formatted;
using browser::kNewUserBank;
using browser::kNoBank;

constexpr std::u16string_view kCaption = u"Tavelo";
constexpr std::u16string_view kBankFull = u"Bank is full (128 patches): cannot add a patch";

bool filled(const browser::BrowserBank& b, int slot) {
  return slot >= 0 && slot < static_cast<int>(b.slots.size()) && !b.slots[static_cast<std::size_t>(slot)].empty();
}

bool hasEmptySlot(const browser::BrowserBank& b) {
  return std::find(b.slots.begin(), b.slots.end(), std::string()) != b.slots.end();
}

}  // namespace

int EditorCore::bankDisplayNumber(int bank) const {
  const int row = browser.bankRow(bank);
  return row >= 0 ? row : bank;
}

// --- clicks -------------------------------------------------------------------------------------

void EditorCore::browserClick(float x, float y, bool doubleClick) {
  using namespace browser;
  const int banks = static_cast<int>(browser.banks.size());
  switch (browserButtonAt(writeMode, x, y)) {
    case BrowserClose:
      closeBrowser();
      return;
    case BrowserWrite:
      writeSelectedSlot();
      return;
    case BrowserNewBank:
      if (hostApi.createBank)
        promptText(u"New bank", u"Bank name:", u"New Bank", [this](const std::u16string& t) { onNewBankName(t); });
      return;
    case BrowserImport: {
      const auto [sx, sy] = window ? window->cursorScreenPos() : std::pair<int, int>{0, 0};
      showImportDialog(sx, sy);
      return;
    }
    case BrowserLibraryFolder:
      if (hostApi.libraryFolder) openFolder(apiText(hostApi.libraryFolder(hostApi.context)));
      return;
    case BrowserRefresh:
      if (hostApi.startLibraryScan) hostApi.startLibraryScan(hostApi.context);
      else if (hostApi.scanLibrary) hostApi.scanLibrary(hostApi.context);
      refreshLibrary();
      return;
    default:
      break;
  }
  if (y < kRowsTop || y > kRowsBottom) return;
  if (x >= kBankLeft && x < kBankRight) {
    const int bank = browser.bankAt(x, y);
    if (bank == kNewUserBank) {
      browser.selectedBank = kNewUserBank;
      browser.selectedSlot = 0;
      browser.slotScroll = 0;
    } else if (bank >= 0 && bank < banks && writeMode) {
      const BrowserBank& b = browser.banks[static_cast<std::size_t>(bank)];
      if (b.readOnly) return;
      browser.selectedBank = bank;
      browser.slotScroll = 0;
      const auto empty = std::find(b.slots.begin(), b.slots.end(), std::string());
      browser.selectedSlot = empty == b.slots.end() ? 0 : static_cast<int>(empty - b.slots.begin());
    } else if (bank >= 0 && bank < banks) {
      browser.selectedBank = bank;
      browser.selectedSlot = -1;
      browser.slotScroll = 0;
    }
  } else if (x >= kGridLeft && x < kGridRight) {
    const int slot = browser.slotAt(x, y);
    if (slot < 0) return;
    const int bank = browser.selectedBank;
    if (bank == kNewUserBank) {
      browser.selectedSlot = slot;
    } else if (!doubleClick && bank >= 0 && bank < banks && filled(browser.banks[static_cast<std::size_t>(bank)], slot)) {
      slotDrag = SlotDrag{};
      slotDrag.active = true;
      slotDrag.bank = bank;
      slotDrag.slot = slot;
      slotDrag.bankSource = browser.banks[static_cast<std::size_t>(bank)].source;
      const auto [sx, sy] = window ? window->cursorScreenPos() : std::pair<int, int>{0, 0};
      slotDrag.startX = sx;
      slotDrag.startY = sy;
      slotDrag.x = x;
      slotDrag.y = y;
      slotDrag.label = slotLabel(slot, browser.banks[static_cast<std::size_t>(bank)].slots[static_cast<std::size_t>(slot)]);
      if (window) window->captureMouse();
      return;  // choosing and loading happen at the release
    } else {
      activateSlot(slot, doubleClick);
      return;
    }
  }
  invalidateAll();
}

void EditorCore::activateSlot(int slot, bool close) {
  browser.selectedSlot = slot;
  const int bank = browser.selectedBank;
  bool loaded = false;
  if (!writeMode && bank >= 0 && bank < static_cast<int>(browser.banks.size()) &&
      filled(browser.banks[static_cast<std::size_t>(bank)], slot) && hostApi.loadPreset) {
    hostApi.loadPreset(hostApi.context, bank, slot);
    loaded = true;
  }
  if (close && loaded) closeBrowser();
  else invalidateAll();
}

bool EditorCore::displayRowClick(float x, float y) {
  if (x >= 492 && x < 542 && y < 518) {
    if (browserOpen && writeMode) writeSelectedSlot();
    else openBrowser(true);
    return true;
  }
  if (x >= 492 && x < 542) return false;  // the menu button
  if (x >= 420 && x < 473 && y < 520) {
    stepProgram(x < 448 ? -1 : 1);
    return true;
  }
  if (x >= 50 && x < 482) {
    if (browserOpen) closeBrowser();
    else openBrowser(false);
    return true;
  }
  return false;
}

// --- the name prompt and writing ----------------------------------------------------------------

void EditorCore::onNewBankName(const std::u16string& text) {
  if (!hostApi.createBank) return;
  // The model makes the name safe for a folder inside the presets root; the editor passes it as typed.
  const std::int32_t index = hostApi.createBank(hostApi.context, vst::utf16ToUtf8(text).c_str());
  if (index < 0) {
    messageBox(u"Cannot create that bank. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
    return;
  }
  pollAndRefreshLibrary();
  if (index < static_cast<int>(browser.banks.size())) {
    browser.selectedBank = index;
    browser.selectedSlot = 0;
    browser.slotScroll = 0;
  }
  invalidateAll();
}

void EditorCore::writeSelectedSlot() {
  const int slot = browser.selectedSlot;
  int bank = browser.selectedBank;
  if (!browserOpen || !writeMode || slot < 0) return;
  const int banks = static_cast<int>(browser.banks.size());
  if (bank != kNewUserBank && (bank < 0 || bank >= banks || browser.banks[static_cast<std::size_t>(bank)].readOnly))
    return;
  std::u16string name = patchName();
  if (window)
    if (std::optional<std::u16string> typed = window->nameFieldText()) name = std::move(*typed);
  if (bank == kNewUserBank) {
    bank = hostApi.createBank ? hostApi.createBank(hostApi.context, "User") : -1;
    if (bank < 0) {
      messageBox(u"Cannot create the User bank. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
      return;
    }
  }
  if (!hostApi.savePreset || !hostApi.savePreset(hostApi.context, bank, slot, vst::utf16ToUtf8(name).c_str())) {
    messageBox(u"Cannot write that preset. Check the library folder is writable.", kCaption, MessageBoxKind::Warning);
    return;
  }
  closeBrowser();
  refreshLibrary();
  if (bank < static_cast<int>(browser.banks.size()))
    setStatus(u"written to " + formatted("%02d:", bankDisplayNumber(bank)) +
                  browser.banks[static_cast<std::size_t>(bank)].shortName + formatted(" %03d", slot + 1),
              1500);
}

// --- loading and stepping -----------------------------------------------------------------------

void EditorCore::loadSlot(int bank, int slot) {
  if (!hostApi.loadPreset || !hostApi.loadPreset(hostApi.context, bank, slot)) return;
  if (bank != browser.selectedBank) browser.slotScroll = 0;
  browser.selectedBank = bank;
  browser.selectedSlot = slot;
  browser.scrollBankIntoView(bank);
  const int rows = std::max(1, browser.rowsPerColumn());
  const int r = slot % rows;
  if (r < browser.slotScroll) browser.slotScroll = r;
  else if (r >= browser.slotScroll + browser::kVisibleRows) browser.slotScroll = r - (browser::kVisibleRows - 1);
  invalidateAll();
}

void EditorCore::stepProgram(int direction) {
  if (browser.banks.empty()) refreshLibrary();
  const int n = static_cast<int>(browser.bankOrder.size());
  if (n == 0) return;
  const bool forward = direction > 0;
  auto slotsAt = [&](int row) {
    return static_cast<int>(browser.banks[static_cast<std::size_t>(browser.bankOrder[static_cast<std::size_t>(row)])].slots.size());
  };
  std::int32_t curBank = -1, curSlot = -1;
  if (libraryGeneration >= 1 && hostApi.currentPreset) hostApi.currentPreset(hostApi.context, &curBank, &curSlot);
  int row = curBank >= 0 ? browser.bankRow(curBank) : -1;
  int slot = curSlot;
  if (row >= 0 && row < n) {
    if (slot < 0) slot = forward ? -1 : slotsAt(row);
  } else {
    row = std::clamp(browser.bankRow(browser.selectedBank), 0, n - 1);
    slot = forward ? -1 : slotsAt(row);
  }
  // Every slot once and every change of bank once, whatever the banks' sizes, and one step more.
  long long limit = n + 1;
  for (int k = 0; k < n; ++k) limit += slotsAt(k);
  for (long long step = 0; step < limit; ++step) {
    slot += forward ? 1 : -1;
    if (slot >= slotsAt(row)) {
      row = (row + 1) % n;
      slot = -1;
      continue;
    }
    if (slot < 0) {
      row = (row + n - 1) % n;
      slot = slotsAt(row);
      continue;
    }
    const int bank = browser.bankOrder[static_cast<std::size_t>(row)];
    if (filled(browser.banks[static_cast<std::size_t>(bank)], slot)) {
      loadSlot(bank, slot);
      return;
    }
  }
}

bool EditorCore::browserKey(Key key) {
  if (key == Key::Enter) {
    if (writeMode) writeSelectedSlot();
    else closeBrowser();
    return true;
  }
  const bool arrow = key == Key::Left || key == Key::Up || key == Key::Right || key == Key::Down;
  if (!arrow || writeMode) return false;
  const int bank = browser.selectedBank;
  if (bank < 0 || bank >= static_cast<int>(browser.banks.size())) return true;
  const browser::BrowserBank& b = browser.banks[static_cast<std::size_t>(bank)];
  std::int32_t curBank = -1, curSlot = -1;
  if (libraryGeneration >= 1 && hostApi.currentPreset) hostApi.currentPreset(hostApi.context, &curBank, &curSlot);
  if (curBank == bank && curSlot >= 0) {
    if (key == Key::Up || key == Key::Down) {
      stepProgram(key == Key::Up ? -1 : 1);
      return true;
    }
    const int n = static_cast<int>(b.slots.size());
    const int rows = std::max((n + browser::kGridColumns - 1) / browser::kGridColumns, 1);
    const int column = curSlot / rows + (key == Key::Right ? 1 : -1), row = curSlot % rows;
    if (column < 0 || column * rows >= n) return true;
    const int want = rows * column + row;
    int best = -1;
    for (int s = rows * column; s < std::min(rows * (column + 1), n); ++s)
      if (filled(b, s) && (best < 0 || std::abs(s - want) < std::abs(best - want))) best = s;
    if (best >= 0) loadSlot(bank, best);
    return true;
  }
  for (int s = 0; s < static_cast<int>(b.slots.size()); ++s)
    if (filled(b, s)) {
      loadSlot(bank, s);
      break;
    }
  return true;
}

bool EditorCore::browserWheel(int target, int steps) {
  const int before = target == -3 ? browser.slotScroll : browser.bankScroll;
  if (target == -3) {
    const int delta = (std::abs(steps) + 1) / 2;
    browser.scrollSlots(steps > 0 ? -delta : delta);
  } else {
    browser.scrollBanks(-steps);
  }
  const bool changed = (target == -3 ? browser.slotScroll : browser.bankScroll) != before;
  if (changed) invalidateCanvasRect(browser::kPanelRect);
  return changed;
}

// --- slot drags ---------------------------------------------------------------------------------

DragCursor EditorCore::dragCursor() const {
  if (slotDrag.targetBank >= 0) return DragCursor::Copy;
  if (slotDrag.targetSlot >= 0) return DragCursor::Arrow;
  return DragCursor::No;
}

void EditorCore::trackSlotDrag(float x, float y) {
  if (!slotDrag.active) return;
  if (!slotDrag.moved) {
    const auto [sx, sy] = window ? window->cursorScreenPos() : std::pair<int, int>{0, 0};
    const auto [dx, dy] = window ? window->dragDistance() : std::pair<int, int>{4, 4};
    if (std::abs(sx - slotDrag.startX) < dx && std::abs(sy - slotDrag.startY) < dy) return;
    slotDrag.moved = true;
  }
  // Canvas repaints reach 2 window pixels beyond the rectangle, as the label's box needs.
  invalidateCanvasRect(browser::dragLabelRect(slotDrag.x, slotDrag.y));
  slotDrag.x = x;
  slotDrag.y = y;
  const int oldSlot = slotDrag.targetSlot, oldBank = slotDrag.targetBank;
  const int banks = static_cast<int>(browser.banks.size());
  // The grid must still show the pressed bank, found by its folder (the model may have been rebuilt).
  const int pressed = browser.findBankBySource(slotDrag.bankSource);
  const int slot = browser.slotAt(x, y);
  const bool gridShowsPressed = pressed >= 0 && pressed == browser.selectedBank;
  if (slot >= 0 && gridShowsPressed && !browser.banks[static_cast<std::size_t>(pressed)].readOnly) {
    slotDrag.targetSlot = slot;
    slotDrag.targetBank = -1;
    slotDrag.targetRef = {};
    slotDrag.fullBank = -1;
  } else {
    const int b = browser.bankAt(x, y);
    if (b < 0 || b >= banks || writeMode || browser.banks[static_cast<std::size_t>(b)].readOnly) {
      slotDrag.targetSlot = slotDrag.targetBank = slotDrag.fullBank = -1;
      slotDrag.targetRef = {};
    } else if (hasEmptySlot(browser.banks[static_cast<std::size_t>(b)])) {
      slotDrag.targetBank = b;
      slotDrag.targetRef = browser.refOf(b);
      slotDrag.targetSlot = -1;
      slotDrag.fullBank = -1;
    } else {
      if (b != slotDrag.fullBank) setStatus(std::u16string(kBankFull), 3000);
      slotDrag.fullBank = b;
      slotDrag.targetBank = slotDrag.targetSlot = -1;
      slotDrag.targetRef = {};
    }
  }
  if (slotDrag.targetSlot != oldSlot || slotDrag.targetBank != oldBank) invalidateCanvasRect(browser::kPanelRect);
  invalidateCanvasRect(browser::dragLabelRect(x, y));
  if (window) window->showCursor(dragCursor());
}

void EditorCore::endSlotDrag(bool commit) {
  if (!slotDrag.active) return;
  const SlotDrag drag = slotDrag;
  slotDrag.active = false;
  slotDrag.targetSlot = slotDrag.targetBank = slotDrag.fullBank = -1;
  slotDrag.targetRef = {};
  if (window) window->releaseMouse();
  invalidateCanvasRect(browser::kPanelRect);
  if (!commit) return;
  if (!drag.moved) {
    // A plain click: the bank pressed is still the one shown (by its folder, as a rebuild may have
    // renumbered the banks), so the slot is chosen and, in browse mode, loaded.
    const int bank = browser.selectedBank;
    const bool same = bank >= 0 && bank < static_cast<int>(browser.banks.size()) &&
                      browser.banks[static_cast<std::size_t>(bank)].source == drag.bankSource;
    if (!same) return;
    browser.selectedSlot = drag.slot;
    if (!writeMode && filled(browser.banks[static_cast<std::size_t>(bank)], drag.slot) && hostApi.loadPreset)
      hostApi.loadPreset(hostApi.context, bank, drag.slot);
    invalidateAll();
    return;
  }
  const int bank = bankIndexBySource(drag.bankSource);
  if (bank < 0) return;
  if (drag.targetSlot >= 0) {
    if (drag.targetSlot == drag.slot || !hostApi.swapPresets) return;
    if (!hostApi.swapPresets(hostApi.context, bank, drag.slot, drag.targetSlot)) return;
    pollAndRefreshLibrary();
    char text[40];
    std::snprintf(text, sizeof text, "moved %03d -> %03d", drag.slot + 1, drag.targetSlot + 1);
    setStatus(browser::toUtf16(text), 1500);
    return;
  }
  if (drag.targetBank < 0 || !hostApi.copyPreset) return;
  const int destination = browser.findBankByRef(drag.targetRef);
  if (destination < 0) return;  // the bank aimed at is gone
  const int row = browser.bankRow(destination);
  const std::u16string shortName = browser.banks[static_cast<std::size_t>(destination)].shortName;
  const std::int32_t result = hostApi.copyPreset(hostApi.context, bank, drag.slot, destination);
  pollAndRefreshLibrary();
  if (result == -1) setStatus(std::u16string(kBankFull), 5000);
  else if (result < 0) setStatus(u"copy failed", 1500);
  else
    setStatus(u"copied to " + formatted("%02d:", row >= 0 ? row : destination) + shortName +
                  formatted(" %03d", result + 1),
              3000);
}

// --- the bank list's tooltip --------------------------------------------------------------------

void EditorCore::updateBrowserTooltip(float x, float y) {
  const int bank = browserOpen && !slotDrag.active && panel_.popupParam() == -1 ? browser.bankAt(x, y) : -1;
  if (bank == tips_.tooltipKey()) return;
  tips_.resetTooltip(bank);
  if (bank < 0 || bank >= static_cast<int>(browser.banks.size())) return;
  const browser::BrowserBank& b = browser.banks[static_cast<std::size_t>(bank)];
  // Only a row that does not show the whole name: the same outline the row draws.
  bool cut = b.shortName != b.displayName;
  if (!cut && textPaths) cut = textPaths->lookup(b.shortName, 10.5f * 1.08f, 114, TextFont::Mono).truncated;
  if (!cut) return;
  tips_.requestTooltip(bank, formatted("%02d:", bankDisplayNumber(bank)) + b.displayName, x, y);
}

// --- drawing --------------------------------------------------------------------------------------

void EditorCore::drawBrowserLayer(Canvas& canvas) {
  if (browserOpen && meets(browser::kPanelRect, dirtyRect)) {
    // The playing slot is read afresh, so a repaint of the panel alone does not light a stale one.
    shownBank = shownSlot = -1;
    if (libraryGeneration >= 1 && hostApi.currentPreset) hostApi.currentPreset(hostApi.context, &shownBank, &shownSlot);
    browser::BrowserMarks marks;
    if (slotDrag.active) {
      marks.dropSlot = slotDrag.targetSlot;
      marks.dropBank = slotDrag.targetBank >= 0 ? browser.findBankByRef(slotDrag.targetRef) : -1;
    }
    marks.shownBank = shownBank;
    marks.shownSlot = shownSlot;
    browser::drawBrowser(*this, canvas, browser, marks);
  }
}

void EditorCore::drawSlotDragLabel(Canvas& canvas) {
  if (!slotDrag.active || !slotDrag.moved) return;
  const RectF box = browser::dragLabelRect(slotDrag.x, slotDrag.y);
  if (!meets(box, dirtyRect)) return;
  canvas.fillRoundRect(box, 2, withAlpha(role(themes::ColorRole::DisplayTop), 0xE6));
  drawText(canvas, slotDrag.label, RectF{box.x + 3, box.y, 134, 18}, 10.2f, 0xFFE0FFFFu, false, TextFont::Mono);
}

}  // namespace vey
