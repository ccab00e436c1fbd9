// The library browser's model: the banks of the library listing, their display order, the selection,
// the scroll positions and the hit tests of the bank list and the slot grid. Portable: the editor feeds it
// the listing text and the current program it reads from the host API, and acts on what it answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vey {
struct EditorHostApi;
}

namespace vey::browser {

inline constexpr int kNoBank = -1;
inline constexpr int kNewUserBank = -3;  // write mode's row for a "User" bank that writing creates
inline constexpr int kVisibleRows = 20;
inline constexpr int kGridColumns = 4;
inline constexpr int kNewBankSlots = 128;

inline constexpr float kRowHeight = 20.0f;
inline constexpr float kRowsTop = 64.0f;
inline constexpr float kRowsBottom = 469.0f;  // inclusive
inline constexpr float kBankLeft = 7.0f, kBankRight = 196.0f;
inline constexpr float kGridLeft = 204.0f, kGridRight = 760.0f, kColumnWidth = 138.5f;

struct BrowserBank {
  std::string name;    // sub-folder levels joined by " / "
  std::string source;  // the bank folder; identifies a bank across rebuilds
  bool readOnly = false;
  std::vector<std::string> slots;  // "" is an empty slot
  std::u16string displayName;      // the sort key
  std::u16string shortName;        // the text of the bank's row
};

// A bank held across rebuilds by its folder, as drags hold their target.
struct BankRef {
  bool set = false;
  std::string source;
};

// Malformed UTF-8 becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);

// One lowering table, the same in every build, so that the bank order does not follow the C runtime.
char16_t lowerUnit(char16_t unit);

// The part after the last " / " of a name of 3 bytes or more, else the whole name.
std::string bankShortName(std::string_view name);

// Reads the listing into banks. False (and banks untouched) when the text is not one JSON object.
bool parseLibraryListing(std::string_view text, std::vector<BrowserBank>& banks);

// Name order: case folded by `lowerUnit`, digit runs by their value (of any length), then by their
// length, so that 7 sorts before 007. A strict weak order on UTF-16 texts.
bool nameLess(std::u16string_view left, std::u16string_view right);

// "%03d:" of slot + 1 followed by the slot's name.
std::u16string slotLabel(int slot, std::string_view name);

class BrowserModel {
public:
  std::vector<BrowserBank> banks;
  std::vector<int> bankOrder;
  bool writeMode = false;
  int selectedBank = kNoBank;
  int selectedSlot = -1;
  int bankScroll = 0;
  int slotScroll = 0;

  // Rebuilds from the listing; the current program is (curBank, curSlot), -1 for none. False when the
  // text is not a listing, and then nothing changes.
  bool rebuild(std::string_view listing, int curBank, int curSlot);

  // Opening: the mode, the scroll and slot reset, and the current program's bank reselected. The
  // caller then starts a scan, rebuilds and calls `scrollSelectedIntoView`.
  void open(bool write, bool libraryScanned, int curBank);
  void scrollSelectedIntoView() { scrollBankIntoView(selectedBank); }

  bool bankOrderLess(int a, int b) const;
  int findBankBySource(std::string_view source) const;
  int findBankByRef(const BankRef& ref) const;  // -1 when unset or gone
  BankRef refOf(int bank) const;
  int findUserBank() const;
  bool showsNewUserRow() const;
  int bankRowCount() const;
  int bankRow(int bank) const;
  int bankAtRow(int row) const;  // the bank shown at a row, -3, or -1
  void scrollBankIntoView(int bank);

  // Slots shown for the selection: 128 for the new "User" row in write mode, else the selected bank's
  // slot count; 0 for none. Rows per column: ceil(n / 4).
  int slotCount() const;
  int rowsPerColumn() const;
  const std::string* slotName(int slot) const;  // null for the new row, an invalid bank or slot

  // Scrolls by rows, kept in range.
  void scrollBanks(int rows);
  void scrollSlots(int rows);
  void clampScroll();

  int bankAt(float x, float y) const;
  int slotAt(float x, float y) const;
};

// What a rebuild from the host did: whether the model was rebuilt, and the library's notice (fetched
// before the listing is parsed, so it is shown even when the listing is refused).
struct HostRefresh {
  bool rebuilt = false;
  std::string notice;
};

// Rebuilds from the host's listing and current program. Nothing is asked of the host before the first
// finished scan (generation below 1), and a missing entry or a null listing leaves everything as it was.
HostRefresh refreshFromHost(BrowserModel& model, const EditorHostApi& api, int generation);

}  // namespace vey::browser
