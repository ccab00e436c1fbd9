// The banks shipped in the bundle: every factory and starter patch reads back exactly as the patch
// writer lays it out, the factory bank fills its 128 slots with distinct patches, and every factory
// patch, played with its group's phrase and as a held chord, sounds: finite, below clipping, free of
// DC, within the bank's loudness window, and silent within its release after the last note-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/bank_catalog.h"
#include "storage/file_io.h"
#include "storage/import.h"
#include "storage/patch_text.h"
#include "storage/text_encoding.h"
#include "tests/storage/temp_folder.h"
#include "tools/banks/audition.h"

namespace fs = std::filesystem;
using namespace vey;
using namespace vey::banks;

namespace {

const fs::path kResources = VEY_RESOURCES_DIR;
const fs::path kFactory = kResources / "Tavelo Factory";
const fs::path kStarter = kResources / "Tavelo Starter Banks";

std::string slotFile(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.sy1", slot + 1);
  return name;
}

// Reads a slot file as the library does and checks that nothing in it needed conversion or repair.
::testing::AssertionResult readCleanly(const fs::path& file, Patch& patch) {
  std::string text;
  if (readFileCapped(file, kMaxPatchFileBytes, text) != ReadStatus::Ok)
    return ::testing::AssertionFailure() << file << " cannot be read";
  PatchTextInfo info;
  patch = parsePatchText(text, &info);
  if (!info.versionFound || patch.version != kPatchFormatVersion || info.valueLines != tv::kParamCount)
    return ::testing::AssertionFailure() << file << ": version " << patch.version << ", " << info.valueLines
                                         << " value lines";
  if (formatPatchText(patch) != text) return ::testing::AssertionFailure() << file << " is not in the written layout";
  if (normalizeToUtf8(patch.name) != patch.name || patch.name.empty())
    return ::testing::AssertionFailure() << file << ": name \"" << patch.name << "\"";
  return ::testing::AssertionSuccess();
}

// The folder holds exactly the slot files 001.sy1..128.sy1.
std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> slotFiles() {
  std::vector<std::string> names;
  for (int slot = 0; slot < kSlotsPerBank; ++slot) names.push_back(slotFile(slot));
  return names;
}

std::vector<Patch> factoryPatches() {
  std::vector<Patch> patches(kSlotsPerBank);
  for (int slot = 0; slot < kSlotsPerBank; ++slot) EXPECT_TRUE(readCleanly(kFactory / slotFile(slot), patches[slot]));
  return patches;
}

}  // namespace

TEST(FactoryBank, FillsEverySlotWithADistinctCleanPatchTaggedByGroup) {
  EXPECT_EQ(fileNames(kFactory), slotFiles());
  const std::vector<Patch> patches = factoryPatches();
  std::set<std::string> names;
  std::set<PatchValues> values;
  for (int slot = 0; slot < kSlotsPerBank; ++slot) {
    const Patch& p = patches[std::size_t(slot)];
    EXPECT_TRUE(names.insert(p.name).second) << "slot " << slot + 1 << " repeats the name " << p.name;
    EXPECT_TRUE(values.insert(p.values).second) << "slot " << slot + 1 << " (" << p.name << ") repeats the values of another";
    EXPECT_EQ(p.color, groupOfSlot(slot).color) << "slot " << slot + 1;
  }
  const Patch& last = patches.back();
  EXPECT_EQ(last.name, "Init");

  // The library sees the folder as the read-only factory bank, and a new instance with an empty
  // library starts from its first slot.
  BankCatalog catalog;
  catalog.addFactoryBank(kFactory);
  ASSERT_EQ(catalog.banks.size(), 1u);
  EXPECT_TRUE(catalog.banks[0].readOnly);
  for (int slot = 0; slot < kSlotsPerBank; ++slot)
    EXPECT_EQ(catalog.banks[0].slots[std::size_t(slot)].name, patches[std::size_t(slot)].name);
  test::TempFolder emptyLibrary;
  Patch initial;
  ProgramLocation location;
  ASSERT_TRUE(findInitialProgram(emptyLibrary.path(), kFactory, initial, location));
  EXPECT_EQ(initial.name, patches[0].name);
  EXPECT_EQ(initial.values, patches[0].values);
}

// Loudness is the plain RMS of both channels from the first note to a quarter second after the last
// note-off, in dBFS. Each patch is played with its group's phrase and as a held four-note chord; the
// phrases of the bank share one 12 dB window and the chords another, and neither clips.
TEST(FactoryBank, EveryPatchSoundsCleanlyAtTheBanksLevelInItsPhraseAndInAChord) {
  const std::vector<Patch> patches = factoryPatches();
  struct Window {
    explicit Window(const char* name) : what(name) {}
    const char* what;
    double loudest = -1000, quietest = 1000;
    std::string loudestName, quietestName;
    void add(double db, const std::string& name) {
      if (db > loudest) loudest = db, loudestName = name;
      if (db < quietest) quietest = db, quietestName = name;
    }
  } phrases("phrase"), chords("chord");
  for (int slot = 0; slot < kSlotsPerBank; ++slot) {
    const Patch& p = patches[std::size_t(slot)];
    SCOPED_TRACE("slot " + std::to_string(slot + 1) + " " + p.name);
    const double allowance = releaseAllowanceSeconds(p.values);
    const Audition a = audition(p.values, groupOfSlot(slot).phrase, 0.0, allowance + 0.05);
    const Figures f = measure(a);
    EXPECT_TRUE(f.finite);
    EXPECT_LE(f.peak, 0.9);
    EXPECT_GT(f.rmsDb, -40.0);
    EXPECT_LE(f.dc, 0.01);
    ASSERT_GE(a.silentFrom, 0) << "still sounding " << allowance << " s after the last note-off";
    EXPECT_LE(double(a.silentFrom - a.notesEnd) / kAuditionRate, allowance);
    phrases.add(f.rmsDb, p.name);

    const Figures chord = measure(audition(p.values, Phrase::HeldChord, 0.0, 0.25));
    EXPECT_TRUE(chord.finite);
    EXPECT_LE(chord.peak, 0.9) << "in the chord";
    chords.add(chord.rmsDb, p.name);
  }
  for (const Window& w : {phrases, chords})
    EXPECT_LE(w.loudest - w.quietest, 12.0) << w.what << ": " << w.loudestName << " at " << w.loudest << " dB, "
                                            << w.quietestName << " at " << w.quietest << " dB";
}

// Each starter bank is a folder of 128 clean slot files, each a factory patch, that the library's
// import takes whole, as the starter-bank installer does.
TEST(StarterBanks, AreFullBanksTheImportTakesWhole) {
  std::vector<fs::path> banks;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kStarter, ec))
    if (entry.is_directory()) banks.push_back(entry.path());
  EXPECT_GE(banks.size(), 2u);
  const std::vector<Patch> factory = factoryPatches();
  for (const fs::path& bank : banks) {
    SCOPED_TRACE(bank.filename().string());
    EXPECT_EQ(fileNames(bank), slotFiles());
    // Every starter patch is one of the factory's, so it is levelled as the factory bank is.
    for (int slot = 0; slot < kSlotsPerBank; ++slot) {
      Patch p;
      EXPECT_TRUE(readCleanly(bank / slotFile(slot), p));
      EXPECT_TRUE(std::any_of(factory.begin(), factory.end(), [&](const Patch& f) { return f.values == p.values; }))
          << "slot " << slot + 1 << " (" << p.name << ") is no factory patch";
    }
    test::TempFolder library;
    const ImportResult result = importFolderTree(bank, library.path() / bank.filename());
    EXPECT_EQ(result.written, kSlotsPerBank);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(fileNames(library.path() / bank.filename()), slotFiles());
  }
}
