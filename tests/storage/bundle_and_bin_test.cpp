// The data locations of a real loaded module: this test program copied into a bundle folder, with and
// without a portable folder beside it; and, on Windows, the Recycle Bin moving things for real (under Wine
// into the run's own freedesktop Trash).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "storage/data_paths.h"
#include "tests/storage/temp_folder.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vey::test::TempFolder;
using vey::test::readAll;

namespace {

constexpr const char* kProbeVariable = "VEY_BUNDLE_PROBE";

void setProbeOutput(const fs::path& out) {
#ifdef _WIN32
  SetEnvironmentVariableW(L"VEY_BUNDLE_PROBE", out.empty() ? nullptr : out.c_str());
#else
  if (out.empty())
    unsetenv(kProbeVariable);
  else
    setenv(kProbeVariable, out.c_str(), 1);
#endif
}

// Runs a copy of this program with only the probe test; true when it ran and exited with 0.
bool runProbe(const fs::path& program) {
#ifdef _WIN32
  std::wstring command = L"\"" + program.native() + L"\" --gtest_filter=BundleProbe.ReportsWhenAsked";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 120000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
#else
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "--gtest_filter=BundleProbe.ReportsWhenAsked", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace

// Inside the copied program: writes what it found about its own location.
TEST(BundleProbe, ReportsWhenAsked) {
  const char* out = std::getenv(kProbeVariable);
  if (out == nullptr || *out == '\0') GTEST_SKIP() << "only run inside a copied bundle";
  const vey::DataPaths paths = vey::getDataPaths();
  std::ofstream file(vey::pathFromText(out), std::ios::binary);
  file << vey::pathText(vey::bundleRoot()) << '\n'
       << vey::pathText(paths.dataRoot) << '\n'
       << vey::pathText(paths.presetsRoot) << '\n'
       << (paths.portable ? "portable" : "per-user") << '\n'
       << vey::pathText(vey::factoryBankFolder()) << '\n';
  ASSERT_TRUE(file.good());
}

TEST(BundleProbe, PortableModeBesideTheLoadedBundle) {
  TempFolder tmp;
  const fs::path bundle = tmp.path() / "Vey Tavelo.vst3";
  const fs::path module = bundle / "Contents" / "x86_64-win" / vey::modulePath().filename();
  std::error_code ec;
  fs::create_directories(module.parent_path(), ec);
  ASSERT_TRUE(fs::copy_file(vey::modulePath(), module, ec)) << ec.message();
  const fs::path report = tmp.path() / "report.txt";
  setProbeOutput(report);

  auto lines = [&] {
    std::vector<std::string> out;
    std::ifstream in(report, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const fs::path data = tmp.mkdir("Tavelo_Data");
  ASSERT_TRUE(runProbe(module));
  std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(fs::equivalent(vey::pathFromText(got[0]), bundle));
  EXPECT_TRUE(fs::equivalent(vey::pathFromText(got[1]), data));
  EXPECT_EQ(vey::pathFromText(got[2]).filename(), "Presets");
  EXPECT_EQ(got[3], "portable");
  EXPECT_EQ(vey::pathFromText(got[4]).lexically_relative(vey::pathFromText(got[0])),
            fs::path("Contents") / "Resources" / "Tavelo Factory");

  // Taking the folder away switches back at the next call: nothing is cached.
  fs::remove(data);
  ASSERT_TRUE(runProbe(module));
  got = lines();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[3], "per-user");
  EXPECT_EQ(vey::pathFromText(got[1]), vey::defaultDataFolder());
  setProbeOutput({});
}

#ifdef _WIN32
namespace {
// The run's freedesktop Trash as a Windows path (Wine maps the Unix root to Z:); empty when unknown.
fs::path trashFiles() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data == nullptr || data[0] != '/') return {};
  std::string unix = std::string("Z:") + data + "/Trash/files";
  return fs::path(unix).make_preferred();
}
}  // namespace

TEST(RecycleBinWindows, MovesAFolderAndAFileIntoTheBin) {
  TempFolder tmp;
  const fs::path folder = tmp.mkdir("Bank To Recycle");
  tmp.write("Bank To Recycle/001.sy1", "patch");
  ASSERT_TRUE(vey::isRecycleBinAvailable(folder));
  ASSERT_TRUE(vey::moveToRecycleBin(folder));
  EXPECT_FALSE(fs::exists(folder));
  const fs::path trash = trashFiles();
  if (!trash.empty()) {
    EXPECT_TRUE(fs::is_directory(trash / "Bank To Recycle")) << trash;
    EXPECT_EQ(readAll(trash / "Bank To Recycle" / "001.sy1"), "patch");
  }

  // Forward slashes reach the shell as backslashes.
  const fs::path file = tmp.write("archive.zip", "zip");
  const fs::path slashed = vey::pathFromText(vey::pathText(file.parent_path()) + "/archive.zip");
  EXPECT_TRUE(vey::moveToRecycleBin(slashed));
  EXPECT_FALSE(fs::exists(file));

  EXPECT_FALSE(vey::moveToRecycleBin(tmp.path() / "missing"));
  EXPECT_FALSE(vey::moveToRecycleBin(tmp.path() / "*"));
  EXPECT_TRUE(fs::exists(tmp.path()));
}
#endif
