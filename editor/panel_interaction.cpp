// The panel's pointer rules: clicks by control type, the knob drag, the wheel with its target lock,
// hover tracking and the value popups. Every model call is skipped when absent.
#include "editor/panel_interaction.h"

#include <algorithm>

#include "editor/browser_draw.h"
#include "editor/editor_core.h"
#include "editor/panel_draw.h"
#include "plugin/param_text.h"

namespace vey {

namespace p = tv::param;

namespace {

// Panel zones and browser button zones share the one integer in hoverZone_, so a number added here
// must differ from each zone in kBrowserButtons.
enum HoverZone { None = 0, PrevProgram = 3, NextProgram = 4, WriteButton = 5, MenuButton = 6, ExitLearn = 8 };

RectF hoverZoneRect(int zone) {
  switch (zone) {
    case PrevProgram: return displayButtonRect(DisplayButton::PrevProgram);
    case NextProgram: return displayButtonRect(DisplayButton::NextProgram);
    case WriteButton: return displayButtonRect(DisplayButton::WriteButton);
    case MenuButton: return displayButtonRect(DisplayButton::MenuButton);
    // The same area as the literal tests in onMouseDown and updateHover: 558 + 186 = 744 and 488 +
    // 24 = 512. Change them together.
    case ExitLearn: return RectF{558, 488, 186, 24};
    default:
      for (const browser::BrowserButton& b : browser::kBrowserButtons)
        if (b.zone == zone) return b.box;
      return RectF{};
  }
}

// Points on the right and bottom edges count as inside.
bool holdsClosed(const RectF& r, float x, float y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

// Popup cell order to parameter value: the third cell sets 5, not 2.
constexpr int kLfoTypeOrder[6] = {0, 1, 5, 2, 3, 4};

}  // namespace

HostParamRange hostParamRange(const EditorHostApi& api, int id) {
  HostParamRange r;
  if (api.paramRange) api.paramRange(api.context, id, &r.min, &r.max, &r.reset);
  return r;
}

// Walks from the last control to the first, so the one added later wins where two overlap. The
// first hit decides the press, and true comes back only when a drag has begun.
bool PanelInteraction::pressControl(float x, float y, bool doubleClick, int screenX, int screenY) {
  const EditorHostApi& api = core_.hostApi;
  const std::vector<Control>& controls = core_.controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const Control& c = *it;
    if (c.param < 0 || !contains(c.rect, x, y)) continue;
    const int id = c.param;
    switch (c.type) {
      case ControlType::ValueDisplay:
        if (id == p::kChorusType || id == p::kEffectType || id == p::kDelayType) {
          openPopup(id);
          return false;
        }
        // Relies on the controller ids being consecutive. A double click passes this test and
        // resets the value below.
        if (!doubleClick && id >= p::kCtrlSrc1 && id <= p::kCtrlAssign2) {  // the controller source and destination menus
          core_.showParameterMenu(id, screenX, screenY);
          return false;
        }
        // The remaining value displays drag and reset just as knobs do.
        [[fallthrough]];
      case ControlType::Knob:
        if (doubleClick) {
          core_.setParamValue(id, hostParamRange(api, id).reset);
          return false;
        }
        // The start value and position stay fixed for the whole drag. The edit begun here stays
        // open in the host until endDrag, so a caller that gets true must see to the release.
        dragParam_ = id;
        dragStartY_ = y;
        dragStartValue_ = core_.getParam(id);
        if (api.beginParamEdit) api.beginParamEdit(api.context, id);
        core_.showParamStatus(id);
        return true;
      case ControlType::Toggle:
      case ControlType::SectionSwitch:
        // A value other than 0 counts as on and becomes 0. Without paramValue the state is unknown
        // and the press sets 1.
        core_.setParamValue(id, !api.paramValue || core_.getParam(id) == 0 ? 1 : 0);
        return false;
      case ControlType::StepButton:
        core_.stepParam(id, 1);
        return false;
      case ControlType::WaveOption:
        if (id == p::kLfo1Type || id == p::kLfo2Type) openPopup(id);
        else core_.setParamValue(id, c.value);
        return false;
      case ControlType::Option:
        core_.setParamValue(id, c.value);
        return false;
      case ControlType::Label:
        return false;
    }
  }
  return false;
}

// Works out each value from the press, not from the last move, so rounding errors don't add up.
// With a range of 0..127 and a start value of 20, 60 units upwards give 60 * 127 / 180 = 42.3, so
// 62; with fine, 60 * 127 / 900 = 8.5 gives 28.
void PanelInteraction::dragTo(float y, bool fine) {
  if (dragParam_ < 0) return;
  const EditorHostApi& api = core_.hostApi;
  const HostParamRange r = hostParamRange(api, dragParam_);
  const float range = static_cast<float>(std::max(r.max - r.min, 1));
  const float divisor = fine ? 900.0f : 180.0f;
  // The upper bound is at least r.min because std::clamp is undefined when its bounds are
  // reversed.
  const std::int32_t v =
      std::clamp(dragStartValue_ + nearest((static_cast<double>(dragStartY_) - y) * range / divisor), r.min,
                 std::max(r.min, r.max));
  // Most small moves round to the value already set; leaving here spares the host and the repaint.
  if (v == core_.getParam(dragParam_) || !api.setParamValue) return;
  api.setParamValue(api.context, dragParam_, v);
  core_.onParamChanged(dragParam_);
  core_.showParamStatus(dragParam_);
}

// Clearing dragParam_ makes a second call return false, so the host gets one end for each begin.
bool PanelInteraction::endDrag() {
  if (dragParam_ < 0) return false;
  const EditorHostApi& api = core_.hostApi;
  if (api.endParamEdit) api.endParamEdit(api.context, dragParam_);
  dragParam_ = -1;
  return true;
}

int PanelInteraction::wheelTarget(float x, float y) const {
  if (core_.browser().isOpen() && x >= 6 && x < 764 && y >= 34 && y < 478) return x < 196 ? -2 : -3;
  if (core_.midiLearn().active()) return -1;
  // Over the popup's cells the wheel does nothing, so a control hidden beneath isn't changed.
  if (popupParam_ >= 0) {
    const ValuePopup p = popupLayout();
    if (x >= p.x && y >= p.y && x < p.x + static_cast<float>(p.columnCount) * p.cellWidth &&
        y < p.y + static_cast<float>(p.cellsPerColumn) * p.cellHeight)
      return -1;
  }
  const std::vector<Control>& controls = core_.controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const Control& c = *it;
    if (c.param < 0 || !holdsClosed(c.rect, x, y)) continue;
    switch (c.type) {
      case ControlType::ValueDisplay: return c.param >= p::kCtrlSrc1 && c.param <= p::kCtrlAssign2 ? -1 : c.param;
      case ControlType::Option: return c.param == p::kModEnvDest || c.param == p::kSubOctave ? c.param : -1;
      case ControlType::Knob:
      case ControlType::WaveOption: return c.param;
      // The topmost hit ends the search even if it takes no wheel; what lies under it isn't tried.
      default: return -1;
    }
  }
  return -1;
}

void PanelInteraction::wheel(int steps, float x, float y) {
  const EditorHostApi& api = core_.hostApi;
  const int t = wheelTarget(x, y);
  const std::uint64_t now = core_.clock.now();
  bool blocked = false;
  // Notches over a different target are dropped until there is a pause of 300 ms. After a notch on
  // A at 1000, notches over B at 1200 and 1450 are dropped, and one at 1750 makes B the target.
  if (now - wheelLockTime_ >= 300) wheelLockTarget_ = t;
  else blocked = t != wheelLockTarget_;
  // Dropped notches restart the wait too.
  wheelLockTime_ = now;
  if (t == -1 || blocked) return;
  if (t < 0) {
    core_.browser().browserWheel(t, steps);
    return;
  }
  const bool inverted = api.mouseWheelInverted && api.mouseWheelInverted(api.context);
  const std::int32_t cur = core_.getParam(t);
  // One step per call, however large steps is.
  const int step = (steps > 0) != inverted ? 1 : -1;
  const tv::ParamInfo& row = paramInfoOf(t);
  // A current value outside the table's range starts from the nearer end.
  std::int32_t v = std::clamp(cur, row.minValue, row.maxValue);
  const std::int32_t c = v + step;
  if (t == p::kChorusType) {  // the chorus type skips its third value, as its popup does
    if (row.minValue < 3 && v == 3) v = 2;
    std::int32_t n = v + step;
    // Upwards 2 goes to 4, and downwards 4 goes to 2.
    if (n == 3) n = step < 0 ? 2 : 4;
    if (n >= row.minValue && n <= row.maxValue) v = n;
  } else if (c >= row.minValue && c <= row.maxValue) {
    v = c;
  }
  if (v != cur) core_.setParamValue(t, v);
}

// Tests areas from the top layer down, as a press does: popup, browser, display row, then
// controls. The first that applies returns, so one thing at most is highlighted.
void PanelInteraction::updateHover(float x, float y) {
  if (popupParam_ >= 0) {
    const int h = popupValueAt(x, y);
    if (h != popupHover_) {
      popupHover_ = h;
      invalidatePopup();
    }
    setHover(-1, None);
    return;
  }
  if (core_.browser().isOpen() && x >= 6 && x < 764 && y >= 34 && y < 478) {
    setHover(-1, browser::browserButtonAt(core_.browser().writeMode(), x, y));
    return;
  }
  const bool learning = core_.midiLearn().active();
  if (learning && x >= 558 && x < 744 && y >= 488 && y < 512) return setHover(-1, ExitLearn);
  const bool row = y >= 484 && y <= 554;
  if (row && x >= 492 && x < 542 && y < 518) return setHover(-1, WriteButton);
  if (row && x >= 492 && x < 542 && y >= 522) return setHover(-1, MenuButton);
  if (row && y >= 495 && y < 515 && x >= 420 && x < 448) return setHover(-1, PrevProgram);
  if (row && y >= 495 && y < 515 && x >= 449 && x < 473) return setHover(-1, NextProgram);
  if (learning) return setHover(-1, None);
  const std::vector<Control>& controls = core_.controls();
  for (std::size_t i = controls.size(); i-- > 0;) {
    const Control& c = controls[i];
    if (c.param < 0 || !contains(c.rect, x, y)) continue;
    // Types that don't light up are passed over and the walk goes on, unlike in pressControl.
    if (c.type == ControlType::Toggle || c.type == ControlType::StepButton || c.type == ControlType::SectionSwitch)
      return setHover(static_cast<int>(i), None);
  }
  setHover(-1, None);
}

// Repaints both the old and the new place, so it must run before the fields are overwritten. Moves
// within one control return at once.
void PanelInteraction::setHover(int index, int zone) {
  if (index == hoverControl_ && zone == hoverZone_) return;
  const std::vector<Control>& controls = core_.controls();
  for (int i : {hoverControl_, index})
    if (i >= 0 && i < static_cast<int>(controls.size()))
      core_.invalidateCanvasRect(controlRepaintRect(controls[static_cast<std::size_t>(i)]));
  for (int z : {hoverZone_, zone})
    if (z != None) core_.invalidateCanvasRect(hoverZoneRect(z));
  hoverControl_ = index;
  hoverZone_ = zone;
}

void PanelInteraction::leave() {
  setHover(-1, None);
  if (popupHover_ >= 0) {
    popupHover_ = -1;
    invalidatePopup();
  }
}

// Nothing is cached: the layout is rebuilt from popupParam_ and the control's rectangle on each
// call. Empty values mean there is no popup to draw or hit.
PanelInteraction::ValuePopup PanelInteraction::popupLayout() const {
  ValuePopup p;
  if (popupParam_ < 0) return p;
  const std::vector<Control>& controls = core_.controls();
  const auto display = std::find_if(controls.begin(), controls.end(), [&](const Control& c) {
    return c.param == popupParam_ && (c.type == ControlType::ValueDisplay || c.type == ControlType::WaveOption);
  });
  if (display == controls.end()) return p;
  const tv::ParamInfo& row = paramInfoOf(std::min(popupParam_, kVolumeTextId));
  for (int k = 0; k <= row.maxValue - row.minValue; ++k) {
    int v = row.minValue + k;
    if (popupParam_ == p::kLfo1Type || popupParam_ == p::kLfo2Type) {
      if (k >= 6) break;
      v = kLfoTypeOrder[k];
    }
    if (popupParam_ == p::kChorusType && v == 3) continue;
    p.values.push_back(v);
  }
  p.cellsPerColumn = popupParam_ == p::kEffectType ? 5 : 3;
  // Rounds up: six values at three per column give (6 + 3 - 1) / 3 = 2 columns.
  p.columnCount = static_cast<int>((p.values.size() + static_cast<std::size_t>(p.cellsPerColumn) - 1) /
                                   static_cast<std::size_t>(p.cellsPerColumn));
  p.cellWidth = display->rect.w;
  p.x = display->rect.x;
  p.y = display->rect.y + display->rect.h + 0.5f;
  return p;
}

// Cells run down each column first. In an LFO popup with cells 26 by 17, a point 30 right and 40
// down is column 1, row 2, so index 5, which is value 4.
int PanelInteraction::popupValueAt(float x, float y) const {
  const ValuePopup p = popupLayout();
  // Must precede the casts, which cut towards zero and would put a point just left of or above the
  // popup into cell 0.
  if (p.values.empty() || x < p.x || y < p.y) return -1;
  const int column = static_cast<int>((x - p.x) / p.cellWidth), row = static_cast<int>((y - p.y) / p.cellHeight);
  if (row >= p.cellsPerColumn || column >= p.columnCount) return -1;
  const std::size_t i = static_cast<std::size_t>(column * p.cellsPerColumn + row);
  // The last column may be partly filled; its blank cells give -1.
  return i < p.values.size() ? p.values[i] : -1;
}

// Needs popupParam_ still set, so callers that close or replace a popup call this first. The
// margin is 8 at the sides, 6 above and 10 below.
void PanelInteraction::invalidatePopup() {
  const ValuePopup p = popupLayout();
  if (p.values.empty()) return;
  core_.invalidateCanvasRect(RectF{p.x - 8, p.y - 6, static_cast<float>(p.columnCount) * p.cellWidth + 16,
                                   static_cast<float>(p.cellsPerColumn) * p.cellHeight + 16});
}

void PanelInteraction::openPopup(int id) {
  if (popupParam_ >= 0) invalidatePopup();
  popupParam_ = id;
  popupHover_ = -1;
  setHover(-1, None);
  invalidatePopup();
}

void PanelInteraction::closePopup() {
  if (popupParam_ < 0) return;
  invalidatePopup();
  popupParam_ = -1;
  popupHover_ = -1;
}

void PanelInteraction::pressPopup(float x, float y) {
  // Read before closePopup, which clears the id that both values depend on.
  const int id = popupParam_, value = popupValueAt(x, y);
  closePopup();
  if (value >= 0) {
    core_.setParamValue(id, value);
    // setParamValue reports only a changed value; this also shows the status when the current
    // value is picked again.
    core_.showParamStatus(id);
  }
}

void PanelInteraction::viewGone() {
  endDrag();
  popupParam_ = -1;
  popupHover_ = -1;
}

}  // namespace vey
