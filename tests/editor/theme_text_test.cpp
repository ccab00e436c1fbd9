// Theme texts read leniently, names quoted, and the user's theme files.
#include "editor/theme_text.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/text_encoding.h"
#include "tests/storage/temp_folder.h"

namespace vey::themes {
namespace {

// The first built-in theme is the base that a parsed text starts from: any colour a text leaves
// out, or gives in a form that is not accepted, keeps the value found here.
const Colors& defaults() { return builtins()[0].colors; }

// Works on a copy, so the built-in table stays as it is. Comparing a parsed result with the whole
// set also proves that no role besides Panel was changed by the text.
Colors withPanel(std::uint32_t rgb) {
  Colors c = defaults();
  c[ColorRole::Panel] = rgb;
  return c;
}

TEST(ThemeText, EveryBuiltinThemeTextReadsBack) {
  for (const Named& b : builtins()) EXPECT_EQ(parseThemeJson(colorsToJson(b.colors)), b.colors) << b.name;
}

TEST(ThemeText, PanelValuesAcceptedOrLeftAtTheDefault) {
  struct Case {
    const char* text;
    std::uint32_t panel;
  };
  // Blanks and hash signs are trimmed from both ends, and exactly six hex digits must then remain;
  // a tab is not trimmed. 0xB7B79B is the default panel and marks a value that was passed over.
  // The number 1193046 equals 0x123456, yet it is ignored because only strings count. With
  // duplicates, each acceptable value replaces the one before, so "bad" after "#111111" leaves
  // 0x111111. The rgb row needs its own raw string delimiter because its text contains the
  // sequence that would end a plain one.
  const Case cases[] = {
      {R"({"panel":"12ab3F"})", 0x12AB3F},
      {R"({"panel":"#12AB3F"})", 0x12AB3F},
      {R"({"panel":"  ##12ab3f# "})", 0x12AB3F},
      {R"({"panel":"12AB3F##"})", 0x12AB3F},
      {R"({"panel":"#12AB3"})", 0xB7B79B},
      {R"({"panel":"#12AB3FF"})", 0xB7B79B},
      {R"({"panel":"#12 AB3F"})", 0xB7B79B},
      {R"({"panel":"#1G2B3F"})", 0xB7B79B},
      {R"({"panel":"\t12AB3F"})", 0xB7B79B},
      {R"x({"panel":"rgb(1,2,3)"})x", 0xB7B79B},
      {R"({"panel":"#FFF"})", 0xB7B79B},
      {R"({"panel":""})", 0xB7B79B},
      {R"({"panel":1193046})", 0xB7B79B},
      {R"({"Panel":"#123456"})", 0xB7B79B},
      {R"({"panel":"#111111","panel":"#222222"})", 0x222222},
      {R"({"panel":"#111111","panel":"bad"})", 0x111111},
      {R"({"extra":[1,{"x":2}],"panel":"#010203","name":"ignored"})", 0x010203},
      {"{}", 0xB7B79B},
  };
  for (const Case& c : cases) {
    const auto colors = parseThemeJson(c.text);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(colors) << c.text;
    EXPECT_EQ(*colors, withPanel(c.panel)) << c.text;
  }
}

TEST(ThemeText, TextsThatAreNotThemes) {
  for (const char* text : {"[]", "null", "", "   ", "{}x", "{\"panel\":\"#123456\"", "\"#123456\"", "{}{}"})
    EXPECT_FALSE(parseThemeJson(text)) << text;
  // A leading byte order mark and white space around the object are tolerated, unlike the stray
  // text after it in the rows above.
  EXPECT_TRUE(parseThemeJson("\xEF\xBB\xBF {}\r\n"));
}

TEST(ThemeText, QuotingEscapesOnlyWhatJsonNeeds) {
  EXPECT_EQ(jsonQuote("a\"b\\c", JsonQuoteRule::kEscapeControls), "\"a\\\"b\\\\c\"");
  // The length is given because the NUL would otherwise end the text after two characters.
  EXPECT_EQ(jsonQuote(std::string("\t\x1F\0", 3), JsonQuoteRule::kEscapeControls), "\"\\u0009\\u001f\\u0000\"");
  EXPECT_EQ(jsonQuote("\x7F\xC3\xA9", JsonQuoteRule::kEscapeControls), "\"\x7F\xC3\xA9\"");
  EXPECT_EQ(jsonQuote("", JsonQuoteRule::kEscapeControls), "\"\"");
  // A quoted name reads back as itself.
  json::Value v;
  const std::string name("Na\"me\\\t\n\xC3\xA9", 9);
  ASSERT_TRUE(json::parseDocument(jsonQuote(name, JsonQuoteRule::kEscapeControls), v));
  EXPECT_EQ(v.text, name);
}

TEST(ThemeText, NamesSortWithoutRegardToAsciiCase) {
  EXPECT_TRUE(nameLess("Alpha", "beta"));
  EXPECT_TRUE(nameLess("beta", "Gamma"));
  EXPECT_TRUE(nameLess("Night", "night blue"));
  // Neither of the two names comes before the other, so names that differ only in case are
  // equivalent to the sort, as a strict ordering requires.
  EXPECT_FALSE(nameLess("Night", "night"));
  EXPECT_FALSE(nameLess("night", "Night"));
  EXPECT_TRUE(nameLess("Z", "\xC3\xA9"));  // bytes above ASCII after every letter
}

TEST(ThemeFiles, WhichFilesCountAndHowTheyRead) {
  test::TempFolder dir;
  dir.write("Dark.JSON", R"({"panel":"#010101"})");
  dir.write(".json", "{}");
  dir.write(".hidden.json", "{}");
  dir.write("x.json.txt", "{}");
  dir.mkdir("y.json");
  dir.write("notes.txt", "{}");
  dir.write("Empty.json", "{}");
  dir.write("Array.json", "[]");
  dir.write("Broken.json", R"({"panel":"#010101")");
  dir.write("Trailing.json", "{} x");
  dir.write("Signed.json", "\xEF\xBB\xBF{\"panel\":\"#020202\"}");
  // One brace, 65534 blanks and one brace make exactly 65536 bytes, the largest size still read.
  // Over.json has one byte more and is left out.
  std::string big = "{" + std::string(65536 - 2, ' ') + "}";
  dir.write("Exact.json", big);
  dir.write("Over.json", big + " ");
  const auto list = readThemeFiles(dir.path());
  std::vector<std::string> names;
  for (const Named& n : list) names.push_back(n.name);
  // The extension matches in any letter case, while names starting with a dot, folders and texts
  // that do not parse are dropped without affecting the other files.
  EXPECT_EQ(names, (std::vector<std::string>{"Dark", "Empty", "Exact", "Signed"}));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].colors, withPanel(0x010101));
  EXPECT_EQ(list[1].colors, defaults());
  EXPECT_EQ(list[3].colors, withPanel(0x020202));
}

TEST(ThemeFiles, MissingFolderAndEmptyRootGiveNothing) {
  test::TempFolder dir;
  EXPECT_TRUE(readThemeFiles(dir.path() / "absent").empty());
  EXPECT_TRUE(readThemeFiles(dir.write("file.json", "{}")).empty());
  EXPECT_TRUE(loadUserThemes({}).empty());
  EXPECT_TRUE(loadUserThemes("relative").empty());
}

TEST(ThemeFiles, BuiltinCopiesAreHiddenOnlyWhenNameAndColoursMatch) {
  const Colors blue = builtins()[2].colors;
  ASSERT_EQ(builtins()[2].name, "Blue");
  Colors changed = blue;
  // Flipping the lowest bit of one role is the smallest possible difference, and it is enough to
  // keep the file in the list.
  changed[ColorRole::Led] ^= 1;
  struct Case {
    const char* file;
    Colors colors;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"Blue.json", blue, {"Other"}},
      {"Blue.json", changed, {"Blue", "Other"}},
      {"blue.json", blue, {"blue", "Other"}},  // names compare with their letter case
  };
  for (const Case& c : cases) {
    test::TempFolder root;
    root.write(std::string("Themes/") + c.file, colorsToJson(c.colors));
    // Has the colours of the built-in Blue under another name, so it is shown in every row. It
    // also sorts last, which the check on list.back() relies on.
    root.write("Themes/Other.json", colorsToJson(blue));
    const auto list = loadUserThemes(root.path());
    std::vector<std::string> names;
    for (const Named& n : list) names.push_back(n.name);
    EXPECT_EQ(names, c.shown) << c.file;
    EXPECT_EQ(list.back().colors, blue);
  }
}

TEST(ThemeFiles, AtMostAThousandAreTakenAndSorted) {
  test::TempFolder dir;
  for (int i = 0; i < 1200; ++i) {
    std::string name = std::to_string(1200 - i);
    name.insert(0, 1, 't');  // a literal prefix trips GCC 12's -Wrestrict here
    dir.write(name + ".json", "{}");
  }
  const auto list = readThemeFiles(dir.path());
  ASSERT_EQ(list.size(), 1000u);
  // A strict comparison of neighbours proves both the order and that no name appears twice. Which
  // 1000 of the 1200 files are kept is left open.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(nameLess(list[i - 1].name, list[i].name));
}

}  // namespace
}  // namespace vey::themes
