// Colour roles, the built-in themes and the theme text of a colour set.
#include "editor/themes.h"

#include <gtest/gtest.h>

namespace vey::themes {
namespace {

// Pins the colour roles, the built-in themes and the theme text to literal values. Roles are found
// by position in kRoles and theme colours are compared by index, so a moved role shows up here.
// The first built-in theme is the reference for the others and the source of the exact text.
TEST(Themes, RolesKeepTheirOrderKeysAndLabels) {
  ASSERT_EQ(kRoles.size(), 13u);
  EXPECT_EQ(kRoles[0].key, "panel");
  EXPECT_EQ(kRoles[2].key, "headerText");
  EXPECT_EQ(kRoles[2].label, "Header text");
  EXPECT_EQ(kRoles[8].label, "Button LED");
  EXPECT_EQ(kRoles[12].key, "displayBottom");
  EXPECT_EQ(kRoles[static_cast<int>(ColorRole::KnobDial)].key, "knobDial");
}

TEST(Themes, BuiltinsInOrderWithTheirKnownRelations) {
  const auto& list = builtins();
  ASSERT_EQ(list.size(), 12u);
  const char* names[] = {"Tavelo", "Classic", "Blue", "Gray Dark", "Gray Light", "Red", "Warm", "JP-8000",
                         "JP-8000 Dark", "Pellora - Blues", "Pellora - FL1", "Pellora - Pastel"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    // Colours are stored as 0xRRGGBB with the top byte clear; opaque() fills that byte, so
    // 0xB7B79B becomes 0xFFB7B79B.
    for (std::uint32_t v : list[i].colors.values) EXPECT_EQ(v >> 24, 0u) << list[i].name;
  }
  const Colors& tavelo = list[0].colors;
  EXPECT_EQ(tavelo[ColorRole::Panel], 0xB7B79Bu);
  EXPECT_EQ(tavelo[ColorRole::DisplayBottom], 0x05171Au);
  EXPECT_EQ(list[11].colors[ColorRole::Radio], 0xF23741u);
  auto differingRoles = [&](const Colors& a, const Colors& b) {
    std::vector<std::size_t> roles;
    for (std::size_t r = 0; r < kRoleCount; ++r)
      if (a.values[r] != b.values[r]) roles.push_back(r);
    return roles;
  };
  // Gray Light (index 4) differs from Tavelo in role 0 alone, Classic (index 1) in roles 0 and 6.
  EXPECT_EQ(differingRoles(tavelo, list[4].colors), (std::vector<std::size_t>{0}));
  EXPECT_EQ(differingRoles(tavelo, list[1].colors), (std::vector<std::size_t>{0, 6}));
  EXPECT_EQ(opaque(tavelo[ColorRole::Panel]), 0xFFB7B79Bu);
  EXPECT_EQ(&builtins(), &list);
}

TEST(Themes, ThemeTextIsSortedUpperCaseAndByteExact) {
  const std::string text = colorsToJson(builtins()[0].colors);
  EXPECT_EQ(text,
            "{\"button\":\"#363630\",\"displayBottom\":\"#05171A\",\"displayText\":\"#73F2FF\",\"displayTop\":"
            "\"#123D40\",\"header\":\"#3B3B38\",\"headerText\":\"#E6E0B8\",\"knobBody\":\"#171717\",\"knobDial\":"
            "\"#FFFFFF\",\"knobGradient\":\"#212121\",\"label\":\"#1A1A0F\",\"led\":\"#5CF266\",\"panel\":"
            "\"#B7B79B\",\"radio\":\"#FF331A\"}");
  // 13 keys of 102 letters in all, 12 further characters per entry, 12 commas and 2 braces: 102 +
  // 156 + 12 + 2 = 272.
  EXPECT_EQ(text.size(), 272u);
  Colors low;
  low[ColorRole::Panel] = 0x0000ab;
  EXPECT_NE(colorsToJson(low).find("\"panel\":\"#0000AB\""), std::string::npos);
}

}  // namespace
}  // namespace vey::themes
