// UTF-8 structure test, Windows-1252 fallback and stray-byte replacement.
#include "storage/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vey {
namespace {

TEST(TextEncoding, WellFormedTestIsStructuralOnly) {
  struct Case { std::string text; bool wellFormed; };
  // Only the lead byte and the number of continuation bytes after it are judged, not the value
  // they encode. F7 still has the form of a four-byte lead; F8 does not.
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"Caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x8E\xB9", true},
      {"\xC0\x80", true},          // overlong, passes by design
      {"\xED\xA0\x80", true},      // encoded surrogate, passes by design
      {"\xF7\xBF\xBF\xBF", true},  // beyond U+10FFFF, passes by design
      {"\x80", false},
      {"\xF8\x80\x80\x80\x80", false},
      {"Caf\xE9", false},
      {"\xE2\x82", false},         // cut off by the end
      {"\xE2\x82\x41", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWellFormedUtf8(c.text), c.wellFormed) << c.text;
}

TEST(TextEncoding, StrictTestRefusesWhatThePathsMustNotSee) {
  struct Case { std::string text; bool strict; };
  // F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 the first value past it. E0 80
  // AF and F0 80 80 AF spell '/' in three and four bytes, which could slip a separator past a
  // check for the plain byte.
  const Case cases[] = {
      {"", true}, {"Caf\xC3\xA9", true}, {"\xF0\x9F\x8E\xB9", true}, {"\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAE", false}, {"\xC1\xBF", false}, {"\xE0\x80\xAF", false}, {"\xF0\x80\x80\xAF", false},
      {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\xE9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isStrictUtf8(c.text), c.strict) << c.text;
}

TEST(TextEncoding, NormalizeFallsBackToWindows1252) {
  struct Case { std::string in; std::string out; };
  // The five bytes without a character in Windows-1252 become one '?' each. In the last row C3, A9
  // and FF are converted singly, giving three characters of two bytes.
  const Case cases[] = {
      {"", ""},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"\x80", "\xE2\x82\xAC"},
      {"\x81", "?"},
      {"\x8D\x8F\x90\x9D", "????"},
      {"\x9F", "\xC5\xB8"},        // U+0178
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // One stray byte makes the whole text Windows-1252, the well-formed part included.
      {"\xC3\xA9\xFF", "\xC3\x83\xC2\xA9\xC3\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeToUtf8(c.in), c.out) << c.in;
  // Whatever comes in, what comes out is well-formed.
  std::string all;
  // The bytes from 80 up make this text malformed, so all 256 values pass through the fallback.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_TRUE(isWellFormedUtf8(normalizeToUtf8(all)));
}

TEST(TextEncoding, AppendUtf8UsesOneToFourBytes) {
  std::string out;
  // The values sit on both sides of each change of length, such as 7F and 80 for one and two
  // bytes.
  for (const std::uint32_t c : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu})
    appendUtf8(out, c);
  EXPECT_EQ(out, "A\x7F\xC2\x80\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(TextEncoding, Utf16ConversionReplacesBySequenceOrByByte) {
  struct Case {
    const char* in;
    std::u16string bySequence, byByte;
  };
  // For E2 82 before "A", one mode replaces the cut sequence once and the other replaces each
  // byte; "A" survives in both. C0 cannot start a sequence, so both modes step over it alone and
  // agree on two marks.
  for (const Case& c : {Case{"\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600", u"\u00E9\U0001F600"},
                        Case{"\xE2\x82" "A", u"\uFFFDA", u"\uFFFD\uFFFDA"},  // cut short
                        Case{"\xED\xA0\x80", u"\uFFFD", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
                        Case{"\xC0\xAF", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},          // overlong '/'
                        Case{"\xF4\x90\x80\x80", u"\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"}}) {  // past U+10FFFF
    EXPECT_EQ(utf8ToUtf16(c.in, Utf8Resync::kPastSequence), c.bySequence) << c.in;
    EXPECT_EQ(utf8ToUtf16(c.in, Utf8Resync::kPastByte), c.byByte) << c.in;
  }
  EXPECT_EQ(utf16ToUtf8(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(TextEncoding, ReplaceInvalidReplacesByteByByte) {
  // The literal is split because "b" would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(replaceInvalidUtf8("a\xFF" "b", '?'), "a?b");
  EXPECT_EQ(replaceInvalidUtf8("\xE2\x82\x41", '?'), "??A");
  EXPECT_EQ(replaceInvalidUtf8("Caf\xC3\xA9", '?'), "Caf\xC3\xA9");
  // Three bytes of an unfinished sequence give three marks, so the text keeps its length in bytes.
  EXPECT_EQ(replaceInvalidUtf8("\xF0\x9F\x8E", '_'), "___");
}

}  // namespace
}  // namespace vey
