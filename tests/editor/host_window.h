// What the editor window tests share (Windows only): a settings file and a theme store of their own, so
// no test touches the user's, and a top-level window standing in for the host's parent window.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "editor/theme_store.h"
#include "tests/editor/fake_editor_seams.h"

namespace vey::test {

inline FakeSettings& settings() {
  static FakeSettings store;
  return store;
}

inline themes::Store& themeStore() {
  static themes::Store store{std::filesystem::path()};
  return store;
}

inline LRESULT CALLBACK hostWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

inline HWND makeParent(int width = 800, int height = 600, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = hostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeyEditorTestHost";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"VeyEditorTestHost", L"host", style, 0, 0, width, height,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// One host window kept for the whole run, for tests that do not need their own: a top-level window
// takes Wine about 2 s to go without a window manager.
inline HWND sharedParent() {
  static const HWND window = makeParent();
  return window;
}

}  // namespace vey::test
#endif
