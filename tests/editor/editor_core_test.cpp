// The editor's portable core on fake seams: zoom and width rules, the width setting, content scale, size
// constraints, resize sequences on a clock, timer duties, texts, repaint economy and no-controller use.
#include "editor/editor_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "editor/recording_canvas.h"
#include "platform/platform.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/fake_text.h"

namespace vey {
namespace {

using test::FakeClock;
using test::FakeFrame;
using test::FakeModel;
using test::FakeSettings;
using test::FakeWindow;

// Text reaches the canvas as outlines, not characters. The outline is put into a fresh TextPath
// because test::outlineText reads the text back from that type.
std::u16string outlineOf(const CanvasOp& op) {
  TextPath p;
  p.path = op.outline;
  return test::outlineText(p);
}

// One editor core with its fakes. The core is declared last so that it is destroyed first, while
// the model, clock, settings, window and frame it was given still exist.
struct Editor {
  FakeModel model;
  FakeClock clock;
  FakeSettings settings;
  FakeWindow window;
  FakeFrame frame;
  std::unique_ptr<EditorCore> core;

  // Zoom and setting must be in the fakes before the core is built, because construction already
  // picks the width and may push a zoom. Without a model the core gets a default EditorHostApi.
  explicit Editor(int zoom = 0, std::optional<std::string> setting = std::nullopt, bool withModel = true) {
    model.zoom = zoom;
    // With no setting the key stays absent, which is a different case from an empty text. Filling
    // the map directly also leaves the count in settings.writes at 0.
    if (setting) settings.values["windowsEditorWidth"] = *setting;
    core = std::make_unique<EditorCore>(withModel ? model.api() : EditorHostApi{}, clock, settings);
    core->frame = &frame;
  }
  // Attaches with a host that answers every request at once.
  void attach() {
    // Installed before attached(), which may itself ask for a new size when the view exceeds the
    // work area. The answer then arrives as a nested onSize inside the request. The lambda holds
    // this, so the fixture must stay where it is.
    frame.answer = [this](const WindowRect& r) { core->onSize(r); };
    core->attached(&window);
  }
};

// A positive zoom wins over the setting and is not pushed back. Zoom 10000 stands for 770 units,
// so 9091 gives 700, and the result is held within 578 to 2310. At zero or below the setting
// decides, or 700 if it is unusable, and the matching zoom is pushed: 800 / 770 * 10000 = 10389.6,
// hence 10390.
TEST(EditorCoreSize, ZoomAndWidthSettingDecideTheStartingWidth) {
  struct Case {
    int zoom;
    std::optional<std::string> setting;
    int width;
    std::vector<int> zoomsPushed;
  };
  // The setting must be plain digits within 578 to 2310. Leading zeros pass, while a sign, a
  // space, an exponent or an overlong number falls back to 700. 577 and 578 sit on either side of
  // the lower limit.
  const Case cases[] = {
      {9091, "800", 700, {}}, {1, std::nullopt, 578, {}}, {99999, std::nullopt, 2310, {}},
      {0, "800", 800, {10390}}, {0, "0800", 800, {10390}}, {0, std::nullopt, 700, {9091}},
      {-5, "1000", 1000, {12987}},
      {0, "-800", 700, {9091}}, {0, " 800", 700, {9091}}, {0, "800 ", 700, {9091}}, {0, "8e2", 700, {9091}},
      {0, "", 700, {9091}}, {0, "2400", 700, {9091}}, {0, "577", 700, {9091}}, {0, "578", 578, {7506}},
      {0, "99999999999", 700, {9091}},
  };
  for (const Case& c : cases) {
    Editor e(c.zoom, c.setting);
    EXPECT_EQ(e.core->sizing().editorWidth(), c.width) << c.zoom << " " << c.setting.value_or("<none>");
    EXPECT_EQ(e.model.zoomsSet, c.zoomsPushed) << c.zoom << " " << c.setting.value_or("<none>");
    // The height follows from the rounded width: 700 * 560 / 770 = 509.09, so 509.
    EXPECT_EQ(e.core->viewRect(), (WindowRect{0, 0, c.width, static_cast<int>(std::lround(c.width * 560.0 / 770.0))}));
  }
  EXPECT_EQ(Editor().core->viewRect(), (WindowRect{0, 0, 700, 509}));
}

TEST(EditorCoreSize, SavingAWidthWritesOnlyValuesInRangeAndAlwaysPushesTheZoom) {
  Editor e;
  // Construction has already pushed 9091 for the default width; clearing it leaves just the pushes
  // made by saving.
  e.model.zoomsSet.clear();
  // One below the minimum: the width is taken and its zoom pushed (577 / 770 * 10000 = 7493.5, so
  // 7494), but the setting is not written.
  e.core->sizing().saveEditorWidth(577);
  EXPECT_EQ(e.core->sizing().editorWidth(), 577);
  EXPECT_EQ(e.model.zoomsSet, std::vector<int>{7494});
  EXPECT_EQ(e.settings.writes, 0);
  e.core->sizing().saveEditorWidth(2310);
  EXPECT_EQ(e.settings.values["windowsEditorWidth"], "2310");
  EXPECT_EQ(e.model.zoomsSet.back(), 30000);
}

TEST(EditorCoreSize, ContentScaleRefusesWhatIsNotAPositiveFiniteFactor) {
  const float inf = std::numeric_limits<float>::infinity();
  // A fresh editor for each value, so that a factor wrongly taken in one round cannot hide in the
  // next.
  for (float bad : {0.0f, -1.0f, inf, -inf, std::nanf("")}) {
    Editor e;
    EXPECT_FALSE(e.core->setContentScaleFactor(bad)) << bad;
    EXPECT_EQ(e.core->sizing().contentScale(), 1.0f);
    EXPECT_EQ(e.core->viewRect(), (WindowRect{0, 0, 700, 509}));
  }
  Editor e;
  // Accepted, but too close to the current factor to count as a change, so the scale stays exactly
  // 1.
  EXPECT_TRUE(e.core->setContentScaleFactor(1.0005f));
  EXPECT_EQ(e.core->sizing().contentScale(), 1.0f);
  // Detached: the rectangle follows at once.
  EXPECT_TRUE(e.core->setContentScaleFactor(1.5f));
  // 700 * 1.5 = 1050 wide, and 1050 * 560 / 770 = 763.6 gives 764 high. The height comes from the
  // scaled width, not from 509 * 1.5.
  EXPECT_EQ(e.core->viewRect(), (WindowRect{0, 0, 1050, 764}));
  EXPECT_TRUE(e.core->setContentScaleFactor(2.0f));
  EXPECT_EQ(e.core->viewRect(), (WindowRect{0, 0, 1400, 1018}));
  // A huge but finite factor saturates instead of overflowing.
  EXPECT_TRUE(e.core->setContentScaleFactor(1e30f));
  EXPECT_EQ(e.core->viewRect().right, std::numeric_limits<std::int32_t>::max());
}

// The left and top edges stay put. The width is clamped to 578 to 2310 times the scale and the
// height is derived from it, so the incoming height has no effect. At scale 1.5 a width of 100
// becomes 867 and the height 867 * 560 / 770 = 630.5, so 631.
TEST(EditorCoreSize, SizeConstraintForcesTheAspectRatioWithinTheScaledRange) {
  struct Case {
    float scale;
    WindowRect in;
    WindowRect out;
  };
  // Used for edges at the 32-bit limit. From -big to big the width itself does not fit 32 bits,
  // yet it must still clamp to 2310 rather than wrap to a negative width.
  const int big = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {1.5f, {0, 0, 100, 100}, {0, 0, 867, 631}},
      {1.5f, {0, 0, 4000, 10}, {0, 0, 3465, 2520}},
      {1.0f, {10, 20, 780, 0}, {10, 20, 780, 580}},
      {1.0f, {big - 5, big - 5, big, big}, {big - 5, big - 5, big, big}},   // saturates, never wraps
      {1.0f, {-big, 0, big, 0}, {-big, 0, -big + 2310, 1680}},
  };
  for (const Case& c : cases) {
    Editor e;
    e.core->setContentScaleFactor(c.scale);
    WindowRect r = c.in;
    e.core->checkSizeConstraint(r);
    EXPECT_EQ(r, c.out) << c.in.right;
  }
}

// Sizes arriving shortly after attaching are treated as the host's set-up, not the user's choice.
// Later ones wait 400 ms, and each new size restarts the wait, so a drag ends in a single write.
TEST(EditorCoreSize, HostResizesAreSavedOnlyAfterTheDeadlineAndOnce) {
  Editor e;
  e.attach();  // t = 1000: deadline 2000
  e.clock.time = 1500;
  e.core->onSize({0, 0, 800, 582});
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), -1) << "within 1000 ms of attaching";
  // The child window follows the new size even while saving is held back.
  EXPECT_EQ(e.window.moves.back(), (std::pair<int, int>{800, 582}));
  e.clock.time = 2500;
  e.core->onSize({0, 0, 850, 618});
  e.clock.time = 2600;
  e.core->onSize({0, 0, 900, 655});
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), 900);
  // The first size alone would have been due at 2900. Still no write at 2999 shows that the size
  // at 2600 moved the due time to 3000.
  e.clock.time = 2999;
  e.core->onTimer();
  EXPECT_EQ(e.settings.writes, 0);
  e.clock.time = 3000;
  e.core->onTimer();
  EXPECT_EQ(e.settings.writes, 1);
  EXPECT_EQ(e.settings.values["windowsEditorWidth"], "900");
  EXPECT_EQ(e.core->sizing().editorWidth(), 900);
  // The write cleared the pending width, so a further tick has nothing to save.
  e.core->onTimer();
  EXPECT_EQ(e.settings.writes, 1);
}

TEST(EditorCoreSize, OwnScaleRequestIsNotSavedUnlessTheAnswerIsOff) {
  Editor e;
  e.attach();
  // With no answer the accepted request stays open, which makes ownRequestWidth visible between
  // the request and onSize.
  e.frame.answer = nullptr;  // the host answers later
  e.clock.time = 5000;
  ASSERT_TRUE(e.core->setContentScaleFactor(1.5f));
  ASSERT_EQ(e.frame.requests.back(), (WindowRect{0, 0, 1050, 764}));
  EXPECT_EQ(e.core->sizing().ownRequestWidth(), 1050);
  // One pixel off still counts as the answer, leaving room for the host's rounding. The logical
  // width does move: 1051 / 1.5 = 700.7, so 701, which the next request builds on.
  e.core->onSize({0, 0, 1051, 764});
  EXPECT_EQ(e.core->sizing().ownRequestWidth(), -1);
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), -1);
  // Two pixels off and after the deadline: the user's width, 400 ms later.
  e.core->setContentScaleFactor(2.0f);
  e.core->onSize({0, 0, 1402, 1020});  // the answer to 701 x 2
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), -1);
  e.core->setContentScaleFactor(1.5f);
  e.clock.time = 6001;
  // The request was 701 * 1.5 = 1051.5, so 1052 wide. 1054 misses it by two and is taken as a user
  // resize: 1054 / 1.5 = 702.7, saved as 703.
  e.core->onSize({0, 0, 1054, 766});
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), 703);
  EXPECT_EQ(e.core->sizing().pendingWidthSaveDue(), 6401u);
  // A refused request leaves nothing waiting.
  e.frame.accept = false;
  e.core->setContentScaleFactor(1.0f);
  EXPECT_EQ(e.core->sizing().ownRequestWidth(), -1);
}

// Three ways a width reaches the settings besides the timer: an answered grip request, the end of
// a grip drag, and removal of the view.
TEST(EditorCoreSize, GripRequestsAreSavedWhenAnsweredAndRemovalFlushesAPendingWidth) {
  Editor e;
  e.attach();
  // Clamped to 2310 before the request goes out. The frame answers inside the call, so the width
  // is already saved and the request closed when it returns.
  e.core->sizing().requestResize(5000);
  EXPECT_EQ(e.frame.requests.back(), (WindowRect{0, 0, 2310, 1680}));
  EXPECT_EQ(e.settings.values["windowsEditorWidth"], "2310") << "answered at once";
  EXPECT_EQ(e.core->sizing().gripRequestWidth(), -1);
  e.frame.accept = false;
  e.core->sizing().requestResize(800);
  EXPECT_EQ(e.core->sizing().gripRequestWidth(), -1);
  // While the grip drags, sizes are not saved; the drag's end saves the current width.
  ASSERT_TRUE(e.core->sizing().gripPress(760, 550, 0));
  // Well past the deadline after attaching, so the drag alone is what keeps the next size from
  // becoming pending.
  e.clock.time = 9000;
  e.core->onSize({0, 0, 770, 560});
  EXPECT_EQ(e.core->sizing().pendingWidthSave(), -1);
  e.core->sizing().endGripDrag();
  EXPECT_EQ(e.settings.values["windowsEditorWidth"], "770");
  // A host resize still waiting when the view is removed is written at once.
  e.core->onSize({0, 0, 1000, 727});
  ASSERT_EQ(e.core->sizing().pendingWidthSave(), 1000);
  // Taken after the pending check so that the flush can be counted as exactly one more write.
  const int writes = e.settings.writes;
  e.core->removing();
  EXPECT_EQ(e.settings.writes, writes + 1);
  EXPECT_EQ(e.settings.values["windowsEditorWidth"], "1000");
  EXPECT_EQ(e.core->window, nullptr);
  // Without a frame a grip request does nothing.
  e.core->frame = nullptr;
  e.core->sizing().requestResize(900);
  // Still 800 from the refused request: without a frame the call returns before recording 900. The
  // two requests counted below are those for 5000 and 800, so attaching sent none.
  EXPECT_EQ(e.core->sizing().gripRequestLogical(), 800);
  EXPECT_EQ(e.frame.requests.size(), 2u);
}

// At attach a view larger than the monitor's work area asks for the largest width that fits (aspect kept,
// never below 578), as the editor's own request: the answer is not the user's width.
TEST(EditorCoreSize, AViewLargerThanTheWorkAreaIsFittedAtAttach) {
  using Area = std::optional<std::pair<std::int64_t, std::int64_t>>;
  struct Case {
    const char* what;
    float scale;
    const char* setting;
    Area area;
    std::vector<WindowRect> requests;
  };
  // Height can be the tighter limit: 1100 * 770 / 560 = 1512.5 gives 1513, whose own height rounds
  // back to 1100. At scale 2 the minimum 578 * 2 = 1156 is requested although the area is only
  // 1024 wide.
  const Case cases[] = {
      {"too wide and too high", 1, "1600", std::pair{1024, 768}, {{0, 0, 1024, 745}}},
      {"too high only", 1, "1600", std::pair{1600, 1100}, {{0, 0, 1513, 1100}}},
      {"scaled: never below the smallest width", 2, "700", std::pair{1024, 768}, {{0, 0, 1156, 841}}},
      {"fits exactly", 1, "1024", std::pair{1024, 745}, {}},
      {"fits", 1, "700", std::pair{1024, 768}, {}},
      {"no work area known", 1, "1600", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e(0, c.setting);
    // Set while detached, so it changes the rectangle without a request and the list holds just
    // what attaching asked for.
    e.core->setContentScaleFactor(c.scale);
    e.window.area = c.area;
    // Drops the zoom pushed at construction; the check at the end then shows that fitting pushes
    // none.
    e.model.zoomsSet.clear();
    e.attach();
    EXPECT_EQ(e.frame.requests, c.requests);
    if (!c.requests.empty()) {
      EXPECT_EQ(e.core->viewRect(), c.requests.back());
    }
    // A pending width would be written either by a late timer tick or by removal. Running both
    // proves that nothing was waiting.
    e.clock.time += 5000;
    e.core->onTimer();
    e.core->removing();
    EXPECT_EQ(e.settings.writes, 0);
    EXPECT_TRUE(e.model.zoomsSet.empty());
  }
  // A host that refuses keeps its size; nothing waits for an answer.
  Editor e(0, "1600");
  e.window.area = std::pair{1024, 768};
  e.frame.accept = false;
  e.attach();
  // Asked once and not repeated after the refusal.
  EXPECT_EQ(e.frame.requests.size(), 1u);
  EXPECT_EQ(e.core->sizing().ownRequestWidth(), -1);
  EXPECT_EQ(e.core->viewRect(), (WindowRect{0, 0, 1600, 1164}));
}

// Repaint rectangles of a view near the 32-bit limit keep their two-pixel margins by saturating.
TEST(EditorCoreSize, RepaintRectanglesSaturateAtTheIntegerLimits) {
  const int big = std::numeric_limits<std::int32_t>::max(), least = std::numeric_limits<std::int32_t>::min();
  {
    Editor e;
    e.attach();
    // The span from least to big is 2^32 - 1, more than a signed 32-bit width can hold.
    e.core->onSize({least, least, big, big});
    e.window.clear();
    e.core->invalidateCanvasRect(RectF{0, 0, 770, 560});
    ASSERT_EQ(e.window.rects.size(), 1u);
    // Repaint rectangles are relative to the view, so the left edge is 0 minus the margin of 2 and
    // not near least. The right and bottom edges stop at the limit.
    EXPECT_EQ(e.window.rects[0], (std::array<int, 4>{-2, -2, big, big}));
  }
  {
    // An accepted scale of 1e30, then the host applies the editor's own constraint.
    Editor e;
    e.attach();
    ASSERT_TRUE(e.core->setContentScaleFactor(1e30f));
    WindowRect r{0, 0, 800, 600};
    e.core->checkSizeConstraint(r);
    e.core->onSize(r);
    e.window.clear();
    // Reaches to x = 840, beyond the canvas width of 770, so scaling takes the right edge past a
    // view that already ends at the limit.
    e.core->invalidateCanvasRect(RectF{700, 500, 140, 20});  // a slot drag's label beside the grid's edge
    ASSERT_EQ(e.window.rects.size(), 1u);
    EXPECT_EQ(e.window.rects[0][2], big);
    // An edge that wrapped would turn negative and leave the rectangle inside out.
    EXPECT_LE(e.window.rects[0][0], e.window.rects[0][2]);
    EXPECT_LE(e.window.rects[0][1], e.window.rects[0][3]);
  }
}

// 0xB0 in the high byte marks a controller, with its number in the low byte: 0xB014 is 20, shown
// as cc because it has no name of its own. Unknown codes appear in hex with at least four digits
// and are not cut to four. Zero and negative codes mean none.
TEST(EditorCoreTexts, MidiSourceNames) {
  struct Case {
    std::int32_t code;
    std::u16string name;
  };
  const Case cases[] = {
      {0xB014, u"#20:cc"}, {0xB001, u"#1:mod wheel"}, {0xB05D, u"#93:chorus"}, {0xB040, u"#64:sustain"},
      {0xE005, u"pitch bend"}, {0xD000, u"ch pressure"}, {0x1234, u"0x1234"}, {0x12, u"0x0012"},
      {0x12345, u"0x12345"}, {-5, u"none"}, {0, u"none"},
  };
  for (const Case& c : cases) EXPECT_EQ(midiSourceName(c.code), c.name) << c.code;
}

// Parameters 86, 87 and 89 hold assignments, so the core words them itself. Others, such as 19,
// show the text the model supplies.
TEST(EditorCoreTexts, ValueTextsAndParameterStatus) {
  Editor e;
  e.model.params[87] = -1;
  EXPECT_EQ(e.core->valueText(87), u"none");
  e.model.params[87] = 99;
  EXPECT_EQ(e.core->valueText(87), u"99");
  e.model.params[89] = 5;
  EXPECT_EQ(e.core->valueText(89), u"param 5");
  e.model.params[86] = 0xB001;
  EXPECT_EQ(e.core->valueText(86), u"#1:mod wheel");
  e.model.params[19] = 64;
  EXPECT_EQ(e.core->valueText(19), u"v19=64");
  e.attach();
  e.clock.time = 2000;
  // Shown for 1500 ms: set at 2000, it expires at 3500.
  e.core->showParamStatus(19);
  EXPECT_EQ(e.core->tooltipStatus().statusText(), u"Cutoff:  v19=64");
  EXPECT_EQ(e.core->tooltipStatus().statusExpiry(), 3500u);
}

// The core gets an empty host API, so each path that would ask the controller must use its
// fallback. The width setting does not depend on it and still applies.
TEST(EditorCoreTexts, WithoutAControllerEverythingFallsBackAndNothingBreaks) {
  Editor e(0, "900", false);
  EXPECT_EQ(e.core->sizing().editorWidth(), 900);
  e.core->textPaths = std::make_unique<TextPathCache>(std::make_unique<test::FakeShaper>());
  e.attach();
  EXPECT_EQ(e.core->patchName(), u"Init");
  EXPECT_EQ(e.core->valueText(19), u"0");
  EXPECT_EQ(e.core->valueText(87), u"");
  EXPECT_EQ(e.core->valueText(86), u"none");
  e.core->showParamStatus(19);
  // The parameter name is empty here, which leaves just the separator and the fallback value.
  EXPECT_EQ(e.core->tooltipStatus().statusText(), u":  0");
  e.core->setMidiLearnMode(true);
  e.core->midiLearn().select(3);
  // Several ticks in learn mode with a slot selected, so that polling for a controller also runs
  // without a host.
  for (int i = 0; i < 5; ++i) {
    e.clock.time += 50;
    e.core->onTimer();
  }
  RecordingCanvas canvas;
  e.core->drawStaticLayer(canvas);
  e.core->drawDynamicLayer(canvas);
  EXPECT_FALSE(canvas.ops.empty());
  e.core->removing();
}

// The low byte of the code is the controller and the high byte a sequence number, so 0x0105 is
// controller 5 in sequence 1. A code is handled when it changes, and sent when its controller is
// learnable and differs from the one learnt.
TEST(EditorCoreTimer, LearnCaptureTakesEachControllerOnce) {
  Editor e;
  e.attach();
  e.core->setMidiLearnMode(true);
  e.core->midiLearn().select(7);
  struct Step {
    int code;
    std::vector<std::pair<int, int>> learnt;
  };
  // Steps run on one editor, and each list holds all assignments sent so far, not only the new
  // one.
  const Step steps[] = {
      {0, {}},
      {0x0105, {{7, 5}}},
      {0x0105, {{7, 5}}},           // the same code again is ignored
      {0x0205, {{7, 5}}},           // a new sequence of the same controller is not sent again
      {0x0178, {{7, 5}}},           // controller 120 is not learnable
      {0x0206, {{7, 5}, {7, 6}}},
  };
  for (const Step& s : steps) {
    e.model.lastCc = s.code;
    e.core->onTimer();
    EXPECT_EQ(e.model.learnt, s.learnt) << s.code;
  }
  EXPECT_EQ(e.core->midiLearn().cc(7), 6);
  EXPECT_EQ(e.core->tooltipStatus().statusText(), u"MIDI LEARN: param 7 = CC 6");
  // In learn mode the voice meter is left alone.
  e.window.clear();
  // A change that would otherwise repaint the meter, so an empty list shows that learn mode skips
  // it.
  e.model.voices = 3;
  e.core->onTimer();
  EXPECT_TRUE(e.window.rects.empty());
}

TEST(EditorCoreTimer, RepaintsOnlyWhatChanged) {
  Editor e;
  // Parameter 19 has two controls and 20 has one, so a change of 19 must repaint both of its
  // controls and leave the other knob alone.
  e.core->setLayout({Control{ControlType::Knob, 19, RectF{100, 200, 40, 50}}, Control{ControlType::Knob, 20, RectF{300, 300, 10, 10}},
                     Control{ControlType::Label, 19, RectF{100.5f, 260, 40, 12}}});
  e.attach();
  e.core->onTimer();  // takes the counters
  e.window.clear();
  e.core->onTimer();
  EXPECT_EQ(e.window.rects.size(), 0u);
  EXPECT_EQ(e.window.wholeRepaints, 0);

  e.model.params[19] = 12;
  e.core->onTimer();
  // Grown by 5 units; at width 700 the scale is 700/770 and 509/560.
  const double sx = 700.0 / 770, sy = 509.0 / 560;
  std::vector<std::array<int, 4>> expected = {
      {int(std::floor(95 * sx)) - 2, int(std::floor(195 * sy)) - 2, int(std::ceil(145 * sx)) + 2, int(std::ceil(255 * sy)) + 2},
      {int(std::floor(95.5 * sx)) - 2, int(std::floor(255 * sy)) - 2, int(std::ceil(145.5 * sx)) + 2, int(std::ceil(277 * sy)) + 2},
  };
  EXPECT_EQ(e.window.rects, expected);
  EXPECT_EQ(e.core->polledValue(19), 12);
  EXPECT_EQ(e.window.wholeRepaints, 0);

  e.window.clear();
  e.model.params[94] = 8;   // polyphony also repaints the voice meter
  e.model.voices = 2;
  e.core->onTimer();
  ASSERT_EQ(e.window.rects.size(), 2u);
  // Both changes lead to the same meter rectangle, and the core reports it twice rather than
  // merging them.
  EXPECT_EQ(e.window.rects[0], e.window.rects[1]);

  e.window.clear();
  e.model.changes = 1;
  e.core->onTimer();
  e.model.generation = 3;
  e.core->onTimer();
  // One repaint for the change counter and one for the generation. Each covers the whole view, so
  // no single rectangles are added.
  EXPECT_EQ(e.window.wholeRepaints, 2);
  EXPECT_TRUE(e.window.rects.empty());
  EXPECT_EQ(e.core->browser().libraryGeneration(), 3);
}

TEST(EditorCoreTimer, StatusLineExpiresAndEmptyOnEmptyRepaintsNothing) {
  Editor e;
  e.attach();
  e.window.clear();
  // The line was already empty, so there is nothing to erase or draw.
  e.core->setStatus(u"", 1500);
  EXPECT_TRUE(e.window.rects.empty());
  e.clock.time = 10000;
  e.core->setStatus(u"Saved", 3000);
  EXPECT_EQ(e.window.rects.size(), 1u);
  // The status was set at 10000 for 3000 ms. It survives the last millisecond and goes at exactly
  // 13000.
  e.clock.time = 12999;
  e.core->onTimer();
  EXPECT_EQ(e.core->tooltipStatus().statusText(), u"Saved");
  e.clock.time = 13000;
  e.core->onTimer();
  EXPECT_EQ(e.core->tooltipStatus().statusText(), u"");
  EXPECT_EQ(e.core->tooltipStatus().statusExpiry(), 0u);
  // One repaint for showing the text and one for removing it.
  EXPECT_EQ(e.window.rects.size(), 2u);
}

TEST(EditorCoreTimer, ADueTooltipRepaintsItsBox) {
  Editor e;
  e.core->textPaths = std::make_unique<TextPathCache>(std::make_unique<test::FakeShaper>());
  // At 770 x 560 one canvas unit is one pixel, so the box can be checked without scaling.
  e.core->onSize({0, 0, 770, 560});
  e.attach();
  e.core->tooltipStatus().requestTooltip(-1, u"abcd", 740, 530);  // 40 wide with the fake shaper
  ASSERT_EQ(e.core->tooltipStatus().tooltipShowAt(), e.clock.time + 500);
  e.clock.time += 500;
  e.window.clear();
  e.core->onTimer();
  EXPECT_TRUE(e.core->tooltipStatus().tooltipVisible());
  // b = 54, x = min(766 - 54, 750) = 712, y = 530 - 23 = 507: box (709, 504, 60, 25), grown by 2 pixels.
  ASSERT_EQ(e.window.rects.size(), 1u);
  EXPECT_EQ(e.window.rects[0], (std::array<int, 4>{707, 502, 771, 531}));
}

TEST(EditorCoreDraw, ShellLayersUseTheThemeColours) {
  // Never attached: both layers draw onto a canvas and need no window.
  Editor e;
  e.core->textPaths = std::make_unique<TextPathCache>(std::make_unique<test::FakeShaper>());
  RecordingCanvas canvas;
  e.core->drawStaticLayer(canvas);
  ASSERT_FALSE(canvas.ops.empty());
  EXPECT_EQ(canvas.ops[0].kind, CanvasOp::FillRect);
  EXPECT_EQ(canvas.ops[0].color, 0xFFB7B79Bu);
  // Strips and frames are told apart by colour, kind and height, and the counts must match so that
  // no panel lacks its border.
  int strips = 0, frames = 0;
  for (const CanvasOp& op : canvas.ops) {
    if (op.kind == CanvasOp::FillRect && op.color == 0xFF3B3B38u && op.rect.h == 16) ++strips;
    if (op.kind == CanvasOp::StrokeRect && op.color == scaledColor(0xFF3B3B38u, 0.6f)) ++frames;
  }
  EXPECT_EQ(strips, 11);
  EXPECT_EQ(frames, 11);
  // Channels are cut, not rounded: 0x38 is 56, and 56 * 0.6 = 33.6 becomes 33, or 0x21. Alpha
  // stays FF.
  EXPECT_EQ(scaledColor(0xFF3B3B38u, 0.6f), 0xFF232321u);
  // "Tavelo": size 20, left-aligned one unit in, line box centred: ty = 5 + (23 - 24) / 2 + 16.
  const auto text = std::find_if(canvas.ops.begin(), canvas.ops.end(),
                                 [](const CanvasOp& op) { return op.kind == CanvasOp::FillText; });
  // Must stop the test here, since the lines below dereference the iterator.
  ASSERT_NE(text, canvas.ops.end());
  EXPECT_EQ(outlineOf(*text), u"Tavelo");
  EXPECT_FLOAT_EQ(text->tx, 8 + 1 - 0.5f);
  EXPECT_FLOAT_EQ(text->ty, 5 + (23 - 24) * 0.5f + 16);
  EXPECT_EQ(text->color, 0xFF1A1A0Fu);
  // The grip is mixed from panel and label: round(0.35 * B7 + 0.65 * 1A) = 0x51 and
  // round(0.35 * 9B + 0.65 * 0F) = 0x40.
  EXPECT_EQ(canvas.ops.back().kind, CanvasOp::Line);
  EXPECT_EQ(canvas.ops.back().color, 0xFF515140u);

  RecordingCanvas dyn;
  e.core->setStatus(u"Hello", 1500);
  e.core->paintDynamicLayer(dyn, kStatusBox);  // the display alone: no control meets it
  std::vector<std::u16string> texts;
  for (const CanvasOp& op : dyn.ops)
    if (op.kind == CanvasOp::FillText) texts.push_back(outlineOf(op));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"---: Init", u"Hello"}));
  // Outside the dirty rectangle nothing of the display is drawn.
  RecordingCanvas none;
  e.core->paintDynamicLayer(none, RectF{0, 0, 40, 40});
  EXPECT_TRUE(none.ops.empty());
}

}  // namespace
}  // namespace vey

namespace vey {
namespace {

// An empty optional means no answer and suppresses the callback; 0 or an empty text is an answer
// and gets through.
TEST(EditorCoreDialogs, CallbacksRunOnlyWithAnAnswerAndEmptyMenusAreNotShown) {
  Editor e;
  test::FakeDialogs dialogs;
  std::vector<int> ids;
  std::vector<std::u16string> paths;
  const MenuCallback onId = [&](int id) { ids.push_back(id); };
  const PathCallback onPath = [&](const std::u16string& p) { paths.push_back(p); };
  const Menu menu{MenuItem::command(u"One", 1)};

  // A menu still reports 0, which callers receive as nothing picked, while the file chooser leaves
  // its callback uncalled.
  e.core->trackPopupMenu(menu, 5, 6, onId);  // no dialogs: a menu answers 0, the rest nothing
  e.core->chooseFile(FileDialogMode::OpenPatch, onPath);
  EXPECT_EQ(ids, std::vector<int>{0});
  EXPECT_TRUE(paths.empty());

  e.core->dialogs = &dialogs;
  dialogs.menuAnswers = {1, std::nullopt};  // picked, then the window went while it was open
  e.core->trackPopupMenu(menu, 5, 6, onId);
  e.core->trackPopupMenu(menu, 5, 6, onId);
  e.core->trackPopupMenu({}, 5, 6, onId);  // empty: answered 0 without showing
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 0}));
  // The empty menu never reached the dialogs, so just the two real ones are recorded.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].x, 5);

  // File, folder and text prompts take their answers from this one queue in call order. Their
  // entries in shown follow the two menus, at 2, 3 and 4.
  dialogs.pathAnswers = {u"C:\\a.sy1", std::nullopt, u""};
  e.core->chooseFile(FileDialogMode::SavePatch, onPath);
  e.core->chooseFolder(u"Pick", onPath);  // cancelled
  e.core->promptText(u"New bank", u"Bank name:", u"New Bank", onPath);  // emptied field: an empty text
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"C:\\a.sy1", u""}));
  EXPECT_EQ(dialogs.shown[2].mode, FileDialogMode::SavePatch);
  EXPECT_EQ(dialogs.shown[4].initial, u"New Bank");

  // Only absolute paths of items that exist reach the shell, and only folders are opened.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vey-dialogs-\xc3\xa4";
  std::filesystem::create_directories(dir);
  std::string dirText;
  ASSERT_TRUE(platform::pathToUtf8(dir, dirText));
  std::filesystem::path file = dir / "a.sy1";
  // Creates an empty file; the temporary stream closes at the end of the statement, so the file
  // can be removed later.
  ASSERT_TRUE(std::ofstream(file).good());
  std::string fileText;
  ASSERT_TRUE(platform::pathToUtf8(file, fileText));
  // Empty, relative, relative to the parent, and absolute but absent: each must be dropped by both
  // calls.
  for (const std::string& p : {std::string(), std::string("a.sy1"), std::string("..\\x"), dirText + "/missing"}) {
    e.core->showInExplorer(p);
    e.core->openFolder(p);
  }
  e.core->showInExplorer(fileText);
  e.core->openFolder(fileText);  // a file is never opened
  e.core->openFolder(dirText);
  // One entry in each list shows that the four bad paths, and the file passed to openFolder, left
  // no trace.
  EXPECT_EQ(dialogs.explorerPaths, std::vector<std::u16string>{vst::utf8ToUtf16(fileText)});
  EXPECT_EQ(dialogs.shellTargets, std::vector<std::u16string>{vst::utf8ToUtf16(dirText)});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(test::FakeDialogs::listing({MenuItem::command(u"A", 3, true), MenuItem::line(),
                                        MenuItem::sub(u"S", {MenuItem::command(u"B", 4, false, true)})}),
            (std::vector<std::string>{"[x] A =3", "-", "S >", "  (grey) B =4"}));
}

}  // namespace
}  // namespace vey
