// The update checker's states with a scripted transport on real threads: one check at a time, the result
// handed over once under its number, cancels that close the handles (also of a transport that does not
// wake up when they close), a stale notification that neither joins nor shows anything, the menu
// command's status line, and the result boxes with the page opened.
#include "editor/update_checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>
#include <vector>

#include "editor/editor_core.h"
#include "editor/update_check.h"
#include "tests/editor/fake_dialogs.h"
#include "tests/editor/fake_editor_seams.h"

namespace vey {
namespace {

using namespace std::chrono_literals;

// Hands out handles 1, 2, 3 for the session, connection and request, then waits in "the network" until
// the test answers or a close wakes it (unless it is stubborn, as Wine's WinHTTP is).
struct ScriptedTransport : UpdateTransport {
  std::mutex mutex;
  std::condition_variable changed;
  bool stubborn = false;
  bool inNetwork = false;
  bool all = false;  // every waiting fetch fails now
  std::optional<std::optional<std::string>> answer;  // set: the fetch returns it
  std::vector<std::uintptr_t> closed;
  std::vector<std::string> urls;
  std::function<void(UpdateFetch&)> beforeRequest;  // runs between the connection and the request
  int publishRefused = 0;

  std::optional<std::string> fetch(const std::string& url, UpdateFetch& f) override {
    std::size_t mine = 0;  // closes from this fetch on
    {
      const std::lock_guard lock(mutex);
      urls.push_back(url);
      mine = closed.size();
    }
    if (!f.publish(UpdateFetch::kOpenHandle, handle(1)) || !f.proceed()) return refused();
    if (!f.publish(UpdateFetch::kConnectHandle, handle(2)) || !f.proceed()) return refused();
    if (beforeRequest) beforeRequest(f);
    if (!f.publish(UpdateFetch::kRequestHandle, handle(3)) || !f.proceed()) return refused();
    std::unique_lock lock(mutex);
    inNetwork = true;
    changed.notify_all();
    changed.wait(lock, [&] { return answer.has_value() || all || (!stubborn && std::find(closed.begin() + mine, closed.end(), 3) != closed.end()); });
    std::optional<std::string> out = answer ? *answer : std::nullopt;
    answer.reset();
    return out;
  }
  void close(Handle h) override {
    const std::lock_guard lock(mutex);
    closed.push_back(reinterpret_cast<std::uintptr_t>(h));
    changed.notify_all();
  }
  void holdCode() override { ++held; }
  ReleaseCode codeRelease() override {
    return [](bool outlived) { (outlived ? releasedOutlived : releasedJoined)++; };
  }

  void waitInNetwork() {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inNetwork; }));
    inNetwork = false;
  }
  void respond(std::optional<std::string> body) {
    const std::lock_guard lock(mutex);
    answer = std::move(body);
    changed.notify_all();
  }
  void openAll() {
    const std::lock_guard lock(mutex);
    all = true;
    changed.notify_all();
  }
  std::vector<std::uintptr_t> closedHandles() {
    const std::lock_guard lock(mutex);
    return closed;
  }

  static Handle handle(std::uintptr_t n) { return reinterpret_cast<Handle>(n); }
  std::optional<std::string> refused() {
    ++publishRefused;
    return std::nullopt;
  }

  int held = 0;
  static inline std::atomic<int> releasedJoined{0}, releasedOutlived{0};
};

// The notifications a checker sends, as the window would receive them.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::uint64_t> sequences;
  UpdateChecker::Notify notify() {
    return [this](std::uint64_t s) {
      const std::lock_guard lock(mutex);
      sequences.push_back(s);
      arrived.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 10s, [&] { return sequences.size() >= count; });
  }
  std::vector<std::uint64_t> all() {
    const std::lock_guard lock(mutex);
    return sequences;
  }
};

TEST(UpdateChecker, OneCheckAtATimeAndItsResultOnceUnderItsNumber) {
  auto transport = std::make_shared<ScriptedTransport>();
  Mailbox mail;
  UpdateChecker checker(transport);
  std::optional<std::string> body;
  EXPECT_FALSE(checker.isRunning());
  EXPECT_FALSE(checker.takeResult(1, body));

  ASSERT_TRUE(checker.start("https://vey.example/releases.json", mail.notify()));
  transport->waitInNetwork();
  EXPECT_TRUE(checker.isRunning());
  EXPECT_FALSE(checker.start("https://vey.example/releases.json", mail.notify()));  // nothing happens
  EXPECT_FALSE(checker.takeResult(1, body));  // not finished: never waits for the worker
  transport->respond(std::string("{}"));
  ASSERT_TRUE(mail.waitFor(1));
  EXPECT_EQ(mail.all(), std::vector<std::uint64_t>{1});
  EXPECT_FALSE(checker.isRunning());
  EXPECT_FALSE(checker.takeResult(2, body));
  ASSERT_TRUE(checker.takeResult(1, body));
  EXPECT_EQ(body, std::optional<std::string>("{}"));
  EXPECT_FALSE(checker.takeResult(1, body));  // once
  // The worker closed what it opened, last first.
  EXPECT_EQ(transport->closedHandles(), (std::vector<std::uintptr_t>{3, 2, 1}));

  // A failed fetch is a result too (no body), and the next check has the next number.
  ASSERT_TRUE(checker.start("u", mail.notify()));
  transport->waitInNetwork();
  transport->respond(std::nullopt);
  ASSERT_TRUE(mail.waitFor(2));
  EXPECT_EQ(mail.all().back(), 2u);
  body = std::string("stale");
  ASSERT_TRUE(checker.takeResult(2, body));
  EXPECT_EQ(body, std::nullopt);
  EXPECT_EQ(transport->held, 2);
}

TEST(UpdateChecker, CancelClosesTheHandlesAndNothingArrivesAfterwards) {
  auto transport = std::make_shared<ScriptedTransport>();
  Mailbox mail;
  const int joined = ScriptedTransport::releasedJoined;
  {
    UpdateChecker checker(transport);
    ASSERT_TRUE(checker.start("u", mail.notify()));
    transport->waitInNetwork();
    checker.cancel();  // the close wakes the blocked call
    EXPECT_EQ(transport->closedHandles(), (std::vector<std::uintptr_t>{3, 2, 1}));
    EXPECT_FALSE(checker.isRunning());
    std::optional<std::string> body;
    EXPECT_FALSE(checker.takeResult(1, body));
    EXPECT_EQ(ScriptedTransport::releasedJoined, joined + 1);

    // A cancel that lands while the worker opens its handles: the next one is closed at once, unused.
    transport->closed.clear();
    std::atomic<bool> opening{false};
    transport->beforeRequest = [&](UpdateFetch&) {
      opening = true;
      while (transport->closedHandles().size() < 2) std::this_thread::sleep_for(1ms);
    };
    ASSERT_TRUE(checker.start("u", mail.notify()));
    while (!opening) std::this_thread::sleep_for(1ms);
    checker.cancel();
    EXPECT_EQ(transport->closedHandles(), (std::vector<std::uintptr_t>{2, 1, 3}));
    EXPECT_EQ(transport->publishRefused, 1);
    transport->beforeRequest = nullptr;
    // The destructor cancels what runs.
    ASSERT_TRUE(checker.start("u", mail.notify()));
    transport->waitInNetwork();
  }
  EXPECT_TRUE(mail.all().empty());
}

TEST(UpdateChecker, AWorkerThatDoesNotWakeIsLeftToEndOnItsOwn) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->stubborn = true;
  Mailbox mail;
  const int outlived = ScriptedTransport::releasedOutlived;
  auto checker = std::make_unique<UpdateChecker>(transport);
  ASSERT_TRUE(checker->start("u", mail.notify()));
  transport->waitInNetwork();
  const auto before = std::chrono::steady_clock::now();
  checker->cancel();
  // A bound on a hang, not a speed figure: the grace period is half a second.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(checker->isRunning());
  // A new check may start at once beside the old worker, which keeps its own state.
  ASSERT_TRUE(checker->start("u2", mail.notify()));
  EXPECT_TRUE(checker->isRunning());
  transport->waitInNetwork();
  checker.reset();  // the editor goes while the second check hangs as well
  transport->openAll();  // the network calls end at last
  while (ScriptedTransport::releasedOutlived < outlived + 2) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(mail.all().empty());
}

TEST(UpdateChecker, AStaleNotificationIsIgnoredWithoutWaitingForTheRunningCheck) {
  auto transport = std::make_shared<ScriptedTransport>();
  Mailbox mail;
  UpdateChecker checker(transport);
  ASSERT_TRUE(checker.start("u", mail.notify()));
  transport->waitInNetwork();
  transport->respond(std::string("first"));
  ASSERT_TRUE(mail.waitFor(1));
  // The user starts again before the first notification is handled.
  ASSERT_TRUE(checker.start("u", mail.notify()));
  transport->waitInNetwork();
  std::optional<std::string> body;
  EXPECT_FALSE(checker.takeResult(1, body));  // returns at once: the second worker is still in the network
  EXPECT_TRUE(checker.isRunning());
  transport->respond(std::string("second"));
  ASSERT_TRUE(mail.waitFor(2));
  ASSERT_TRUE(checker.takeResult(2, body));
  EXPECT_EQ(body, std::optional<std::string>("second"));
}

// The menu's command and the completion handler, on an editor core with scripted dialogs.
struct UpdateCommand : ::testing::Test {
  test::FakeClock clock;
  test::FakeSettings settings;
  themes::Store store{std::filesystem::path()};
  test::FakeDialogs dialogs;
  test::FakeWindow window;
  EditorCore core{EditorHostApi{}, clock, settings, &store};
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  Mailbox mail;
  UpdateChecker checker{transport};
  UpdateCommand() { core.dialogs = &dialogs; }
};

TEST_F(UpdateCommand, StatusWhileCheckingThenTheBoxAndAgain) {
  EXPECT_FALSE(beginUpdateCheck(core, checker, kUpdateSite, mail.notify()));  // no window yet
  core.attached(&window);
  ASSERT_TRUE(beginUpdateCheck(core, checker, kUpdateSite, mail.notify()));
  EXPECT_EQ(core.tooltipStatus().statusText(), u"Checking vey.example\u2026");
  EXPECT_EQ(core.tooltipStatus().statusExpiry(), clock.time + 30000);
  transport->waitInNetwork();
  EXPECT_FALSE(beginUpdateCheck(core, checker, kUpdateSite, mail.notify()));
  EXPECT_EQ(transport->urls, std::vector<std::string>{"https://vey.example/releases.json"});
  transport->respond(std::string(R"({"products":{"vey_tavelo":{"win":{"version":"1.1.10","build":20}}}})"));
  ASSERT_TRUE(mail.waitFor(1));
  finishUpdateCheck(core, checker, 1, kUpdateSite);
  EXPECT_EQ(core.tooltipStatus().statusText(), u"");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, u"You're using the latest version (V1.1.10).");
  finishUpdateCheck(core, checker, 1, kUpdateSite);  // a repeated message shows nothing
  EXPECT_EQ(dialogs.shown.size(), 1u);
  // After the box a new check starts.
  ASSERT_TRUE(beginUpdateCheck(core, checker, kUpdateSite, mail.notify()));
  transport->waitInNetwork();
  checker.cancel();
  finishUpdateCheck(core, checker, 2, kUpdateSite);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(UpdateCommand, EachStatusHasItsBoxAndOnlyYesOpensTheCheckedPage) {
  struct Case {
    std::optional<std::string> body;
    std::optional<int> answer;
    std::u16string text;
    MessageBoxKind type;
    std::vector<std::u16string> opened;
  };
  const std::u16string newer =
      u"A new version V1.2.0 is available on https://vey.example/dl\n\nYour version is V1.1.10.\n\n"
      u"Open the download page?";
  const std::string newerBody =
      R"({"products":{"vey_tavelo":{"page":"https://vey.example/dl","win":{"version":"1.2.0","build":25}}}})";
  const std::u16string failed = u"vey.example is not available. Please try again later, or contact "
                                u"support@vey.example if the problem persists.";
  const Case cases[] = {
      {newerBody, kIdYes, newer, MessageBoxKind::YesNoInformation, {u"https://vey.example/dl"}},
      {newerBody, kIdNo, newer, MessageBoxKind::YesNoInformation, {}},
      {newerBody, std::nullopt, newer, MessageBoxKind::YesNoInformation, {}},  // the window went meanwhile
      {R"({"products":{"vey_tavelo":{"page":"calc.exe","win":{"version":"1.2.0","build":25}}}})", kIdYes,
       u"A new version V1.2.0 is available on https://vey.example/products/vey_tavelo\n\nYour version is "
       u"V1.1.10.\n\nOpen the download page?",
       MessageBoxKind::YesNoInformation, {u"https://vey.example/products/vey_tavelo"}},
      {R"({"products":{"vey_tavelo":{"win":{"version":"1.2.0","build":20}}}})", kIdOk, u"You're using the latest version (V1.1.10).", MessageBoxKind::Information, {}},
      {std::string("[]"), kIdOk, failed, MessageBoxKind::Warning, {}},
      {std::nullopt, kIdOk, failed, MessageBoxKind::Warning, {}},
  };
  core.attached(&window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.value_or("(no body)"));
    dialogs.shown.clear();
    dialogs.shellTargets.clear();
    dialogs.boxAnswers = {c.answer};
    core.setStatus(u"Checking vey.example\u2026", kCheckingStatusMs);
    showUpdateResult(core, c.body, kUpdateSite);
    EXPECT_EQ(core.tooltipStatus().statusText(), u"");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "box");
    EXPECT_EQ(dialogs.shown[0].caption, u"Check for updates");
    EXPECT_EQ(dialogs.shown[0].text, c.text);
    EXPECT_EQ(dialogs.shown[0].type, c.type);
    EXPECT_EQ(dialogs.shellTargets, c.opened);
  }
  // An answer never opens a page that is not one, whoever hands it over.
  onUpdateAnswer(core, kIdYes, "file:///C:/x.exe");
  onUpdateAnswer(core, kIdNo, "https://vey.example/dl");
  EXPECT_TRUE(dialogs.shellTargets.empty());
}


}  // namespace
}  // namespace vey
