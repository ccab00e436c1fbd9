// vey-make-banks: writes the shipped banks from the designs.
//
//   vey-make-banks RESOURCES_DIR
//
// Builds every factory design, matches its loudness to the bank's by its amp gain (rendered through
// the engine with its group's phrase), and writes resources/Tavelo Factory/001.sy1..128.sy1 and the
// starter banks with the project's patch writer. Prints one line of figures per patch.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/value_tables.h"
#include "tools/banks/audition.h"
#include "tools/banks/designs.h"

namespace fs = std::filesystem;
using namespace vey;
using namespace vey::banks;

namespace {

constexpr double kTargetRmsDb = -18.0;
constexpr double kPeakCeiling = 0.8;

// The amp gain whose table gain lies nearest (in dB) to the one asked for.
int nearestAmpGain(double gain) {
  int best = 1;
  for (int i = 1; i < 128; ++i)
    if (std::fabs(std::log(tv::AmpGainTable[std::size_t(i)] / gain)) <
        std::fabs(std::log(tv::AmpGainTable[std::size_t(best)] / gain)))
      best = i;
  return best;
}

// Moves amp_gain until the phrase sits at the target loudness without passing the peak ceiling.
Figures level(Patch& patch, Phrase phrase) {
  Figures f;
  int& amp = patch.values[tv::param::kAmpGain];
  for (int round = 0; round < 6; ++round) {
    f = measure(audition(patch.values, phrase, 1.0, 1.0));
    if (f.peak <= 0) return f;
    double ratio = std::pow(10.0, (kTargetRmsDb - f.rmsDb) / 20.0);
    if (f.peak * ratio > kPeakCeiling) ratio = kPeakCeiling / f.peak;
    const int next = nearestAmpGain(tv::AmpGainTable[std::size_t(amp)] * ratio);
    if (next == amp) break;
    amp = next;
  }
  return measure(audition(patch.values, phrase, 1.0, 1.0));
}

bool writeBank(const fs::path& folder, const std::vector<Patch>& patches) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  for (std::size_t i = 0; i < patches.size(); ++i) {
    char file[16];
    std::snprintf(file, sizeof file, "%03d.sy1", int(i % 1000) + 1);
    std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
    const std::string text = formatPatchText(patches[i]);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) {
      std::fprintf(stderr, "vey-make-banks: cannot write %s\n", (folder / file).string().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vey-make-banks RESOURCES_DIR\n");
    return 2;
  }
  const fs::path resources = argv[1];
  const std::vector<Design>& designs = factoryDesigns();
  if (designs.size() != 128) {
    std::fprintf(stderr, "vey-make-banks: %zu designs, the bank has 128 slots\n", designs.size());
    return 1;
  }
  std::vector<Patch> factory;
  for (std::size_t slot = 0; slot < designs.size(); ++slot) {
    const Group& group = groupOfSlot(int(slot));
    const int groupIndex = int(&group - kFactoryGroups.data());
    Patch patch;
    std::string error;
    if (!buildPatch(designs[slot], groupIndex, patch, error)) {
      std::fprintf(stderr, "vey-make-banks: %s: %s\n", designs[slot].name, error.c_str());
      return 1;
    }
    const Figures f = level(patch, group.phrase);
    std::printf("%03zu %-16s %-20s gain %3d  rms %6.1f dB  peak %.3f  dc %.5f\n", slot + 1, patch.name.c_str(),
                group.name, patch.values[tv::param::kAmpGain], f.rmsDb, f.peak, f.dc);
    factory.push_back(std::move(patch));
  }
  if (!writeBank(resources / "Tavelo Factory", factory)) return 1;

  // Starter banks: an editable copy of the factory patches, and a bank of plain starting points.
  std::vector<Patch> blank(128);
  for (Patch& p : blank) {
    p.name = "Init";
    p.version = kPatchFormatVersion;
  }
  const fs::path starter = resources / "Tavelo Starter Banks";
  std::error_code ec;
  fs::remove_all(starter, ec);
  if (!writeBank(starter / "Basics", factory) || !writeBank(starter / "User Bank", blank)) return 1;
  std::printf("wrote %s\n", resources.string().c_str());
  return 0;
}
