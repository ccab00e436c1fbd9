// The panel's pointer state: the knob drag (its parameter, press position and value), the wheel's target
// lock, the hovered control or zone, and the open value popup with its hovered cell.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/geometry.h"
#include "plugin/editor_host_api.h"

namespace vey {

class EditorCore;

// A parameter's range and reset value from the host; 0..127, reset 0 without a range call.
struct HostParamRange {
  std::int32_t min = 0, max = 127, reset = 0;
};
HostParamRange hostParamRange(const EditorHostApi& api, int id);

class PanelInteraction {
public:
  explicit PanelInteraction(EditorCore& core) : core_(core) {}

  // A press on the panel's controls (after everything above them had its turn): true when a knob drag
  // starts and the view should capture the mouse. Menus open at the screen point given.
  bool pressControl(float x, float y, bool doubleClick, int screenX, int screenY);
  // The knob drag: a move sets the value from the vertical distance (finer with `fine`); the release
  // closes the edit gesture. endDrag answers whether a drag was running.
  int dragParam() const { return dragParam_; }  // -1: no drag
  void dragTo(float y, bool fine);
  bool endDrag();

  // The wheel: -1 nothing, -2 the bank list, -3 the slot grid, else a parameter. Within 300 ms of the
  // last notch the wheel stays with its target.
  int wheelTarget(float x, float y) const;
  void wheel(int steps, float x, float y);

  int hoverControl() const { return hoverControl_; }  // index into the controls, -1: none
  int hoverZone() const { return hoverZone_; }        // a display-row or browser button, 0: none
  void updateHover(float x, float y);
  void setHover(int index, int zone);
  void leave();  // the pointer left the view

  // Value popups of the type displays and the LFO type buttons.
  struct ValuePopup {
    float x = 0, y = 0, cellWidth = 0, cellHeight = 17;
    int cellsPerColumn = 1, columnCount = 0;
    std::vector<int> values;
  };
  int popupParam() const { return popupParam_; }  // -1: no popup
  int popupHover() const { return popupHover_; }
  ValuePopup popupLayout() const;
  int popupValueAt(float x, float y) const;
  void openPopup(int id);
  void closePopup();
  void invalidatePopup();
  // A press while the popup is open: a cell sets its value; anywhere else only closes it.
  void pressPopup(float x, float y);

  // The view goes: a knob held closes its gesture, so none stays open in the host; the popup goes.
  void viewGone();

private:
  EditorCore& core_;
  int dragParam_ = -1;  // knob drag: parameter, canvas y and value at the press
  float dragStartY_ = 0;
  std::int32_t dragStartValue_ = 0;
  int wheelLockTarget_ = -1;
  std::uint64_t wheelLockTime_ = 0;
  int hoverControl_ = -1;
  int hoverZone_ = 0;
  int popupParam_ = -1, popupHover_ = -1;
};

}  // namespace vey
