// The parameter table: ranges, defaults and flags of the rows everything else stores by index.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/param_table.h"

using namespace vey::tv;

// insert reports false in its second member when the id is already in the set, so a duplicate is
// named at the row where it appears. The final size then also fixes the number of rows at 99.
TEST(ParamTable, EveryRowIsConsistent) {
  std::set<std::string> ids;
  for (const ParamInfo& row : ParamTable) {
    EXPECT_LE(row.minValue, row.defaultValue) << row.id;
    EXPECT_LE(row.defaultValue, row.maxValue) << row.id;
    EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
  }
  EXPECT_EQ(ids.size(), 99u);
}

// A row counts as fixed when its flags differ from kParamAutomatable in any way, so an additional
// flag on another row would show up here as well.
TEST(ParamTable, OnlyControllerCodesAndPolyphonyAreNotAutomatable) {
  std::set<int> fixed;
  for (int i = 0; i < kParamCount; ++i)
    if (ParamTable[i].flags != kParamAutomatable) fixed.insert(i);
  EXPECT_EQ(fixed, (std::set<int>{param::kCtrlSrc1, param::kCtrlAssign1, param::kCtrlSrc2,
                                  param::kCtrlAssign2, param::kPolyphony}));
}

TEST(ParamTable, RowsTheRestOfTheSystemRelyOn) {
  struct Row { int id; const char* key; const char* name; int min, max, def; };
  const Row rows[] = {
      {0, "osc1_shape", "osc1 shape", 0, 3, 2},
      {9, "osc_key_shift", "osc key shift", -24, 24, 0},
      {19, "filter_freq", "filter freq", 0, 127, 32},
      {39, "porta_time", "portament time", 0, 127, 0},
      {86, "ctrl_src1", "midi ctrl src1", -1, 65535, 45057},
      {94, "polyphony", "polyphony", 1, 32, 16},
      {98, "delay_tone", "delay tone", 0, 127, 64},
  };
  // The strings are compared by their characters, so a change of spelling in an id or name fails
  // here, as does a row moved to another index.
  for (const Row& r : rows) {
    const ParamInfo& p = ParamTable[r.id];
    EXPECT_STREQ(p.id, r.key);
    EXPECT_STREQ(p.name, r.name);
    EXPECT_EQ(p.minValue, r.min) << r.key;
    EXPECT_EQ(p.maxValue, r.max) << r.key;
    EXPECT_EQ(p.defaultValue, r.def) << r.key;
  }
}
