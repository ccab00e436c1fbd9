// The editor's size: the content scale, the user's logical width (the "windowsEditorWidth" setting and the
// instance's zoom), the view rectangle, the corner grip's drag, and the bookkeeping that tells the host's
// answers to the editor's own requests from the user's resizes.
#pragma once

#include <cstdint>
#include <utility>

#include "editor/geometry.h"

namespace vey {

class EditorCore;
class EditorWindow;

class EditorSizing {
public:
  // Reads the instance's zoom (or else the saved width, pushing it as the zoom) and sizes the view.
  explicit EditorSizing(EditorCore& core);

  float contentScale() const { return contentScale_; }
  std::int32_t editorWidth() const { return editorWidth_; }  // logical, as last saved or read
  const WindowRect& rect() const { return rect_; }
  // Canvas units to view pixels, per axis.
  std::pair<float, float> scale() const;
  bool gripDragging() const { return gripDragging_; }
  std::int32_t gripRequestWidth() const { return gripRequestWidth_; }  // pixels asked for, -1: none waits
  std::int32_t gripRequestLogical() const { return gripRequestLogical_; }
  std::int32_t ownRequestWidth() const { return ownRequestWidth_; }
  std::int32_t pendingWidthSave() const { return pendingWidthSave_; }  // -1: nothing waits
  std::uint64_t pendingWidthSaveDue() const { return pendingWidthSaveDue_; }

  std::int32_t logicalWidth(std::int64_t pixels) const;
  std::int32_t scaledWidth(std::int32_t logical) const;
  static WindowRect viewRectForWidth(std::int32_t pixels);
  void pushEditorZoom();
  void saveEditorWidth(std::int32_t logical);
  void flushPendingWidth(bool force);
  void requestResize(std::int32_t logical);
  void endGripDrag();
  // The corner grip: a single press in its corner starts a drag (only with a host frame), each move asks
  // the host for a size, the release saves the width once.
  bool gripPress(float canvasX, float canvasY, std::int32_t screenX);
  void gripMove(std::int32_t screenX);
  bool setContentScaleFactor(float factor);  // false: invalid argument
  // A size the editor asks for itself (a scale change, a fit to the screen): the host's answer is not the
  // user's width. Without a window and frame the rectangle takes it at once.
  void requestOwnWidth(std::int32_t pixels);
  // The largest logical width whose view fits the pixels given at this scale; the smallest when none does.
  std::int32_t fittedWidth(std::int64_t areaWidth, std::int64_t areaHeight) const;
  void checkSizeConstraint(WindowRect& r) const;
  void onSize(const WindowRect& r);
  // A new window: the host's first answers are not the user's, and a view too large for the monitor's
  // work area is fitted to it.
  void attached(EditorWindow& window);

private:
  EditorCore& core_;
  float contentScale_ = 1.0f;
  std::int32_t editorWidth_;
  WindowRect rect_;
  bool gripDragging_ = false;
  std::int32_t gripStartX_ = 0;      // screen x at the grip press
  std::int64_t gripStartWidth_ = 0;  // view width in pixels at the press
  std::int32_t gripRequestWidth_ = -1;
  std::int32_t gripRequestLogical_ = 0;
  std::int32_t ownRequestWidth_ = -1;
  std::uint64_t ownResizeDeadline_ = 0;
  std::int32_t pendingWidthSave_ = -1;
  std::uint64_t pendingWidthSaveDue_ = 0;
};

}  // namespace vey
