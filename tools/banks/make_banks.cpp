// vey-make-banks: writes the shipped banks from the designs.
//
//   vey-make-banks RESOURCES_DIR
//
// Builds every factory design, matches its loudness to the bank's by its amp gain (rendered through
// the engine with its group's phrase and as a held four-note chord), and writes resources/Tavelo Factory/001.sy1..128.sy1 and the
// starter banks with the project's patch writer. Prints one line of figures per patch.
#include <algorithm>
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
// A held four-note chord may sit this much above the bank's level (a noise or effect patch heard
// once in its phrase sums four times over in a chord); more would leave the chords of the bank
// wider than its loudness window.
constexpr double kChordAllowanceDb = 1.5;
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

struct Levels {
  Figures phrase, chord;
};

Levels measureLevels(const PatchValues& values, Phrase phrase) {
  return {measure(audition(values, phrase, 1.0, 1.0)), measure(audition(values, Phrase::HeldChord, 1.0, 1.0))};
}

// Moves amp_gain until the louder of the group's phrase and the held chord (less its allowance) sits
// at the target loudness, with neither passing the peak ceiling.
Levels level(Patch& patch, Phrase phrase) {
  int& amp = patch.values[tv::param::kAmpGain];
  for (int round = 0; round < 6; ++round) {
    const Levels f = measureLevels(patch.values, phrase);
    const double peak = std::max(f.phrase.peak, f.chord.peak);
    if (peak <= 0) return f;
    const double loudness = std::max(f.phrase.rmsDb, f.chord.rmsDb - kChordAllowanceDb);
    double ratio = std::pow(10.0, (kTargetRmsDb - loudness) / 20.0);
    if (peak * ratio > kPeakCeiling) ratio = kPeakCeiling / peak;
    const int next = nearestAmpGain(tv::AmpGainTable[std::size_t(amp)] * ratio);
    if (next == amp) break;
    amp = next;
  }
  return measureLevels(patch.values, phrase);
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
    const Levels f = level(patch, group.phrase);
    std::printf("%03zu %-16s %-20s gain %3d  rms %6.1f dB  peak %.3f  dc %.5f  chord rms %6.1f dB  peak %.3f\n",
                slot + 1, patch.name.c_str(), group.name, patch.values[tv::param::kAmpGain], f.phrase.rmsDb,
                f.phrase.peak, f.phrase.dc, f.chord.rmsDb, f.chord.peak);
    factory.push_back(std::move(patch));
  }
  if (!writeBank(resources / "Tavelo Factory", factory)) return 1;

  // Starter banks: an editable copy of the factory patches, and a bank of plain starting points,
  // each the factory's Init at its level.
  const std::vector<Patch> blank(128, factory.back());
  const fs::path starter = resources / "Tavelo Starter Banks";
  std::error_code ec;
  fs::remove_all(starter, ec);
  if (!writeBank(starter / "Basics", factory) || !writeBank(starter / "User Bank", blank)) return 1;
  std::printf("wrote %s\n", resources.string().c_str());
  return 0;
}
