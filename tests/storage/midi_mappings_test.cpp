// "midi_mappings.json": the writer's layout, the scanner's rules and the file's load and save.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "storage/midi_mappings.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::MidiLearnMap;
using vey::test::TempFolder;
using vey::test::readAll;
namespace param = vey::tv::param;

namespace {
// Fills the map with -7 first, a value no mapping has, so a parameter that the parser does not
// reset shows up in every comparison.
MidiLearnMap parsed(std::string_view text) {
  MidiLearnMap map;
  map.fill(-7);
  vey::parseMidiMappings(text, map);
  return map;
}
}  // namespace

TEST(MidiMappings, FormatsTheFixedLayout) {
  MidiLearnMap map{};
  EXPECT_EQ(vey::formatMidiMappings(map), "{}\n");
  map[param::kCtrlSrc1] = 5;  // takes no part
  // One above the highest number that is written, 119. MIDI reserves controllers 120 to 127 for
  // channel mode messages.
  map[param::kOscKeyShift] = 120;
  EXPECT_EQ(vey::formatMidiMappings(map), "{}\n");
  // The map is an array with 0 for "not mapped", so only these two entries produce lines, and the
  // last one goes without a comma.
  map[param::kOscMix] = 1;
  map[param::kFilterFreq] = 74;
  EXPECT_EQ(vey::formatMidiMappings(map), "{\n  \"osc_mix\": 1,\n  \"filter_freq\": 74\n}\n");
}

// Exactly four parameters are excluded. An index outside the table, such as -1 or 99, gives false
// and needs no check by the caller.
TEST(MidiMappings, OnlyRangesUpTo4096TakePart) {
  for (int p = 0; p < vey::tv::kParamCount; ++p) {
    const bool ctrl = p == param::kCtrlSrc1 || p == param::kCtrlAssign1 || p == param::kCtrlSrc2 ||
                      p == param::kCtrlAssign2;
    EXPECT_EQ(vey::isMidiLearnable(p), !ctrl) << p;
  }
  EXPECT_FALSE(vey::isMidiLearnable(-1));
  EXPECT_FALSE(vey::isMidiLearnable(99));
}

TEST(MidiMappings, ParsingTheWritersOutputRestoresTheMap) {
  // The fixed seed makes a failure repeatable. About one in three learnable parameters gets a
  // number from 1 to 119, the full range that the writer accepts, so nothing may be lost on the
  // way back.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    MidiLearnMap map{};
    for (int p = 0; p < vey::tv::kParamCount; ++p)
      if (vey::isMidiLearnable(p) && rng() % 3 == 0) map[p] = 1 + static_cast<int>(rng() % 119);
    EXPECT_EQ(parsed(vey::formatMidiMappings(map)), map);
  }
}

TEST(MidiMappings, ScannerTable) {
  struct Case {
    const char* text;
    int oscMix;  // expected value of "osc_mix"
  };
  // The scanner is no JSON parser: after the name it looks for a colon, skips white space and
  // reads up to four digits. With a limit of three, "0119" would give 11 instead of 119. Reading
  // stops at the first other character, so 5.5 gives 5, while a sign, quote or bracket in front
  // leaves no digits and gives 0. Braces are not needed, and the later of two equal names wins.
  const Case cases[] = {
      {"{\"osc_mix\": 007}", 7},
      {"{\"osc_mix\": 0119}", 119},
      {"{\"osc_mix\": 120}", 0},
      {"{\"osc_mix\": 12345}", 0},  // four digits read: 1234
      {"{\"osc_mix\": 0}", 0},
      {"{\"osc_mix\": -5}", 0},
      {"{\"osc_mix\": \"5\"}", 0},
      {"{\"osc_mix\": [5]}", 0},
      {"{\"osc_mix\": true}", 0},
      {"{\"osc_mix\": 5.5}", 5},
      {"{\"osc_mix\": {\"x\": 6}}", 0},
      {"{\"OSC_MIX\": 5}", 0},
      {"{\"osc_mix\":\n\t\v\f\r 9}", 9},
      {"{\"osc_mix\"", 0},
      {"\"osc_mix\": 3, \"osc_mix\": 4", 4},
      // The first colon anywhere after the name counts.
      {"\"osc_mix\" , \"b\": 12", 12},
      {"", 0},
      {"\"", 0},
  };
  for (const Case& c : cases) {
    const MidiLearnMap map = parsed(c.text);
    EXPECT_EQ(map[param::kOscMix], c.oscMix) << c.text;
    // The other parameters must be zero too, which shows both that the map was cleared and that no
    // value went to the wrong name.
    for (int p = 0; p < vey::tv::kParamCount; ++p) {
      if (p == param::kOscMix) continue;
      EXPECT_EQ(map[p], 0) << c.text << " param " << p;
    }
  }
  EXPECT_EQ(parsed("{\"ctrl_src1\": 5}"), MidiLearnMap{});
}

TEST(MidiMappings, HostileTextStaysLinear) {
  // Half a million names before one far colon: each must not search the text again.
  std::string text(1 << 20, '"');
  text.back() = ':';
  const MidiLearnMap map = parsed(text);
  EXPECT_EQ(map, MidiLearnMap{});
}

TEST(MidiMappings, LoadAndSaveOneEntry) {
  TempFolder tmp;
  const fs::path root = tmp.path() / "data";
  ASSERT_TRUE(vey::saveMidiMapping(root, param::kFilterFreq, 74));
  EXPECT_EQ(readAll(root / "midi_mappings.json"), "{\n  \"filter_freq\": 74\n}\n");
  MidiLearnMap loaded;
  loaded.fill(3);
  vey::loadMidiMappings(root, loaded);
  MidiLearnMap map{};
  map[param::kFilterFreq] = 74;
  EXPECT_EQ(loaded, map);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++files;
  EXPECT_EQ(files, 1);

  // A save changes its one entry of the file as it is now, whoever wrote the rest.
  tmp.write("data/midi_mappings.json", "{\"osc_mix\": 21, \"filter_freq\": 74}");
  ASSERT_TRUE(vey::saveMidiMapping(root, param::kFilterFreq, 20));
  EXPECT_EQ(readAll(root / "midi_mappings.json"), "{\n  \"osc_mix\": 21,\n  \"filter_freq\": 20\n}\n");
  ASSERT_TRUE(vey::saveMidiMapping(root, param::kOscMix, 0));
  EXPECT_EQ(readAll(root / "midi_mappings.json"), "{\n  \"filter_freq\": 20\n}\n");
  for (auto [p, cc] : std::vector<std::pair<int, int>>{{param::kCtrlSrc1, 5}, {5, 120}, {5, -1}, {-1, 5}, {99, 5}})
    EXPECT_FALSE(vey::saveMidiMapping(root, p, cc)) << p << " " << cc;
  EXPECT_EQ(readAll(root / "midi_mappings.json"), "{\n  \"filter_freq\": 20\n}\n");

  // Without a data root nothing is read or written anywhere.
  loaded.fill(3);
  vey::loadMidiMappings(fs::path(), loaded);
  EXPECT_EQ(loaded, MidiLearnMap{});
  EXPECT_FALSE(vey::saveMidiMapping(fs::path(), param::kFilterFreq, 74));
  EXPECT_FALSE(fs::exists("midi_mappings.json"));

  // Oversized: all zeros, and a save replaces it, as nothing is read from it. A folder in its place: all
  // zeros, and a save fails.
  std::string big = "{\"osc_mix\": 5}";
  big.resize((1u << 20) + 1, ' ');
  tmp.write("big/midi_mappings.json", big);
  loaded.fill(3);
  vey::loadMidiMappings(tmp.path() / "big", loaded);
  EXPECT_EQ(loaded, MidiLearnMap{});
  ASSERT_TRUE(vey::saveMidiMapping(tmp.path() / "big", param::kFilterFreq, 74));
  EXPECT_EQ(readAll(tmp.path() / "big" / "midi_mappings.json"), "{\n  \"filter_freq\": 74\n}\n");
  tmp.mkdir("dir/midi_mappings.json");
  vey::loadMidiMappings(tmp.path() / "dir", loaded);
  EXPECT_EQ(loaded, MidiLearnMap{});
  EXPECT_FALSE(vey::saveMidiMapping(tmp.path() / "dir", param::kFilterFreq, 74));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "dir" / "midi_mappings.json"));
}
