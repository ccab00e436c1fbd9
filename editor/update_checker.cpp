// The update check's worker and its hand-over. Each check has its own state, shared by the checker and
// its worker, so a worker left to end on its own after a cancel touches nothing of the editor's.
#include "editor/update_checker.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "editor/editor_core.h"
#include "editor/update_check.h"
#include "vst/string_convert.h"

namespace vey {

struct UpdateChecker::Check final : UpdateFetch {
  std::shared_ptr<UpdateTransport> transport;
  std::uint64_t sequence = 0;
  // Guards everything below; held only for short steps, never during a network call.
  std::mutex mutex;
  std::condition_variable ended;
  std::array<Handle, 3> handles{};
  bool cancelled = false;
  bool finished = false;
  bool outlived = false;  // the checker stopped waiting for this worker
  bool resultReady = false;
  std::optional<std::string> result;
  Notify notify;

  bool publish(Slot slot, Handle handle) override {
    const std::lock_guard lock(mutex);
    if (!handle) return false;
    if (cancelled) {
      transport->close(handle);
      return false;
    }
    handles[slot] = handle;
    return true;
  }

  bool proceed() override {
    const std::lock_guard lock(mutex);
    return !cancelled;
  }

  // Request, connection, session: the order in which they were opened, reversed. Under the mutex.
  void closeHandles() {
    for (const Slot slot : {kRequestHandle, kConnectHandle, kOpenHandle}) {
      if (handles[slot]) transport->close(handles[slot]);
      handles[slot] = nullptr;
    }
  }
};

UpdateChecker::UpdateChecker(std::shared_ptr<UpdateTransport> t) : transport(std::move(t)) {}

UpdateChecker::~UpdateChecker() { cancel(); }

bool UpdateChecker::isRunning() const {
  if (!current) return false;
  const std::lock_guard lock(current->mutex);
  return !current->finished;
}

bool UpdateChecker::start(std::string url, Notify notify) {
  if (!transport || isRunning()) return false;
  cancel();  // joins a finished worker whose result nobody took
  auto check = std::make_shared<Check>();
  check->transport = transport;
  check->sequence = ++lastSequence;
  check->notify = std::move(notify);
  transport->holdCode();
  const UpdateTransport::ReleaseCode release = transport->codeRelease();
  try {
    thread = std::thread([check, url = std::move(url), release]() mutable {
      run(std::move(check), std::move(url), release);
    });
  } catch (const std::system_error&) {
    if (release) release(false);
    return false;
  }
  current = std::move(check);
  return true;
}

void UpdateChecker::run(std::shared_ptr<Check>&& taken, std::string&& takenUrl, UpdateTransport::ReleaseCode release) {
  bool outlived = false;
  {
    const std::shared_ptr<Check> check = std::move(taken);
    const std::string url = std::move(takenUrl);
    std::optional<std::string> body = check->transport->fetch(url, *check);
    {
      const std::lock_guard lock(check->mutex);
      check->closeHandles();
      check->finished = true;
      outlived = check->outlived;
      if (!check->cancelled) {
        check->result = std::move(body);
        check->resultReady = true;
        if (check->notify) check->notify(check->sequence);
      }
    }
    check->ended.notify_all();
  }
  // Everything of this worker is gone by now; an outlived worker's thread ends in here.
  if (release) release(outlived);
}

void UpdateChecker::cancel() {
  bool ended = true;
  if (current) {
    std::unique_lock lock(current->mutex);
    current->cancelled = true;
    current->notify = nullptr;
    current->result.reset();
    current->resultReady = false;
    current->closeHandles();  // a call blocked on them fails
    ended = current->ended.wait_for(lock, kCancelGrace, [this] { return current->finished; });
    if (!ended) current->outlived = true;
  }
  if (thread.joinable()) {
    if (ended) thread.join();
    else thread.detach();
  }
  current.reset();
}

bool UpdateChecker::takeResult(std::uint64_t sequence, std::optional<std::string>& body) {
  if (!current || current->sequence != sequence) return false;
  {
    const std::lock_guard lock(current->mutex);
    if (!current->finished || !current->resultReady) return false;
    body = std::move(current->result);
    current->result.reset();
    current->resultReady = false;
  }
  if (thread.joinable()) thread.join();  // finished: only its last steps are left
  current.reset();
  return true;
}

bool beginUpdateCheck(EditorCore& core, UpdateChecker& checker, std::string_view site, UpdateChecker::Notify notify) {
  if (!core.window || checker.isRunning()) return false;
  if (!checker.start(std::string(site) + "/releases.json", std::move(notify))) return false;
  core.setStatus(vst::utf8ToUtf16(updateMessage(UpdateStatus{}, urlHost(site), kUpdateContact)), kCheckingStatusMs);
  return true;
}

void finishUpdateCheck(EditorCore& core, UpdateChecker& checker, std::uint64_t sequence, std::string_view site) {
  std::optional<std::string> body;
  if (checker.takeResult(sequence, body)) showUpdateResult(core, body, site);
}

}  // namespace vey
