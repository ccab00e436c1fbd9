// The library browser's model: the listing read into banks, their order, the selection rules, scrolling
// and the hit tests of the bank list and the slot grid.
#include "editor/browser_model.h"

#include "plugin/editor_host_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vey::browser {
namespace {

// Writes `count` slot names as a JSON array, the first `filled` of them numbered from 1 and the
// rest empty strings: slotsJson(3, 1, "Pa") gives ["Pa1","",""]. Nothing is escaped, so a prefix
// must hold no quote or backslash.
std::string slotsJson(int count, int filled, const std::string& prefix) {
  std::string out = "[";
  for (int k = 0; k < count; ++k) {
    if (k) out += ",";
    out += k < filled ? "\"" + prefix + std::to_string(k + 1) + "\"" : "\"\"";
  }
  return out + "]";
}

// Builds one bank object. Its slot names start with the first two bytes of the bank name, so "Bank
// 10" with 3 filled slots holds Ba1, Ba2 and Ba3. The source is what the selection and drag tests
// follow, so banks that must be told apart need different sources.
std::string bankJson(const std::string& name, const std::string& source, bool readOnly, int count, int filled) {
  return "{\"name\":\"" + name + "\",\"source\":\"" + source + "\",\"readOnly\":" + (readOnly ? "true" : "false") +
         ",\"slots\":" + slotsJson(count, filled, name.substr(0, 2)) + "}";
}

// Joins the bank objects in the order given. A bank's position here is the index that the tests
// pass to rebuild() and expect in selectedBank and bankOrder. No banks at all gives a valid
// listing with an empty array.
std::string listing(const std::vector<std::string>& banks) {
  std::string out = "{\"root\":\"C:/Presets\",\"banks\":[";
  for (std::size_t k = 0; k < banks.size(); ++k) out += (k ? "," : "") + banks[k];
  return out + "]}";
}

// The fixture library: the factory bank first, then user banks in folder order.
const std::string kLibrary = listing({
    bankJson("Factory", "F:/Factory", true, 128, 128),
    bankJson("Bank 10", "U:/Bank 10", false, 128, 3),
    bankJson("Imported / Pads", "U:/Imported/Pads", false, 128, 128),
    bankJson("Bank 2", "U:/Bank 2", false, 128, 0),
    bankJson("bank 1", "U:/bank 1", false, 128, 1),
    bankJson("User", "U:/User", false, 128, 5),
});

TEST(BrowserListing, FixtureBecomesRowsInOrder) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(kLibrary, -1, -1));
  struct Row {
    std::u16string shortName;
    int bank;
    int filled;
  };
  // Each entry pairs a row with an index in the listing. "bank 1" comes fifth in the listing,
  // index 4, but is shown in row 1: case is ignored and 1 sorts before 2 and 10.
  const Row golden[] = {{u"Factory", 0, 128}, {u"bank 1", 4, 1},   {u"Bank 2", 3, 0},
                        {u"Bank 10", 1, 3},   {u"Pads", 2, 128},   {u"User", 5, 5}};
  ASSERT_EQ(m.bankRowCount(), 6);
  for (int r = 0; r < 6; ++r) {
    // Banks stay in listing order and the rows are a separate permutation over them, so a row has
    // to go through bankAtRow() before it can index m.banks. bankRow() must be the exact inverse.
    const int bank = m.bankAtRow(r);
    EXPECT_EQ(bank, golden[r].bank) << r;
    EXPECT_EQ(m.banks[bank].shortName, golden[r].shortName) << r;
    EXPECT_EQ(std::count_if(m.banks[bank].slots.begin(), m.banks[bank].slots.end(),
                            [](const std::string& s) { return !s.empty(); }),
              golden[r].filled);
    EXPECT_EQ(m.bankRow(bank), r);
  }
  // Shortening a name for display leaves the full name in the bank untouched.
  EXPECT_EQ(m.banks[2].name, "Imported / Pads");
  EXPECT_TRUE(m.banks[0].readOnly);
  EXPECT_EQ(m.selectedBank, 0);  // no current program: the first row
}

// A repeated key takes its last value, even when that value has the wrong type. The member then
// falls back to its default instead of keeping the earlier good value: name "a" followed by name 7
// reads as an empty name.
TEST(BrowserListing, MembersByLastKeyAndKind) {
  struct Case {
    std::string bank;
    std::string name;
    std::string source;
    bool readOnly;
    std::vector<std::string> slots;
  };
  // Wrong types inside the slots array become empty names but still hold their place, since a
  // slot's position is its number: in ["x",1,null,"","w"] the "w" must stay at index 4. A bank
  // entry that is not an object still yields a bank with defaults, which keeps later indices in
  // step with the listing.
  const Case cases[] = {
      {R"({"name":"a","name":"b","source":"s"})", "b", "s", false, {}},
      {R"({"name":"a","name":7})", "", "", false, {}},
      {R"({"slots":["x","y"],"slots":"z"})", "", "", false, {}},
      {R"({"slots":["x",1,null,"","w"]})", "", "", false, {"x", "", "", "", "w"}},
      {R"({"readOnly":true,"readOnly":1})", "", "", false, {}},
      {R"({"readOnly":true})", "", "", true, {}},
      {R"([1,2])", "", "", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<BrowserBank> banks;
    ASSERT_TRUE(parseLibraryListing("{\"banks\":[" + c.bank + "]}", banks)) << c.bank;
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0].name, c.name) << c.bank;
    EXPECT_EQ(banks[0].source, c.source) << c.bank;
    EXPECT_EQ(banks[0].readOnly, c.readOnly) << c.bank;
    EXPECT_EQ(banks[0].slots, c.slots) << c.bank;
  }
}

TEST(BrowserListing, BadListingLeavesModelAsItWas) {
  BrowserModel m;
  // Bank 3 and slot 7 differ from what a fresh model would select, so a refused rebuild that reset
  // the selection would show.
  ASSERT_TRUE(m.rebuild(kLibrary, 3, 7));
  const auto before = m.bankOrder;
  // Refused are empty text, a root that is not an object, text after the closing brace and an
  // array left open. The form feed fails because JSON does not count it as whitespace.
  for (const std::string bad : {"", "[]", "\"x\"", "{\"banks\":[]} x", "{\"banks\":[", "{\"banks\":[]}\f"}) {
    EXPECT_FALSE(m.rebuild(bad, -1, -1)) << bad;
    EXPECT_EQ(m.banks.size(), 6u);
    EXPECT_EQ(m.bankOrder, before);
    EXPECT_EQ(m.selectedBank, 3);
    EXPECT_EQ(m.selectedSlot, 7);
  }
  // An object whose "banks" is not an array empties the list.
  std::vector<BrowserBank> banks(2);
  // The vector starts with two banks so that the clearing can be seen. A leading UTF-8 byte order
  // mark and a trailing line break are both accepted.
  EXPECT_TRUE(parseLibraryListing("\xEF\xBB\xBF{\"banks\":{}}\r\n", banks));
  EXPECT_TRUE(banks.empty());
}

TEST(BrowserNames, ShortNamesAndLabels) {
  const std::pair<std::string, std::string> names[] = {
      {"Imported / Pads", "Pads"}, {"A / B / C", "C"}, {"ab", "ab"}, {" / ", ""}, {"x / ", ""}, {"Lead", "Lead"}};
  // The short name is what follows the last " / ", so a name ending in the separator gives an
  // empty one.
  for (const auto& [name, shortName] : names) EXPECT_EQ(bankShortName(name), shortName) << name;
  // Slots count from 0 in the model and from 1 in the label, padded to three digits. An empty slot
  // keeps its number and colon.
  EXPECT_EQ(slotLabel(6, "Brass Pad"), u"007:Brass Pad");
  EXPECT_EQ(slotLabel(127, ""), u"128:");
  // The four-byte sequence becomes a surrogate pair, and the lead byte cut off at the end becomes
  // one replacement character.
  EXPECT_EQ(toUtf16("\xC3\xA9\xF0\x9F\x98\x80\xC3"), u"\u00E9\U0001F600\uFFFD");
  // Each byte of an invalid sequence is replaced separately: two for the overlong zero and three
  // for the encoded surrogate make five.
  EXPECT_EQ(toUtf16("\xC0\x80\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(BrowserOrder, NameCases) {
  struct Case {
    std::u16string left, right;
    bool less;
  };
  // Digit runs compare by value. When the values are equal, the run with fewer leading zeros comes
  // first, and that settles the order before any later text is looked at: "a7c" is less than
  // "a07b" although c follows b. Letters that differ in case alone are equal. "_" sorts before "a"
  // because letters are folded to lower case; folded to upper case, they would come before it.
  const Case cases[] = {
      {u"Bank 2", u"Bank 10", true},  {u"Bank 10", u"Bank 2", false}, {u"7", u"007", true},
      {u"007", u"7", false},          {u"bass", u"Bass", false},      {u"Bass", u"bass", false},
      {u"", u"a", true},              {u"a", u"", false},             {u"", u"", false},
      {u"a", u"ab", true},            {u"a1", u"a1b", true},          {u"a1b", u"a1", false},
      {u"a07b", u"a7c", false},       {u"a7c", u"a07b", true},        {u"x9", u"x10", true},
      // Runs longer than any integer compare by their digits.
      {u"n99999999999999999999999", u"n100000000000000000000000", true},
      {u"n100000000000000000000000", u"n99999999999999999999999", false},
      {u"n000000000000000000000001", u"n2", true},
      {u"\u00C9cho", u"\u00E9cho", false}, {u"\u00E9cho", u"\u00C9cho", false},
      {u"\u0416", u"\u0436", false},  {u"a", u"B", true},             {u"_", u"a", true},
      {u"1", u"a", true},             {u"a", u"1", false},
  };
  for (const Case& c : cases) {
    // The narrowing to char serves the failure message alone and keeps the low byte of each unit,
    // so names beyond ASCII may print garbled.
    EXPECT_EQ(nameLess(c.left, c.right), c.less)
        << std::string(c.left.begin(), c.left.end()) << " < " << std::string(c.right.begin(), c.right.end());
  }
  // U+0178 is an exception whose lower case lies back in the Latin-1 range, not beside it. U+00D7
  // is the multiplication sign, which sits among the capitals and must not be shifted with them.
  // In the last two pairs the capital is odd once and even once, so no single parity rule covers
  // both.
  EXPECT_EQ(lowerUnit(u'\u0178'), u'\u00FF');
  EXPECT_EQ(lowerUnit(u'\u00D7'), u'\u00D7');
  EXPECT_EQ(lowerUnit(u'\u0141'), u'\u0142');
  EXPECT_EQ(lowerUnit(u'\u0100'), u'\u0101');
}

// Irreflexive, asymmetric, transitive, and "neither less" is transitive too: a strict weak order,
// which std::stable_sort needs.
TEST(BrowserOrder, StrictWeakOrderProperty) {
  // A small alphabet makes ties and near ties frequent. The doubled 0 favours leading zeros, and
  // both letters and the accented pair come in two cases.
  const std::u16string alphabet = u"0012 9aAbB_\u00E9\u00C9";
  // The fixed seed and the plain modulo give the same names on every run and with every standard
  // library, which a distribution object would not guarantee.
  std::mt19937 rng(1234);
  std::vector<std::u16string> names;
  for (int k = 0; k < 60; ++k) {
    std::u16string s;
    const int len = static_cast<int>(rng() % 6);
    for (int c = 0; c < len; ++c) s.push_back(alphabet[rng() % alphabet.size()]);
    names.push_back(s);
  }
  names.push_back(u"");
  // Equivalence as the sort sees it: neither name is less. "Bass" and "bass" are equivalent
  // without being equal strings.
  const auto eq = [](const std::u16string& a, const std::u16string& b) { return !nameLess(a, b) && !nameLess(b, a); };
  for (const auto& a : names) {
    ASSERT_FALSE(nameLess(a, a));
    for (const auto& b : names) {
      ASSERT_FALSE(nameLess(a, b) && nameLess(b, a));
      // 61 names make 226,981 triples. The assertions stop at the first broken one instead of
      // flooding the log.
      for (const auto& c : names) {
        if (nameLess(a, b) && nameLess(b, c)) {
          ASSERT_TRUE(nameLess(a, c));
        }
        if (eq(a, b) && eq(b, c)) {
          ASSERT_TRUE(eq(a, c));
        }
      }
    }
  }
  // The factory bank compared with itself is not less than itself.
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(kLibrary, -1, -1));
  // The arguments are listing indices, not rows. A rule that answered "less" merely because the
  // left bank is the read-only factory one would fail here.
  EXPECT_FALSE(m.bankOrderLess(0, 0));
  EXPECT_TRUE(m.bankOrderLess(0, 1));
  EXPECT_FALSE(m.bankOrderLess(1, 0));
}

TEST(BrowserOrder, EqualNamesKeepListingOrderAndFactoryLeadsOnlyWhenReadOnly) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(listing({bankJson("zeta", "1", false, 0, 0), bankJson("Bass", "2", false, 0, 0),
                                 bankJson("bass", "3", false, 0, 0), bankJson("alpha", "4", false, 0, 0)}),
                        -1, -1));
  // "Bass" and "bass" tie, so indices 1 and 2 keep their listing order between "alpha" and "zeta".
  // No bank here is read-only, so none is moved to the front.
  EXPECT_EQ(m.bankOrder, (std::vector<int>{3, 1, 2, 0}));
}

// Rebuilding first looks for the selected bank's source in the new listing, and turns to the
// current program only when that source is gone. Indices cannot serve for this, because they shift
// as folders come and go: "bank 1" goes from index 4 to 1 below.
TEST(BrowserSelection, CurrentProgramFollowedAndKeptBySource) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(kLibrary, 4, 0));
  EXPECT_EQ(m.selectedBank, 4);
  EXPECT_EQ(m.selectedSlot, 0);
  // The same folder moved in the listing stays selected; its slot stays too.
  m.selectedSlot = 9;
  ASSERT_TRUE(m.rebuild(listing({bankJson("Factory", "F:/Factory", true, 128, 128),
                                 bankJson("bank 1", "U:/bank 1", false, 128, 1)}),
                        -1, -1));
  EXPECT_EQ(m.selectedBank, 1);
  EXPECT_EQ(m.selectedSlot, 9);
  // Its folder gone: the selection is lost and the current program refills it.
  ASSERT_TRUE(m.rebuild(listing({bankJson("Factory", "F:/Factory", true, 128, 128),
                                 bankJson("Other", "U:/Other", false, 128, 1)}),
                        1, 4));
  EXPECT_EQ(m.selectedBank, 1);
  EXPECT_EQ(m.selectedSlot, 4);
  // With no banks left there is nothing to fall back on, so bank and slot are both cleared.
  ASSERT_TRUE(m.rebuild(listing({}), -1, -1));
  EXPECT_EQ(m.selectedBank, kNoBank);
  EXPECT_EQ(m.selectedSlot, -1);
}

TEST(BrowserSelection, WriteModeTargets) {
  struct Case {
    const char* what;
    std::string library;
    int curBank, curSlot;
    int bank, slot;
    bool newRow;
  };
  const std::string noUser = listing({bankJson("Factory", "F", true, 128, 128), bankJson("Leads", "L", false, 128, 2)});
  const std::string fullUser = listing({bankJson("Factory", "F", true, 128, 128), bankJson("User", "U", false, 128, 128)});
  const std::string readOnlyUser = listing({bankJson("User", "F", true, 128, 128), bankJson("Leads", "L", false, 4, 1)});
  // In write mode a current program in a writable bank is its own target. Otherwise the target is
  // the writable bank named "User", at its first empty slot: the fixture's User has slots 0 to 4
  // filled, hence 5. A full User falls back to slot 0, and without a writable User the extra row
  // is selected.
  const Case cases[] = {
      {"current program in a writable bank", kLibrary, 1, 2, 1, 2, false},
      {"current program in the factory bank", kLibrary, 0, 5, 5, 5, false},  // User's first empty slot
      {"no current program", kLibrary, -1, -1, 5, 5, false},
      {"no bank named User", noUser, 0, 3, kNewUserBank, 0, true},
      {"User full", fullUser, 0, 3, 1, 0, false},
      {"a read-only User is not the target", readOnlyUser, 0, 0, kNewUserBank, 0, true},
      {"empty list", listing({}), -1, -1, kNoBank, -1, false},
  };
  for (const Case& c : cases) {
    BrowserModel m;
    // This first rebuild leaves row 0 selected. That choice must not survive opening in write
    // mode: the first case starts on bank 0 and has to end on bank 1.
    ASSERT_TRUE(m.rebuild(c.library, -1, -1)) << c.what;
    m.open(true, true, c.curBank);
    ASSERT_TRUE(m.rebuild(c.library, c.curBank, c.curSlot)) << c.what;
    // Also runs with the extra row or no bank selected, and must leave both selections alone.
    m.scrollSelectedIntoView();
    EXPECT_EQ(m.selectedBank, c.bank) << c.what;
    EXPECT_EQ(m.selectedSlot, c.slot) << c.what;
    EXPECT_EQ(m.showsNewUserRow(), c.newRow) << c.what;
    if (c.newRow) {
      // The extra row has no entry in bankOrder. It is drawn after the real banks, so its row
      // number equals their count.
      EXPECT_EQ(m.bankRow(kNewUserBank), static_cast<int>(m.bankOrder.size()));
      EXPECT_EQ(m.slotCount(), 128);
      // Null says that no bank stands behind the slot, unlike an empty string, which is an empty
      // slot of a real bank.
      EXPECT_EQ(m.slotName(0), nullptr);
    }
  }
}

TEST(BrowserSelection, OpeningAndClosingTheNewRow) {
  const std::string noUser = listing({bankJson("Factory", "F", true, 128, 128), bankJson("Leads", "L", false, 128, 2)});
  BrowserModel m;
  m.open(true, true, -1);
  ASSERT_TRUE(m.rebuild(noUser, -1, -1));
  EXPECT_EQ(m.selectedBank, kNewUserBank);
  // Browse mode opened again: the -3 selection is dropped and the first row taken.
  m.open(false, true, -1);
  EXPECT_EQ(m.selectedBank, kNoBank);
  ASSERT_TRUE(m.rebuild(noUser, -1, -1));
  EXPECT_EQ(m.selectedBank, 0);
  EXPECT_FALSE(m.showsNewUserRow());
  // In browse mode the extra row does not exist, so asking for its row gives -1 even though the
  // listing still lacks a User bank.
  EXPECT_EQ(m.bankRow(kNewUserBank), -1);
}

// Names B0, B1 and so on sort by number, so row and listing index agree. The sources differ too,
// which lets a selection be followed from one rebuild to the next.
std::string manyBanks(int count) {
  std::vector<std::string> banks;
  for (int k = 0; k < count; ++k) {
    const std::string number = std::to_string(k);
    std::string name(1, 'B'), source(1, 'S');  // built without operator+, which GCC 12 misreads (-Wrestrict)
    banks.push_back(bankJson(name += number, source += number, false, 128, 1));
  }
  return listing(banks);
}

TEST(BrowserScroll, ClampsAndScrollsIntoView) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(manyBanks(25), -1, -1));
  // Set directly, past the limit of 5 that 25 banks allow with 20 rows visible. Rebuilding with 22
  // banks has to bring it down to 22 - 20 = 2.
  m.bankScroll = 10;
  ASSERT_TRUE(m.rebuild(manyBanks(22), -1, -1));
  EXPECT_EQ(m.bankScroll, 2);
  m.scrollBanks(-5);
  EXPECT_EQ(m.bankScroll, 0);
  m.scrollBanks(100);
  EXPECT_EQ(m.bankScroll, 2);

  m.bankScroll = 0;
  m.scrollBankIntoView(m.bankOrder[21]);
  EXPECT_EQ(m.bankScroll, 2);  // the row becomes the last visible one
  m.scrollBankIntoView(m.bankOrder[1]);
  EXPECT_EQ(m.bankScroll, 0);
  m.scrollBankIntoView(m.bankOrder[19]);
  EXPECT_EQ(m.bankScroll, 0);  // already visible

  m.selectedBank = 0;
  m.scrollSlots(100);
  EXPECT_EQ(m.slotScroll, 12);  // 32 rows per column, 20 visible
  m.scrollSlots(-13);
  EXPECT_EQ(m.slotScroll, 0);
  // A rebuild that shrinks the selected bank pulls the slot scroll back.
  m.slotScroll = 12;
  // B0 keeps its source and so stays selected, but 40 slots in four columns need just 10 rows.
  // They all fit, which leaves no scroll.
  ASSERT_TRUE(m.rebuild(listing({bankJson("B0", "S0", false, 40, 1)}), -1, -1));
  EXPECT_EQ(m.slotScroll, 0);
}

TEST(BrowserHits, BankListEdges) {
  const std::string noUser = listing({bankJson("Factory", "F", true, 128, 128), bankJson("Leads", "L", false, 128, 2)});
  BrowserModel m;
  m.open(true, true, -1);
  ASSERT_TRUE(m.rebuild(noUser, -1, -1));
  struct Case {
    float x, y;
    int bank;
  };
  // The list takes x from 7 up to but not including 196, and rows are 20 high from y 64: 83.9 is
  // still row 0 and 84 is row 1. With two banks the extra row is row 2, from y 104, and everything
  // from 124 down is empty.
  const Case cases[] = {
      {7, 64, 0},     {195.9f, 64, 0}, {6.9f, 64, -1}, {196, 64, -1}, {50, 63.9f, -1}, {50, 83.9f, 0},
      {50, 84, 1},    {50, 103.9f, 1}, {50, 104, kNewUserBank},       {50, 124, -1},   {50, 469, -1},
      {50, 469.1f, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(m.bankAt(c.x, c.y), c.bank) << c.x << "," << c.y;

  // With more rows than fit, the strip below row 19 (y 464..469) is row 19, never the hidden row 20.
  BrowserModel many;
  ASSERT_TRUE(many.rebuild(manyBanks(30), -1, -1));
  many.bankScroll = 3;
  EXPECT_EQ(many.bankAt(50, 463.9f), many.bankOrder[22]);
  EXPECT_EQ(many.bankAt(50, 464), many.bankOrder[22]);
  EXPECT_EQ(many.bankAt(50, 469), many.bankOrder[22]);
  EXPECT_EQ(many.bankAt(50, 64), many.bankOrder[3]);
}

TEST(BrowserHits, SlotGridEdges) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(kLibrary, 0, -1));
  struct Case {
    float x, y;
    int scroll;
    int slot;
  };
  // Slots run down each column before moving right. Columns start 138.5 apart, so x 342.5 already
  // belongs to the second, whose top slot is 32. At (481, 84) the hit is column 2, row 1: 2 * 32 +
  // 1 = 65. The scroll is added to the row: the bottom right corner at scroll 12 gives 3 * 32 + 19
  // + 12 = 127.
  const Case cases[] = {
      {204, 64, 0, 0},       {203.9f, 64, 0, -1},  {760, 64, 0, -1},     {759, 64, 0, 96},
      {342.4f, 64, 0, 0},    {342.5f, 64, 0, 32},  {481, 84, 0, 65},     {204, 463.9f, 0, 19},
      {204, 464, 0, 19},     {204, 469, 0, 19},    {204, 469.1f, 0, -1}, {204, 63.9f, 0, -1},
      {204, 64, 12, 12},     {759, 469, 12, 127},  {204, 464, 12, 31},
  };
  for (const Case& c : cases) {
    m.slotScroll = c.scroll;
    EXPECT_EQ(m.slotAt(c.x, c.y), c.slot) << c.x << "," << c.y << " scroll " << c.scroll;
  }
  // Five slots: two rows per column, the last column holds one.
  ASSERT_TRUE(m.rebuild(listing({bankJson("Small", "S", false, 5, 5)}), -1, -1));
  m.selectedBank = 0;
  m.slotScroll = 0;
  EXPECT_EQ(m.rowsPerColumn(), 2);
  // Column 2, row 1 works out to slot 5, one past the end of the bank.
  EXPECT_EQ(m.slotAt(500, 84), -1);
  EXPECT_EQ(m.slotAt(500, 64), 4);
  // Row 2 is below the two rows of the column. Without a check on the row it would come out as
  // slot 2, which is shown at the top of the next column.
  EXPECT_EQ(m.slotAt(204, 104), -1);
  // No slots, no bank: nothing.
  ASSERT_TRUE(m.rebuild(listing({"{\"name\":\"Empty\",\"source\":\"E\"}"}), -1, -1));
  // A bank without slots has zero rows per column, and the hit test must cope with that.
  EXPECT_EQ(m.slotAt(204, 64), -1);
  m.selectedBank = kNoBank;
  EXPECT_EQ(m.slotAt(204, 64), -1);
}

TEST(BrowserDrag, TargetsHeldBySourceAcrossRebuilds) {
  BrowserModel m;
  ASSERT_TRUE(m.rebuild(kLibrary, -1, -1));
  // The reference holds the bank's source instead of its index, so a drag outlives a rescan: "Bank
  // 2" is index 3 now and index 1 after the rebuild.
  const BankRef target = m.refOf(3);  // "Bank 2"
  ASSERT_TRUE(target.set);
  ASSERT_TRUE(m.rebuild(listing({bankJson("Factory", "F:/Factory", true, 128, 128),
                                 bankJson("Bank 2", "U:/Bank 2", false, 128, 0)}),
                        -1, -1));
  EXPECT_EQ(m.findBankByRef(target), 1);
  ASSERT_TRUE(m.rebuild(listing({bankJson("Factory", "F:/Factory", true, 128, 128)}), -1, -1));
  EXPECT_EQ(m.findBankByRef(target), kNoBank);  // gone: a drop there does nothing
  // The set flag tells "no bank" apart from a bank whose source is empty. Comparing sources alone
  // would let an unset reference match such a bank.
  EXPECT_FALSE(m.refOf(-1).set);
  EXPECT_FALSE(m.refOf(kNewUserBank).set);
  EXPECT_EQ(m.findBankByRef(BankRef{}), kNoBank);
  // An empty source is a source like any other once held.
  ASSERT_TRUE(m.rebuild(listing({"{\"name\":\"a\"}"}), -1, -1));
  EXPECT_EQ(m.findBankByRef(m.refOf(0)), 0);
}

// A host with a listing, a notice and a current program; each answer is borrowed as the real one is.
struct FakeLibraryHost {
  // Borrowed pointers: the text has to outlive every call made through the table.
  const char* listing = nullptr;
  const char* notice = nullptr;
  int bank = -1, slot = -1;
  // Lets a test see that the listing was not even asked for.
  int listingCalls = 0;
  EditorHostApi api(bool withListing = true) {
    EditorHostApi a;
    // The lambdas capture nothing, so the context is their one way to this object. The pointer is
    // cast back in self() before use, and the host must outlive every table made from it.
    a.context = reinterpret_cast<SynthEditorCore*>(this);
    if (withListing) {
      a.libraryJson = [](SynthEditorCore* c) {
        ++self(c).listingCalls;
        return self(c).listing;
      };
    }
    a.takeLibraryNotice = [](SynthEditorCore* c) { return self(c).notice; };
    a.currentPreset = [](SynthEditorCore* c, std::int32_t* b, std::int32_t* s) {
      *b = self(c).bank;
      *s = self(c).slot;
    };
    return a;
  }
  static FakeLibraryHost& self(SynthEditorCore* c) { return *reinterpret_cast<FakeLibraryHost*>(c); }
};

TEST(BrowserHost, RefreshAsksOnlyAfterAScanAndKeepsTheModelOnRefusal) {
  FakeLibraryHost host;
  host.listing = kLibrary.c_str();
  host.notice = "Imported 3 presets";
  host.bank = 2;
  host.slot = 7;
  BrowserModel m;
  // The last argument is the count of scans so far. At zero there is nothing to list yet, so the
  // host must not be called.
  EXPECT_FALSE(refreshFromHost(m, host.api(), 0).rebuilt);
  EXPECT_EQ(host.listingCalls, 0);
  const HostRefresh first = refreshFromHost(m, host.api(), 1);
  EXPECT_TRUE(first.rebuilt);
  EXPECT_EQ(first.notice, "Imported 3 presets");
  EXPECT_EQ(m.selectedBank, 2);
  EXPECT_EQ(m.selectedSlot, 7);
  // A refused listing keeps the model, yet the notice is still handed over.
  host.listing = "{\"banks\":[] trailing";
  host.notice = "Bank damaged";
  const HostRefresh bad = refreshFromHost(m, host.api(), 2);
  EXPECT_FALSE(bad.rebuilt);
  EXPECT_EQ(bad.notice, "Bank damaged");
  EXPECT_EQ(m.banks.size(), 6u);
  // A null listing or a missing entry: nothing, no notice either.
  host.listing = nullptr;
  // The host still has "Bank damaged" to give, but without a listing the refresh ends before the
  // notice is passed on.
  EXPECT_EQ(refreshFromHost(m, host.api(), 3).notice, "");
  EXPECT_EQ(refreshFromHost(m, host.api(false), 3).notice, "");
  EXPECT_EQ(m.banks.size(), 6u);
  // Absent notice and current-program entries count as none.
  host.listing = kLibrary.c_str();
  EditorHostApi bare;
  // Every call to api() builds a new table around the same host, so entries taken from separate
  // calls work together.
  bare.context = host.api().context;
  bare.libraryJson = host.api().libraryJson;
  BrowserModel fresh;
  EXPECT_TRUE(refreshFromHost(fresh, bare, 1).rebuilt);
  EXPECT_EQ(fresh.selectedBank, 0);
}

}  // namespace
}  // namespace vey::browser
