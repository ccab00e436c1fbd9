/*
 * Turns the host's JSON listing into a sorted, scrollable list of banks with one selected bank and
 * slot, and maps canvas points back to banks and slots. Data flows from refreshFromHost through
 * rebuild into parseLibraryListing, then the sort, the selection and the scroll limits. Bank
 * numbers are indexes into the parsed list and may change with each rebuild, so the selection is
 * carried over by source folder. Row numbers are positions in the sorted order. Opening resets
 * slot and scroll, and the rebuild after it fills the selection in again.
 */
#include "editor/browser_model.h"

#include <algorithm>
#include <cstdio>

#include "editor/json.h"
#include "plugin/editor_host_api.h"
#include "storage/text_encoding.h"

namespace vey::browser {
namespace {

// ASCII digits alone count; digits of other scripts compare as ordinary characters in nameLess.
bool isDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

}  // namespace

std::u16string toUtf16(std::string_view s) { return utf8ToUtf16(s, Utf8Resync::kPastByte); }

char16_t lowerUnit(char16_t u) {
  if (u >= u'A' && u <= u'Z') return static_cast<char16_t>(u + 32);
  if (u < 0xC0) return u;
  if (u <= 0xDE) return u == 0xD7 ? u : static_cast<char16_t>(u + 32);  // Latin-1, not the multiplication sign
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x178) return 0xFF;
    // These have no lower-case partner one unit up. The parity rule below would turn 0x130 into
    // the dotless i at 0x131, and 0x138 into 0x139, which is a capital.
    if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return u;
    // Capitals are even in most of this block but odd in these two stretches: 0x100 lowers to
    // 0x101, while 0x139 lowers to 0x13A.
    const bool oddPairs = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    const bool upper = oddPairs ? (u & 1) == 1 : (u & 1) == 0;
    return upper ? static_cast<char16_t>(u + 1) : u;
  }
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return static_cast<char16_t>(u + 32);  // Greek
  if (u >= 0x410 && u <= 0x42F) return static_cast<char16_t>(u + 32);                // Cyrillic
  if (u >= 0x400 && u <= 0x40F) return static_cast<char16_t>(u + 80);
  return u;
}

std::string bankShortName(std::string_view name) {
  if (name.size() >= 3) {
    const std::size_t at = name.rfind(" / ");
    if (at != std::string_view::npos) return std::string(name.substr(at + 3));
  }
  return std::string(name);
}

bool parseLibraryListing(std::string_view text, std::vector<BrowserBank>& banks) {
  json::Value root;
  if (!json::parseDocument(text, root) || root.kind != json::Kind::Object) return false;
  // Banks are collected aside and moved out at the end, so a refused text leaves the caller's list
  // as it was. An object without a "banks" array is still accepted and gives an empty list.
  std::vector<BrowserBank> out;
  const json::Value* list = root.find("banks");
  if (list && list->kind == json::Kind::Array) {
    out.reserve(list->items.size());
    for (const json::Value& item : list->items) {
      BrowserBank bank;
      auto text = [&](const char* key) -> std::string {
        const json::Value* v = item.find(key);
        return v && v->kind == json::Kind::String ? v->text : std::string();
      };
      bank.name = text("name");
      bank.source = text("source");
      const json::Value* ro = item.find("readOnly");
      bank.readOnly = ro && ro->kind == json::Kind::Bool && ro->boolean;
      const json::Value* slots = item.find("slots");
      if (slots && slots->kind == json::Kind::Array) {
        bank.slots.reserve(slots->items.size());
        // An entry that is not a string becomes an empty slot instead of being skipped, so later
        // slots keep their numbers.
        for (const json::Value& s : slots->items)
          bank.slots.push_back(s.kind == json::Kind::String ? s.text : std::string());
      }
      bank.displayName = toUtf16(bank.name);
      bank.shortName = toUtf16(bankShortName(bank.name));
      out.push_back(std::move(bank));
    }
  }
  banks = std::move(out);
  return true;
}

// Walks both names together, taking a digit run on both sides as one unit. "Bank 9" comes before
// "Bank 10" because, without leading zeros, one digit is fewer than two.
bool nameLess(std::u16string_view l, std::u16string_view r) {
  std::size_t i = 0, j = 0;
  while (i < l.size() && j < r.size()) {
    if (isDigit(l[i]) && isDigit(r[j])) {
      std::size_t ie = i, je = j;
      while (ie < l.size() && isDigit(l[ie])) ++ie;
      while (je < r.size() && isDigit(r[je])) ++je;
      std::size_t is = i, js = j;
      while (is < ie && l[is] == u'0') ++is;
      while (js < je && r[js] == u'0') ++js;
      // Digit runs compare as text: no conversion to a number, so no length overflows.
      if (ie - is != je - js) return ie - is < je - js;
      for (std::size_t k = 0; k < ie - is; ++k)
        if (l[is + k] != r[js + k]) return l[is + k] < r[js + k];
      // Equal values: the run with fewer leading zeros wins at once, before the rest of the names
      // is looked at, so "7 b" sorts before "007 a".
      if (ie - i != je - j) return ie - i < je - j;
      i = ie;
      j = je;
      continue;
    }
    const char16_t a = lowerUnit(l[i]), b = lowerUnit(r[j]);
    if (a != b) return a < b;
    ++i;
    ++j;
  }
  // One name has run out, so a prefix sorts first. Names equal after folding give false both ways,
  // as the sort requires.
  return i == l.size() && j < r.size();
}

// Slots are shown counting from 1: slot 0 named "Init" gives "001:Init". Three digits are a
// minimum, so slot 999 gives "1000:".
std::u16string slotLabel(int slot, std::string_view name) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d:", slot + 1);
  return toUtf16(number) + toUtf16(name);
}

bool BrowserModel::bankOrderLess(int a, int b) const {
  // Without this, comparing bank 0 with itself would answer true below and break the strict order
  // the sort relies on.
  if (a == b) return false;
  const bool factoryFirst = !banks.empty() && banks[0].readOnly;
  if (factoryFirst && a == 0) return true;
  if (factoryFirst && b == 0) return false;
  return nameLess(banks[a].displayName, banks[b].displayName);
}

bool BrowserModel::rebuild(std::string_view listing, int curBank, int curSlot) {
  std::vector<BrowserBank> fresh;
  if (!parseLibraryListing(listing, fresh)) return false;
  // The source must be read before the old banks are replaced, since the index means nothing in
  // the new list. The new "User" row is negative and therefore has no source to keep.
  const bool hadSelection = selectedBank >= 0 && selectedBank < static_cast<int>(banks.size());
  const std::string keptSource = hadSelection ? banks[selectedBank].source : std::string();
  banks = std::move(fresh);
  const int n = static_cast<int>(banks.size());
  if (!keptSource.empty()) {
    selectedBank = findBankBySource(keptSource);
    // The slot belonged to a bank that is gone; the selection now falls to the current program's
    // bank or the first in display order.
    if (selectedBank < 0) selectedSlot = -1;
  }
  bankOrder.resize(banks.size());
  for (int k = 0; k < n; ++k) bankOrder[k] = k;
  std::stable_sort(bankOrder.begin(), bankOrder.end(), [this](int a, int b) { return bankOrderLess(a, b); });

  const int first = n > 0 ? bankOrder[0] : kNoBank;
  if (selectedBank == kNoBank) selectedBank = curBank >= 0 && curBank < n ? curBank : first;
  else if (selectedBank >= n) selectedBank = first;
  if (selectedSlot < 0 && curSlot >= 0 && selectedBank == curBank) selectedSlot = curSlot;

  // Writing needs a writable target. This also runs for the new "User" row, so once that bank
  // exists in the listing the selection moves from the row to the real bank.
  if (writeMode && n > 0 && (selectedBank < 0 || banks[selectedBank].readOnly)) {
    const int user = findUserBank();
    const int target = user >= 0 ? user : kNewUserBank;
    if (target != selectedBank) {
      selectedBank = target;
      selectedSlot = -1;
      scrollBankIntoView(target);
    }
  }
  if (writeMode && selectedSlot < 0) {
    if (selectedBank == kNewUserBank) {
      selectedSlot = 0;
    } else if (selectedBank >= 0) {
      const auto& slots = banks[selectedBank].slots;
      // Proposes the first empty slot: "Pad", "", "Lead" gives 1. A full bank falls back to slot
      // 0.
      const auto empty = std::find(slots.begin(), slots.end(), std::string());
      selectedSlot = empty == slots.end() ? 0 : static_cast<int>(empty - slots.begin());
    }
  }
  // Comes last because the slot limit depends on the bank finally selected.
  clampScroll();
  return true;
}

void BrowserModel::open(bool write, bool libraryScanned, int curBank) {
  writeMode = write;
  slotScroll = 0;
  selectedSlot = -1;
  bankScroll = 0;
  if (!libraryScanned) return;
  if (curBank >= 0 && curBank < static_cast<int>(banks.size())) selectedBank = curBank;
  else if (selectedBank == kNewUserBank) selectedBank = kNoBank;
}

int BrowserModel::findBankBySource(std::string_view source) const {
  for (std::size_t k = 0; k < banks.size(); ++k)
    if (banks[k].source == source) return static_cast<int>(k);
  return kNoBank;
}

// The set flag keeps an unset reference from matching a bank whose source is empty.
int BrowserModel::findBankByRef(const BankRef& ref) const { return ref.set ? findBankBySource(ref.source) : kNoBank; }

BankRef BrowserModel::refOf(int bank) const {
  if (bank < 0 || bank >= static_cast<int>(banks.size())) return {};
  return BankRef{true, banks[bank].source};
}

int BrowserModel::findUserBank() const {
  for (std::size_t k = 0; k < banks.size(); ++k)
    if (!banks[k].readOnly && banks[k].name == "User") return static_cast<int>(k);
  return kNoBank;
}

bool BrowserModel::showsNewUserRow() const { return writeMode && !banks.empty() && findUserBank() < 0; }

int BrowserModel::bankRowCount() const { return static_cast<int>(bankOrder.size()) + (showsNewUserRow() ? 1 : 0); }

int BrowserModel::bankRow(int bank) const {
  // The extra row follows the sorted banks: with 5 banks it is row 5. bankAtRow is the inverse.
  if (bank == kNewUserBank) return showsNewUserRow() ? static_cast<int>(bankOrder.size()) : -1;
  const auto at = std::find(bankOrder.begin(), bankOrder.end(), bank);
  return at == bankOrder.end() ? -1 : static_cast<int>(at - bankOrder.begin());
}

int BrowserModel::bankAtRow(int row) const {
  if (row >= 0 && row < static_cast<int>(bankOrder.size())) return bankOrder[row];
  if (row == static_cast<int>(bankOrder.size()) && showsNewUserRow()) return kNewUserBank;
  return kNoBank;
}

void BrowserModel::scrollBankIntoView(int bank) {
  const int row = bankRow(bank);
  // A row already in view leaves the scroll alone. Otherwise it lands at the bottom where
  // possible: row 25 gives 25 - 19 = 6, showing rows 6 to 25.
  if (row >= 0 && (row < bankScroll || row >= bankScroll + kVisibleRows)) bankScroll = std::max(row - (kVisibleRows - 1), 0);
}

int BrowserModel::slotCount() const {
  if (selectedBank == kNewUserBank) return writeMode ? kNewBankSlots : 0;
  if (selectedBank < 0 || selectedBank >= static_cast<int>(banks.size())) return 0;
  return static_cast<int>(banks[selectedBank].slots.size());
}

int BrowserModel::rowsPerColumn() const { return (slotCount() + kGridColumns - 1) / kGridColumns; }

// The pointer refers into banks, so it must not be kept across a rebuild.
const std::string* BrowserModel::slotName(int slot) const {
  if (selectedBank < 0 || selectedBank >= static_cast<int>(banks.size())) return nullptr;
  const auto& slots = banks[selectedBank].slots;
  return slot >= 0 && slot < static_cast<int>(slots.size()) ? &slots[slot] : nullptr;
}

void BrowserModel::clampScroll() {
  // The lower limit of 0 matters when everything fits. For the grid, 128 slots make 32 rows per
  // column, so slotScroll stops at 12.
  bankScroll = std::clamp(bankScroll, 0, std::max(bankRowCount() - kVisibleRows, 0));
  slotScroll = std::clamp(slotScroll, 0, std::max(rowsPerColumn() - kVisibleRows, 0));
}

void BrowserModel::scrollBanks(int rows) {
  bankScroll += rows;
  clampScroll();
}

void BrowserModel::scrollSlots(int rows) {
  slotScroll += rows;
  clampScroll();
}

namespace {
// The visible row under y, clamped to the last visible row as columns clamp to the last column: the
// strip below the twentieth row still belongs to it, never to a row scrolled out of sight.
int visibleRow(float y) { return std::min(static_cast<int>((y - kRowsTop) / kRowHeight), kVisibleRows - 1); }
}  // namespace

int BrowserModel::bankAt(float x, float y) const {
  // Written as a negated range so that a NaN coordinate is refused too, before it reaches the
  // conversion to int.
  if (!(x >= kBankLeft && x < kBankRight && y >= kRowsTop && y <= kRowsBottom)) return kNoBank;
  return bankAtRow(bankScroll + visibleRow(y));
}

int BrowserModel::slotAt(float x, float y) const {
  if (!(x >= kGridLeft && x < kGridRight && y >= kRowsTop && y <= kRowsBottom)) return -1;
  const int n = slotCount();
  if (n <= 0) return -1;
  const int rows = rowsPerColumn();
  const int r = visibleRow(y) + slotScroll;
  // A row past the column's end would otherwise count as the top of the next column.
  if (r >= rows) return -1;
  // Four columns end at 758 but the grid reaches 760; the clamp gives the last strip to column 3.
  const int c = std::clamp(static_cast<int>((x - kGridLeft) / kColumnWidth), 0, kGridColumns - 1);
  // Slots run down each column. With 10 slots there are 3 rows, so row 1 of column 1 is slot 1 + 3
  // * 1 = 4, and row 1 of column 3 would be 10, which is no slot.
  const int s = r + rows * c;
  return s < n ? s : -1;
}

HostRefresh refreshFromHost(BrowserModel& model, const EditorHostApi& api, int generation) {
  HostRefresh result;
  if (generation < 1 || !api.libraryJson) return result;
  const char* text = api.libraryJson(api.context);
  if (!text) return result;
  const std::string listing(text);  // borrowed only until the next call of the entry
  if (api.takeLibraryNotice) {
    const char* notice = api.takeLibraryNotice(api.context);
    if (notice) result.notice = notice;
  }
  // Stays -1 for both when the host has no such entry, which rebuild reads as no current program.
  std::int32_t bank = -1, slot = -1;
  if (api.currentPreset) api.currentPreset(api.context, &bank, &slot);
  result.rebuilt = model.rebuild(listing, bank, slot);
  return result;
}

}  // namespace vey::browser
