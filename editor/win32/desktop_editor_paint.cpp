// The editor window's pixels: the two-buffer GDI+ paint path (the static layer kept in a buffer of its own,
// the dynamic layer drawn over a copy of it in the damaged rectangle) and the slot drag's cursors.
#include "editor/win32/desktop_editor.h"

#include <gdiplus.h>

#include "editor/win32/gdiplus_canvas.h"

namespace vey {

// --- drag cursor --------------------------------------------------------------------------------

HCURSOR DesktopEditor::copyCursor() {
  // The handle is kept only after a cursor was really built. Each failing path below returns the
  // system arrow without storing it, so the next call tries again.
  if (copyCursorHandle) return copyCursorHandle;
  const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = 32;
  // A negative height makes the bitmap top-down: row 0 in memory is the top row, which is the
  // order the GDI+ bitmap laid over these bits expects.
  header.bV5Height = -32;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) {
    if (color) DeleteObject(color);
    return arrow;
  }
  using namespace Gdiplus::DllExports;
  Gdiplus::GpBitmap* bitmap = nullptr;
  // GDI+ draws straight into the DIB section's memory, with no copy: 32 pixels of 4 bytes give the
  // stride of 128. The bitmap therefore has to be disposed of before `color`, which owns those
  // bits, is deleted.
  if (GdipCreateBitmapFromScan0(32, 32, 128, PixelFormat32bppPARGB, static_cast<BYTE*>(bits), &bitmap) == Gdiplus::Ok) {
    Gdiplus::GpGraphics* g = nullptr;
    if (GdipGetImageGraphicsContext(bitmap, &g) == Gdiplus::Ok) {
      GdipGraphicsClear(g, 0);
      GdipSetSmoothingMode(g, Gdiplus::SmoothingModeAntiAlias);
      const Gdiplus::PointF arrowShape[] = {{1.5f, 1.5f}, {1.5f, 17.5f}, {5.5f, 13.5f}, {8.5f, 20},
                                            {11, 19},     {8, 12.5f},    {13.5f, 12.5f}};
      Gdiplus::GpSolidFill* white = nullptr;
      Gdiplus::GpSolidFill* black = nullptr;
      Gdiplus::GpPen* pen = nullptr;
      GdipCreateSolidFill(0xFFFFFFFF, &white);
      GdipCreateSolidFill(0xFF000000, &black);
      GdipCreatePen1(0xFF000000, 1, Gdiplus::UnitPixel, &pen);
      if (white && black && pen) {
        GdipFillPolygon(g, white, arrowShape, 7, Gdiplus::FillModeAlternate);
        GdipDrawPolygon(g, pen, arrowShape, 7);
        // The arrow's slanted edges want anti-aliasing, but the small box and its plus sign lie on
        // whole pixels and stay sharp without it. The bars span x 16 to 23 and y 20 to 27, inside
        // the box's outline.
        GdipSetSmoothingMode(g, Gdiplus::SmoothingModeNone);
        GdipFillRectangle(g, white, 14, 18, 10, 10);
        GdipDrawRectangle(g, pen, 14, 18, 10, 10);
        GdipFillRectangle(g, black, 16, 22, 7, 2);
        GdipFillRectangle(g, black, 18, 20, 2, 7);
      }
      if (pen) GdipDeletePen(pen);
      if (white) GdipDeleteBrush(white);
      if (black) GdipDeleteBrush(black);
      GdipDeleteGraphics(g);
    }
    GdipDisposeImage(bitmap);
  }
  // One bit per pixel makes 4 bytes a row and 128 in all. The mask hides nothing by itself; the
  // colour bitmap's alpha shapes the cursor.
  const std::uint8_t zeros[32 * 32 / 8] = {};
  const HBITMAP mask = CreateBitmap(32, 32, 1, 1, zeros);
  // FALSE asks for a cursor rather than an icon, which makes the hot spot count. It is pixel (1,
  // 1), whose centre is the arrow's tip at 1.5, 1.5.
  ICONINFO icon{FALSE, 1, 1, mask, color};
  const HCURSOR cursor = mask ? static_cast<HCURSOR>(CreateIconIndirect(&icon)) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  if (mask) DeleteObject(mask);
  DeleteObject(color);
  if (!cursor) return arrow;
  copyCursorHandle = cursor;
  return cursor;
}

HCURSOR DesktopEditor::cursorFor(DragCursor kind) {
  if (kind == DragCursor::Copy) return copyCursor();
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(kind == DragCursor::No ? IDC_NO : IDC_ARROW));
}

// --- painting -----------------------------------------------------------------------------------

bool DesktopEditor::ensureBackBuffers(HDC dc, int width, int height) {
  if (backgroundDc && compositeDc && width == bufferWidth && height == bufferHeight) return true;
  releaseBackBuffers();
  // `kept` is the bitmap the new DC came with; it has to be selected back before ours can be
  // deleted.
  auto make = [&](HDC& memory, HBITMAP& bitmap, HGDIOBJ& kept) {
    memory = CreateCompatibleDC(dc);
    bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!memory || !bitmap) return false;
    kept = SelectObject(memory, bitmap);
    return kept && kept != HGDI_ERROR;
  };
  // A failure halfway leaves some handles set, which releaseBackBuffers copes with, so both
  // buffers exist afterwards or neither does.
  if (!make(backgroundDc, backgroundBitmap, backgroundKept) || !make(compositeDc, compositeBitmap, compositeKept)) {
    releaseBackBuffers();
    return false;
  }
  bufferWidth = width;
  bufferHeight = height;
  // The new background bitmap holds no picture yet. This mark makes drawLayers paint the static
  // layer before copying from it.
  state->markStaticLayerStale();
  return true;
}

void DesktopEditor::releaseBackBuffers() {
  auto release = [](HDC& memory, HBITMAP& bitmap, HGDIOBJ& kept) {
    // GDI does not delete a bitmap that is still selected into a DC, hence the order: deselect,
    // delete the bitmap, delete the DC.
    if (memory && kept && kept != HGDI_ERROR) SelectObject(memory, kept);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    memory = nullptr;
    bitmap = nullptr;
    kept = nullptr;
  };
  release(backgroundDc, backgroundBitmap, backgroundKept);
  release(compositeDc, compositeBitmap, compositeKept);
  bufferWidth = 0;
  bufferHeight = 0;
}

namespace {

// Ties a GDI+ graphics object to a scope. `g` stays null when creation fails, so users test it
// before drawing.
struct Graphics {
  Gdiplus::GpGraphics* g = nullptr;
  explicit Graphics(HDC dc) { Gdiplus::DllExports::GdipCreateFromHDC(dc, &g); }
  ~Graphics() {
    if (g) Gdiplus::DllExports::GdipDeleteGraphics(g);
  }
};

}  // namespace

void DesktopEditor::paint(HDC dc, const RECT& update) {
  RECT client;
  GetClientRect(window, &client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // A minimised window has an empty client area; returning here also avoids a scale of zero, by
  // which drawLayers would divide.
  if (cw <= 0 || ch <= 0) return;
  drawLayers(dc, cw, ch, &update);
  painted = true;
}

// Draws the whole picture at a given size into any DC, without asking the window for its size or
// setting `painted`.
void DesktopEditor::paintInto(HDC dc, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const RECT all{0, 0, width, height};
  drawLayers(dc, width, height, &all);
}

void DesktopEditor::drawLayers(HDC dc, int cw, int ch, const RECT* update) {
  const float sx = static_cast<float>(cw) / kCanvasWidth, sy = static_cast<float>(ch) / kCanvasHeight;
  if (ensureBackBuffers(dc, cw, ch)) {
    // Tested after ensureBackBuffers, since that call may have just marked the layer stale.
    if (state->staticLayerStale()) {
      Graphics g(backgroundDc);
      if (g.g) {
        setUpGraphics(g.g, sx, sy);
        GdiplusCanvas canvas(g.g);
        state->paintStaticLayer(canvas);
      }
    }
    const int l = update->left, t = update->top, w = update->right - update->left, h = update->bottom - update->top;
    // Copying the static layer over the damaged rectangle wipes the old dynamic drawing there,
    // while the rest of the composite stays valid.
    BitBlt(compositeDc, l, t, w, h, backgroundDc, l, t, SRCCOPY);
    {
      // The inner scope deletes the graphics object before BitBlt reads the same DC, so GDI+ has
      // finished its drawing by then.
      Graphics g(compositeDc);
      if (g.g) {
        // The clip is given in pixels, so it has to be set before setUpGraphics adds the scale. It
        // keeps translucent edges from being blended a second time outside the freshly copied
        // rectangle.
        Gdiplus::DllExports::GdipSetClipRectI(g.g, l, t, w, h, Gdiplus::CombineModeReplace);
        setUpGraphics(g.g, sx, sy);
        GdiplusCanvas canvas(g.g);
        // The damage goes back to canvas units with a margin of one unit on each side. With l =
        // 100, w = 50 and sx = 2 the exact span 50 to 75 becomes 49 to 76.
        state->paintDynamicLayer(canvas, RectF{l / sx - 1, t / sy - 1, w / sx + 2, h / sy + 2});
      }
    }
    BitBlt(dc, l, t, w, h, compositeDc, l, t, SRCCOPY);
    return;
  }
  // Without buffers everything is drawn straight to the target, ignoring `update`: slower and open
  // to flicker, but the picture is complete.
  Graphics g(dc);
  if (!g.g) return;
  setUpGraphics(g.g, sx, sy);
  GdiplusCanvas canvas(g.g);
  state->paintAll(canvas);
}

}  // namespace vey
