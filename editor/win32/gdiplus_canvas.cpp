// GDI+ drawing and text outlines through the flat API.
#include "editor/win32/gdiplus_canvas.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vey {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// Owning the path here lets the early returns in GdiplusShaper::shape free it simply by dropping
// the outline.
GdiplusOutline::~GdiplusOutline() {
  if (path) GdipDeletePath(path);
}

namespace {
// The first family of the list that is installed, else the generic one; null when there is none at all.
GpFontFamily* firstInstalledFamily(std::initializer_list<const wchar_t*> names, TextFont font) {
  // The first hit ends the search, so list order is preference order. The caller owns the returned
  // family.
  GpFontFamily* family = nullptr;
  for (const wchar_t* name : names)
    if (GdipCreateFontFamilyFromName(name, nullptr, &family) == Ok && family) return family;
  GpFontFamily* generic = nullptr;
  const GpStatus found = font == TextFont::Mono ? GdipGetGenericFontFamilyMonospace(&generic)
                                                : GdipGetGenericFontFamilySansSerif(&generic);
  // A copy of its own, so the destructor deletes every family alike.
  if (found != Ok || !generic || GdipCloneFontFamily(generic, &family) != Ok) return nullptr;
  return family;
}
}  // namespace

GdiplusShaper::GdiplusShaper(std::initializer_list<const wchar_t*> sans, std::initializer_list<const wchar_t*> mono) {
  // The face's enum value is its index in `families`. A null entry is allowed: shape then returns
  // null and familyName an empty string.
  families[static_cast<std::size_t>(TextFont::Sans)] = firstInstalledFamily(sans, TextFont::Sans);
  families[static_cast<std::size_t>(TextFont::Mono)] = firstInstalledFamily(mono, TextFont::Mono);
  // No wrapping and no clipping, because shape lays its text out in a rectangle of zero size.
  if (GdipCreateStringFormat(0, LANG_NEUTRAL, &format) == Ok)
    GdipSetStringFormatFlags(format, StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
  else
    format = nullptr;
}

GdiplusShaper::~GdiplusShaper() {
  if (format) GdipDeleteStringFormat(format);
  for (GpFontFamily* f : families)
    if (f) GdipDeleteFontFamily(f);
}

std::wstring GdiplusShaper::familyName(TextFont font) const {
  GpFontFamily* family = families[static_cast<std::size_t>(font)];
  // GdipGetFamilyName takes no buffer length; it expects room for LF_FACESIZE characters, the
  // terminating null included.
  WCHAR name[LF_FACESIZE] = {};
  if (!family || GdipGetFamilyName(family, name, LANG_NEUTRAL) != Ok) return {};
  return name;
}

std::unique_ptr<TextOutline> GdiplusShaper::shape(std::u16string_view text, float emSize, TextFont font,
                                                  RectF& bounds) {
  GpFontFamily* family = families[static_cast<std::size_t>(font)];
  // Wine's GDI+ refuses a null string format, so a text is only made with one.
  if (!family || !format) return nullptr;
  GpPath* path = nullptr;
  if (GdipCreatePath(FillModeAlternate, &path) != Ok) return nullptr;
  // From here on the outline owns the path, so the returns below must not delete it themselves.
  // `bounds` is written only when everything succeeded.
  auto outline = std::make_unique<GdiplusOutline>(path);
  const std::wstring wide(text.begin(), text.end());
  const Gdiplus::RectF layout(0, 0, 0, 0);
  // A length of -1 means up to the first null character, so a text with one inside would end
  // there. The size is in world units, which leaves the outline independent of the window's scale.
  if (GdipAddPathString(path, wide.c_str(), -1, family, FontStyleBold, emSize, &layout, format) != Ok) return nullptr;
  Gdiplus::RectF b;
  // With neither matrix nor pen, these are the bounds of the bare outline in its own coordinates.
  // Their origin need not be 0, 0, as glyphs rarely start exactly at the layout's corner.
  if (GdipGetPathWorldBounds(path, &b, nullptr, nullptr) != Ok) return nullptr;
  bounds = vey::RectF{b.X, b.Y, b.Width, b.Height};
  return outline;
}

// Call it once per graphics object: the scale is multiplied onto the current transform, so a
// second call with sx = 2 would draw at 4. A clip given in pixels has to be set before it.
void setUpGraphics(GpGraphics* graphics, float sx, float sy) {
  GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
  GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
  GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
  GdipScaleWorldTransform(graphics, sx, sy, MatrixOrderPrepend);
}

namespace {

// A solid brush for one drawing call. `brush` is null when creation failed, and the callers then
// draw nothing.
struct Brush {
  GpSolidFill* brush = nullptr;
  explicit Brush(std::uint32_t argb) { GdipCreateSolidFill(argb, &brush); }
  ~Brush() {
    if (brush) GdipDeleteBrush(brush);
  }
};

struct Pen {
  GpPen* pen = nullptr;
  // UnitWorld makes the width scale with the picture: a width of 2 at a scale of 1.5 covers 3
  // pixels.
  Pen(std::uint32_t argb, float width) { GdipCreatePen1(argb, width, UnitWorld, &pen); }
  // Round ends and joins, for pointers and waveform icons.
  Pen(std::uint32_t argb, float width, bool) : Pen(argb, width) {
    // The bool only selects this overload; its value is not read.
    if (!pen) return;
    GdipSetPenStartCap(pen, LineCapRound);
    GdipSetPenEndCap(pen, LineCapRound);
    GdipSetPenLineJoin(pen, LineJoinRound);
  }
  ~Pen() {
    if (pen) GdipDeletePen(pen);
  }
};

// Builds the closed outline shared by the three round-rectangle calls. The caller deletes the
// path; null means there is nothing to draw.
GpPath* roundRectPath(const vey::RectF& r, float radius) {
  GpPath* path = nullptr;
  if (GdipCreatePath(FillModeAlternate, &path) != Ok) return nullptr;
  // The corner diameter is limited to the shorter side, so arcs never overlap. A 40 by 10
  // rectangle with radius 8 gets min(10, 40, 16) = 10, which makes its ends half circles.
  const float d = std::min({r.h, r.w, radius * 2});
  if (d <= 0) {  // square corners: arcs of no size would leave the path empty
    GdipAddPathRectangle(path, r.x, r.y, r.w, r.h);
    return path;
  }
  // Angles run clockwise from the right, so 180 starts at the left edge. GDI+ joins each arc to
  // the one before with a straight line, so the corners have to follow in turn: top left, top
  // right, bottom right, bottom left. Closing the figure adds the left side.
  GdipAddPathArc(path, r.x, r.y, d, d, 180, 90);
  GdipAddPathArc(path, r.x + r.w - d, r.y, d, d, 270, 90);
  GdipAddPathArc(path, r.x + r.w - d, r.y + r.h - d, d, d, 0, 90);
  GdipAddPathArc(path, r.x, r.y + r.h - d, d, d, 90, 90);
  GdipClosePathFigure(path);
  return path;
}

}  // namespace

void GdiplusCanvas::fillRect(const vey::RectF& r, std::uint32_t argb) {
  Brush b(argb);
  if (b.brush) GdipFillRectangle(graphics, b.brush, r.x, r.y, r.w, r.h);
}

void GdiplusCanvas::strokeRect(const vey::RectF& r, float width, std::uint32_t argb) {
  Pen p(argb, width);
  // The pen is centred on the edge, so half its width falls outside `r`: a width of 2 reaches 1
  // unit beyond it.
  if (p.pen) GdipDrawRectangle(graphics, p.pen, r.x, r.y, r.w, r.h);
}

void GdiplusCanvas::line(float x1, float y1, float x2, float y2, float width, std::uint32_t argb) {
  Pen p(argb, width);
  if (p.pen) GdipDrawLine(graphics, p.pen, x1, y1, x2, y2);
}

void GdiplusCanvas::fillRoundRectGradient(const vey::RectF& r, float radius, std::uint32_t top, std::uint32_t bottom) {
  GpPath* path = roundRectPath(r, radius);
  if (!path) return;
  // Only the y values differ, so the colour changes from `top` to `bottom` over the rectangle's
  // full height and is constant along each row.
  const Gdiplus::PointF from(r.x, r.y), to(r.x, r.y + r.h);
  GpLineGradient* brush = nullptr;
  if (GdipCreateLineBrush(&from, &to, top, bottom, WrapModeTile, &brush) == Ok) {
    GdipFillPath(graphics, brush, path);
    GdipDeleteBrush(brush);
  }
  GdipDeletePath(path);
}

void GdiplusCanvas::strokeRoundRect(const vey::RectF& r, float radius, float width, std::uint32_t argb) {
  GpPath* path = roundRectPath(r, radius);
  if (!path) return;
  Pen p(argb, width);
  if (p.pen) GdipDrawPath(graphics, p.pen, path);
  GdipDeletePath(path);
}

void GdiplusCanvas::fillText(const TextPath& text, float tx, float ty, const vey::RectF& clip, std::uint32_t argb) {
  // The cast yields null both for an empty TextPath and for an outline made by another back end;
  // either way nothing is drawn.
  const auto* outline = dynamic_cast<const GdiplusOutline*>(text.path.get());
  if (!outline || !outline->path) return;
  GraphicsState state = 0;
  // Clip and translation apply to this text only. No return stands between save and restore, so
  // the next call finds the graphics as it was.
  GdipSaveGraphics(graphics, &state);
  // Set before the translation, so `clip` is in canvas coordinates; afterwards it would shift
  // along with the text. Intersecting preserves the damage clip that drawLayers put on the
  // graphics.
  GdipSetClipRect(graphics, clip.x, clip.y, clip.w, clip.h, CombineModeIntersect);
  // Prepending applies the offset before the scale, so tx is in canvas units: 10 at a scale of 2
  // moves the text 20 pixels.
  GdipTranslateWorldTransform(graphics, tx, ty, MatrixOrderPrepend);
  Brush b(argb);
  if (b.brush) GdipFillPath(graphics, b.brush, outline->path);
  GdipRestoreGraphics(graphics, state);
}

void GdiplusCanvas::fillRoundRect(const vey::RectF& r, float radius, std::uint32_t argb) {
  GpPath* path = roundRectPath(r, radius);
  if (!path) return;
  Brush b(argb);
  if (b.brush) GdipFillPath(graphics, b.brush, path);
  GdipDeletePath(path);
}

void GdiplusCanvas::fillEllipse(const vey::RectF& r, std::uint32_t argb) {
  Brush b(argb);
  if (b.brush) GdipFillEllipse(graphics, b.brush, r.x, r.y, r.w, r.h);
}

// One path for all of them: each fill call costs far more than the few pixels of a small ellipse.
void GdiplusCanvas::fillEllipses(const vey::RectF* rects, int count, std::uint32_t argb) {
  if (count <= 0) return;
  GpPath* path = nullptr;
  // Winding fill keeps overlapping ellipses solid, where the alternate mode would leave a hole in
  // the overlap. As one fill, a translucent colour is also blended just once there.
  if (GdipCreatePath(FillModeWinding, &path) != Ok) return;
  for (int i = 0; i < count; ++i) GdipAddPathEllipse(path, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
  Brush b(argb);
  if (b.brush) GdipFillPath(graphics, b.brush, path);
  GdipDeletePath(path);
}

void GdiplusCanvas::strokeEllipse(const vey::RectF& r, float width, std::uint32_t argb) {
  Pen p(argb, width);
  if (p.pen) GdipDrawEllipse(graphics, p.pen, r.x, r.y, r.w, r.h);
}

void GdiplusCanvas::fillEllipseRadial(const vey::RectF& r, float cx, float cy, std::uint32_t centre,
                                      std::uint32_t surround) {
  GpPath* path = nullptr;
  if (GdipCreatePath(FillModeAlternate, &path) != Ok) return;
  GdipAddPathEllipse(path, r.x, r.y, r.w, r.h);
  GpPathGradient* brush = nullptr;
  if (GdipCreatePathGradientFromPath(path, &brush) == Ok) {
    // The bright point is in canvas coordinates, not relative to `r`, so it can sit off centre to
    // suggest light from one side.
    const Gdiplus::PointF point(cx, cy);
    GdipSetPathGradientCenterPoint(brush, &point);
    GdipSetPathGradientCenterColor(brush, centre);
    ARGB colours[1] = {surround};
    // GDI+ takes the count by pointer and may write to it, hence a variable. One colour serves the
    // whole edge.
    INT count = 1;
    GdipSetPathGradientSurroundColorsWithCount(brush, colours, &count);
    GdipFillPath(graphics, brush, path);
    GdipDeleteBrush(brush);
  }
  GdipDeletePath(path);
}

namespace {
// Copies point by point because the canvas and GDI+ have separate point types. A negative count
// gives an empty list, as reserve must not see it as a huge size.
std::vector<Gdiplus::PointF> gdiPoints(const vey::PointF* points, int count) {
  std::vector<Gdiplus::PointF> out;
  out.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out.emplace_back(points[i].x, points[i].y);
  return out;
}
}  // namespace

void GdiplusCanvas::polyline(const vey::PointF* points, int count, float width, std::uint32_t argb) {
  if (count < 2) return;
  Pen p(argb, width, true);
  const std::vector<Gdiplus::PointF> pts = gdiPoints(points, count);
  if (p.pen) GdipDrawLines(graphics, p.pen, pts.data(), count);
}

void GdiplusCanvas::beziers(const vey::PointF* points, int count, float width, std::uint32_t argb) {
  // A first curve takes 4 points and each further one 3 more, starting at the last end point, so
  // valid counts are 4, 7, 10 and so on.
  if (count < 4) return;
  Pen p(argb, width, true);
  const std::vector<Gdiplus::PointF> pts = gdiPoints(points, count);
  if (p.pen) GdipDrawBeziers(graphics, p.pen, pts.data(), count);
}

}  // namespace vey
