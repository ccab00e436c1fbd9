// The status line's expiry and the tooltip's delay, quick reshow and box.
#include "editor/tooltip_status.h"

#include <algorithm>

#include "editor/editor_core.h"

namespace vey {

// An empty text sets the expiry to 0, which onTimer reads as nothing to expire, and ignores
// durationMs. Clearing an already empty line returns early and asks for no repaint.
void TooltipStatus::setStatus(std::u16string text, std::uint64_t durationMs) {
  if (text.empty() && statusText_.empty()) return;
  statusExpiry_ = text.empty() ? 0 : core_.clock.now() + durationMs;
  statusText_ = std::move(text);
  core_.invalidateCanvasRect(kStatusBox);
}

void TooltipStatus::requestTooltip(int key, std::u16string text, float x, float y) {
  const std::uint64_t now = core_.clock.now();
  if (now < reshowUntil_) return showTooltip(key, std::move(text), x, y);
  tooltipKey_ = key;
  tooltipText_ = std::move(text);
  anchorX_ = x;
  anchorY_ = y;
  tooltipShowAt_ = now + 500;
}

void TooltipStatus::showTooltip(int key, std::u16string text, float x, float y) {
  tooltipKey_ = key;
  tooltipText_ = std::move(text);
  anchorX_ = x;
  anchorY_ = y;
  tooltipShowAt_ = 0;
  tooltipVisible_ = true;
  core_.invalidateCanvasRect(tooltipRect());
}

// The box is invalidated while the text and anchor still describe it; dismissTooltip and
// resetTooltip clear them only after this call. Cancelling a tooltip that was still waiting does
// not open the reshow window.
void TooltipStatus::hideTooltip() {
  tooltipShowAt_ = 0;
  if (!tooltipVisible_) return;
  core_.invalidateCanvasRect(tooltipRect());
  tooltipVisible_ = false;
  reshowUntil_ = core_.clock.now() + 5000;
}

void TooltipStatus::dismissTooltip() {
  hideTooltip();
  tooltipText_.clear();
}

void TooltipStatus::resetTooltip(int key) {
  hideTooltip();
  tooltipKey_ = key;
  tooltipText_.clear();
  anchorX_ = anchorY_ = 0;
}

// With a 100-wide text b is 114, so an anchor at x 700 gives x 652 rather than 710. An anchor at y
// 530 puts the box above, at 507, since 565 exceeds 556. The lower bound of 4 is applied last, so
// it wins for a text too wide to fit.
RectF TooltipStatus::tooltipRect() const {
  if (tooltipText_.empty() || !core_.textPaths) return RectF{};
  const TextPath p = core_.textPaths->lookup(tooltipText_, 10.8f, 770, TextFont::Sans);
  const float b = (p.path ? p.bounds.w : 0) + 14;
  const float x = std::max(std::min(766 - b, anchorX_ + 10), 4.0f);
  float y = anchorY_ + 35 > 556 ? anchorY_ - 23 : anchorY_ + 18;
  y = std::max(y, 4.0f);
  return RectF{x - 3, y - 3, b + 6, 25};
}

void TooltipStatus::onTimer(std::uint64_t now) {
  if (statusExpiry_ != 0 && now >= statusExpiry_) setStatus(u"", 1500);
  if (tooltipShowAt_ != 0 && now >= tooltipShowAt_) {
    tooltipShowAt_ = 0;
    tooltipVisible_ = true;
    core_.invalidateCanvasRect(tooltipRect());
  }
}

}  // namespace vey
