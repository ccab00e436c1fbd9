// The GDI+ back end of the editor's drawing: a canvas over a graphics object already scaled to canvas
// units, and the text shaper that makes bold glyph outlines in "Segoe UI" or "Consolas" (or the first
// installed family of a fallback list where those are missing, as under a plain Wine).
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <array>
#include <initializer_list>
#include <string>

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

// The families each face tries, in order; GDI+'s generic family of that kind comes after the last.
// Sans: after "Segoe UI", families whose bold widths are closest to its own, so the fewest captions of
// the panel need "…" (Tahoma, Arial and its metric twin Liberation Sans, DejaVu Sans Condensed: one,
// "sync"; Verdana and DejaVu Sans, far wider: a dozen). Wine finds families by name only, so
// Liberation Sans is not found as "Arial".
inline constexpr std::initializer_list<const wchar_t*> kSansFamilies = {
    L"Segoe UI", L"Tahoma", L"Arial", L"Liberation Sans", L"DejaVu Sans Condensed", L"Verdana", L"DejaVu Sans"};
inline constexpr std::initializer_list<const wchar_t*> kMonoFamilies = {
    L"Consolas", L"Lucida Console", L"Courier New", L"Liberation Mono", L"DejaVu Sans Mono"};

class GdiplusShaper final : public TextShaper {
public:
  GdiplusShaper() : GdiplusShaper(kSansFamilies, kMonoFamilies) {}
  // Each face takes the first installed family of its list once, for the shaper's whole life.
  GdiplusShaper(std::initializer_list<const wchar_t*> sans, std::initializer_list<const wchar_t*> mono);
  ~GdiplusShaper() override;
  GdiplusShaper(const GdiplusShaper&) = delete;
  GdiplusShaper& operator=(const GdiplusShaper&) = delete;
  std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont font, RectF& bounds) override;
  // The name of the family a face uses; empty when none was found.
  std::wstring familyName(TextFont font) const;

private:
  std::array<Gdiplus::GpFontFamily*, 2> families{};  // null when no family of the list is installed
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
