// The thin operating-system layer: the few calls that differ between Windows and the native test build.
// Windows (win32/) calls the real system; the posix side (posix/) exists for tests, benchmarks and fuzzing.
// Every function reports failure through its result and never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vey::platform {

// Full path of the module (DLL or executable) that holds this code; empty when it cannot be found.
std::filesystem::path modulePath();

enum class KnownFolder { RoamingAppData, Documents };
// The system's path of a known folder; empty when the system gives none.
std::filesystem::path knownFolderPath(KnownFolder folder);

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };
// The kind of drive a root such as "C:\" lies on.
DriveType driveType(const std::filesystem::path& root);

// Number of items in the Recycle Bin of a drive root; nothing when the query fails or there is no bin.
std::optional<std::uint64_t> recycleBinItemCount(const std::filesystem::path& root);

// Runs the shell's delete with undo (to the Recycle Bin), silently and without confirmation. True when the
// shell reports success and nothing aborted; whether the item really reached the bin is the caller's check.
bool shellDeleteToRecycleBin(const std::filesystem::path& path);

// Renames `from` over `to`, replacing it, written through to the disk.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

enum class ReplaceResult {
  Replaced,  // `target` now holds what `replacement` held; `replacement` is gone
  Refused,   // nothing changed (the target is held open without delete sharing, say)
  Failed,    // the target is gone and `replacement` still holds the bytes under its own name
};
// Puts `replacement` in the place of the existing file `target`, keeping the target's attributes (and on
// Windows its security and streams): a user's file keeps what they set on it when it is saved anew.
ReplaceResult replaceKeepingAttributes(const std::filesystem::path& replacement, const std::filesystem::path& target);

enum class CreateResult { Created, Exists, Failed };
// Creates a file that must not exist yet (never opened over an existing file or through a link) and writes
// the bytes. It counts as created only after every write and the close succeed; a partial file is removed.
// `flushToDisk` also asks the system to put the data on the disk before the close.
CreateResult writeNewFile(const std::filesystem::path& path, std::string_view bytes, bool flushToDisk);

// Identity of a file or folder (following links): equal identities are one object on disk.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};
std::optional<FileId> fileIdentity(const std::filesystem::path& path);

// Kind, size and last-write time of a file or folder in one query, following links. The time is only
// compared with times of the same system, never shown.
struct FileStat {
  bool regular = false;
  bool directory = false;
  std::uint64_t size = 0;
  std::int64_t lastWriteTime = 0;
};
std::optional<FileStat> fileStat(const std::filesystem::path& path);

// An exclusive lock on a lock file, created for it and removed when it is released, held until
// destruction. It serialises writers in different processes and on different threads: each lock opens
// the file on its own. The wait for another holder is bounded; locked() is false when it ran out or
// the file could not be created.
class ExclusiveFileLock {
public:
  ExclusiveFileLock(const std::filesystem::path& path, std::uint32_t waitMilliseconds);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  bool locked() const { return handle_ != 0; }

private:
  std::filesystem::path path_;
  std::intptr_t handle_ = 0;  // the open, locked file; 0 when not locked
};

std::uint64_t processId();
std::uint64_t threadId();

// Paths as UTF-8 text. Windows converts strictly (unpaired surrogates and ill-formed UTF-8 fail);
// the posix side keeps the bytes as they are. Failure gives false and leaves the output alone.
bool pathToUtf8(const std::filesystem::path& path, std::string& out);
bool pathFromUtf8(std::string_view text, std::filesystem::path& out);

}  // namespace vey::platform
