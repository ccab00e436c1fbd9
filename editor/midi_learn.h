// MIDI learn: the mode, the selected parameter, each learnable parameter's rectangle (the union of its
// controls, smallest on top), and the controller each parameter has learnt, as the model last gave them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "editor/control.h"
#include "editor/geometry.h"
#include "plugin/param_text.h"

namespace vey {

class EditorCore;

class MidiLearn {
public:
  explicit MidiLearn(EditorCore& core) : core_(core) {}
  void buildRects(const std::vector<Control>& controls);

  bool active() const { return active_; }
  int selected() const { return selected_; }  // -1: none
  const RectF& rect(int id) const { return rects_[static_cast<std::size_t>(id)]; }
  const std::vector<int>& order() const { return order_; }  // parameters with a rectangle, largest first
  std::int32_t cc(int id) const { return ccs_[static_cast<std::size_t>(id)]; }
  std::int32_t lastCc() const { return lastCc_; }  // the last code seen from the model

  // Entering reads every parameter's controller and the model's last code (which is then not taken).
  void setMode(bool on);
  int paramAt(float x, float y) const;  // the topmost learnable parameter at (x, y), or -1
  void select(int id);
  // A click in learn mode: selects the parameter under it; a double click also clears its controller.
  bool click(float x, float y, bool doubleClick);  // false: no learnable control there
  // The timer's poll: a new controller code is learnt by the selected parameter.
  void poll();

private:
  EditorCore& core_;
  bool active_ = false;
  int selected_ = -1;
  std::array<RectF, kParamCount> rects_{};
  std::vector<int> order_;
  std::array<std::int32_t, kParamCount> ccs_{};
  std::int32_t lastCc_ = 0;
};

}  // namespace vey
