// The Windows side of the platform layer: module path, known folders, drives, Recycle Bin, file replacement,
// exclusive file creation, file identity, process and thread ids and strict UTF-8 path conversion.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace vey::platform {

namespace fs = std::filesystem;

fs::path modulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&modulePath), &module))
    return {};
  constexpr DWORD kCapacity = 32768;
  std::vector<wchar_t> buffer(kCapacity);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetModuleFileNameW(module, buffer.data(), kCapacity);
  // A name that fills the buffer was cut off.
  if (n == 0 || n >= kCapacity || GetLastError() == ERROR_INSUFFICIENT_BUFFER) return {};
  return fs::path(std::wstring(buffer.data(), n));
}

fs::path knownFolderPath(KnownFolder folder) {
  const KNOWNFOLDERID& id = folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData : FOLDERID_Documents;
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  fs::path result;
  if (SUCCEEDED(hr) && raw != nullptr) result = fs::path(std::wstring(raw));
  // The buffer is ours to release even when the call failed.
  CoTaskMemFree(raw);
  return result;
}

DriveType driveType(const fs::path& root) {
  switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_NO_ROOT_DIR: return DriveType::NoRootDir;
    case DRIVE_REMOVABLE: return DriveType::Removable;
    case DRIVE_FIXED: return DriveType::Fixed;
    case DRIVE_REMOTE: return DriveType::Remote;
    case DRIVE_CDROM: return DriveType::CdRom;
    case DRIVE_RAMDISK: return DriveType::RamDisk;
    default: return DriveType::Unknown;
  }
}

std::optional<std::uint64_t> recycleBinItemCount(const fs::path& root) {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof(info);
  if (FAILED(SHQueryRecycleBinW(root.c_str(), &info))) return std::nullopt;
  return static_cast<std::uint64_t>(info.i64NumItems);
}

bool shellDeleteToRecycleBin(const fs::path& path) {
  // The shell wants a list of names ended by an empty one, hence two NULs.
  std::wstring from = path.native();
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.hwnd = nullptr;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

bool replaceFile(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

ReplaceResult replaceKeepingAttributes(const fs::path& replacement, const fs::path& target) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD before = GetFileAttributesW(target.c_str());
  if (ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    // Windows carries these over itself; Wine does not, and setting them again costs nothing.
    const DWORD after = GetFileAttributesW(target.c_str());
    if (before != INVALID_FILE_ATTRIBUTES && after != INVALID_FILE_ATTRIBUTES && (after & kKept) != (before & kKept))
      SetFileAttributesW(target.c_str(), (after & ~kKept) | (before & kKept));
    return ReplaceResult::Replaced;
  }
  // Without a backup name this error means the target was removed but the replacement kept its name.
  if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
    return replaceFile(replacement, target) ? ReplaceResult::Replaced : ReplaceResult::Failed;
  return ReplaceResult::Refused;
}

CreateResult writeNewFile(const fs::path& path, std::string_view bytes, bool flushToDisk) {
  // CREATE_NEW fails on any existing name, a dangling link included.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::Exists
                                                                       : CreateResult::Failed;
  }
  // A device name such as "aux" opens the device, not a disk file: refuse anything but a disk file.
  bool ok = GetFileType(file) == FILE_TYPE_DISK;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    data += written;
    left -= written;
  }
  if (ok && flushToDisk && !FlushFileBuffers(file)) ok = false;
  if (!CloseHandle(file)) ok = false;
  if (!ok) {
    DeleteFileW(path.c_str());
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

std::optional<FileId> fileIdentity(const fs::path& path) {
  // Backup semantics open folders too; without FILE_FLAG_OPEN_REPARSE_POINT links are followed.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileStat> fileStat(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FileStat out;
    out.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.regular = !out.directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out.lastWriteTime = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    return out;
  }
  // A link or junction: ask about its target through an open handle.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  FileStat out;
  out.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.regular = !out.directory && type == FILE_TYPE_DISK;
  out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.lastWriteTime = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
  return out;
}

ExclusiveFileLock::ExclusiveFileLock(const fs::path& path, std::uint32_t waitMilliseconds) : path_(path) {
  for (std::uint32_t waited = 0;; waited += 5) {
    // Deleted with its last handle. While a released file waits for that, opening it is refused
    // (access denied), and the next writer waits for the fresh one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    bool busy = false;
    if (file == INVALID_HANDLE_VALUE) {
      busy = GetLastError() == ERROR_ACCESS_DENIED;
    } else {
      OVERLAPPED at{};
      if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        handle_ = reinterpret_cast<std::intptr_t>(file);
        return;
      }
      busy = GetLastError() == ERROR_LOCK_VIOLATION;
      CloseHandle(file);
    }
    if (!busy || waited >= waitMilliseconds) return;
    Sleep(5);
  }
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == 0) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
}

std::uint64_t processId() { return GetCurrentProcessId(); }
std::uint64_t threadId() { return GetCurrentThreadId(); }

bool pathToUtf8(const fs::path& path, std::string& out) {
  const std::wstring& wide = path.native();
  if (wide.empty()) {
    out.clear();
    return true;
  }
  if (wide.size() > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::string text(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, text.data(), n, nullptr, nullptr) != n)
    return false;
  out = std::move(text);
  return true;
}

bool pathFromUtf8(std::string_view text, fs::path& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  // A NUL would cut the name short in every system call.
  if (text.size() > 0x7FFFFFFF || text.find('\0') != std::string_view::npos) return false;
  const int length = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), n) != n) return false;
  out = fs::path(std::move(wide));
  return true;
}

}  // namespace vey::platform
