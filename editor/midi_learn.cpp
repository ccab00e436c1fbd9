// MIDI learn's selection, clearing and capture of controllers.
#include "editor/midi_learn.h"

#include "editor/editor_core.h"
#include "editor/panel_layout.h"
#include "vst/string_convert.h"

namespace vey {

// Leaves order_ sorted from the largest rectangle to the smallest, which paramAt relies on.
void MidiLearn::buildRects(const std::vector<Control>& controls) { buildLearnRects(controls, rects_, order_); }

// Drops the selection both on entering and on leaving. Without paramMidiCc every parameter reads
// as 0, no controller.
void MidiLearn::setMode(bool on) {
  const EditorHostApi& api = core_.hostApi;
  active_ = on;
  selected_ = -1;
  if (on) {
    // Taking the current code as seen keeps poll from learning a controller that was moved before
    // the mode began.
    if (api.lastMidiCc) lastCc_ = api.lastMidiCc(api.context);
    for (int i = 0; i < kParamCount; ++i)
      ccs_[static_cast<std::size_t>(i)] = api.paramMidiCc ? api.paramMidiCc(api.context, i) : 0;
  }
  core_.invalidateAll();
}

// Walks from the smallest rectangle to the largest, so a small control lying over a larger one
// gets the click.
int MidiLearn::paramAt(float x, float y) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if (contains(rects_[static_cast<std::size_t>(*it)], x, y)) return *it;
  return -1;
}

// Repaints both the old and the new rectangle; -1 just clears the selection.
void MidiLearn::select(int id) {
  if (selected_ >= 0 && selected_ < kParamCount) core_.invalidateCanvasRect(rects_[static_cast<std::size_t>(selected_)]);
  if (id >= 0 && id < kParamCount) core_.invalidateCanvasRect(rects_[static_cast<std::size_t>(id)]);
  selected_ = id;
}

bool MidiLearn::click(float x, float y, bool doubleClick) {
  const EditorHostApi& api = core_.hostApi;
  const int p = paramAt(x, y);
  if (p < 0) return false;
  select(p);
  // A double click clears the parameter's controller.
  if (doubleClick) {
    // A reference, so setting it to 0 below also updates the table that poll compares with.
    std::int32_t& cc = ccs_[static_cast<std::size_t>(p)];
    if (cc != 0 && api.setParamMidiCc) {
      api.setParamMidiCc(api.context, p, 0);
      const char* name = api.paramName ? api.paramName(api.context, p) : nullptr;
      core_.setStatus(u"MIDI LEARN: " + vst::utf8ToUtf16(apiText(name)) + u" cleared", 1500);
    }
    cc = 0;
    core_.invalidateCanvasRect(rects_[static_cast<std::size_t>(p)]);
  }
  return true;
}

void MidiLearn::poll() {
  const EditorHostApi& api = core_.hostApi;
  if (!active_ || !api.lastMidiCc) return;
  const std::int32_t code = api.lastMidiCc(api.context);
  if (code <= 0 || code == lastCc_) return;
  // A code counts as seen even when it is not taken, so the same move again is ignored.
  lastCc_ = code;
  const std::int32_t cc = code & 0x7F;
  // In ccs_ 0 stands for no controller, and MIDI reserves 120 to 127 for channel mode messages, so
  // neither can be learnt. A controller the parameter already has is not sent again.
  if (selected_ < 0 || selected_ >= kParamCount || cc < 1 || cc > 119 || cc == ccs_[selected_] || !api.setParamMidiCc)
    return;
  api.setParamMidiCc(api.context, selected_, cc);
  ccs_[selected_] = cc;
  core_.invalidateCanvasRect(rects_[selected_]);
  const char* name = api.paramName ? api.paramName(api.context, selected_) : nullptr;
  core_.setStatus(u"MIDI LEARN: " + vst::utf8ToUtf16(apiText(name)) + u" = CC " + decimal(cc), 1500);
}

}  // namespace vey
