// Panel input in canvas units: clicks by control type, knob drags, the wheel with its target lock,
// value popups, hover tracking and MIDI-learn selection. Every model call is skipped when absent.
#include <algorithm>
#include <cmath>

#include "editor/browser_draw.h"
#include "editor/editor_core.h"
#include "editor/key_codes.h"
#include "editor/menus.h"
#include "editor/panel_draw.h"
#include "plugin/param_text.h"
#include "vst/string_convert.h"

namespace vey {

namespace p = tv::param;

namespace {

enum HoverZone { None = 0, PrevProgram = 3, NextProgram = 4, WriteButton = 5, MenuButton = 6, ExitLearn = 8 };

RectF hoverZoneRect(int zone) {
  switch (zone) {
    case PrevProgram: return displayButtonRect(DisplayButton::PrevProgram);
    case NextProgram: return displayButtonRect(DisplayButton::NextProgram);
    case WriteButton: return displayButtonRect(DisplayButton::WriteButton);
    case MenuButton: return displayButtonRect(DisplayButton::MenuButton);
    case ExitLearn: return RectF{558, 488, 186, 24};
    default:
      for (const browser::BrowserButton& b : browser::kBrowserButtons)
        if (b.zone == zone) return b.box;
      return RectF{};
  }
}

bool holds(const RectF& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }
bool holdsClosed(const RectF& r, float x, float y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

struct Range {
  std::int32_t min = 0, max = 127, reset = 0;
};

Range rangeOf(const EditorHostApi& api, int id) {
  Range r;
  if (api.paramRange) api.paramRange(api.context, id, &r.min, &r.max, &r.reset);
  return r;
}

constexpr int kLfoTypeOrder[6] = {0, 1, 5, 2, 3, 4};

}  // namespace

void EditorCore::setParamValue(int id, std::int32_t value) {
  if (!hostApi.paramRange || !hostApi.beginParamEdit || !hostApi.setParamValue || !hostApi.endParamEdit) return;
  const Range r = rangeOf(hostApi, id);
  const std::int32_t v = std::clamp(value, r.min, std::max(r.min, r.max));
  const std::int32_t old = getParam(id);
  hostApi.beginParamEdit(hostApi.context, id);
  hostApi.setParamValue(hostApi.context, id, v);
  hostApi.endParamEdit(hostApi.context, id);
  if (id >= 0 && id < kPolledParamCount) paramCache[static_cast<std::size_t>(id)] = getParam(id);
  invalidateParam(id);
  if (id == popupParam) invalidatePopup();
  if (v != old) showParamStatus(id);
}

void EditorCore::stepParam(int id, int delta) {
  const Range r = rangeOf(hostApi, id);
  std::int32_t n = getParam(id) + delta;
  if (n > r.max) n = r.min;
  else if (n < r.min) n = r.max;
  setParamValue(id, n);
}

void EditorCore::hideTooltip() {
  tooltipShowAt = 0;
  if (!tooltipVisible) return;
  invalidateCanvasRect(tooltipRect());
  tooltipVisible = false;
  tooltipReshowUntil = clock.now() + 5000;
}

bool EditorCore::onMouseDown(float x, float y, bool doubleClick) {
  hideTooltip();
  tooltipText.clear();
  if (popupParam >= 0) {
    const int id = popupParam, value = popupValueAt(x, y);
    closePopup();
    if (value >= 0) {
      setParamValue(id, value);
      showParamStatus(id);
    }
    return false;
  }
  // The grip follows the pointer on the screen; a press there holds the mouse until the release.
  if (!doubleClick && gripPress(x, y, window ? window->cursorScreenPos().first : 0)) return true;
  if (inHeaderLink(x, y)) {
    openWithShell(kProjectPageUrl);
    return false;
  }
  if (browserOpen && x >= 6 && x < 764 && y >= 34 && y < 478) {
    browserClick(x, y, doubleClick);
    return false;
  }
  if (learnMode && x >= 558 && x < 744 && y >= 488 && y < 512) {
    learnMode = false;
    learnParam = -1;
    invalidateAll();
    return false;
  }
  if (y >= 484 && y <= 554 && displayRowClick(x, y)) return false;
  // Menus open where the pointer is.
  const auto [screenX, screenY] = window ? window->cursorScreenPos() : std::pair<int, int>{0, 0};
  if (y >= 518 && y <= 554 && x >= 492 && x < 542) {  // the display row's menu button
    showMainMenu(screenX, screenY);
    return false;
  }
  if (x < 100 && y < 32) {  // the header corner
    showThemeMenu(screenX, screenY);
    return false;
  }
  if (learnMode && learnClick(x, y, doubleClick)) return false;
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const Control& c = *it;
    if (c.param < 0 || !holds(c.rect, x, y)) continue;
    const int id = c.param;
    switch (c.type) {
      case ControlType::ValueDisplay:
        if (id == p::kChorusType || id == p::kEffectType || id == p::kDelayType) {
          openPopup(id);
          return false;
        }
        if (!doubleClick && id >= p::kCtrlSrc1 && id <= p::kCtrlAssign2) {  // the controller source and destination menus
          showParameterMenu(id, screenX, screenY);
          return false;
        }
        [[fallthrough]];
      case ControlType::Knob:
        if (doubleClick) {
          setParamValue(id, rangeOf(hostApi, id).reset);
          return false;
        }
        dragParam = id;
        dragStartY = y;
        dragStartValue = getParam(id);
        if (hostApi.beginParamEdit) hostApi.beginParamEdit(hostApi.context, id);
        showParamStatus(id);
        return true;
      case ControlType::Toggle:
      case ControlType::SectionSwitch:
        setParamValue(id, !hostApi.paramValue || getParam(id) == 0 ? 1 : 0);
        return false;
      case ControlType::StepButton:
        stepParam(id, 1);
        return false;
      case ControlType::WaveOption:
        if (id == p::kLfo1Type || id == p::kLfo2Type) openPopup(id);
        else setParamValue(id, c.value);
        return false;
      case ControlType::Option:
        setParamValue(id, c.value);
        return false;
      case ControlType::Label:
        return false;
    }
  }
  return false;
}

void EditorCore::onMouseMove(float x, float y, bool fine) {
  updateHover(x, y);
  if (slotDrag.active) return trackSlotDrag(x, y);
  if (resizeDragging) return gripMove(window ? window->cursorScreenPos().first : 0);
  if (dragParam < 0) return;
  const Range r = rangeOf(hostApi, dragParam);
  const float range = static_cast<float>(std::max(r.max - r.min, 1));
  const float divisor = fine ? 900.0f : 180.0f;
  const std::int32_t v =
      std::clamp(dragStartValue + nearest((static_cast<double>(dragStartY) - y) * range / divisor), r.min,
                 std::max(r.min, r.max));
  if (v == getParam(dragParam) || !hostApi.setParamValue) return;
  hostApi.setParamValue(hostApi.context, dragParam, v);
  if (dragParam < kPolledParamCount) paramCache[static_cast<std::size_t>(dragParam)] = getParam(dragParam);
  invalidateParam(dragParam);
  if (dragParam == popupParam) invalidatePopup();
  showParamStatus(dragParam);
}

bool EditorCore::onMouseUp() {
  if (slotDrag.active) {
    endSlotDrag(true);  // releases the capture itself
    return false;
  }
  if (dragParam < 0) return false;
  if (hostApi.endParamEdit) hostApi.endParamEdit(hostApi.context, dragParam);
  dragParam = -1;
  return true;
}

void EditorCore::onMouseLeave() {
  setHover(-1, None);
  if (popupHover >= 0) {
    popupHover = -1;
    invalidatePopup();
  }
  updateBrowserTooltip(-1, -1);
}

int EditorCore::wheelTarget(float x, float y) {
  if (browserOpen && x >= 6 && x < 764 && y >= 34 && y < 478) return x < 196 ? -2 : -3;
  if (learnMode) return -1;
  if (popupParam >= 0) {
    const ValuePopup p = popupLayout();
    if (x >= p.x && y >= p.y && x < p.x + static_cast<float>(p.columnCount) * p.cellWidth &&
        y < p.y + static_cast<float>(p.cellsPerColumn) * p.cellHeight)
      return -1;
  }
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const Control& c = *it;
    if (c.param < 0 || !holdsClosed(c.rect, x, y)) continue;
    switch (c.type) {
      case ControlType::ValueDisplay: return c.param >= p::kCtrlSrc1 && c.param <= p::kCtrlAssign2 ? -1 : c.param;
      case ControlType::Option: return c.param == p::kModEnvDest || c.param == p::kSubOctave ? c.param : -1;
      case ControlType::Knob:
      case ControlType::WaveOption: return c.param;
      default: return -1;
    }
  }
  return -1;
}

void EditorCore::onMouseWheel(int steps, float x, float y) {
  if (steps == 0) return;
  hideTooltip();
  tooltipText.clear();
  const int t = wheelTarget(x, y);
  const std::uint64_t now = clock.now();
  bool blocked = false;
  if (now - wheelLockTime >= 300) wheelLockTarget = t;
  else blocked = t != wheelLockTarget;
  wheelLockTime = now;
  if (t == -1 || blocked) return;
  if (t < 0) {
    browserWheel(t, steps);
    return;
  }
  const bool inverted = hostApi.mouseWheelInverted && hostApi.mouseWheelInverted(hostApi.context);
  const std::int32_t cur = getParam(t);
  const int step = (steps > 0) != inverted ? 1 : -1;
  const tv::ParamInfo& row = paramInfoOf(t);
  std::int32_t v = std::clamp(cur, row.minValue, row.maxValue);
  const std::int32_t c = v + step;
  if (t == 64) {
    if (row.minValue < 3 && v == 3) v = 2;
    std::int32_t n = v + step;
    if (n == 3) n = step < 0 ? 2 : 4;
    if (n >= row.minValue && n <= row.maxValue) v = n;
  } else if (c >= row.minValue && c <= row.maxValue) {
    v = c;
  }
  if (v != cur) setParamValue(t, v);
}

void EditorCore::updateHover(float x, float y) {
  updateBrowserTooltip(x, y);
  if (popupParam >= 0) {
    const int h = popupValueAt(x, y);
    if (h != popupHover) {
      popupHover = h;
      invalidatePopup();
    }
    setHover(-1, None);
    return;
  }
  if (browserOpen && x >= 6 && x < 764 && y >= 34 && y < 478) {
    setHover(-1, browser::browserButtonAt(writeMode, x, y));
    return;
  }
  if (learnMode && x >= 558 && x < 744 && y >= 488 && y < 512) return setHover(-1, ExitLearn);
  const bool row = y >= 484 && y <= 554;
  if (row && x >= 492 && x < 542 && y < 518) return setHover(-1, WriteButton);
  if (row && x >= 492 && x < 542 && y >= 522) return setHover(-1, MenuButton);
  if (row && y >= 495 && y < 515 && x >= 420 && x < 448) return setHover(-1, PrevProgram);
  if (row && y >= 495 && y < 515 && x >= 449 && x < 473) return setHover(-1, NextProgram);
  if (learnMode) return setHover(-1, None);
  for (std::size_t i = controls.size(); i-- > 0;) {
    const Control& c = controls[i];
    if (c.param < 0 || !holds(c.rect, x, y)) continue;
    if (c.type == ControlType::Toggle || c.type == ControlType::StepButton || c.type == ControlType::SectionSwitch)
      return setHover(static_cast<int>(i), None);
  }
  setHover(-1, None);
}

void EditorCore::setHover(int index, int zone) {
  if (index == hoverControl && zone == hoverZone) return;
  for (int i : {hoverControl, index})
    if (i >= 0 && i < static_cast<int>(controls.size()))
      invalidateCanvasRect(controlRepaintRect(controls[static_cast<std::size_t>(i)]));
  for (int z : {hoverZone, zone})
    if (z != None) invalidateCanvasRect(hoverZoneRect(z));
  hoverControl = index;
  hoverZone = zone;
}

EditorCore::ValuePopup EditorCore::popupLayout() const {
  ValuePopup p;
  if (popupParam < 0) return p;
  const auto display = std::find_if(controls.begin(), controls.end(), [&](const Control& c) {
    return c.param == popupParam && (c.type == ControlType::ValueDisplay || c.type == ControlType::WaveOption);
  });
  if (display == controls.end()) return p;
  const tv::ParamInfo& row = paramInfoOf(std::min(popupParam, kVolumeTextId));
  for (int k = 0; k <= row.maxValue - row.minValue; ++k) {
    int v = row.minValue + k;
    if (popupParam == p::kLfo1Type || popupParam == p::kLfo2Type) {
      if (k >= 6) break;
      v = kLfoTypeOrder[k];
    }
    if (popupParam == p::kChorusType && v == 3) continue;
    p.values.push_back(v);
  }
  p.cellsPerColumn = popupParam == p::kEffectType ? 5 : 3;
  p.columnCount = static_cast<int>((p.values.size() + static_cast<std::size_t>(p.cellsPerColumn) - 1) /
                                   static_cast<std::size_t>(p.cellsPerColumn));
  p.cellWidth = display->rect.w;
  p.x = display->rect.x;
  p.y = display->rect.y + display->rect.h + 0.5f;
  return p;
}

int EditorCore::popupValueAt(float x, float y) const {
  const ValuePopup p = popupLayout();
  if (p.values.empty() || x < p.x || y < p.y) return -1;
  const int column = static_cast<int>((x - p.x) / p.cellWidth), row = static_cast<int>((y - p.y) / p.cellHeight);
  if (row >= p.cellsPerColumn || column >= p.columnCount) return -1;
  const std::size_t i = static_cast<std::size_t>(column * p.cellsPerColumn + row);
  return i < p.values.size() ? p.values[i] : -1;
}

void EditorCore::invalidatePopup() {
  const ValuePopup p = popupLayout();
  if (p.values.empty()) return;
  invalidateCanvasRect(RectF{p.x - 8, p.y - 6, static_cast<float>(p.columnCount) * p.cellWidth + 16,
                             static_cast<float>(p.cellsPerColumn) * p.cellHeight + 16});
}

void EditorCore::openPopup(int id) {
  if (popupParam >= 0) invalidatePopup();
  popupParam = id;
  popupHover = -1;
  setHover(-1, None);
  invalidatePopup();
}

void EditorCore::closePopup() {
  if (popupParam < 0) return;
  invalidatePopup();
  popupParam = -1;
  popupHover = -1;
}

int EditorCore::learnParamAt(float x, float y) const {
  for (auto it = learnOrder.rbegin(); it != learnOrder.rend(); ++it)
    if (holds(learnRects[static_cast<std::size_t>(*it)], x, y)) return *it;
  return -1;
}

bool EditorCore::learnClick(float x, float y, bool doubleClick) {
  const int p = learnParamAt(x, y);
  if (p < 0) return false;
  selectLearnParam(p);
  // A double click clears the parameter's controller.
  if (doubleClick) {
    std::int32_t& cc = learnCc[static_cast<std::size_t>(p)];
    if (cc != 0 && hostApi.setParamMidiCc) {
      hostApi.setParamMidiCc(hostApi.context, p, 0);
      const char* name = hostApi.paramName ? hostApi.paramName(hostApi.context, p) : nullptr;
      setStatus(u"MIDI LEARN: " + vst::utf8ToUtf16(name ? name : "") + u" cleared", 1500);
    }
    cc = 0;
    invalidateCanvasRect(learnRects[static_cast<std::size_t>(p)]);
  }
  return true;
}

void EditorCore::selectLearnParam(int id) {
  if (learnParam >= 0 && learnParam < kParamCount) invalidateCanvasRect(learnRects[static_cast<std::size_t>(learnParam)]);
  if (id >= 0 && id < kParamCount) invalidateCanvasRect(learnRects[static_cast<std::size_t>(id)]);
  learnParam = id;
}

void EditorCore::setMidiLearnMode(bool on) {
  if (on && browserOpen) closeBrowser();
  learnMode = on;
  learnParam = -1;
  if (on) {
    if (hostApi.lastMidiCc) lastLearnCc = hostApi.lastMidiCc(hostApi.context);
    for (int i = 0; i < kParamCount; ++i)
      learnCc[static_cast<std::size_t>(i)] = hostApi.paramMidiCc ? hostApi.paramMidiCc(hostApi.context, i) : 0;
  }
  invalidateAll();
}

}  // namespace vey

namespace vey {

bool EditorCore::handleKey(Key key, bool commandHeld) {
  hideTooltip();
  tooltipText.clear();
  if (commandHeld) return false;
  if (key == Key::Escape) {
    if (popupParam >= 0) {
      closePopup();
      return true;
    }
    if (slotDrag.active) {
      endSlotDrag(false);
      return true;
    }
    if (browserOpen) {
      closeBrowser();
      return true;
    }
    if (learnMode) {
      learnMode = false;
      learnParam = -1;
      invalidateAll();
      return true;
    }
    return false;
  }
  if (!browserOpen) return false;
  return browserKey(key);
}

void EditorCore::requestTooltip(int key, std::u16string text, float x, float y) {
  tooltipKey = key;
  tooltipText = std::move(text);
  tooltipAnchorX = x;
  tooltipAnchorY = y;
  const std::uint64_t now = clock.now();
  if (now < tooltipReshowUntil) {
    tooltipShowAt = 0;
    tooltipVisible = true;
    invalidateCanvasRect(tooltipRect());
  } else {
    tooltipShowAt = now + 500;
  }
}

bool EditorCore::onKeyDown(char16_t, std::int16_t keyCode, std::int16_t modifiers) {
  if (modifiers & 0x0E) return false;  // Alt, Command or Control; Shift alone is allowed
  Key key = Key::Other;
  switch (keyCode) {
    case kHostKeyReturn:
    case kHostKeyEnter: key = Key::Enter; break;
    case kHostKeyEscape: key = Key::Escape; break;
    case kHostKeyLeft: key = Key::Left; break;
    case kHostKeyUp: key = Key::Up; break;
    case kHostKeyRight: key = Key::Right; break;
    case kHostKeyDown: key = Key::Down; break;
    default: return false;
  }
  return handleKey(key, false);
}

void EditorCore::closeBrowser() {
  // A slot drag held in the browser ends as Escape ends it: nothing is dropped in a browser no longer shown.
  if (slotDrag.active) endSlotDrag(false);
  browserOpen = false;
  writeMode = false;
  browser.writeMode = false;
  if (browser.selectedBank == browser::kNewUserBank) browser.selectedBank = browser::kNoBank;
  resetTooltip();
  if (window) window->browserChanged(false);
  invalidateAll();
}

}  // namespace vey
