// What the system dialogs are given: the text prompt's template words against a hand-made layout, the
// file dialogs' filters byte for byte, and menu texts from user data.
#include "editor/dialog_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey::dialog_forms {
namespace {

// Gives a text as template words, one per UTF-16 unit, with the closing zero that strings in a
// dialog template need; an empty text becomes a single 0.
std::vector<std::uint16_t> chars(std::u16string_view s) {
  std::vector<std::uint16_t> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

TEST(DialogForms, TextPromptTemplateWordByWord) {
  // 32-bit values are stored low word first, so 0x08C0, 0x80C8 is the style 0x80C808C0. The 4 is
  // the item count and 220 x 62 the size in dialog units.
  std::vector<std::uint16_t> expected = {0x08C0, 0x80C8, 0, 0, 4, 0, 0, 220, 62, 0, 0};
  // A braced call such as add({9}) appends the one word 9, not nine zeros, because the
  // initializer-list constructor wins.
  auto add = [&](std::vector<std::uint16_t> w) { expected.insert(expected.end(), w.begin(), w.end()); };
  add(chars(u"T"));
  add({9});
  add(chars(u"Segoe UI"));
  add({0});  // 23 words so far: the label starts on a 4-byte boundary
  add({0x0000, 0x5000, 0, 0, 7, 7, 206, 9, 0xFFFF, 0xFFFF, 0x0082, 'L', 0, 0});
  add({0x0080, 0x5081, 0, 0, 7, 19, 206, 13, 100, 0xFFFF, 0x0081, 0, 0});
  add({0});
  add({0x0001, 0x5001, 0, 0, 109, 40, 50, 14, 1, 0xFFFF, 0x0080, 'O', 'K', 0, 0});
  add({0});
  add({0x0000, 0x5001, 0, 0, 163, 40, 50, 14, 2, 0xFFFF, 0x0080, 'C', 'a', 'n', 'c', 'e', 'l', 0, 0});
  EXPECT_EQ(textInputTemplate(u"T", u"L"), expected);

  // Whatever the texts' lengths, every item starts on a 4-byte boundary with the visible-child bits.
  for (const std::u16string title : {u"", u"A", u"New bank", u"Rename theme"}) {
    for (const std::u16string label : {u"", u"N", u"Name:", u"Name of the new bank:"}) {
      const std::vector<std::uint16_t> w = textInputTemplate(title, label);
      // Header, title with its zero, point size, face name with its zero. Title "A" gives 23, an
      // odd index, so a padding word must follow.
      std::size_t at = 11 + title.size() + 1 + 1 + 9;
      std::vector<std::u16string_view> texts = {label, u"", u"OK", u"Cancel"};
      for (const std::u16string_view text : texts) {
        if (at % 2) {
          ASSERT_EQ(w.at(at), 0);
          ++at;
        }
        EXPECT_EQ(w.at(at + 1) & 0x5000, 0x5000) << "item at word " << at;
        EXPECT_EQ(w.at(at + 9), 0xFFFF);
        // 11 words up to the class, the text, its zero and the creation-data count: "OK" takes 11
        // + 2 + 2 = 15. The last item gets no padding.
        at += 11 + text.size() + 1 + 1;
      }
      EXPECT_EQ(at, w.size());
    }
  }
}

TEST(DialogForms, FileDialogFiltersAndExtensions) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zeros; a plain literal would end at the first one and compare
  // just the first label.
  EXPECT_EQ(fileDialogFilter(FileDialogMode::Import),
            u"Tavelo presets / ZIP banks (*.sy1;*.zip)\0*.sy1;*.zip\0All files (*.*)\0*.*\0\0"s);
  for (const FileDialogMode m : {FileDialogMode::OpenPatch, FileDialogMode::SavePatch})
    EXPECT_EQ(fileDialogFilter(m), u"Tavelo presets (*.sy1)\0*.sy1\0All files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(fileDialogDefaultExtension(FileDialogMode::Import), u"");
  EXPECT_EQ(fileDialogDefaultExtension(FileDialogMode::OpenPatch), u"sy1");
  EXPECT_EQ(fileDialogDefaultExtension(FileDialogMode::SavePatch), u"sy1");
}

TEST(DialogForms, MenuTextsShowUserDataLiterally) {
  struct Case {
    std::u16string in, out;
  };
  using namespace std::string_literals;
  // Each & is doubled because a menu takes a single one as a mnemonic mark. Control characters are
  // dropped, among them the tab, which would start the shortcut column.
  for (const Case& c : {Case{u"Bass", u"Bass"}, Case{u"Drum & Bass", u"Drum && Bass"}, Case{u"&&&", u"&&&&&&"},
                        Case{u"Pad\tright", u"Padright"}, Case{u"two\r\nlines", u"twolines"},
                        Case{u"nul\0inside"s, u"nulinside"}, Case{u"del\x7F c1\x85", u"del c1"},
                        Case{u"Caf\u00E9 \u30D9\u30FC\u30B9", u"Caf\u00E9 \u30D9\u30FC\u30B9"}, Case{u"", u""}})
    EXPECT_EQ(menuItemText(c.in), c.out);
}

}  // namespace
}  // namespace vey::dialog_forms
