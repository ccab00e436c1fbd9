// Input in canvas units as the core routes it: a press goes to the popup, the grip, the header link, the
// browser, MIDI learn, the display row, the menus and then the panel's controls; moves, releases, the
// wheel and keys likewise. Parameter edits go through the host table and are skipped when absent.
#include <algorithm>

#include "editor/editor_core.h"
#include "editor/key_codes.h"
#include "editor/menus.h"

namespace vey {

void EditorCore::setParamValue(int id, std::int32_t value) {
  if (!hostApi.paramRange || !hostApi.beginParamEdit || !hostApi.setParamValue || !hostApi.endParamEdit) return;
  const HostParamRange r = hostParamRange(hostApi, id);
  const std::int32_t v = std::clamp(value, r.min, std::max(r.min, r.max));
  const std::int32_t old = getParam(id);
  hostApi.beginParamEdit(hostApi.context, id);
  hostApi.setParamValue(hostApi.context, id, v);
  hostApi.endParamEdit(hostApi.context, id);
  onParamChanged(id);
  if (v != old) showParamStatus(id);
}

void EditorCore::stepParam(int id, int delta) {
  const HostParamRange r = hostParamRange(hostApi, id);
  std::int32_t n = getParam(id) + delta;
  if (n > r.max) n = r.min;
  else if (n < r.min) n = r.max;
  setParamValue(id, n);
}

bool EditorCore::onMouseDown(float x, float y, bool doubleClick) {
  tips_.dismissTooltip();
  if (panel_.popupParam() >= 0) {
    panel_.pressPopup(x, y);
    return false;
  }
  // The grip follows the pointer on the screen; a press there holds the mouse until the release.
  if (!doubleClick && sizing_.gripPress(x, y, window ? window->cursorScreenPos().first : 0)) return true;
  if (inHeaderLink(x, y)) {
    openWithShell(kProjectPageUrl);
    return false;
  }
  if (browser_.isOpen() && x >= 6 && x < 764 && y >= 34 && y < 478) {
    browser_.browserClick(x, y, doubleClick);
    return false;
  }
  if (learn_.active() && x >= 558 && x < 744 && y >= 488 && y < 512) {
    learn_.setMode(false);
    return false;
  }
  if (y >= 484 && y <= 554 && browser_.displayRowClick(x, y)) return false;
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
  if (learn_.active() && learn_.click(x, y, doubleClick)) return false;
  return panel_.pressControl(x, y, doubleClick, screenX, screenY);
}

void EditorCore::onMouseMove(float x, float y, bool fine) {
  browser_.updateBrowserTooltip(x, y);
  panel_.updateHover(x, y);
  if (browser_.slotDrag().active) return browser_.trackSlotDrag(x, y);
  if (sizing_.gripDragging()) return sizing_.gripMove(window ? window->cursorScreenPos().first : 0);
  panel_.dragTo(y, fine);
}

bool EditorCore::onMouseUp() {
  if (browser_.slotDrag().active) {
    browser_.endSlotDrag(true);  // releases the capture itself
    return false;
  }
  return panel_.endDrag();
}

void EditorCore::onMouseLeave() {
  panel_.leave();
  browser_.updateBrowserTooltip(-1, -1);
}

void EditorCore::onMouseWheel(int steps, float x, float y) {
  if (steps == 0) return;
  tips_.dismissTooltip();
  panel_.wheel(steps, x, y);
}

void EditorCore::setMidiLearnMode(bool on) {
  if (on && browser_.isOpen()) browser_.closeBrowser();
  learn_.setMode(on);
}

bool EditorCore::handleKey(Key key, bool commandHeld) {
  tips_.dismissTooltip();
  if (commandHeld) return false;
  if (key == Key::Escape) {
    if (panel_.popupParam() >= 0) {
      panel_.closePopup();
      return true;
    }
    if (browser_.slotDrag().active) {
      browser_.endSlotDrag(false);
      return true;
    }
    if (browser_.isOpen()) {
      browser_.closeBrowser();
      return true;
    }
    if (learn_.active()) {
      learn_.setMode(false);
      return true;
    }
    return false;
  }
  if (!browser_.isOpen()) return false;
  return browser_.browserKey(key);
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

}  // namespace vey
