// A canvas that records every operation, so drawing is checked exactly in tests.
#pragma once

#include <memory>
#include <vector>

#include "editor/canvas.h"

namespace vey {

struct CanvasOp {
  enum Kind {
    FillRect, StrokeRect, Line, FillRoundRectGradient, StrokeRoundRect, FillText, FillRoundRect, FillEllipse,
    StrokeEllipse, FillEllipseRadial, Polyline, Beziers,
  } kind = FillRect;
  RectF rect;               // the shape's box, or the text's clip box; for a line (x1, y1, x2, y2)
  float pen = 0;            // pen width, or the corner radius of a filled rounded rectangle
  std::uint32_t color = 0;  // the fill or pen colour; the gradient's top colour
  std::uint32_t color2 = 0; // the gradient's bottom colour
  float tx = 0, ty = 0;     // text offset
  std::shared_ptr<const TextOutline> outline;
  std::vector<PointF> points;  // a polyline's or Béziers' points; a radial fill's centre
};

class RecordingCanvas : public Canvas {
public:
  std::vector<CanvasOp> ops;

  void fillRect(const RectF& r, std::uint32_t argb) override { add(CanvasOp::FillRect, r, 0, argb); }
  void strokeRect(const RectF& r, float pen, std::uint32_t argb) override { add(CanvasOp::StrokeRect, r, pen, argb); }
  void line(float x1, float y1, float x2, float y2, float pen, std::uint32_t argb) override {
    add(CanvasOp::Line, RectF{x1, y1, x2, y2}, pen, argb);
  }
  void fillRoundRectGradient(const RectF& r, float radius, std::uint32_t top, std::uint32_t bottom) override {
    add(CanvasOp::FillRoundRectGradient, r, radius, top).color2 = bottom;
  }
  void strokeRoundRect(const RectF& r, float radius, float pen, std::uint32_t argb) override {
    add(CanvasOp::StrokeRoundRect, r, pen, argb).tx = radius;
  }
  void fillRoundRect(const RectF& r, float radius, std::uint32_t argb) override {
    add(CanvasOp::FillRoundRect, r, 0, argb).tx = radius;
  }
  void fillEllipse(const RectF& r, std::uint32_t argb) override { add(CanvasOp::FillEllipse, r, 0, argb); }
  void strokeEllipse(const RectF& r, float pen, std::uint32_t argb) override {
    add(CanvasOp::StrokeEllipse, r, pen, argb);
  }
  void fillEllipseRadial(const RectF& r, float cx, float cy, std::uint32_t centre, std::uint32_t surround) override {
    CanvasOp& op = add(CanvasOp::FillEllipseRadial, r, 0, centre);
    op.color2 = surround;
    op.points = {PointF{cx, cy}};
  }
  void polyline(const PointF* points, int count, float pen, std::uint32_t argb) override {
    add(CanvasOp::Polyline, RectF{}, pen, argb).points.assign(points, points + count);
  }
  void beziers(const PointF* points, int count, float pen, std::uint32_t argb) override {
    add(CanvasOp::Beziers, RectF{}, pen, argb).points.assign(points, points + count);
  }
  void fillText(const TextPath& text, float tx, float ty, const RectF& clip, std::uint32_t argb) override {
    CanvasOp& op = add(CanvasOp::FillText, clip, 0, argb);
    op.tx = tx;
    op.ty = ty;
    op.outline = text.path;
  }

private:
  CanvasOp& add(CanvasOp::Kind kind, const RectF& r, float pen, std::uint32_t color) {
    CanvasOp& op = ops.emplace_back();
    op.kind = kind;
    op.rect = r;
    op.pen = pen;
    op.color = color;
    return op;
  }
};

}  // namespace vey
