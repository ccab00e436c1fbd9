// The posix side of the platform layer, for the native test build: XDG and home folders, dladdr, rename,
// and no Recycle Bin.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vey::platform {

namespace fs = std::filesystem;

fs::path modulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0')
    return {};
  fs::path p(info.dli_fname);
  if (p.is_relative()) {
    std::error_code ec;
    p = fs::absolute(p, ec);
    if (ec) return {};
  }
  return p;
}

namespace {
fs::path envPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return fs::path(value);
}
}  // namespace

fs::path knownFolderPath(KnownFolder folder) {
  const fs::path home = envPath("HOME");
  switch (folder) {
    case KnownFolder::RoamingAppData: {
      fs::path config = envPath("XDG_CONFIG_HOME");
      if (!config.empty()) return config;
      return home.empty() ? fs::path() : home / ".config";
    }
    case KnownFolder::Documents: {
      fs::path documents = envPath("XDG_DOCUMENTS_DIR");
      if (!documents.empty()) return documents;
      return home.empty() ? fs::path() : home / "Documents";
    }
  }
  return {};
}

DriveType driveType(const fs::path&) { return DriveType::Unknown; }

std::optional<std::uint64_t> recycleBinItemCount(const fs::path&) { return std::nullopt; }

bool shellDeleteToRecycleBin(const fs::path&) { return false; }

bool replaceFile(const fs::path& from, const fs::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

ReplaceResult replaceKeepingAttributes(const fs::path& replacement, const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return ReplaceResult::Refused;
  // The permission bits are what this side has of attributes; a failure to copy them refuses the swap.
  if (::chmod(replacement.c_str(), st.st_mode & 07777) != 0) return ReplaceResult::Refused;
  return std::rename(replacement.c_str(), target.c_str()) == 0 ? ReplaceResult::Replaced : ReplaceResult::Refused;
}

CreateResult writeNewFile(const fs::path& path, std::string_view bytes, bool flushToDisk) {
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
  bool ok = true;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (ok && flushToDisk && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

std::optional<FileId> fileIdentity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileStat> fileStat(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStat out;
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return out;
}

ExclusiveFileLock::ExclusiveFileLock(const fs::path& path, std::uint32_t waitMilliseconds) : path_(path) {
  for (std::uint32_t waited = 0;; waited += 5) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removes the file as it lets go: a lock on a file no longer at the path
      // excludes nobody, so it is taken again on the file now there.
      struct stat held {}, current {};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
          held.st_ino == current.st_ino) {
        handle_ = static_cast<std::intptr_t>(fd) + 1;
        return;
      }
      ::close(fd);
      if (waited >= waitMilliseconds) return;
      continue;
    }
    const bool busy = errno == EWOULDBLOCK || errno == EINTR;
    ::close(fd);
    if (!busy || waited >= waitMilliseconds) return;
    ::usleep(5000);
  }
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == 0) return;
  const int fd = static_cast<int>(handle_ - 1);
  ::unlink(path_.c_str());  // while still held, so no one takes the file being removed
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

std::uint64_t processId() { return static_cast<std::uint64_t>(::getpid()); }
std::uint64_t threadId() { return static_cast<std::uint64_t>(::gettid()); }

bool pathToUtf8(const fs::path& path, std::string& out) {
  out = path.native();
  return true;
}

bool pathFromUtf8(std::string_view text, fs::path& out) {
  // A NUL would cut the name short in every system call.
  if (text.find('\0') != std::string_view::npos) return false;
  out = fs::path(std::string(text));
  return true;
}

}  // namespace vey::platform
