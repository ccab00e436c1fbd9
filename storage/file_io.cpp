// Capped whole-file reads and atomic replacement.
#include "storage/file_io.h"

#include <fstream>
#include <new>

#include "platform/platform.h"

namespace vey {

namespace fs = std::filesystem;

ReadStatus readFileCapped(const fs::path& path, std::uint64_t maxBytes, std::string& out) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return ReadStatus::Missing;
  if (ec) return ReadStatus::Failed;
  // Only regular files: a folder named like a file is not one (and reading it fails badly on Linux).
  if (st.type() != fs::file_type::regular) return ReadStatus::NotAFile;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return ReadStatus::Failed;
  if (size > maxBytes) return ReadStatus::TooLarge;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::Failed;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    // The file may grow while it is read: stop one byte past the cap.
    while (in) {
      in.read(buffer, sizeof buffer);
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) return ReadStatus::TooLarge;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (in.bad()) return ReadStatus::Failed;
    out = std::move(bytes);
    return ReadStatus::Ok;
  } catch (...) {
    return ReadStatus::Failed;
  }
}

fs::path temporaryNameFor(const fs::path& target) {
  fs::path temp = target;
  temp += ".tmp." + std::to_string(platform::processId()) + "." + std::to_string(platform::threadId());
  return temp;
}

bool replaceFileAtomically(const fs::path& target, std::string_view bytes) {
  const fs::path temp = temporaryNameFor(target);
  std::error_code ec;
  // Only a run that crashed with these same ids can have left this name.
  fs::remove(temp, ec);
  if (platform::writeNewFile(temp, bytes, true) != platform::CreateResult::Created) return false;
  if (!platform::replaceFile(temp, target)) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

fs::path lockFileFor(const fs::path& target) {
  fs::path lock = target;
  lock += ".lock";
  return lock;
}

bool withFileLock(const fs::path& target, const std::function<bool()>& work) {
  const platform::ExclusiveFileLock lock(lockFileFor(target), kFileLockWaitMs);
  return lock.locked() && work();
}

namespace {

bool writeInPlace(const fs::path& target, std::string_view bytes) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

bool saveUserFile(const fs::path& target, std::string_view bytes, TemporaryWriter writeTemporary) {
  const fs::path temp = temporaryNameFor(target);
  std::error_code ec;
  fs::remove(temp, ec);
  if (writeTemporary(temp, bytes, true) != platform::CreateResult::Created) {
    fs::remove(temp, ec);
    return false;
  }
  const fs::file_status st = fs::status(target, ec);
  if (st.type() == fs::file_type::not_found) {
    if (platform::replaceFile(temp, target)) return true;
    fs::remove(temp, ec);
    return false;
  }
  if (st.type() != fs::file_type::regular) {
    fs::remove(temp, ec);
    return false;
  }
  switch (platform::replaceKeepingAttributes(temp, target)) {
    case platform::ReplaceResult::Replaced: return true;
    // The old file is gone already; the temporary file keeps the only copy of the new bytes.
    case platform::ReplaceResult::Failed: return false;
    case platform::ReplaceResult::Refused: break;
  }
  const bool written = writeInPlace(target, bytes);
  fs::remove(temp, ec);
  return written;
}

}  // namespace vey
