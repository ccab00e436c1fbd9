// Running a window thread's messages for a while, as a host's idle loop does (Windows only).
#pragma once
#ifdef _WIN32
#include <windows.h>

namespace vey::host {

// Dispatches every message that arrives during `ms` milliseconds, waking as soon as one is queued.
inline void pumpMessages(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (GetTickCount64() < end) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (GetTickCount64() < end);
}

}  // namespace vey::host
#endif
