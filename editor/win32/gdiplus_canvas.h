// The GDI+ back end of the editor's drawing: a canvas over a graphics object already scaled to canvas
// units, and the text shaper that makes bold glyph outlines in "Segoe UI" or "Consolas".
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <array>

#include "editor/canvas.h"
#include "editor/text_path_cache.h"

namespace vey {

// One GDI+ path, deleted with its owner.
class GdiplusOutline final : public TextOutline {
public:
  explicit GdiplusOutline(Gdiplus::GpPath* p) : path(p) {}
  ~GdiplusOutline() override;
  Gdiplus::GpPath* path;
};

class GdiplusShaper final : public TextShaper {
public:
  GdiplusShaper();
  ~GdiplusShaper() override;
  GdiplusShaper(const GdiplusShaper&) = delete;
  GdiplusShaper& operator=(const GdiplusShaper&) = delete;
  std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont font, RectF& bounds) override;

private:
  std::array<Gdiplus::GpFontFamily*, 2> families{};  // a font that is not installed stays null
  Gdiplus::GpStringFormat* format = nullptr;
};

// The set-up every graphics object of the editor gets: anti-aliasing, high-quality pixel offset and the
// scale from canvas units to pixels.
void setUpGraphics(Gdiplus::GpGraphics* graphics, float sx, float sy);

class GdiplusCanvas final : public Canvas {
public:
  explicit GdiplusCanvas(Gdiplus::GpGraphics* g) : graphics(g) {}
  void fillRect(const RectF& r, std::uint32_t argb) override;
  void strokeRect(const RectF& r, float pen, std::uint32_t argb) override;
  void line(float x1, float y1, float x2, float y2, float pen, std::uint32_t argb) override;
  void fillRoundRectGradient(const RectF& r, float radius, std::uint32_t top, std::uint32_t bottom) override;
  void strokeRoundRect(const RectF& r, float radius, float pen, std::uint32_t argb) override;
  void fillText(const TextPath& text, float tx, float ty, const RectF& clip, std::uint32_t argb) override;
  void fillRoundRect(const RectF& r, float radius, std::uint32_t argb) override;
  void fillEllipse(const RectF& r, std::uint32_t argb) override;
  void fillEllipses(const RectF* rects, int count, std::uint32_t argb) override;
  void strokeEllipse(const RectF& r, float pen, std::uint32_t argb) override;
  void fillEllipseRadial(const RectF& r, float cx, float cy, std::uint32_t centre, std::uint32_t surround) override;
  void polyline(const PointF* points, int count, float pen, std::uint32_t argb) override;
  void beziers(const PointF* points, int count, float pen, std::uint32_t argb) override;

private:
  Gdiplus::GpGraphics* graphics;
};

}  // namespace vey
