// Banks from outside: the paths a user picks (bank folders, ZIP archives, loose patches) become bank
// folders in the library with a short report, and the starter banks shipped beside the factory bank are
// copied into the library once per build, never over anything the user has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage/patch_text.h"
#include "storage/program_location.h"

namespace vey {

class SynthEditorCore;

// The build text the starter-bank stamp records; both the controller and the processor set the library up
// with it.
inline constexpr std::string_view kLibraryBuildText = "20";
inline constexpr std::string_view kImportedBankName = "Imported";
inline constexpr std::string_view kStarterBanksFolderName = "Tavelo Starter Banks";
inline constexpr std::string_view kStarterStampName = ".starter_banks";

struct ImportedBank {
  std::filesystem::path folder;
  std::int32_t count = 0;  // files written into it, at least 1
};

struct PathImportResult {
  std::vector<ImportedBank> banks;  // in the order they were filled
  std::vector<std::string> messages;  // one per problem, in the order met
  std::int32_t total = 0;
};

// "patches=N", then "\n+count folder" per bank and "\n!message" per message; no final line feed.
std::string formatImportReport(const PathImportResult& result);
PathImportResult importIntoLibrary(const std::filesystem::path& root, const std::vector<std::filesystem::path>& paths);
// The paths as UTF-8 lines (cut at line feeds only), imported; the report.
std::string importPathList(const std::filesystem::path& root, std::string_view lines);
// Imports the lines into the controller's library and rescans it; the report, in scratchText.
const char* importPaths(SynthEditorCore& core, std::string_view lines);

// Serialises the starter-bank install of every instance in the process.
std::mutex& starterBanksMutex();
// Copies each starter bank folder whose name is free into the root, once per build text; the number
// installed.
int installStarterBanks(const std::filesystem::path& root, const std::filesystem::path& starterFolder,
                        std::string_view build);

// The processor's side of the library's start: the same setup as the controller's (the user folder and
// the starter banks), then the first program, so both agree whichever the host creates first.
bool prepareLibraryAndFindInitialProgram(const std::filesystem::path& presetsRoot,
                                         const std::filesystem::path& factoryFolder, Patch& patch,
                                         ProgramLocation& location);

}  // namespace vey
