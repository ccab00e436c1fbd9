// The editor's size rules: the saved width and the instance's zoom, the content scale, the grip's drag,
// and which of the host's answers count as the user's resize.
#include "editor/editor_sizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/editor_core.h"
#include "storage/settings.h"

namespace vey {

namespace {

// Converts widths between logical units and view pixels and derives heights in the ratio 770 to
// 560. Requests go to the host through resizeView and sizes come back in onSize, which compares
// them with ownRequestWidth_ and gripRequestWidth_ before it takes a change for the user's. A
// user's width waits in pendingWidthSave_ until flushPendingWidth stores it, while the end of a
// grip drag stores its width at once. Both paths end in saveEditorWidth, which also updates the
// host's zoom.
int clampInt(std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); }

}  // namespace

EditorSizing::EditorSizing(EditorCore& core) : core_(core) {
  const EditorHostApi& api = core_.hostApi;
  const int zoom = api.instanceEditorZoom ? api.instanceEditorZoom(api.context) : 0;
  if (zoom > 0) {
    // A zoom of 10000 stands for a logical width of 770, so 12500 gives 962.5, rounded to 963 and
    // then clamped. pushEditorZoom turns 963 into 12506, which reads as 963 again.
    editorWidth_ = clampInt(nearest(zoom * 770.0 / 10000.0), kMinEditorWidth, kMaxEditorWidth);
  } else {
    editorWidth_ = readEditorWidthSetting(core_.settings.read(kSettingEditorWidth), kDefaultEditorWidth,
                                          kMinEditorWidth, kMaxEditorWidth);
    pushEditorZoom();
  }
  rect_ = viewRectForWidth(scaledWidth(editorWidth_));
}

std::pair<float, float> EditorSizing::scale() const {
  return {static_cast<float>(std::max<std::int64_t>(rect_.width(), 1)) / kCanvasWidth,
          static_cast<float>(std::max<std::int64_t>(rect_.height(), 1)) / kCanvasHeight};
}

void EditorSizing::attached(EditorWindow& window) {
  ownResizeDeadline_ = core_.clock.now() + 1000;
  // A width still waiting from before this window is dropped unsaved. requestOwnWidth tests
  // core_.window, not the parameter, so the request below reaches the host only when core_.window
  // is already set.
  pendingWidthSave_ = -1;
  // A width saved on a larger screen: the host is asked for one that fits this monitor, as the editor's
  // own request, so the user's setting stays.
  if (const auto area = window.workArea();
      area && core_.frame && (rect_.width() > area->first || rect_.height() > area->second))
    requestOwnWidth(scaledWidth(fittedWidth(area->first, area->second)));
}

std::int32_t EditorSizing::logicalWidth(std::int64_t pixels) const {
  const float logical = static_cast<float>(pixels) / contentScale_;
  return clampInt(nearest(logical), kMinEditorWidth, kMaxEditorWidth);
}

std::int32_t EditorSizing::scaledWidth(std::int32_t logical) const {
  return nearestF(static_cast<float>(logical) * contentScale_);
}

WindowRect EditorSizing::viewRectForWidth(std::int32_t pixels) {
  return WindowRect{0, 0, pixels, nearest(pixels * 560.0 / 770.0)};
}

void EditorSizing::pushEditorZoom() {
  if (core_.hostApi.setInstanceEditorZoom)
    core_.hostApi.setInstanceEditorZoom(core_.hostApi.context, nearest(editorWidth_ * 10000.0 / 770.0));
}

void EditorSizing::saveEditorWidth(std::int32_t logical) {
  editorWidth_ = logical;
  if (logical >= kMinEditorWidth && logical <= kMaxEditorWidth)
    core_.settings.write(kSettingEditorWidth, std::to_string(logical));
  pushEditorZoom();
}

void EditorSizing::flushPendingWidth(bool force) {
  if (pendingWidthSave_ >= 0 && (force || core_.clock.now() >= pendingWidthSaveDue_)) {
    saveEditorWidth(pendingWidthSave_);
    pendingWidthSave_ = -1;
  }
}

void EditorSizing::requestResize(std::int32_t logical) {
  if (!core_.frame) return;
  gripRequestLogical_ = std::clamp(logical, kMinEditorWidth, kMaxEditorWidth);
  const std::int32_t lo = nearestF(kMinEditorWidth * contentScale_);
  const std::int32_t hi = nearestF(kMaxEditorWidth * contentScale_);
  const std::int32_t pixels = std::clamp(nearestF(gripRequestLogical_ * contentScale_), lo, std::max(lo, hi));
  // Recorded before the call, so an onSize that arrives while resizeView is still running can
  // match it; a refusal takes it back.
  gripRequestWidth_ = pixels;
  if (!core_.frame->resizeView(viewRectForWidth(pixels))) gripRequestWidth_ = -1;
}

void EditorSizing::endGripDrag() {
  gripDragging_ = false;
  gripRequestWidth_ = -1;
  // A width left waiting would overwrite the one saved below at the next flush.
  pendingWidthSave_ = -1;
  saveEditorWidth(logicalWidth(rect_.width()));
}

bool EditorSizing::gripPress(float canvasX, float canvasY, std::int32_t screenX) {
  if (canvasX < 748 || canvasY < 538 || !core_.frame) return false;
  gripStartX_ = screenX;
  gripStartWidth_ = rect_.width();
  gripDragging_ = true;
  return true;
}

void EditorSizing::gripMove(std::int32_t screenX) {
  if (!gripDragging_) return;
  // Measured from the press, not from the previous move, so rounding errors do not add up. From
  // 1540 pixels at scale 2, a move of 100 pixels asks for 1640 / 2 = 820.
  requestResize(nearest((double(screenX) + double(gripStartWidth_) - gripStartX_) / contentScale_));
}

bool EditorSizing::setContentScaleFactor(float factor) {
  // Not a number, infinite or not above 0: nothing a size can be made from.
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  if (std::fabs(factor - contentScale_) < 0.001f) return true;
  // Must run before contentScale_ changes, since logicalWidth divides by the old scale: 770 pixels
  // at scale 1 become 1155 at 1.5.
  const std::int32_t logical = core_.window ? logicalWidth(rect_.width()) : editorWidth_;
  contentScale_ = factor;
  requestOwnWidth(nearestF(static_cast<float>(logical) * factor));
  return true;
}

void EditorSizing::requestOwnWidth(std::int32_t pixels) {
  const WindowRect size = viewRectForWidth(pixels);
  if (core_.window && core_.frame) {
    // The deadline covers answers that miss the requested width by more than a pixel: until it
    // passes, onSize queues no width as the user's.
    ownResizeDeadline_ = core_.clock.now() + 1000;
    ownRequestWidth_ = pixels;
    if (!core_.frame->resizeView(size)) ownRequestWidth_ = -1;
  } else {
    rect_ = size;
  }
}

std::int32_t EditorSizing::fittedWidth(std::int64_t areaWidth, std::int64_t areaHeight) const {
  // Both limits count: with these widths in range, an area of 1000 by 560 at scale 1 refuses 771,
  // whose height rounds to 561, and takes 770.
  for (std::int32_t logical = kMaxEditorWidth; logical > kMinEditorWidth; --logical) {
    const WindowRect size = viewRectForWidth(scaledWidth(logical));
    if (size.width() <= areaWidth && size.height() <= areaHeight) return logical;
  }
  return kMinEditorWidth;
}

void EditorSizing::checkSizeConstraint(WindowRect& r) const {
  const std::int64_t lo = nearestF(kMinEditorWidth * contentScale_);
  const std::int64_t hi = std::max<std::int64_t>(lo, nearestF(kMaxEditorWidth * contentScale_));
  const std::int64_t w = std::clamp(r.width(), lo, hi);
  r.right = saturate32(std::int64_t(r.left) + w);
  r.bottom = saturate32(std::int64_t(r.top) + nearest(static_cast<double>(w) * 560.0 / 770.0));
}

void EditorSizing::onSize(const WindowRect& r) {
  const std::int64_t oldWidth = rect_.width();
  const std::int64_t newWidth = r.width();
  rect_ = r;
  if (core_.window) core_.window->moveTo(saturate32(rect_.width()), saturate32(rect_.height()));
  if (ownRequestWidth_ >= 0 && std::llabs(ownRequestWidth_ - newWidth) <= 1) {
    ownRequestWidth_ = -1;
    return;
  }
  if (gripDragging_) return;
  if (gripRequestWidth_ >= 0 && std::llabs(gripRequestWidth_ - newWidth) <= 1) {
    gripRequestWidth_ = -1;
    pendingWidthSave_ = -1;
    // Saves the logical width asked for, not one computed back from pixels: at scale 0.5, 771
    // becomes 386 pixels, which would read as 772.
    saveEditorWidth(gripRequestLogical_);
    return;
  }
  const std::uint64_t now = core_.clock.now();
  if (newWidth != oldWidth && core_.window && now >= ownResizeDeadline_) {
    pendingWidthSave_ = logicalWidth(newWidth);
    // Each further width change moves the due time on, so a run of resizes is stored once, after
    // 400 clock units without a change, unless a flush is forced.
    pendingWidthSaveDue_ = now + 400;
  }
}

}  // namespace vey
