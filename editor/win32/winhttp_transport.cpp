// The WinHTTP transport of the update check. Each handle is handed to the check as soon as it exists, so
// a cancel from the user-interface thread can close it while this thread waits in a call on it.
#include "editor/win32/winhttp_transport.h"

#include <windows.h>
#include <winhttp.h>

#include <iterator>

#include "editor/update_check.h"
#include "editor/win32/desktop_editor.h"
#include "editor/win32/text_convert.h"

namespace vey {

namespace {

// A worker may end after the editor that started it; the module stays loaded until the worker is out.
void releaseModule(bool outlived) {
  // A thread that runs this module's code cannot drop the last reference and then return, because
  // the instructions it would return to may be unmapped. FreeLibraryAndExitThread does both from
  // outside the module and does not come back, so nothing may follow it. The plain FreeLibrary
  // below does return, so it relies on another reference still holding the module.
  if (outlived) FreeLibraryAndExitThread(editorModule(), 0);
  FreeLibrary(editorModule());
}

constexpr wchar_t kRequestHeaders[] = L"Accept: application/json\r\nCache-Control: no-cache\r\n";

}  // namespace

void WinHttpTransport::holdCode() {
  // The lookup goes by an address inside this module, and without the unchanged-refcount flag it
  // also adds a reference. Each hold therefore has to be matched by one releaseModule call.
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&releaseModule), &module);
}

UpdateTransport::ReleaseCode WinHttpTransport::codeRelease() { return &releaseModule; }

void WinHttpTransport::close(Handle handle) {
  if (handle) WinHttpCloseHandle(static_cast<HINTERNET>(handle));
}

std::optional<std::string> WinHttpTransport::fetch(const std::string& url, UpdateFetch& f) {
  const std::wstring wide = utf8ToWide(url.c_str());
  wchar_t host[256] = {};
  wchar_t path[2048] = {};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  // The lengths count characters, and a host or path that does not fit its buffer makes the
  // cracking fail, so the fetch ends before a session is opened.
  parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
  if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return std::nullopt;

  const HINTERNET session = WinHttpOpen(L"Tavelo", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0);
  if (!f.publish(UpdateFetch::kOpenHandle, session) || !f.proceed()) return std::nullopt;
  // In milliseconds: resolve, connect, send and receive. Set on the session before the connection
  // and request are made from it, so both inherit the values.
  if (!WinHttpSetTimeouts(session, 5000, 5000, 5000, 10000)) return std::nullopt;
  const HINTERNET connection = WinHttpConnect(session, host, parts.nPort, 0);
  if (!f.publish(UpdateFetch::kConnectHandle, connection) || !f.proceed()) return std::nullopt;
  const DWORD flags = WINHTTP_FLAG_REFRESH | (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  const HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!f.publish(UpdateFetch::kRequestHandle, request)) return std::nullopt;

  // The length of -1 lets WinHTTP measure the headers itself, which needs the terminating null of
  // the literal.
  if (!f.proceed() ||
      !WinHttpSendRequest(request, kRequestHeaders, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return std::nullopt;
  if (!f.proceed() || !WinHttpReceiveResponse(request, nullptr)) return std::nullopt;
  DWORD status = 0, size = sizeof(status);
  if (!f.proceed() ||
      !WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status != 200)
    return std::nullopt;

  std::string body;
  char piece[kReleaseReadPiece];
  for (;;) {
    DWORD got = 0;
    if (!f.proceed() || !WinHttpReadData(request, piece, static_cast<DWORD>(sizeof(piece)), &got))
      return std::nullopt;
    // A successful read of zero bytes marks the end of the response; only here is a body returned.
    if (got == 0) return body;
    // A body over the cap is dropped whole, so the caller does not get a truncated one.
    if (!appendWithinCap(body, piece, got)) return std::nullopt;
  }
}

}  // namespace vey
