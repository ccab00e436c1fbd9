// The platform layer called for real: known folders, module path, ids, exclusive creation, replacement,
// file identity, and on Windows drive types, the Recycle Bin query, device names and case-insensitive names.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "platform/platform.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::platform::CreateResult;
using vey::test::TempFolder;
using vey::test::readAll;

// The emptiness check is fatal and comes first, so a folder that could not be found stops the test
// before its path is looked at further.
TEST(Platform, KnownFoldersAreAbsolute) {
  for (auto folder : {vey::platform::KnownFolder::RoamingAppData, vey::platform::KnownFolder::Documents}) {
    const fs::path p = vey::platform::knownFolderPath(folder);
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(p.is_absolute()) << p;
  }
#ifdef _WIN32
  // Wine gives C:\users\<name>\AppData\Roaming and …\Documents.
  const fs::path app = vey::platform::knownFolderPath(vey::platform::KnownFolder::RoamingAppData);
  EXPECT_EQ(app.filename(), "Roaming");
  EXPECT_TRUE(fs::is_directory(app));
#endif
}

TEST(Platform, ModulePathIsThisExecutable) {
  const fs::path p = vey::platform::modulePath();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(p)) << p;
  // The name is searched for as a substring, so an extension such as .exe passes, but the test
  // program must keep platform_tests in its file name.
  EXPECT_NE(p.filename().string().find("platform_tests"), std::string::npos) << p;
}

TEST(Platform, ThreadIdsDifferAndProcessIdIsStable) {
  std::uint64_t other = 0;
  // The join comes before other is read, so the two threads never touch it at once. The main
  // thread is alive throughout, so its id cannot have been reused for the second thread.
  std::thread([&] { other = vey::platform::threadId(); }).join();
  EXPECT_NE(other, vey::platform::threadId());
  EXPECT_NE(vey::platform::processId(), 0u);
  EXPECT_EQ(vey::platform::processId(), vey::platform::processId());
}

TEST(Platform, ReplaceFileRenamesOverTheTarget) {
  TempFolder tmp;
  const fs::path a = tmp.write("a", "new");
  const fs::path b = tmp.write("b", "old");
  ASSERT_TRUE(vey::platform::replaceFile(a, b));
  EXPECT_EQ(readAll(b), "new");
  EXPECT_FALSE(fs::exists(a));
  // A missing source must fail without harming the target, which is why b is read once more
  // afterwards.
  EXPECT_FALSE(vey::platform::replaceFile(tmp.path() / "missing", b));
  EXPECT_EQ(readAll(b), "new");
}

TEST(Platform, FileIdentityFollowsLinks) {
  TempFolder tmp;
  const fs::path a = tmp.mkdir("a");
  const fs::path b = tmp.mkdir("b");
  const auto ia = vey::platform::fileIdentity(a);
  ASSERT_TRUE(ia.has_value());
  EXPECT_NE(ia, vey::platform::fileIdentity(b));
  // The same folder under another spelling must give the same identity, so comparing path texts
  // would not be enough.
  EXPECT_EQ(ia, vey::platform::fileIdentity(tmp.path() / "a" / ".." / "a"));
  EXPECT_FALSE(vey::platform::fileIdentity(tmp.path() / "missing").has_value());
  std::error_code ec;
  // The error_code overload turns a refused link into a skip instead of an exception; the checks
  // above have run by then.
  fs::create_directory_symlink(a, tmp.path() / "link", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  EXPECT_EQ(ia, vey::platform::fileIdentity(tmp.path() / "link"));
}

TEST(Platform, Utf8PathConversion) {
  fs::path p;
  ASSERT_TRUE(vey::platform::pathFromUtf8("Caf\xC3\xA9 \xF0\x9F\x8E\xB9", p));
  std::string text;
  ASSERT_TRUE(vey::platform::pathToUtf8(p, text));
  EXPECT_EQ(text, "Caf\xC3\xA9 \xF0\x9F\x8E\xB9");
#ifdef _WIN32
  EXPECT_EQ(p.native(), L"Caf\u00E9 \U0001F3B9");
  // In order: an overlong slash, two overlong dots, an encoded surrogate, a byte that UTF-8 never
  // uses, and a three-byte sequence cut off after two.
  for (const char* bad : {"\xC0\xAF", "\xC0\xAE\xC0\xAE", "\xED\xA0\x80", "\xFF", "a\xE2\x82"})
    EXPECT_FALSE(vey::platform::pathFromUtf8(bad, p)) << bad;
  // A low surrogate without its high half is a legal Windows file name unit but has no UTF-8 form,
  // so the conversion must refuse it.
  EXPECT_FALSE(vey::platform::pathToUtf8(fs::path(std::wstring(L"\xDC00")), text));
#endif
}

#ifdef _WIN32
TEST(PlatformWindows, FixedDriveHasARecycleBin) {
  EXPECT_EQ(vey::platform::driveType(L"C:\\"), vey::platform::DriveType::Fixed);
  EXPECT_TRUE(vey::platform::recycleBinItemCount(L"C:\\").has_value());
  // This relies on the machine having no fixed drive mounted as Q.
  EXPECT_NE(vey::platform::driveType(L"Q:\\nothing\\"), vey::platform::DriveType::Fixed);
}

TEST(PlatformWindows, DeviceNamesAreNeverWrittenAsFiles) {
  TempFolder tmp;
  for (const wchar_t* name : {L"aux.sy1", L"NUL", L"con.txt", L"COM1.sy1", L"lpt9"}) {
    // Windows reserves these names in either case and even with an extension. Which failure comes
    // back is left open; anything but Created passes.
    EXPECT_NE(vey::platform::writeNewFile(tmp.path() / name, "x", false), CreateResult::Created) << name;
  }
}

TEST(PlatformWindows, NamesAreCaseInsensitive) {
  TempFolder tmp;
  ASSERT_EQ(vey::platform::writeNewFile(tmp.path() / L"Pads.sy1", "a", false), CreateResult::Created);
  EXPECT_EQ(vey::platform::writeNewFile(tmp.path() / L"PADS.SY1", "b", false), CreateResult::Exists);
  EXPECT_EQ(readAll(tmp.path() / L"pads.sy1"), "a");
  EXPECT_EQ(vey::platform::fileIdentity(tmp.path() / L"PADS.sy1"), vey::platform::fileIdentity(tmp.path() / L"Pads.sy1"));
}
#endif

TEST(Platform, ExclusiveFileLockExcludesOtherHoldersForABoundedWait) {
  TempFolder tmp;
  const fs::path path = tmp.path() / "settings.json.lock";
  {
    const vey::platform::ExclusiveFileLock first(path, 0);
    ASSERT_TRUE(first.locked());
    const auto start = std::chrono::steady_clock::now();
    const vey::platform::ExclusiveFileLock second(path, 60);  // its own handle: excluded
    EXPECT_FALSE(second.locked());
    // The lower bound is 50 ms for a wait of 60, which leaves 10 ms for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  }
  // Released with its holder; a waiter gets it once the holder lets go.
  std::optional<vey::platform::ExclusiveFileLock> held(std::in_place, path, 0);
  ASSERT_TRUE(held->locked());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    held.reset();
  });
  {
    const vey::platform::ExclusiveFileLock waiter(path, 2000);
    // Joining before the check means held is no longer being reset by the other thread, and the
    // thread object is finished before it is destroyed.
    release.join();
    EXPECT_TRUE(waiter.locked());
  }
  EXPECT_FALSE(fs::exists(path));  // nothing is left behind
  // The lock file cannot be made in a folder that does not exist, so the lock reports that it is
  // not held.
  EXPECT_FALSE(vey::platform::ExclusiveFileLock(tmp.path() / "missing" / "x.lock", 0).locked());
}
