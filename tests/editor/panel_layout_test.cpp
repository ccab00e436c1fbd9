// The patch panel's layout: the whole control list against a golden listing, the figures that are known
// independently (counts per kind, sample rectangles, learn rectangles) and the learn order's rules.
#include "editor/panel_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tests/editor/panel_layout_golden.h"

namespace vey {
namespace {

// Checks the control list returned by buildLayout and the learn rectangles that buildLearnRects
// derives from it. No panel or canvas is needed, as both work on plain vectors of controls. The
// complete list is compared as text, and separate tests pin counts, sample rectangles and sorting
// rules, so that a regenerated golden listing cannot hide a wrong figure among these. The last
// test feeds a small hand-made list to show each learn rule by itself.
std::string listing(const std::vector<Control>& controls) {
  std::string out;
  for (const Control& c : controls) {
    char line[160];
    // Two decimals hide differences below about 0.005; expectRect is finer, at 0.001.
    std::snprintf(line, sizeof line, "%d %d %d %.2f %.2f %.2f %.2f %d ", static_cast<int>(c.type), c.param, c.value,
                  c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.flag);
    out += line;
    // The label is appended outside the fixed buffer, so its length cannot cut the line short.
    out += '"' + std::string(c.label.begin(), c.label.end()) + "\"\n";
  }
  return out;
}

void expectRect(const RectF& r, RectF want, const char* what) {
  EXPECT_NEAR(r.x, want.x, 1e-3) << what;
  EXPECT_NEAR(r.y, want.y, 1e-3) << what;
  EXPECT_NEAR(r.w, want.w, 1e-3) << what;
  EXPECT_NEAR(r.h, want.h, 1e-3) << what;
}

// The lines follow list order, so moving a control within the list fails this test even when its
// rectangle is unchanged.
TEST(PanelLayout, WholePanelMatchesTheGoldenListing) {
  EXPECT_EQ(listing(buildLayout()), std::string(test::kPanelLayoutGolden));
}

TEST(PanelLayout, KindsAndParameterCoverage) {
  const std::vector<Control> controls = buildLayout();
  ASSERT_EQ(controls.size(), 163u);
  std::map<ControlType, int> kinds;
  std::set<int> params;
  for (const Control& c : controls) {
    ++kinds[c.type];
    // Controls without a parameter carry -1 and stay out of the coverage count.
    if (c.param >= 0) params.insert(c.param);
    if (c.type == ControlType::Label) {
      EXPECT_EQ(c.param, -1);
    }
    // Parameters 86 to 89 appear as value displays alone; the learn rectangles leave these four
    // out.
    if (c.param >= 86 && c.param <= 89) {
      EXPECT_EQ(c.type, ControlType::ValueDisplay);
    }
  }
  const std::map<ControlType, int> want = {
      {ControlType::Knob, 59},       {ControlType::Toggle, 15},       {ControlType::StepButton, 6},
      {ControlType::ValueDisplay, 11}, {ControlType::WaveOption, 14}, {ControlType::Option, 35},
      {ControlType::SectionSwitch, 4}, {ControlType::Label, 19}};
  EXPECT_EQ(kinds, want);
  // One hundred distinct numbers with 0 as the lowest and 99 as the highest mean that no parameter
  // is without a control.
  EXPECT_EQ(params.size(), 100u);
  EXPECT_EQ(*params.begin(), 0);
  EXPECT_EQ(*params.rbegin(), 99);
}

TEST(PanelLayout, SampleRectanglesAndOptionGroups) {
  const std::vector<Control> controls = buildLayout();
  const auto find = [&](int param, ControlType type, int value = 0) -> const Control& {
    for (const Control& c : controls)
      if (c.param == param && c.type == type && c.value == value) return c;
    // After a miss the failure is recorded and an empty static control returned, so the reference
    // stays valid and the remaining checks still run.
    static const Control none;
    ADD_FAILURE() << "no control for " << param;
    return none;
  };
  expectRect(find(76, ControlType::Knob).rect, {94.4f, 58.4f, 31.2f, 39.6f}, "step 3");
  expectRect(find(9, ControlType::ValueDisplay).rect, {250, 119.5f, 32, 17}, "step 13");
  // Half the width from the left and from the top gives the knob's centre: 8.1 + 16.9 = 25 and
  // 496.1 + 16.9 = 513. The extra height below is for the caption.
  expectRect(find(99, ControlType::Knob).rect, {8.1f, 496.1f, 33.8f, 42.9f}, "step 127");
  expectRect(find(42, ControlType::WaveOption).rect, {35, 300, 26, 17}, "lfo1 type");
  expectRect(find(47, ControlType::WaveOption).rect, {263, 300, 26, 17}, "lfo2 type");
  for (int i = 0; i < 3; ++i) expectRect(find(71, ControlType::Option, i).rect, {71.0f + 44 * i, 248, 44, 12}, "step 25");
  // The two LFO destination columns hold the values 1 to 7, 13 units apart, and are told apart by
  // their flag.
  for (int i = 0; i < 7; ++i) {
    const Control& left = find(41, ControlType::Option, i + 1);
    const Control& right = find(46, ControlType::Option, i + 1);
    expectRect(left.rect, {123, 305.0f + 13 * i, 14, 12}, "step 44");
    EXPECT_EQ(left.flag, 0);
    EXPECT_EQ(right.flag, 1);
    EXPECT_GT(right.rect.x, left.rect.x);
  }
  for (int i = 0; i < 5; ++i) expectRect(find(14, ControlType::Option, i).rect, {498, 180.0f + 14 * i, 44, 12}, "step 77");
  for (int i = 0; i < 4; ++i) expectRect(find(31, ControlType::Option, i + 1).rect, {349, 329.0f + 14 * i, 65, 12}, "step 86");
  for (int i = 0; i < 3; ++i) expectRect(find(38, ControlType::Option, i).rect, {567, 330.0f + 14 * i, 65, 12}, "step 114");
  // The sub-octave options step 54 units whatever the spacing; the sub waveforms carry their own icons.
  expectRect(find(97, ControlType::Option, 1).rect, {260, 102, 50, 12}, "sub octave");
  EXPECT_EQ(find(96, ControlType::WaveOption, 2).flag, 1);
  EXPECT_EQ(find(96, ControlType::WaveOption, 3).flag, 5);
  expectRect(find(1, ControlType::WaveOption, 4).rect, {61.5f, 137.5f, 24, 15}, "osc2 fourth wave");
}

TEST(PanelLayout, LearnRectanglesAndOrder) {
  std::array<RectF, kParamCount> rects;
  std::vector<int> order;
  buildLearnRects(buildLayout(), rects, order);
  // A learn rectangle is the union of the parameter's controls grown by 3 on each side. The last
  // option of 71 ends at 71 + 3 * 44 = 203, so the right edge is 206, which is 13 + 193.
  expectRect(rects[71], {13, 242.5f, 193, 23}, "dest");
  expectRect(rects[14], {495, 150.5f, 50, 100.5f}, "filter type");
  expectRect(rects[0], {31.5f, 58.5f, 57, 39}, "osc1 shape");
  // Of the 100 parameters, 86 to 89 and 99 are left out.
  EXPECT_EQ(order.size(), 95u);
  for (int p : {86, 87, 88, 89}) EXPECT_LE(rects[static_cast<std::size_t>(p)].w, 0) << p;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const RectF& a = rects[static_cast<std::size_t>(order[i - 1])];
    const RectF& b = rects[static_cast<std::size_t>(order[i])];
    // Larger areas come first and equal ones by rising parameter number, so the front is the
    // largest rectangle and the back the smallest.
    EXPECT_TRUE(a.w * a.h > b.w * b.h || (a.w * a.h == b.w * b.h && order[i - 1] < order[i])) << i;
  }
}

TEST(PanelLayout, LearnRulesOnAFixture) {
  // Labels and the assignment displays never extend a rectangle; equal areas keep parameter order;
  // a rebuild starts from nothing.
  const std::vector<Control> controls = {
      {ControlType::Knob, 5, RectF{10, 10, 10, 10}},   {ControlType::Label, -1, RectF{0, 0, 200, 200}},
      {ControlType::Knob, 2, RectF{50, 50, 10, 10}},   {ControlType::ValueDisplay, 87, RectF{0, 0, 50, 50}},
      {ControlType::Option, 5, RectF{30, 10, 10, 10}}, {ControlType::Knob, 99, RectF{0, 0, 90, 90}},
  };
  std::array<RectF, kParamCount> rects;
  // Leftovers from an earlier build: both the rectangle and the order entry of 40 must be gone
  // afterwards.
  rects[40] = RectF{1, 1, 1, 1};
  std::vector<int> order = {40};
  buildLearnRects(controls, rects, order);
  // The knob and the option of parameter 5 together cover x 10..40 and y 10..20; growing by 3
  // gives 7, 7, 36, 16.
  expectRect(rects[5], {7, 7, 36, 16}, "union grown");
  expectRect(rects[2], {47, 47, 16, 16}, "single grown");
  EXPECT_LE(rects[40].w, 0);
  EXPECT_LE(rects[87].w, 0);
  // Areas of 576 and 256 put 5 before 2. Parameter 99 is missing although its knob is the largest.
  EXPECT_EQ(order, (std::vector<int>{5, 2}));
  // Parameter 9 is listed first, but the areas are equal, so the lower number wins.
  std::vector<Control> tie = {{ControlType::Knob, 9, RectF{0, 0, 4, 4}}, {ControlType::Knob, 3, RectF{9, 9, 4, 4}}};
  buildLearnRects(tie, rects, order);
  EXPECT_EQ(order, (std::vector<int>{3, 9}));
}

}  // namespace
}  // namespace vey
