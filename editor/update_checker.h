// The update check's thread: one worker per check fetches the release list through a transport (WinHTTP
// in the product), and the result comes back to the user-interface thread as a numbered notification.
// The user-interface thread starts, cancels and takes results; it never waits on a running worker for
// longer than a short grace period, so closing the editor during a slow check stays quick.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vey {

struct EditorCore;

// What a check offers its transport while the worker fetches.
class UpdateFetch {
public:
  using Handle = void*;
  enum Slot { kOpenHandle = 0, kConnectHandle = 1, kRequestHandle = 2 };
  virtual ~UpdateFetch() = default;
  // Keeps a handle the transport just opened, closed by a cancel or at the end of the check. False when
  // there is none or the check was cancelled meanwhile (the handle is then closed already): stop.
  virtual bool publish(Slot slot, Handle handle) = 0;
  // False once the check was cancelled; asked right before every call that may block.
  virtual bool proceed() = 0;
};

// The network side: one GET on the worker thread.
class UpdateTransport {
public:
  using Handle = UpdateFetch::Handle;
  using ReleaseCode = void (*)(bool outlived);
  virtual ~UpdateTransport() = default;
  // The body of a 200 answer of at most kReleaseBodyCap bytes, or nothing.
  virtual std::optional<std::string> fetch(const std::string& url, UpdateFetch& fetch) = 0;
  // Closes a published handle, from either thread; a call blocked on it then fails.
  virtual void close(Handle handle) = 0;
  // Keeps the code the worker runs loaded: taken on the user-interface thread before a worker starts;
  // the function returned is the worker's very last call (outlived: nobody waits for the worker any
  // more, and the thread ends inside that call).
  virtual void holdCode() {}
  virtual ReleaseCode codeRelease() { return nullptr; }
};

// How long a cancel waits for a worker whose handles it closed before leaving it to end on its own.
inline constexpr std::chrono::milliseconds kCancelGrace{500};

class UpdateChecker {
public:
  // Called on the worker when a check ends that was not cancelled, with the check's number.
  using Notify = std::function<void(std::uint64_t sequence)>;

  explicit UpdateChecker(std::shared_ptr<UpdateTransport> transport);
  ~UpdateChecker();  // cancels
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Starts a check of url (UTF-8); false while one runs or when no thread could be made.
  bool start(std::string url, Notify notify);
  // A worker is held and has not finished.
  bool isRunning() const;
  // Cancels the check: its handles closed, nothing notified or kept afterwards. A worker that ends within
  // kCancelGrace is joined, a later one ends on its own holding its own state.
  void cancel();
  // The outcome of check `sequence`, once: false for a stale, repeated or early notification. `body` is
  // empty when the fetch failed. Joins only a finished worker.
  bool takeResult(std::uint64_t sequence, std::optional<std::string>& body);

private:
  struct Check;
  static void run(std::shared_ptr<Check>&& check, std::string&& url, UpdateTransport::ReleaseCode release);

  std::shared_ptr<UpdateTransport> transport;
  std::shared_ptr<Check> current;  // the last check started, until cancelled or taken
  std::thread thread;
  std::uint64_t lastSequence = 0;
};

// The main menu's command: a check of the site's release list unless one runs, with "Checking <host>…"
// in the status line for 30 s. False when no check started.
bool beginUpdateCheck(EditorCore& core, UpdateChecker& checker, std::string_view site, UpdateChecker::Notify notify);
// The notification of check `sequence` on the user-interface thread: a stale one is ignored, a current
// one shows its result.
void finishUpdateCheck(EditorCore& core, UpdateChecker& checker, std::uint64_t sequence, std::string_view site);

}  // namespace vey
