// The update check under Wine, end to end: the editor's menu command fetches the release list with
// WinHTTP from a loopback HTTP server this test runs in a thread of its own (127.0.0.1, a free port,
// stopped at the end), and the result box appears through scripted dialogs. Answers, sizes, stalls, a
// second request while one runs, and hostile pages and build numbers.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "editor/win32/desktop_editor.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/update_check.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"
#include "tests/editor/host_window.h"
#include "tests/host/message_pump.h"
#include "vst/string_convert.h"

namespace vey {
namespace {

using namespace Steinberg;

// One answer of the server: a status line and a body, or a stall that lasts until released or stopped
// (at most `stallMs`) before answering.
struct Reply {
  int status = 200;
  std::string body;
  // Zero answers at once. A stall begins only after the request has been read and counted, so a
  // test can wait for the request and then act while the client is still waiting.
  DWORD stallMs = 0;
};

// A loopback HTTP/1.1 server: one connection at a time, each answered with the reply set for it.
class LoopbackServer {
public:
  // If a socket step fails, the port stays 0 and no thread starts, so each test asserts a port
  // other than 0 before it goes on.
  LoopbackServer() {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // Manual reset, so once set it stays set: both a stalled answer and the serving loop see the
    // same stop.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Auto reset, so one release frees one stall. If it is set before the stall begins, it stays
    // set until that wait takes it.
    releaseEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back below.
    address.sin_port = 0;
    int size = sizeof(address);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port = ntohs(address.sin_port);
    // Comes last, because the thread uses the listener and the events as soon as it runs.
    thread = std::thread([this] { serve(); });
  }
  // The thread must be joined before the listener and the events are closed, since it uses them
  // until it ends. The stop event also cuts a running stall short, so this does not last for the
  // rest of it.
  ~LoopbackServer() {
    SetEvent(stopEvent);
    if (thread.joinable()) thread.join();
    if (listener != INVALID_SOCKET) closesocket(listener);
    CloseHandle(stopEvent);
    CloseHandle(releaseEvent);
    if (started) WSACleanup();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Takes effect with the next request that is read. An answer already stalled has its own copy
  // and is not changed.
  void setReply(Reply r) {
    const std::lock_guard lock(mutex);
    reply = std::move(r);
  }
  void releaseStall() { SetEvent(releaseEvent); }
  // Counts accepted connections, whereas requestsRead() counts those whose headers arrived in
  // full.
  int connections() const { return connectionCount; }
  int requestsRead() const { return requestCount; }
  std::string lastRequest() {
    const std::lock_guard lock(mutex);
    return request;
  }
  // Sleeps without pumping, on purpose: a message posted to the window stays queued while the test
  // waits here, and the tests use that to control when a result is handled.
  bool waitForRequests(int n, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (requestCount < n && GetTickCount64() < end) Sleep(5);  // the window's messages wait
    return requestCount >= n;
  }

  // Written before the thread starts and not changed afterwards, so it needs no lock.
  int port = 0;

private:
  void serve() {
    while (WaitForSingleObject(stopEvent, 0) == WAIT_TIMEOUT) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(listener, &readable);
      // 20 ms for each wait, so the loop returns to check the stop event soon even when nobody
      // connects.
      timeval wait{0, 20000};
      if (select(0, &readable, nullptr, nullptr, &wait) != 1) continue;
      const SOCKET client = accept(listener, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      ++connectionCount;
      // Runs on this same thread, so during a stall no other connection is accepted; it waits in
      // the listener's queue.
      answer(client);
      closesocket(client);
    }
  }

  void answer(SOCKET client) {
    std::string text;
    char piece[4096];
    // A request may come in several pieces, so reading goes on until the blank line that ends the
    // headers. A GET has no body to read after that.
    while (text.find("\r\n\r\n") == std::string::npos && text.size() < 65536) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(client, &readable);
      timeval wait{5, 0};
      // A client that sends nothing for five seconds is dropped without an answer and is not
      // counted as a request.
      if (select(0, &readable, nullptr, nullptr, &wait) != 1) return;
      const int got = recv(client, piece, sizeof(piece), 0);
      if (got <= 0) return;
      text.append(piece, static_cast<std::size_t>(got));
    }
    Reply r;
    {
      const std::lock_guard lock(mutex);
      request = text;
      r = reply;
    }
    // Raised after the request text is stored, so a test that has waited for the count finds the
    // matching text in lastRequest(). It also comes before the stall, so the wait can end while
    // the answer is held back.
    ++requestCount;
    if (r.stallMs > 0) {
      const HANDLE events[] = {stopEvent, releaseEvent};
      // WAIT_OBJECT_0 is the stop event, first in the array, and ends without an answer. A release
      // or the end of the time goes on to send the reply.
      if (WaitForMultipleObjects(2, events, FALSE, r.stallMs) == WAIT_OBJECT_0) return;
    }
    // Every status except 200 gets the same reason phrase. "Connection: close" makes each check
    // open a new connection, which the connection counts in the tests depend on.
    const std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string all = head + r.body;
    // send() may take fewer bytes than offered, which matters for the body of 1 MiB, so the loop
    // goes on from what was taken.
    for (std::size_t sent = 0; sent < all.size();) {
      const int n = send(client, all.data() + sent, static_cast<int>(std::min<std::size_t>(all.size() - sent, 65536)), 0);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    shutdown(client, SD_SEND);
    // Let the client read everything before the socket goes.
    char sink[256];
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval wait{2, 0};
    // Returns as soon as the client closes or sends something, and after two seconds at the
    // latest, so a client that lingers cannot hold up the server for long.
    if (select(0, &readable, nullptr, nullptr, &wait) == 1) recv(client, sink, sizeof(sink), 0);
  }

  bool started = false;
  SOCKET listener = INVALID_SOCKET;
  HANDLE stopEvent = nullptr, releaseEvent = nullptr;
  std::thread thread;
  // Guards reply and request, which the test thread and the server thread share. The counters are
  // atomic, so polling them needs no lock.
  std::mutex mutex;
  Reply reply;
  std::string request;
  std::atomic<int> connectionCount{0}, requestCount{0};
};

using test::makeParent;
using test::settings;
using test::themeStore;

// An editor attached to a host window, asking the test's server, with scripted dialogs.
struct Editor {
  explicit Editor(const std::string& site) : parent(makeParent()) {
    view = new DesktopEditor(nullptr, {}, settings(), &themeStore(), site);
    view->attached(parent, kPlatformTypeHWND);
    view->core().dialogs = &dialogs;  // in place of the system's, which the window set up
  }
  // The view is detached before its last reference is released, and the window that hosts it goes
  // after that. The dialogs are a member and so outlive this body, which matters because the core
  // points to them.
  ~Editor() {
    if (view) {
      view->removed();
      view->release();
    }
    DestroyWindow(parent);
  }
  // Pumps the window's messages until a box was shown or the time is up.
  bool waitForBox(std::size_t count = 1, DWORD ms = 20000) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (dialogs.shown.size() < count && GetTickCount64() < end) host::pumpMessages(10);
    return dialogs.shown.size() >= count;
  }
  HWND parent;
  DesktopEditor* view = nullptr;
  test::FakeDialogs dialogs;
};

// Threads of this process now.
int threadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Both arguments go into the JSON unchanged: a build can be any number text, and a page with
// backslashes must come already escaped. An empty page leaves the member out altogether.
std::string releaseList(const std::string& build, const std::string& page = "") {
  return R"({"products":{"vey_tavelo":{)" + (page.empty() ? std::string() : "\"page\":\"" + page + "\",") +
         R"("win":{"version":"1.2.0","build":)" + build + "}}}}";
}

// The box adds the closing question to the shared message, because answering Yes is what opens the
// page.
std::u16string newerText(const std::string& page) {
  return vst::utf8ToUtf16("A new version V1.2.0 is available on " + page +
                          "\n\nYour version is V1.1.10.\n\nOpen the download page?");
}

TEST(UpdateCheckUnderWine, TheServersAnswersGiveTheirBoxes) {
  LoopbackServer server;
  ASSERT_NE(server.port, 0);
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  // The default page is built from the site the editor was given, so it carries this server's
  // port.
  const std::string defaultPage = server.site() + "/products/vey_tavelo";
  const std::u16string current = u"You're using the latest version (V1.1.10).";
  const std::u16string failed = vst::utf8ToUtf16(host + " is not available. Please try again later, or contact "
                                                        "support@vey.example if the problem persists.");
  const MessageBoxKind yesNo = MessageBoxKind::YesNoInformation;
  // A valid list padded with blanks to exactly the cap, and one byte more.
  std::string full = releaseList("25", "https://vey.example/dl");
  // Blanks after the object are valid JSON, so the padding changes only the size. The case with
  // one more byte differs in nothing else, so its failure comes from the cap.
  full.resize(kReleaseBodyCap, ' ');
  struct Case {
    std::string name;
    Reply reply;
    std::u16string text;
    MessageBoxKind type;
    std::vector<std::u16string> opened;  // after answering Yes
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, int status, std::string reply, std::u16string text, MessageBoxKind type,
                 std::vector<std::u16string> opened) {
    Case c;
    c.name = std::move(name);
    c.reply.status = status;
    c.reply.body = std::move(reply);
    c.text = std::move(text);
    c.type = type;
    c.opened = std::move(opened);
    cases.push_back(std::move(c));
  };
  add("200 newer", 200, releaseList("25", "https://vey.example/dl"), newerText("https://vey.example/dl"), yesNo,
      {u"https://vey.example/dl"});
  add("200 current", 200, releaseList("20"), current, MessageBoxKind::Information, {});
  // The body is a valid list with a newer build, so the status code alone makes this check fail.
  add("404", 404, releaseList("25"), failed, MessageBoxKind::Warning, {});
  add("200 not json", 200, "<html>404</html>", failed, MessageBoxKind::Warning, {});
  add("200 empty", 200, "", failed, MessageBoxKind::Warning, {});
  add("exactly 1 MiB", 200, full, newerText("https://vey.example/dl"), yesNo, {u"https://vey.example/dl"});
  add("1 MiB and a byte", 200, full + " ", failed, MessageBoxKind::Warning, {});
  add("page file", 200, releaseList("25", "file:///C:/x.exe"), newerText(defaultPage), yesNo,
      {vst::utf8ToUtf16(defaultPage)});
  add("page program", 200, releaseList("25", "calc.exe"), newerText(defaultPage), yesNo,
      {vst::utf8ToUtf16(defaultPage)});
  // The JSON escapes halve the backslashes, so the page that is read is the share path
  // \\h\s\x.exe.
  add("page share", 200, releaseList("25", R"(\\\\h\\s\\x.exe)"), newerText(defaultPage), yesNo,
      {vst::utf8ToUtf16(defaultPage)});
  add("page script", 200, releaseList("25", "javascript:x"), newerText(defaultPage), yesNo,
      {vst::utf8ToUtf16(defaultPage)});
  add("page too long", 200, releaseList("25", "https://vey.example/" + std::string(3000, 'a')),
      newerText(defaultPage), yesNo, {vst::utf8ToUtf16(defaultPage)});
  add("page upper case", 200, releaseList("25", "HTTPS://example.test/p"), newerText("HTTPS://example.test/p"),
      yesNo, {u"HTTPS://example.test/p"});
  // Builds beyond the 32-bit range are newer builds too.
  add("build 1e400", 200, releaseList("1e400"), newerText(defaultPage), yesNo, {vst::utf8ToUtf16(defaultPage)});
  add("build -1", 200, releaseList("-1"), current, MessageBoxKind::Information, {});
  add("build 4294967296", 200, releaseList("4294967296"), newerText(defaultPage), yesNo,
      {vst::utf8ToUtf16(defaultPage)});
  add("build 20.5", 200, releaseList("20.5"), current, MessageBoxKind::Information, {});
  // One editor serves all the cases, so each check must also leave it ready for the next one.
  Editor editor(server.site());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.dialogs.shown.clear();
    editor.dialogs.shellTargets.clear();
    // Yes is prepared for every case, even those whose box offers no choice; in those no page may
    // be opened.
    editor.dialogs.boxAnswers = {kIdYes};
    server.setReply(c.reply);
    ASSERT_TRUE(editor.view->core().checkForUpdates);
    editor.view->core().checkForUpdates();
    // Read before any message is pumped, so the status text must be set by the call itself.
    EXPECT_EQ(editor.view->core().tooltipStatus().statusText(), vst::utf8ToUtf16("Checking " + host + "\xE2\x80\xA6"));
    ASSERT_TRUE(editor.waitForBox());
    EXPECT_EQ(editor.dialogs.shown[0].caption, u"Check for updates");
    EXPECT_EQ(editor.dialogs.shown[0].text, c.text);
    EXPECT_EQ(editor.dialogs.shown[0].type, c.type);
    EXPECT_EQ(editor.dialogs.shellTargets, c.opened);
    // By the time the box has been shown, the status text is cleared and the check no longer
    // counts as running.
    EXPECT_EQ(editor.view->core().tooltipStatus().statusText(), u"");
    EXPECT_FALSE(editor.view->core().updateCheckRunning());
  }
  // One plain GET of the list, as the site expects it.
  const std::string request = server.lastRequest();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(request.rfind("GET /releases.json HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Accept: application/json\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("User-Agent: Tavelo\r\n"), std::string::npos) << request;
  // One connection for each case: no check was repeated or left out, whether it succeeded or
  // failed.
  EXPECT_EQ(server.connections(), static_cast<int>(cases.size()));
}

// The main menu's entry for the command, as the menu showed it.
std::string checkEntry(const test::FakeDialogs& dialogs) {
  for (const test::FakeDialogs::Shown& shown : dialogs.shown)
    if (shown.kind == "menu")
      for (const std::string& line : test::FakeDialogs::listing(shown.menu))
        if (line.find("Check for updates") != std::string::npos) return line;
  return "";
}

TEST(UpdateCheckUnderWine, ASecondRequestWhileOneRunsDoesNothing) {
  LoopbackServer server;
  ASSERT_NE(server.port, 0);
  // The stall is far longer than the steps before the release, so the first check is still running
  // throughout them.
  server.setReply({200, releaseList("20"), 20000});
  Editor editor(server.site());
  EditorCore& core = editor.view->core();
  // Chosen from the main menu, as a user does.
  editor.dialogs.menuAnswers = {16};
  core.showMainMenu(0, 0);
  EXPECT_EQ(checkEntry(editor.dialogs), "Check for updates... =16");
  ASSERT_TRUE(server.waitForRequests(1, 10000));
  EXPECT_TRUE(core.updateCheckRunning());
  editor.dialogs.shown.clear();
  // The scripted answer picks the command although it is grey, and the direct call below goes past
  // the menu altogether. Neither may start another check.
  editor.dialogs.menuAnswers = {16};
  core.showMainMenu(0, 0);
  EXPECT_EQ(checkEntry(editor.dialogs), "(grey) Check for updates... =16");
  core.checkForUpdates();
  host::pumpMessages(300);
  EXPECT_EQ(server.connections(), 1);
  // Drops the menu recorded above, so the wait below counts only the box.
  editor.dialogs.shown.clear();
  server.releaseStall();
  ASSERT_TRUE(editor.waitForBox());
  EXPECT_EQ(editor.dialogs.shown[0].kind, "box");
  EXPECT_EQ(editor.dialogs.shown[0].text, u"You're using the latest version (V1.1.10).");
  EXPECT_FALSE(core.updateCheckRunning());
  // After the box a new check starts.
  server.setReply({200, releaseList("25")});
  core.checkForUpdates();
  // Waits for two, because the first box is still in the list.
  ASSERT_TRUE(editor.waitForBox(2));
  // A connection opened during the stall would have waited in the server's queue and been accepted
  // before this one, making the count three.
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(editor.dialogs.shown[1].type, MessageBoxKind::YesNoInformation);
}

TEST(UpdateCheckUnderWine, AResultNotYetHandledWhenTheNextCheckStartsIsIgnored) {
  LoopbackServer server;
  ASSERT_NE(server.port, 0);
  server.setReply({200, releaseList("20")});
  Editor editor(server.site());
  EditorCore& core = editor.view->core();
  core.checkForUpdates();
  // The first check ends and posts its message; before the window handles it the user starts again.
  const ULONGLONG end = GetTickCount64() + 10000;
  while (core.updateCheckRunning() && GetTickCount64() < end) Sleep(10);
  ASSERT_FALSE(core.updateCheckRunning());
  // The two lists differ on purpose: build 20 would show a plain information box and build 25 asks
  // Yes or No, so the kind of box tells which result was used.
  server.setReply({200, releaseList("25"), 20000});
  core.checkForUpdates();
  ASSERT_TRUE(server.waitForRequests(2, 10000));
  // The first message arrives now: it shows nothing and does not wait for the running check.
  const auto before = std::chrono::steady_clock::now();
  host::pumpMessages(300);
  // The running check is held for up to 20 seconds, so a handler that waited for its worker would
  // go well past this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(editor.dialogs.shown.empty());
  EXPECT_TRUE(core.updateCheckRunning());
  server.releaseStall();
  ASSERT_TRUE(editor.waitForBox());
  // A single box of the Yes or No kind: the older result was dropped for good, not merely delayed.
  EXPECT_EQ(editor.dialogs.shown.size(), 1u);
  EXPECT_EQ(editor.dialogs.shown[0].type, MessageBoxKind::YesNoInformation);
}

TEST(UpdateCheckUnderWine, ClosingTheEditorDuringAStalledCheckIsQuickAndShowsNothing) {
  LoopbackServer server;
  ASSERT_NE(server.port, 0);
  server.setReply({200, releaseList("25"), 20000});
  // Taken after the server has started, so its thread is part of the baseline and only the check's
  // own threads can raise the count.
  const int threadsBefore = threadCount();
  {
    Editor editor(server.site());
    editor.view->core().checkForUpdates();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    const auto before = std::chrono::steady_clock::now();
    editor.view->removed();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::printf("removed() during a stalled check returned after %lld ms\n", static_cast<long long>(took.count()));
    // The server holds its answer for 20 seconds, so a return within 1.5 seconds shows that
    // closing does not wait for it.
    EXPECT_LT(took.count(), 1500);
    // The check no longer counts as running for the editor, although its worker may still be
    // waiting for the answer.
    EXPECT_FALSE(editor.view->core().updateCheckRunning());
    host::pumpMessages(500);
    EXPECT_TRUE(editor.dialogs.shown.empty());
    // The editor is attached again and released while the old worker still waits.
    editor.view->attached(editor.parent, kPlatformTypeHWND);
    // Attaching sets up the system's dialogs again, so the scripted ones have to be put back.
    editor.view->core().dialogs = &editor.dialogs;
    host::pumpMessages(200);
    EXPECT_TRUE(editor.dialogs.shown.empty());
  }
  // The server answers at last; the worker ends on its own and nothing shows anywhere.
  server.releaseStall();
  const ULONGLONG end = GetTickCount64() + 10000;
  while (threadCount() > threadsBefore && GetTickCount64() < end) host::pumpMessages(20);
  EXPECT_EQ(threadCount(), threadsBefore) << "the worker left behind has ended";
}

}  // namespace
}  // namespace vey
#endif
