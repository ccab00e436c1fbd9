// How the editor takes its theme at construction, applies a user's choice, takes over a theme the model
// changed, and writes the theme store later or when it goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/editor_core.h"
#include "editor/recording_canvas.h"
#include "editor/theme_store.h"
#include "editor/theme_text.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/storage/temp_folder.h"

namespace vey {
namespace {

using test::FakeClock;
using test::FakeModel;
using test::FakeSettings;
using test::FakeWindow;
using themes::builtins;
using themes::Colors;
using themes::colorsToJson;

// One editor over a model, with a theme store for "themes.json" in a folder of its own.
struct ThemedEditor {
  test::TempFolder dir;
  themes::Store store{dir.path()};
  FakeModel model;
  FakeClock clock;
  FakeSettings settings;
  FakeWindow window;
  std::unique_ptr<EditorCore> core;

  std::filesystem::path storeFile() const { return dir.path() / "themes.json"; }
  void make() {
    core = std::make_unique<EditorCore>(model.api(), clock, settings, &store);
    core->attached(&window);
    window.clear();
  }
  void tick(std::uint64_t ms) {
    clock.time += ms;
    core->onTimer();
  }
  void paintStaticLayer() {
    RecordingCanvas canvas;
    core->paintStaticLayer(canvas);
  }
};

const Colors& builtin(int i) { return builtins()[static_cast<std::size_t>(i)].colors; }

TEST(ThemeApply, ConstructionTakesTheInstanceThemeElseTheStoreAndPushesTheText) {
  struct Case {
    const char* label;
    std::string instanceText;
    bool entries;
    int expected;  // built-in index; 3 is the store file's current theme
  };
  const Case cases[] = {
      {"valid instance theme", colorsToJson(builtin(5)), true, 5},
      {"no theme chosen", "", true, 3},
      {"not an object", "[]", true, 3},
      {"trailing text", colorsToJson(builtin(5)) + "x", true, 3},
      {"no theme entries", colorsToJson(builtin(5)), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ThemedEditor e;
    const std::string file = themes::storeToJson(builtin(3), {{"Mine", builtin(7)}});
    e.dir.write("themes.json", file);
    e.model.theme = c.instanceText;
    e.model.themeEntries = c.entries;
    e.make();
    EXPECT_EQ(e.core->colorsInUse(), builtin(c.expected));
    EXPECT_EQ(e.core->role(themes::ColorRole::Panel), themes::opaque(builtin(c.expected).values[0]));
    if (c.entries) {
      ASSERT_EQ(e.model.themesSent.size(), 1u);
      EXPECT_EQ(e.model.themesSent[0], colorsToJson(builtin(c.expected)));
    }
    // The store was read only when the instance brought no theme; the file is never written here.
    EXPECT_EQ(e.store.saved.size(), c.expected == 3 ? 1u : 0u);
    EXPECT_EQ(test::readAll(e.storeFile()), file);
  }
}

TEST(ThemeApply, AnotherEditorsPendingSaveIsWrittenInsteadOfReadingTheFile) {
  ThemedEditor e;
  e.dir.write("themes.json", themes::storeToJson(builtin(3), {}));
  e.store.setCurrent(builtin(8), e.clock.now());  // chosen in another editor a moment ago
  e.make();
  EXPECT_EQ(e.core->colorsInUse(), builtin(8));
  EXPECT_EQ(e.store.saveDue, 0u);
  EXPECT_EQ(test::readAll(e.storeFile()), themes::storeToJson(builtin(8), {}));
}

TEST(ThemeApply, ApplySetsColoursSendsTheTextEveryTimeAndSavesTheStoreOnceAfterABurst) {
  ThemedEditor e;
  e.make();
  e.model.themesSent.clear();
  e.paintStaticLayer();  // the static layer is current

  e.core->applyTheme(builtin(2), false);
  EXPECT_EQ(e.core->colorsInUse(), builtin(2));
  EXPECT_EQ(e.core->role(themes::ColorRole::Panel),
            themes::opaque(builtin(2)[themes::ColorRole::Panel]));
  EXPECT_TRUE(e.core->staticLayerStale());
  EXPECT_EQ(e.window.wholeRepaints, 1);
  EXPECT_EQ(e.store.current, builtin(2));
  EXPECT_EQ(e.store.saveDue, e.clock.now() + 400);

  e.tick(300);
  e.core->applyTheme(builtin(4), false);  // a further change moves the deadline
  e.tick(300);
  EXPECT_FALSE(std::filesystem::exists(e.storeFile()));
  e.tick(100);
  EXPECT_EQ(test::readAll(e.storeFile()), themes::storeToJson(builtin(4), {}));
  EXPECT_EQ(e.store.saveDue, 0u);

  // The same colours again: the instance hears of them again, the store schedules nothing.
  e.core->applyTheme(builtin(4), true);
  EXPECT_EQ(e.store.saveDue, 0u);
  EXPECT_EQ(e.model.themesSent,
            (std::vector<std::string>{colorsToJson(builtin(2)), colorsToJson(builtin(4)), colorsToJson(builtin(4))}));
  EXPECT_EQ(e.model.theme, colorsToJson(builtin(4)));
}

TEST(ThemeApply, DestructionWritesAPendingSave) {
  ThemedEditor e;
  e.make();
  e.core->applyTheme(builtin(6), false);
  e.core.reset();
  EXPECT_EQ(test::readAll(e.storeFile()), themes::storeToJson(builtin(6), {}));
  EXPECT_EQ(e.store.saveDue, 0u);
}

TEST(ThemeApply, TheModelsThemeIsTakenOverWhenItsChangeCounterMoves) {
  ThemedEditor e;
  e.model.theme = colorsToJson(builtin(1));
  e.make();
  e.tick(50);  // the first tick sees the counter for the first time
  e.model.themesSent.clear();
  e.window.clear();
  e.paintStaticLayer();  // the static layer is current

  // A new text without a counter change is not looked at.
  e.model.theme = colorsToJson(builtin(9));
  e.tick(50);
  EXPECT_EQ(e.core->colorsInUse(), builtin(1));

  e.model.changes++;
  e.tick(50);
  EXPECT_EQ(e.core->colorsInUse(), builtin(9));
  EXPECT_TRUE(e.core->staticLayerStale());
  EXPECT_GE(e.window.wholeRepaints, 1);
  EXPECT_TRUE(e.model.themesSent.empty());
  EXPECT_EQ(e.store.current, builtin(0));  // the store is the user's, not the project's
  EXPECT_EQ(e.store.saveDue, 0u);

  // A text that is not a theme is answered with the editor's own.
  e.model.theme = "{\"panel\":";
  e.model.changes++;
  e.tick(50);
  EXPECT_EQ(e.core->colorsInUse(), builtin(9));
  EXPECT_EQ(e.model.themesSent, std::vector<std::string>{colorsToJson(builtin(9))});

  // The colours in use, whatever the counter says, redraw nothing.
  e.paintStaticLayer();  // the static layer is current
  e.model.theme = colorsToJson(builtin(9));
  e.model.changes++;
  e.tick(50);
  EXPECT_FALSE(e.core->staticLayerStale());
}

// The theme editor window shows changes made elsewhere (menus, the model), never its own back to itself.
TEST(ThemeApply, TheThemeEditorIsRefreshedForChangesMadeElsewhere) {
  ThemedEditor e;
  e.model.theme = colorsToJson(builtin(1));
  e.make();
  int refreshes = 0;
  e.core->refreshThemeEditor = [&] { ++refreshes; };
  e.core->applyTheme(builtin(2), false);
  EXPECT_EQ(refreshes, 1);
  e.core->applyTheme(builtin(3), true);
  EXPECT_EQ(refreshes, 1);
  e.tick(50);
  e.model.theme = colorsToJson(builtin(3));  // the model holds what the editor shows: no change
  e.model.changes++;
  e.tick(50);
  EXPECT_EQ(refreshes, 1);
  e.model.theme = colorsToJson(builtin(5));
  e.model.changes++;
  e.tick(50);
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(e.core->colorsInUse(), builtin(5));
}

}  // namespace
}  // namespace vey
