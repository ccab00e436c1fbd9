// The drawing seam of the editor: the few shape operations the panel needs, in canvas units, with a GDI+
// back end for the product and a recorder for tests. Colours are 32-bit ARGB.
#pragma once

#include <cstdint>

#include "editor/geometry.h"
#include "editor/text_path_cache.h"

namespace vey {

class Canvas {
public:
  virtual ~Canvas() = default;
  virtual void fillRect(const RectF& r, std::uint32_t argb) = 0;
  virtual void strokeRect(const RectF& r, float pen, std::uint32_t argb) = 0;
  virtual void line(float x1, float y1, float x2, float y2, float pen, std::uint32_t argb) = 0;
  // A rounded rectangle filled with a vertical gradient from `top` at r.y to `bottom` at r.y + r.h.
  virtual void fillRoundRectGradient(const RectF& r, float radius, std::uint32_t top, std::uint32_t bottom) = 0;
  virtual void strokeRoundRect(const RectF& r, float radius, float pen, std::uint32_t argb) = 0;
  // A text outline filled at an offset (tx, ty), clipped to a box.
  virtual void fillText(const TextPath& text, float tx, float ty, const RectF& clip, std::uint32_t argb) = 0;
};

}  // namespace vey
