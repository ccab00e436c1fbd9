// The window's events: pixel positions become canvas units, and what the window must do afterwards
// (capture, release, the cursor, the focus) is answered from the editor's state.
#include <algorithm>

#include "editor/editor_core.h"

namespace vey {

int gripZone(float scale) { return std::max(nearest(22.0 * scale), 8); }

std::pair<float, float> EditorCore::canvasPoint(int x, int y) const {
  const auto [sx, sy] = sizing_.scale();
  return {static_cast<float>(x) / sx, static_cast<float>(y) / sy};
}

bool EditorCore::onPointerDown(int x, int y, bool doubleClick) {
  if (browser_.isOpen() && window) window->takeFocus();
  const auto [cx, cy] = canvasPoint(x, y);
  const bool capture = onMouseDown(cx, cy, doubleClick);
  return capture && !doubleClick;
}

void EditorCore::onPointerMove(int x, int y, bool fine) {
  const auto [cx, cy] = canvasPoint(x, y);
  onMouseMove(cx, cy, fine);
}

EditorCore::PointerRelease EditorCore::onPointerUp(bool captureLost) {
  PointerRelease answer;
  // Losing the capture cancels a slot drag; only the release drops it.
  if (captureLost && browser_.slotDrag().active) {
    browser_.endSlotDrag(false);
    return answer;
  }
  if (sizing_.gripDragging()) {
    sizing_.endGripDrag();
    answer.gripEnded = answer.releaseCapture = true;
  }
  // A lost capture ends a knob drag too, so its edit gesture is always closed.
  if (onMouseUp() && !captureLost) answer.releaseCapture = true;
  return answer;
}

void EditorCore::onWheel(int steps, int x, int y) {
  if (steps == 0) return;
  const auto [cx, cy] = canvasPoint(x, y);
  onMouseWheel(steps, cx, cy);
}

void EditorCore::onContextMenu(bool fromKeyboard, int x, int y, int screenX, int screenY) {
  // A request while a value popup is open only closes the popup.
  if (panel_.popupParam() >= 0) {
    panel_.closePopup();
    return;
  }
  // From the keyboard the request has no point of its own: the main menu gets it as it came, (-1, -1).
  if (fromKeyboard) {
    showMainMenu(-1, -1);
    return;
  }
  // Over the open browser the library menu answers; elsewhere the main menu.
  const auto [cx, cy] = canvasPoint(x, y);
  if (!showLibraryMenu(cx, cy, screenX, screenY)) showMainMenu(screenX, screenY);
}

std::optional<DragCursor> EditorCore::slotDragCursor() const {
  if (browser_.slotDrag().active && browser_.slotDrag().moved) return browser_.dragCursor();
  return std::nullopt;
}

PointerShape EditorCore::pointerShapeAt(int x, int y, int clientWidth, int clientHeight) const {
  const auto [sx, sy] = sizing_.scale();
  // The hand over whatever a click acts on: a hovered button or zone, the header link, a learnable control.
  const auto [cx, cy] = canvasPoint(x, y);
  if (panel_.hoverZone() != 0 || panel_.hoverControl() >= 0 || inHeaderLink(cx, cy) ||
      (learn_.active() && !browser_.isOpen() && learn_.paramAt(cx, cy) >= 0))
    return PointerShape::Hand;
  if (x >= clientWidth - gripZone(sx) && y >= clientHeight - gripZone(sy)) return PointerShape::SizeCorner;
  return PointerShape::Default;
}

std::optional<PixelBox> EditorCore::nameFieldBox() const {
  if (!(browser_.isOpen() && browser_.writeMode())) return std::nullopt;
  const WindowRect& rect = sizing_.rect();
  // In double, as the field was always placed: a float scale could put it a pixel off.
  const double sx = static_cast<double>(std::max<std::int64_t>(rect.width(), 1)) / kCanvasWidth;
  const double sy = static_cast<double>(std::max<std::int64_t>(rect.height(), 1)) / kCanvasHeight;
  return PixelBox{static_cast<int>(300 * sx), static_cast<int>(38 * sy), static_cast<int>(200 * sx),
                  static_cast<int>(19 * sy)};
}

void EditorCore::paintStaticLayer(Canvas& canvas) {
  dirtyRect_ = RectF{0, 0, kCanvasWidth, kCanvasHeight};
  drawStaticLayer(canvas);
  backgroundDirty_ = false;
}

void EditorCore::paintDynamicLayer(Canvas& canvas, const RectF& dirty) {
  dirtyRect_ = dirty;
  drawDynamicLayer(canvas);
  dirtyRect_ = RectF{0, 0, kCanvasWidth, kCanvasHeight};
}

void EditorCore::paintAll(Canvas& canvas) {
  dirtyRect_ = RectF{0, 0, kCanvasWidth, kCanvasHeight};
  drawStaticLayer(canvas);
  drawDynamicLayer(canvas);
}

}  // namespace vey
