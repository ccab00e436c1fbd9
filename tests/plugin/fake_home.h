// Points the per-user folders (HOME and the XDG variables of the native build) at a temporary home
// for the life of the object, so a test reads and writes the user's data files there. Native only:
// under Wine the shell's folders are shared by every test program of a run.
#pragma once
#ifndef _WIN32

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/storage/temp_folder.h"

namespace vey::test {

class FakeHome {
public:
  FakeHome() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", tmp_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (tmp_.path() / "docs").c_str(), 1);
  }
  ~FakeHome() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;

  void write(const std::string& relative, std::string_view bytes) const { tmp_.write(relative, bytes); }
  const std::filesystem::path& path() const { return tmp_.path(); }
  std::filesystem::path dataRoot() const { return tmp_.path() / "config" / "Vey Music" / "Vey Tavelo"; }
  std::filesystem::path presetsRoot() const { return tmp_.path() / "docs" / "Vey Music" / "Vey Tavelo"; }

  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};

private:
  TempFolder tmp_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace vey::test

#endif
