// Reading whole files under a size cap, replacing a file atomically through a temporary name, and
// saving a user's file so that a failed save leaves it whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vey {

// Caps on what is read whole from outside: a patch, a small JSON file, an archive.
inline constexpr std::uint64_t kMaxPatchFileBytes = 1u << 20;
inline constexpr std::uint64_t kMaxSmallFileBytes = 1u << 20;
inline constexpr std::uint64_t kMaxArchiveBytes = 256u << 20;

enum class ReadStatus { Ok, Missing, NotAFile, TooLarge, Failed };

// Reads a regular file (links followed) of at most maxBytes into out. Out is touched only on success.
ReadStatus readFileCapped(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out);

// A temporary name beside the target, unique per process and thread.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target);

// Writes the bytes to the temporary name, puts them on the disk and renames them over the target. On
// failure the target is untouched and no temporary file is left behind.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// How long a writer waits for another process's read-modify-replace of the same file.
inline constexpr std::uint32_t kFileLockWaitMs = 2000;
// The lock file beside a target that writers in every process take before they read and replace it;
// it exists only while a writer holds it.
std::filesystem::path lockFileFor(const std::filesystem::path& target);
// Runs `work` while holding the target's lock; false, without running it, when the lock is not had
// within kFileLockWaitMs.
bool withFileLock(const std::filesystem::path& target, const std::function<bool()>& work);

// How a save puts the bytes into its temporary file; tests pass one that fails part way.
using TemporaryWriter = platform::CreateResult (*)(const std::filesystem::path&, std::string_view, bool);

// Saves a file the user named: the bytes go to a temporary file beside it, which then takes the file's
// place keeping its attributes, or becomes it when there was none. Only when the system refuses that
// replacement is the file written in place. A failure before then leaves the old file as it was.
bool saveUserFile(const std::filesystem::path& target, std::string_view bytes,
                  TemporaryWriter writeTemporary = platform::writeNewFile);

}  // namespace vey
