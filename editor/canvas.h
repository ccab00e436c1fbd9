// The drawing seam of the editor: the few shape operations the panel needs, in canvas units, with a GDI+
// back end for the product and a recorder for tests. Colours are 32-bit ARGB.
#pragma once

#include <cstdint>

#include "editor/geometry.h"
#include "editor/text_path_cache.h"

namespace vey {

struct PointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

class Canvas {
public:
  virtual ~Canvas() = default;
  virtual void fillRect(const RectF& r, std::uint32_t argb) = 0;
  virtual void strokeRect(const RectF& r, float pen, std::uint32_t argb) = 0;
  virtual void line(float x1, float y1, float x2, float y2, float pen, std::uint32_t argb) = 0;
  // A rounded rectangle filled with a vertical gradient from `top` at r.y to `bottom` at r.y + r.h.
  virtual void fillRoundRectGradient(const RectF& r, float radius, std::uint32_t top, std::uint32_t bottom) = 0;
  virtual void strokeRoundRect(const RectF& r, float radius, float pen, std::uint32_t argb) = 0;
  virtual void fillRoundRect(const RectF& r, float radius, std::uint32_t argb) = 0;
  virtual void fillEllipse(const RectF& r, std::uint32_t argb) = 0;
  // Ellipses that do not overlap, all in one colour: the same as filling each, which a back end may do in
  // one call.
  virtual void fillEllipses(const RectF* rects, int count, std::uint32_t argb) {
    for (int i = 0; i < count; ++i) fillEllipse(rects[i], argb);
  }
  virtual void strokeEllipse(const RectF& r, float pen, std::uint32_t argb) = 0;
  // An ellipse filled from `centre` at the point (cx, cy) to `surround` at its edge.
  virtual void fillEllipseRadial(const RectF& r, float cx, float cy, std::uint32_t centre, std::uint32_t surround) = 0;
  // Open lines with round caps and joins: a polyline, or cubic Béziers (3k + 1 points).
  virtual void polyline(const PointF* points, int count, float pen, std::uint32_t argb) = 0;
  virtual void beziers(const PointF* points, int count, float pen, std::uint32_t argb) = 0;
  // A text outline filled at an offset (tx, ty), clipped to a box.
  virtual void fillText(const TextPath& text, float tx, float ty, const RectF& clip, std::uint32_t argb) = 0;
};

}  // namespace vey
