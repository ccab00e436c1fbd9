// Answering the system's modal dialogs and menus in tests under Wine, as a user would: steps run from a
// thread timer inside the dialog's own nested loop, posting keys and button presses, and finders for
// the dialog and menu windows of this thread.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "editor/win32/text_convert.h"

namespace vey::test {

// Steps run from a thread timer while a modal call runs its nested loop; the first step is tried at
// every tick until it says it is done, then the next. Steps only post, so no step opens a loop of its
// own. Past the deadline whatever is still open is closed, so a broken dialog fails the test instead
// of hanging it.
class Driver {
public:
  using Step = std::function<bool()>;
  explicit Driver(std::vector<Step> steps) : steps(steps.begin(), steps.end()) {
    current = this;
    deadline = GetTickCount64() + 8000;
    timer = SetTimer(nullptr, 0, 40, &Driver::tick);
  }
  ~Driver() {
    KillTimer(nullptr, timer);
    current = nullptr;
  }
  bool finished() const { return steps.empty() && !timedOut; }

private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    Driver* d = current;
    if (!d || d->running) return;
    d->running = true;
    if (GetTickCount64() > d->deadline && !d->steps.empty()) {
      d->timedOut = true;
      d->steps.clear();
      EndMenu();
      EnumThreadWindows(GetCurrentThreadId(), &Driver::closeDialog, 0);
    }
    while (!d->steps.empty() && d->steps.front()()) d->steps.pop_front();
    d->running = false;
  }
  static BOOL CALLBACK closeDialog(HWND h, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(h, name, 16);
    if (std::wstring(name) == L"#32770") PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
  }
  static inline Driver* current = nullptr;
  std::deque<Step> steps;
  UINT_PTR timer = 0;
  ULONGLONG deadline = 0;
  bool running = false, timedOut = false;
};

inline std::wstring className(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  return name;
}

// The visible dialog window of this thread that `match` accepts, or null.
inline HWND findDialog(const std::function<bool(HWND)>& match) {
  struct Search {
    const std::function<bool(HWND)>* match;
    HWND found = nullptr;
  } search{&match};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (IsWindowVisible(h) && className(h) == L"#32770" && (*s->match)(h)) {
          s->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
inline HWND dialogTitled(const std::wstring& title) {
  return findDialog([&](HWND h) { return windowText(h) == title; });
}
inline HWND dialogOwnedBy(HWND owner) {
  return findDialog([&](HWND h) { return GetWindow(h, GW_OWNER) == owner; });
}

// A descendant of `parent` showing exactly `text`.
inline bool showsText(HWND parent, const std::wstring& text) {
  struct Search {
    const std::wstring* text;
    bool found = false;
  } search{&text};
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (windowText(h) == *s->text) s->found = true;
        return !s->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline void postKey(HWND target, WPARAM key) { PostMessageW(target, WM_KEYDOWN, key, 0); }
inline void postCommand(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

inline HWND menuWindow() { return FindWindowW(L"#32768", nullptr); }

// Keys for the open popup menu, once it shows.
inline Driver::Step menuKeys(std::vector<WPARAM> keys) {
  return [keys] {
    const HWND menu = menuWindow();
    if (!menu || !IsWindowVisible(menu)) return false;
    for (const WPARAM k : keys) postKey(menu, k);
    return true;
  };
}

}  // namespace vey::test
#endif
