// The text outline cache with a fixed-width fake shaper: keys, exact fit, the ellipsis search with its
// surrogate repair, failures, and clearing a full map while callers hold earlier results.
#include "editor/text_path_cache.h"

#include <gtest/gtest.h>

#include "tests/editor/fake_text.h"

namespace vey {
namespace {

using test::FakeShaper;
using test::outlineText;

struct Cache {
  FakeShaper* shaper = new FakeShaper;
  TextPathCache cache{std::unique_ptr<TextShaper>(shaper)};
};

TEST(TextPathCache, KeysAgreeToAHundredthOfAUnitAndKeepFieldsApart) {
  EXPECT_EQ(textPathKey(u"a", 10, 120.004f, TextFont::Sans), textPathKey(u"a", 10, 120.0f, TextFont::Sans));
  EXPECT_EQ(textPathKey(u"a", 10, 120.006f, TextFont::Sans).limit100, 12001);
  EXPECT_EQ(textPathKey(u"a", 10.804f, 1, TextFont::Sans).size100, 1080);
  EXPECT_EQ(textPathKey(u"a", 10.8f, 1, TextFont::Sans), textPathKey(u"a", 10.804f, 1, TextFont::Sans));
  EXPECT_FALSE(textPathKey(u"a", 10, 1, TextFont::Sans) == textPathKey(u"a", 10, 1, TextFont::Mono));
  // A text holding the separator a flat key would use cannot pose as another text's key.
  Cache c;
  const TextPath plain = c.cache.lookup(u"a\u001F1080", 10.8f, 100, TextFont::Sans);
  const TextPath other = c.cache.lookup(u"a", 10.8f, 100, TextFont::Sans);
  EXPECT_EQ(outlineText(plain), u"a\u001F1080");
  EXPECT_EQ(outlineText(other), u"a");
  const int calls = c.shaper->calls;
  c.cache.lookup(u"a", 10.804f, 100.001f, TextFont::Sans);
  EXPECT_EQ(c.shaper->calls, calls) << "a hit makes nothing";
}

TEST(TextPathCache, TruncatesOnlyWhatIsWiderThanTheLimit) {
  struct Case {
    std::u16string text;
    float limit;
    std::u16string shown;
    bool truncated;
  };
  const std::u16string smile = u"\U0001F600";
  const Case cases[] = {
      {u"abcde", 50, u"abcde", false},          // exactly fits
      {u"abcde", 49.99f, u"abc\u2026", true},   // wider by any amount
      {u"abcdefghij", 35, u"ab\u2026", true},
      {u"ab" + smile + u"cd", 40, u"ab\u2026", true},         // stops inside the pair: the high half goes
      {u"ab" + smile + u"cd", 50, u"ab" + smile + u"\u2026", true},
      {u"abc", 10, u"\u2026", true},            // no prefix fits beside the ellipsis
      {u"abc", 9.9f, u"<none>", false},         // narrower than the ellipsis itself: nothing drawn
      {u"", 0, u"", false},
  };
  for (const Case& k : cases) {
    Cache c;
    const TextPath p = c.cache.lookup(k.text, 12, k.limit, TextFont::Sans);
    EXPECT_EQ(outlineText(p), k.shown) << k.limit;
    EXPECT_EQ(p.truncated, k.truncated) << k.limit;
    if (p.path) {
      EXPECT_LE(p.bounds.w, k.limit);
      EXPECT_FLOAT_EQ(p.lineTop, -9.6f);
      EXPECT_FLOAT_EQ(p.lineHeight, 14.4f);
    }
  }
}

TEST(TextPathCache, AFailureIsCachedAndGivesNoPath) {
  Cache c;
  c.shaper->failAll = true;
  const TextPath p = c.cache.lookup(u"x", 12, 100, TextFont::Mono);
  EXPECT_EQ(p.path, nullptr);
  EXPECT_EQ(p.lineHeight, 0);
  const int calls = c.shaper->calls;
  c.shaper->failAll = false;
  EXPECT_EQ(c.cache.lookup(u"x", 12, 100, TextFont::Mono).path, nullptr);
  EXPECT_EQ(c.shaper->calls, calls);
  TextPathCache none(nullptr);
  EXPECT_EQ(none.lookup(u"x", 12, 100, TextFont::Sans).path, nullptr);
}

TEST(TextPathCache, AFullMapIsClearedWholeAndHeldResultsStayValid) {
  Cache c;
  const TextPath first = c.cache.lookup(u"first", 12, 700, TextFont::Sans);
  std::u16string text = u"t?";
  for (std::size_t i = 1; i < TextPathCache::kMaxEntries; ++i) {
    text[1] = static_cast<char16_t>(0x100 + i);
    c.cache.lookup(text, 12, 700, TextFont::Sans);
  }
  EXPECT_EQ(c.cache.size(), TextPathCache::kMaxEntries);
  const int calls = c.shaper->calls;
  c.cache.lookup(u"first", 12, 700, TextFont::Sans);
  EXPECT_EQ(c.shaper->calls, calls) << "still cached while the map is full";
  c.cache.lookup(u"one more", 12, 700, TextFont::Sans);
  EXPECT_EQ(c.cache.size(), 1u);
  EXPECT_EQ(outlineText(first), u"first") << "a held result outlives the clearing";
  c.cache.lookup(u"first", 12, 700, TextFont::Sans);
  EXPECT_GT(c.shaper->calls, calls + 2) << "made again on its next use";
  EXPECT_EQ(c.cache.size(), 2u);
}

}  // namespace
}  // namespace vey
