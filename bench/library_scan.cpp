// Starting the library of 100 banks of 128 patches: a cold scan (empty patch-name cache), a warm one (every
// name answered from the cache by size and last-write time), and the start from the preset index that
// shows the catalog before any scan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "plugin/library.h"
#include "plugin/preset_index.h"
#include "storage/bank_catalog.h"
#include "storage/patch_text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBanks = 100;

// Writes the bank folders to a temporary directory on construction and deletes them on
// destruction, so the benchmarks work on real files.
struct Fixture {
  fs::path root;
  std::vector<fs::path> files;
  Fixture() {
    std::error_code ec;
    root = fs::temp_directory_path(ec) / ("vey-bench-library-" + std::to_string(vey::platform::processId()));
    // Clears leftovers of an earlier run that had the same process id; extra folders there could
    // upset the bank count scanOnce checks.
    fs::remove_all(root, ec);
    vey::Patch patch;
    for (int b = 0; b < kBanks; ++b) {
      const fs::path bank = root / ("Bank " + std::to_string(b));
      fs::create_directories(bank, ec);
      for (int s = 1; s <= vey::kSlotsPerBank; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.sy1", s);
        patch.name = "Patch " + std::to_string(b) + "." + std::to_string(s);
        const fs::path file = bank / name;
        // The temporary stream closes at the end of the statement, so each file is closed before
        // its path is recorded; binary mode keeps the formatter's line ends.
        std::ofstream(file, std::ios::binary) << vey::formatPatchText(patch);
        files.push_back(file);
      }
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call and kept until the program exits, so the files are written once for all
// the benchmarks here.
Fixture& library() {
  static Fixture lib;
  return lib;
}

void scanOnce(benchmark::State& state) {
  vey::BankCatalog catalog;
  catalog.rebuild(library().root, fs::path());
  if (catalog.banks.size() != kBanks) state.SkipWithError("wrong number of banks");
  benchmark::DoNotOptimize(catalog.banks.data());
}

void BM_LibraryScanCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each scan fills the name cache again, so every file has to be forgotten before the next one.
    // The clock is paused meanwhile, which also hides the cost of building the fixture if this is
    // its first use.
    for (const fs::path& f : library().files) vey::PatchNameCache::instance().forget(f);
    state.ResumeTiming();
    scanOnce(state);
  }
  state.counters["patches"] = static_cast<double>(library().files.size());
}

void BM_LibraryScanWarm(benchmark::State& state) {
  scanOnce(state);  // fills the cache
  for (auto _ : state) scanOnce(state);
  state.counters["patches"] = static_cast<double>(library().files.size());
}

// What the controller does at start: read the index and adopt its banks.
void BM_LibraryStartFromIndex(benchmark::State& state) {
  vey::DataPaths paths;
  // Placed under the fixture's root so that its destructor deletes the index as well.
  paths.dataRoot = library().root / "data";
  vey::BankCatalog catalog;
  catalog.rebuild(library().root, fs::path());
  if (!vey::writePresetIndex(paths.dataRoot, library().root, fs::path(), catalog.banks)) {
    state.SkipWithError("index not written");
    return;
  }
  for (auto _ : state) {
    vey::Library lib;
    std::vector<vey::Bank> banks;
    if (!vey::readPresetIndex(paths, library().root, fs::path(), banks) || !lib.adoptIndexedBanks(std::move(banks)))
      state.SkipWithError("index not read");
    benchmark::DoNotOptimize(lib.catalog.banks.data());
  }
  std::error_code ec;
  // On failure this overload returns the largest uintmax_t instead of throwing, so an absurd
  // counter means the size could not be read.
  state.counters["bytes"] = static_cast<double>(fs::file_size(paths.dataRoot / "preset_index.bin", ec));
}

}  // namespace

BENCHMARK(BM_LibraryScanCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryScanWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryStartFromIndex)->Unit(benchmark::kMillisecond);
