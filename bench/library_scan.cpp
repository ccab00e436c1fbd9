// Scanning a generated library of 100 banks of 128 patches: cold (empty patch-name cache) and warm
// (every name answered from the cache by size and last-write time).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "storage/bank_catalog.h"
#include "storage/patch_text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBanks = 100;

struct Library {
  fs::path root;
  std::vector<fs::path> files;
  Library() {
    std::error_code ec;
    root = fs::temp_directory_path(ec) / ("vey-bench-library-" + std::to_string(vey::platform::processId()));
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
        std::ofstream(file, std::ios::binary) << vey::formatPatchText(patch);
        files.push_back(file);
      }
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Library& library() {
  static Library lib;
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

}  // namespace

BENCHMARK(BM_LibraryScanCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryScanWarm)->Unit(benchmark::kMillisecond);
