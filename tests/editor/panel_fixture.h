// A panel on fake seams for the drawing and input tests: the fake model with ranges and an edit log.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/editor_core.h"
#include "editor/recording_canvas.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/fake_text.h"

namespace vey::test {

// The model's edit calls in order: "begin 19", "set 19 70", "end 19".
inline std::vector<std::string>& editLog() {
  static std::vector<std::string> log;
  return log;
}

struct Panel {
  test::FakeModel model;
  test::FakeClock clock;
  test::FakeSettings settings;
  test::FakeWindow window;
  std::unique_ptr<EditorCore> core;

  Panel() {
    EditorHostApi api = model.api();
    editLog().clear();
    api.beginParamEdit = [](SynthEditorCore*, std::int32_t id) { editLog().push_back("begin " + std::to_string(id)); };
    api.endParamEdit = [](SynthEditorCore*, std::int32_t id) { editLog().push_back("end " + std::to_string(id)); };
    api.setParamValue = [](SynthEditorCore* c, std::int32_t id, std::int32_t v) {
      editLog().push_back("set " + std::to_string(id) + " " + std::to_string(v));
      reinterpret_cast<FakeModel*>(c)->params[static_cast<std::size_t>(id)] = v;
    };
    // 0..127 by default; parameter 24 is two-state, parameter 5 has a single value.
    api.paramRange = [](SynthEditorCore*, std::int32_t id, std::int32_t* min, std::int32_t* max, std::int32_t* reset) {
      *min = id == 5 ? 10 : 0;
      *max = id == 24 ? 1 : id == 5 ? 10 : id == 78 ? 9 : 127;
      *reset = id == 19 ? 100 : 0;
    };
    core = std::make_unique<EditorCore>(api, clock, settings);
    auto shaper = std::make_unique<test::FakeShaper>();
    shaper->unitWidth = 1;  // every text fits its box
    core->textPaths = std::make_unique<TextPathCache>(std::move(shaper));
  }
  const Control& control(int param, ControlType type, int value = 0) const {
    for (const Control& c : core->controls())
      if (c.param == param && c.type == type && c.value == value) return c;
    throw std::logic_error("no such control");
  }
  RecordingCanvas draw(const Control& c, bool dynamic, bool highlighted = false) {
    RecordingCanvas canvas;
    if (dynamic) drawControl(*core, canvas, c, highlighted);
    else drawControlStatic(*core, canvas, c);
    return canvas;
  }
};

}  // namespace vey::test
