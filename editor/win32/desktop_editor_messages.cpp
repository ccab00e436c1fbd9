// The editor window's messages: each one handed to the core's window events, with what only the window
// can do (capture, cursors, focus, the host's keys) done here.
#include <windowsx.h>

#include "editor/win32/desktop_editor.h"
#include "editor/win32/key_map.h"

namespace vey {

// Binds a window to its editor at WM_NCCREATE, from the pointer createWindow passed, and routes
// later messages through it. Returning 0 there makes CreateWindowExW fail. The window member is
// set this early because handleMessage takes its handle from it.
LRESULT CALLBACK DesktopEditor::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* editor = create ? static_cast<DesktopEditor*>(create->lpCreateParams) : nullptr;
    if (!editor) return 0;
    editor->window = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    return TRUE;
  }
  auto* editor = reinterpret_cast<DesktopEditor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Reached before WM_NCCREATE and after windowGone has cleared the pointer.
  if (!editor) return DefWindowProcW(hwnd, message, wParam, lParam);
  return editor->handleMessage(message, wParam, lParam);
}

// Sits in front of the edit control's own procedure, which updateNameField stored in the field's
// user data. Enter and Escape are posted to the editor instead of handled here, since acting on
// them may destroy this field while its procedure is still running.
LRESULT CALLBACK DesktopEditor::nameFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    PostMessageW(GetParent(hwnd), kMsgNameFieldKey, wParam, 0);
    return 0;
  }
  if (message == WM_CHAR && (wParam == 13 || wParam == 27)) return 0;  // no beep
  // When the focus comes straight from a host window into the field, the editor's window gets no
  // WM_SETFOCUS, so the origin is recorded here.
  if (message == WM_SETFOCUS && wParam) {
    if (auto* editor = reinterpret_cast<DesktopEditor*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA)))
      editor->rememberPreviousFocus(reinterpret_cast<HWND>(wParam));
  }
  return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                  : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT DesktopEditor::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Copied first because windowGone clears the member while WM_NCDESTROY still needs the handle
  // for the default procedure.
  const HWND hwnd = window;
  switch (message) {
    case WM_NCDESTROY: {
      windowGone();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      rememberPreviousFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) paint(dc, ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return onEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_SETCURSOR:
      if (setCursorForPoint(lParam)) return 1;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: return dialogCode(reinterpret_cast<const MSG*>(lParam));
    case WM_KEYDOWN: return onKeyMessage(wParam, lParam);
    // Keys are acted on at WM_KEYDOWN, so their characters are swallowed here.
    case WM_CHAR:
    case WM_DEADCHAR:
      return 0;
    case kMsgNameFieldKey:
      state->handleKey(keyFromVirtualKey(wParam), false);  // the name field's Enter and Escape
      return 0;
    case kMsgUpdateArrived:
      updateArrived(static_cast<std::uint64_t>(wParam));
      return 0;
    case WM_CONTEXTMENU: return onContextMenuMessage(lParam);
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
      // Wheel messages carry screen coordinates, unlike the other mouse messages here, so they are
      // converted for the core.
      ScreenToClient(hwnd, &p);
      state->onWheel(wheelSteps(GET_WHEEL_DELTA_WPARAM(wParam)), p.x, p.y);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kEditorTimerId) state->onTimer();
      return 0;
    case WM_MOUSEMOVE:
      // Windows ends the tracking with each WM_MOUSELEAVE, so it is requested again on the next
      // move. A failed request leaves the flag false and is retried.
      if (!mouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        mouseTracking = TrackMouseEvent(&track) != FALSE;
      }
      state->onPointerMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), GetKeyState(VK_SHIFT) < 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The core decides whether the press starts something that must follow the pointer outside
      // the window.
      if (state->onPointerDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), message == WM_LBUTTONDBLCLK))
        SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      // Both ends of a press come here, with true meaning that the capture was lost.
      // ReleaseCapture below sends WM_CAPTURECHANGED at once, so the core's onPointerUp is entered
      // a second time and must tolerate that.
      const EditorCore::PointerRelease answer = state->onPointerUp(message == WM_CAPTURECHANGED);
      // A finished grip drag may have changed the core's size, so the rectangle the host sees is
      // brought up to date.
      if (answer.gripEnded) syncRect();
      if (answer.releaseCapture && GetCapture() == hwnd) ReleaseCapture();
      return 0;
    }
    case WM_MOUSELEAVE:
      mouseTracking = false;
      state->onPointerLeave();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT DesktopEditor::onEraseBackground(HDC dc) {
  // Once painted nothing is erased (every paint covers every pixel); until then the window shows the
  // panel's colour rather than what was under it, as when the host shows its window later.
  if (!painted) {
    const std::uint32_t panel = state->role(themes::ColorRole::Panel);
    // The colour is held as 0xRRGGBB while RGB builds the reverse byte order: 0x102030 is split
    // into 0x10, 0x20 and 0x30 and becomes 0x302010.
    const HBRUSH brush = CreateSolidBrush(RGB((panel >> 16) & 0xFF, (panel >> 8) & 0xFF, panel & 0xFF));
    RECT client;
    if (brush && GetClientRect(window, &client)) FillRect(dc, &client, brush);
    if (brush) DeleteObject(brush);
  }
  // Nonzero tells Windows that the background is dealt with.
  return 1;
}

// Answers a dialog in the host that asks which keys the editor wants. Without navigation, the
// arrows, Enter and Escape stay with the dialog. Otherwise all keys are claimed just for Enter and
// Escape, so Tab still moves through the dialog. msg is null when no particular key is being asked
// about.
LRESULT DesktopEditor::dialogCode(const MSG* msg) const {
  if (!state->wantsNavigationKeys()) return DLGC_WANTCHARS;
  if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    return DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTARROWS;
  return DLGC_WANTCHARS | DLGC_WANTARROWS;
}

LRESULT DesktopEditor::onKeyMessage(WPARAM wParam, LPARAM lParam) {
  // A negative key state means the key is down.
  const bool command = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
                       GetKeyState(VK_RWIN) < 0;
  if (state->handleKey(keyFromVirtualKey(wParam), command)) return 0;
  // Keys the panel does not take go back to the window the focus came from.
  if (focusInside()) {
    // The target is read before restoreFocus, which clears previousFocus; afterwards the lookup
    // would fall back to the top-level window.
    const HWND target = focusReturnTarget();
    restoreFocus();
    if (target) PostMessageW(target, WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  return DefWindowProcW(window, WM_KEYDOWN, wParam, lParam);
}

LRESULT DesktopEditor::onContextMenuMessage(LPARAM lParam) {
  const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // From the keyboard both words are 0xFFFF.
  const bool fromKeyboard = LOWORD(lParam) == 0xFFFF && HIWORD(lParam) == 0xFFFF;
  // The coordinates are signed, as monitors left of or above the primary one have negative
  // positions. A keyboard request passes on -1, -1 unconverted, and the flag tells the core not to
  // take it for a point.
  POINT client = screen;
  if (!fromKeyboard) ScreenToClient(window, &client);
  state->onContextMenu(fromKeyboard, client.x, client.y, screen.x, screen.y);
  return 0;
}

bool DesktopEditor::setCursorForPoint(LPARAM lParam) {
  // Checked before the hit-test code, so a slot drag keeps its cursor over any part of the window.
  if (const std::optional<DragCursor> drag = state->slotDragCursor()) {
    SetCursor(cursorFor(*drag));
    return true;
  }
  if (LOWORD(lParam) != HTCLIENT) return false;
  POINT p;
  // WM_SETCURSOR carries no position, so the pointer is asked for directly.
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  RECT client;
  GetClientRect(window, &client);
  switch (state->pointerShapeAt(p.x, p.y, client.right, client.bottom)) {
    case PointerShape::Hand: SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND))); return true;
    case PointerShape::SizeCorner:
      SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENWSE)));
      return true;
    case PointerShape::Default: break;
  }
  // False leads to the default procedure, which sets the class's arrow inside the client area.
  return false;
}

}  // namespace vey
