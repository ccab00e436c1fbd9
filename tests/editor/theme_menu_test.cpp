// The theme items of the menus: groups, separators, ids and the one check mark.
#include "editor/theme_menu.h"

#include <gtest/gtest.h>

namespace vey::themes {
namespace {

// Copies the first built-in's colours and changes only the panel, so two results with different
// values are unequal in that single role.
Colors withPanel(std::uint32_t rgb) {
  Colors c = builtins()[0].colors;
  c[ColorRole::Panel] = rgb;
  return c;
}

// A letter and a number; a literal prefix trips GCC 12's -Wrestrict.
std::string tagged(char letter, std::size_t n) {
  std::string text = std::to_string(n);
  text.insert(0, 1, letter);
  return text;
}

// Returns positions rather than a count, so a failed comparison shows which item has the misplaced
// line.
std::vector<std::size_t> separators(const std::vector<ThemeMenuItem>& items) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].separatorBefore) at.push_back(i);
  return at;
}

std::vector<std::size_t> checks(const std::vector<ThemeMenuItem>& items) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].checked) at.push_back(i);
  return at;
}

TEST(ThemeMenu, GroupsSeparatorsAndIds) {
  struct Case {
    std::size_t saved, files;
    std::vector<std::size_t> separators;
  };
  // With 2 saved and 1 file theme, the built-ins fill 0 to 11, the saved ones 12 and 13, the file
  // 14, so lines stand before 12 and 14. An empty group adds no separator: {0, 1} has one at 12
  // alone.
  const Case cases[] = {{0, 0, {}}, {2, 1, {12, 14}}, {0, 1, {12}}, {1, 0, {12}}};
  for (const Case& c : cases) {
    std::vector<Named> saved, files;
    // Panels from 0x10 here and 0x20 below keep the colours of saved and file themes apart.
    for (std::size_t i = 0; i < c.saved; ++i) saved.push_back({tagged('s', i), withPanel(0x10 + i)});
    for (std::size_t i = 0; i < c.files; ++i) files.push_back({tagged('f', i), withPanel(0x20 + i)});
    std::vector<ThemeMenuItem> items;
    std::vector<Colors> colors;
    appendThemeMenuItems(builtins()[0].colors, saved, files, items, colors);
    const std::size_t count = 12 + c.saved + c.files;
    ASSERT_EQ(items.size(), count);
    ASSERT_EQ(colors.size(), count);
    EXPECT_EQ(separators(items), c.separators) << c.saved << " " << c.files;
    EXPECT_EQ(items[0].text, "Tavelo (default)");
    EXPECT_EQ(items[1].text, "Classic");
    // An id is 1000 plus the item's index, which lets a command id find its entry in colors.
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(items[i].id, 1000 + static_cast<int>(i));
    if (c.files > 0) {
      EXPECT_EQ(items.back().text, tagged('f', c.files - 1));
    }
    // Ids count on from what the list already holds.
    appendThemeMenuItems(builtins()[0].colors, saved, files, items, colors);
    EXPECT_EQ(items[count].id, 1000 + static_cast<int>(count));
  }
}

TEST(ThemeMenu, OnlyTheFirstMatchIsCheckedAndBuiltinCopiesAreLeftOut) {
  const Named& blue = builtins()[2];
  // The second entry equals a built-in in both name and colours and is dropped; "My Blue" shares
  // only the colours and stays. That makes 12 + 2 = 14 items.
  std::vector<Named> saved = {{"My Blue", blue.colors}, {blue.name, blue.colors}, {"Mine", withPanel(1)}};
  std::vector<ThemeMenuItem> items;
  std::vector<Colors> colors;
  appendThemeMenuItems(blue.colors, saved, {}, items, colors);
  ASSERT_EQ(items.size(), 14u);
  EXPECT_EQ(items[12].text, "My Blue");
  EXPECT_EQ(items[13].text, "Mine");
  // "My Blue" at 12 has the current colours too, but the built-in at 2 comes first and takes the
  // mark.
  EXPECT_EQ(checks(items), std::vector<std::size_t>{2});
  items.clear();
  colors.clear();
  appendThemeMenuItems(withPanel(1), saved, {}, items, colors);
  // "Mine" sits at 13, not 14, because the dropped copy takes up no place.
  EXPECT_EQ(checks(items), std::vector<std::size_t>{13});
  items.clear();
  colors.clear();
  appendThemeMenuItems(withPanel(7), saved, {}, items, colors);
  EXPECT_TRUE(checks(items).empty());
}

TEST(ThemeMenu, CommandsMapOnlyToListedThemes) {
  std::vector<ThemeMenuItem> items;
  std::vector<Colors> colors;
  appendThemeMenuItems(builtins()[0].colors, {}, {}, items, colors);
  // Twelve themes give ids 1000 to 1011, so 999 and 1012 lie just outside either end.
  for (int id : {0, 999, 1012, -5}) EXPECT_EQ(themeForCommand(id, colors), nullptr) << id;
  ASSERT_NE(themeForCommand(1000, colors), nullptr);
  EXPECT_EQ(*themeForCommand(1011, colors), builtins()[11].colors);
}

}  // namespace
}  // namespace vey::themes
