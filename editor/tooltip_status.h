// The status line (the display's second line while a message shows) and the one tooltip the editor
// shows: asked for at a point, shown 500 ms later by the timer or at once within 5 s of hiding one.
#pragma once

#include <cstdint>
#include <string>

#include "editor/geometry.h"

namespace vey {

class EditorCore;

class TooltipStatus {
public:
  explicit TooltipStatus(EditorCore& core) : core_(core) {}

  const std::u16string& statusText() const { return statusText_; }
  std::uint64_t statusExpiry() const { return statusExpiry_; }  // 0: shown until replaced
  // A message for `durationMs`; an empty text clears the line.
  void setStatus(std::u16string text, std::uint64_t durationMs);

  const std::u16string& tooltipText() const { return tooltipText_; }
  bool tooltipVisible() const { return tooltipVisible_; }
  int tooltipKey() const { return tooltipKey_; }  // what the tooltip belongs to (a bank row), -1: nothing
  std::uint64_t tooltipShowAt() const { return tooltipShowAt_; }  // 0: none waits
  // A tooltip asked for at (x, y): shown 500 ms later by the timer, or at once within 5 s of hiding one.
  void requestTooltip(int key, std::u16string text, float x, float y);
  // A tooltip shown now, without the wait.
  void showTooltip(int key, std::u16string text, float x, float y);
  // Hides a shown tooltip (opening the quick reshow window) and cancels a waiting one.
  void hideTooltip();
  // Hides it and forgets its text: a press, a key, the wheel.
  void dismissTooltip();
  // Forgets everything about it; `key` is what the pointer is over now (-1: nothing).
  void resetTooltip(int key = -1);
  // The tooltip's box in canvas units; empty without a text or outlines.
  RectF tooltipRect() const;
  // The timer's duties: an expired message goes, a waiting tooltip shows.
  void onTimer(std::uint64_t now);

private:
  EditorCore& core_;
  std::u16string statusText_;
  std::uint64_t statusExpiry_ = 0;
  int tooltipKey_ = -1;
  std::u16string tooltipText_;
  float anchorX_ = 0, anchorY_ = 0;
  std::uint64_t tooltipShowAt_ = 0;
  bool tooltipVisible_ = false;
  std::uint64_t reshowUntil_ = 0;
};

}  // namespace vey
