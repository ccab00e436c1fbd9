// The JSON reader against valid and invalid documents.
#include "editor/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vey::json {
namespace {

// The depth counts array brackets around inner, so nested(2, "1") gives [[1]]. It must not be
// negative: the conversion to the string's unsigned size would ask for an enormous length and
// throw.
std::string nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The UTF-8 byte order mark. The cases below accept one in front of a document, but refuse it
// alone, doubled or cut short.
const std::string kBom = "\xEF\xBB\xBF";

// Only the accept or refuse result is compared here; the tests below look at the values read.
TEST(JsonReader, DocumentsAcceptedOrRefused) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The nesting cases pin the limit from both sides. A scalar counts as a level of its own: 65
  // empty arrays pass, and so does a number inside 64, while a number or an empty object inside 65
  // is one level too deep. Form feed and the no-break space are refused after a document because
  // JSON whitespace is only space, tab, line feed and carriage return.
  const Case cases[] = {
      {"", false}, {"  ", false}, {"{}", true}, {"  {}  \r\n", true},
      {kBom + "{}", true}, {kBom, false}, {kBom + kBom + "{}", false}, {"\xEF\xBB", false},
      {"{\"a\":1} x", false}, {"{\"a\":1}\t\n\r ", true}, {"{\"a\":1}\f", false}, {"{\"a\":1}\xC2\xA0", false},
      {nested(65, ""), true}, {nested(66, ""), false}, {nested(64, "1"), true}, {nested(65, "1"), false},
      {nested(64, "\"s\""), true}, {nested(65, "\"s\""), false}, {nested(65, "{}"), false},
      {"\"a\tb\"", false}, {"\"a\nb\"", false}, {"\"\\t\\n\"", true}, {"\"\\x41\"", false}, {"\"\\'\"", false},
      {"\"\\ud83d\"", false}, {"\"\\ud83dx\"", false}, {"\"\\ude00\"", false}, {"\"\\ud83d\\u0041\"", false},
      {"\"\\u12\"", false}, {"\"\\u12G4\"", false}, {"\"abc", false}, {"\"abc\\", false},
      {"-0", true}, {"0.5", true}, {"1E+2", true}, {"1e-7", true}, {"123", true},
      {"01", false}, {"1.", false}, {".5", false}, {"+1", false}, {"0x10", false}, {"1e", false}, {"--1", false},
      {"-", false}, {"Infinity", false}, {"NaN", false}, {"[01]", false},
      {"nul", false}, {"null", true}, {"truex", false}, {"[nulls]", false}, {"[true,false,null]", true},
      {"[1,]", false}, {"[,1]", false}, {"{,}", false}, {"{\"a\" 1}", false}, {"{\"a\":}", false},
      {"{a:1}", false}, {"{\"a\":1,}", false}, {"[1 2]", false}, {"{\"a\":1 \"b\":2}", false}, {"[", false},
      {"{\"a\"", false}, {"{\"a\":", false}, {"{\"\":0}", true}, {"[]", true}, {"[ ]", true},
  };
  for (const Case& c : cases) {
    Value v;
    // EXPECT lets the loop go on after a mismatch, and the message names the document, since every
    // case fails at this same line.
    EXPECT_EQ(parseDocument(c.text, v), c.ok) << "document: " << c.text;
  }
}

TEST(JsonReader, StringsResolveEscapesAndKeepRawBytes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // A surrogate pair becomes one code point: d83d gives 0x3D << 10 = 0xF400, de00 gives 0x200, and
  // with 0x10000 added that is U+1F600, four bytes in UTF-8. The NUL case needs the counted
  // constructor, as a plain literal would end at its first zero byte. C3 28 is not valid UTF-8,
  // yet must come through unchanged.
  const Case cases[] = {
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"}, {"\"\\u00e9\"", "\xC3\xA9"}, {"\"\\u0041\"", "A"},
      {"\"\\u20AC\"", "\xE2\x82\xAC"}, {"\"\\u0000\"", std::string(1, '\0')},
      {"\"\xC3\x28\"", "\xC3\x28"}, {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
  };
  for (const Case& c : cases) {
    Value v;
    ASSERT_TRUE(parseDocument(c.text, v)) << c.text;
    EXPECT_EQ(v.kind, Kind::String);
    EXPECT_EQ(v.text, c.bytes) << c.text;
  }
}

TEST(JsonReader, TreeKeepsOrderAndDuplicatesAndFindTakesTheLast) {
  Value v;
  ASSERT_TRUE(parseDocument("{\"a\":1,\"b\":[true,false,null],\"a\":2,\"A\":\"x\"}", v));
  ASSERT_EQ(v.kind, Kind::Object);
  ASSERT_EQ(v.members.size(), 4u);
  EXPECT_EQ(v.members[0].key, "a");
  EXPECT_EQ(v.members[2].key, "a");
  // Stops the test on a missing key, since the next line dereferences the result.
  ASSERT_NE(v.find("a"), nullptr);
  EXPECT_EQ(v.find("a")->number, 2);
  // Keys compare by case: "A" finds its own member, not the later "a".
  EXPECT_EQ(v.find("A")->text, "x");
  EXPECT_EQ(v.find("c"), nullptr);
  const Value* b = v.find("b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->items.size(), 3u);
  EXPECT_EQ(b->items[0].kind, Kind::Bool);
  EXPECT_TRUE(b->items[0].boolean);
  EXPECT_EQ(b->items[1].kind, Kind::Bool);
  EXPECT_FALSE(b->items[1].boolean);
  EXPECT_EQ(b->items[2].kind, Kind::Null);
  // A later member of the wrong kind still hides an earlier one.
  Value w;
  ASSERT_TRUE(parseDocument("{\"k\":\"text\",\"k\":5}", w));
  EXPECT_EQ(w.find("k")->kind, Kind::Number);
}

TEST(JsonReader, NumbersConvertExactlyAndSaturateBeyondDoubleRange) {
  struct Case {
    const char* text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The two long literals reach zero and infinity through their digits alone, with no exponent.
  // The last exponent does not fit a 64-bit integer, so it must saturate rather than wrap to a
  // small or negative power.
  const Case cases[] = {
      {"-0", -0.0}, {"0.5", 0.5}, {"1E+2", 100}, {"1e-7", 1e-7}, {"-12.25e1", -122.5},
      {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0}, {"-1e-400", -0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", 0.0},
      {"1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404"
       "5895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394"
       "2304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368000", inf},
      {"1e999999999999999999999", inf},
  };
  for (const Case& c : cases) {
    Value v;
    ASSERT_TRUE(parseDocument(c.text, v)) << c.text;
    EXPECT_EQ(v.kind, Kind::Number);
    // Exact equality on purpose: a result one rounding step off has to fail.
    EXPECT_EQ(v.number, c.value) << c.text;
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost minus sign; the sign bit can.
    EXPECT_EQ(std::signbit(v.number), std::signbit(c.value)) << c.text;
  }
}

TEST(JsonReader, ReadsOnlyInsideTheSpan) {
  // The span ends in the middle of a literal and a string; the bytes after it must not complete them.
  const std::string text = "[true]";
  Value v;
  // Three bytes leave "[tr", although "ue]" follows in memory.
  EXPECT_FALSE(parseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), 3, v));
  const std::string s = "\"abc\"";
  // Four bytes leave out the closing quote.
  EXPECT_FALSE(parseDocument(reinterpret_cast<const std::uint8_t*>(s.data()), 4, v));
  // A null pointer with length zero is refused like an empty document.
  EXPECT_FALSE(parseDocument(static_cast<const std::uint8_t*>(nullptr), 0, v));
}

}  // namespace
}  // namespace vey::json
