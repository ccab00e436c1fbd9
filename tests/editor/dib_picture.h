// A 32-bit top-down picture in a memory DC for paint tests under Wine: pixels read back as 0xRRGGBB and
// saved as PNG through GDI+ (which the caller has started).
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <gdiplus.h>

#include <cstdint>

namespace vey::test {

class DibPicture {
public:
  DibPicture(int width, int height) : w(width), h(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (dib) old = SelectObject(dc, dib);
  }
  ~DibPicture() {
    if (old) SelectObject(dc, old);
    if (dib) DeleteObject(dib);
    DeleteDC(dc);
  }
  DibPicture(const DibPicture&) = delete;
  DibPicture& operator=(const DibPicture&) = delete;

  bool ok() const { return dib != nullptr; }
  std::uint32_t pixel(int x, int y) const {
    GdiFlush();
    return static_cast<const std::uint32_t*>(bits)[y * w + x] & 0xFFFFFF;
  }
  bool savePng(const wchar_t* path) {
    GdiFlush();
    SelectObject(dc, old);
    Gdiplus::GpBitmap* image = nullptr;
    // The PNG encoder of GDI+: {557CF406-1A04-11D3-9A73-0000F81EF32E}.
    const CLSID png{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    bool saved = Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(dib, nullptr, &image) == Gdiplus::Ok &&
                 Gdiplus::DllExports::GdipSaveImageToFile(image, path, &png, nullptr) == Gdiplus::Ok;
    if (image) Gdiplus::DllExports::GdipDisposeImage(image);
    SelectObject(dc, dib);
    return saved;
  }

  const int w, h;
  HDC dc = nullptr;

private:
  HBITMAP dib = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
};

}  // namespace vey::test
#endif
