// A fresh folder per test case, removed with everything in it when the case ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vey::test {

// Owns one directory below the system's temporary path for as long as the object lives, with
// helpers that fill it and a free function that reads a file back as raw bytes. Errors from folder
// calls are swallowed, so a failed setup shows up only in the test's own checks.
class TempFolder {
public:
  TempFolder() {
    static std::atomic<int> counter{0};
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    // The process id separates test programs running side by side, the shared counter the objects
    // within one.
    path_ = base / ("vey-test-" + std::to_string(platform::processId()) + "-" + std::to_string(counter++));
    // Process ids are reused, so an aborted run may have left a folder of this name.
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_, ec);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes a file below the folder, making its parents.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    const auto full = path_ / relative;
    std::error_code ec;
    std::filesystem::create_directories(full.parent_path(), ec);
    // Binary mode keeps "\n" from becoming "\r\n" on Windows, which byte-exact comparisons rely
    // on.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
  }
  std::filesystem::path mkdir(const std::filesystem::path& relative) const {
    const auto full = path_ / relative;
    std::error_code ec;
    std::filesystem::create_directories(full, ec);
    return full;
  }

private:
  std::filesystem::path path_;
};

inline std::string readAll(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vey::test
