// Canvas geometry shared by the editor's portable parts: rectangles in canvas units and the editor's
// rounding rule (nearest, halves away from zero), saturating at the 32-bit range for host-given values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vey {

struct RectF {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};

// A view rectangle in window pixels, as the host gives it.
struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t width() const { return std::int64_t(right) - left; }
  std::int64_t height() const { return std::int64_t(bottom) - top; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// x rounded to the nearest integer, halves away from zero; NaN gives 0 and values beyond the int32
// range give its ends, so no host-given size can overflow.
inline std::int32_t nearest(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// A 64-bit size or coordinate held to the int32 range.
inline std::int32_t saturate32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Single-precision rounding for products the editor computes in float (std::round of a float).
inline std::int32_t nearestF(float x) { return nearest(static_cast<double>(std::round(x))); }

// Strict overlap, as the repaint tests use it.
// (x, y) lies in r, its right and bottom edges excluded.
inline bool contains(const RectF& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

inline bool meets(const RectF& a, const RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace vey
