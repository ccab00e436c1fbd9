// The `.sy1` patch text: exact layout, reading rules, conversion of older versions, round trips.
#include "storage/patch_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "storage/legacy_remap.h"

namespace vey {
namespace {

namespace p = tv::param;

// A zlib checksum over the whole text, so that a single number pins every byte of the layout.
std::uint32_t crcOf(const std::string& s) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A final line feed adds no empty line at the end, so the number of lines equals the number of
// line feeds in text that ends with one.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The 102 lines are the name, the colour, the version and 99 values. The default patch has no
// name, so the text begins with a line feed.
TEST(PatchText, DefaultPatchTextIsExact) {
  const std::string text = formatPatchText(Patch{});
  EXPECT_EQ(text.substr(0, 36), "\ncolor=default\nver=112\n0,2\n1,1\n2,51\n");
  EXPECT_EQ(text.substr(text.size() - 6), "98,64\n");
  EXPECT_EQ(text.size(), 566u);
  EXPECT_EQ(crcOf(text), 0xa6adb5b1u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 102);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\n86,45057\n"), std::string::npos);
}

// The names and colours are chosen to break easily: a tab, a space at either end, a byte pair
// outside ASCII, and empty text, which must stay empty and not turn back into "default".
TEST(PatchText, WriteReadRoundTripsEveryParameterAtItsLimits) {
  Patch low, high;
  low.name = "Low \xC3\xA9 \t end ";
  low.color = "";
  high.name = "";
  high.color = " blue";
  for (int i = 0; i < tv::kParamCount; ++i) {
    low.values[i] = tv::ParamTable[i].minValue;
    high.values[i] = tv::ParamTable[i].maxValue;
  }
  // Each patch is a copy, so changing its version leaves the originals as they are for the checks
  // after the loop.
  for (Patch patch : {low, Patch{}, high}) {
    patch.version = 3;  // never written: the text always says 112
    const Patch back = parsePatchText(formatPatchText(patch));
    EXPECT_EQ(back.name, patch.name);
    EXPECT_EQ(back.color, patch.color);
    EXPECT_EQ(back.version, kPatchFormatVersion);
    EXPECT_EQ(back.values, patch.values);
  }
  EXPECT_NE(formatPatchText(low).find("\n9,-24\n"), std::string::npos);
  EXPECT_NE(formatPatchText(low).find("\n86,-1\n"), std::string::npos);
}

// The writer turns each line break into a space. Otherwise the name would end at "a", and "ver=1"
// and "5,127" would be read as lines of their own, changing the version and a parameter.
TEST(PatchText, LineBreaksInNameOrColourCannotForgeLines) {
  Patch patch;
  patch.name = "a\nver=1\r5,127";
  patch.color = "x\n7,1";
  const std::string text = formatPatchText(patch);
  EXPECT_EQ(lines(text).size(), 102u);
  const Patch back = parsePatchText(text);
  EXPECT_EQ(back.name, "a ver=1 5,127");
  EXPECT_EQ(back.color, "x 7,1");
  EXPECT_EQ(back.version, 112);
  EXPECT_EQ(back.values, Patch{}.values);
}

// Without a version line the version is 0, and version 0 is converted. The conversion works on all
// values, including those that merely came from the defaults: the fine tuning starts at 81 and
// ends at 94 although the text never mentions it.
TEST(PatchText, EmptyTextIsTheConvertedDefaultPatch) {
  const Patch patch = parsePatchText("");
  EXPECT_EQ(patch.name, "");
  EXPECT_EQ(patch.color, "default");
  EXPECT_EQ(patch.version, 0);
  PatchValues expected = defaultPatchValues();
  expected[p::kOsc2Fine] = 94;
  expected[p::kFilterDecay] = 39;
  expected[p::kFilterRelease] = 67;
  expected[p::kFilterAmount] = 105;
  expected[p::kAmpDecay] = 62;
  expected[p::kAmpSustain] = 118;
  expected[p::kAmpRelease] = 74;
  expected[p::kAmpGain] = 96;
  expected[p::kDelayDryWet] = 10;
  expected[p::kLfo1Speed] = 56;
  expected[p::kLfo2Speed] = 65;
  expected[p::kWheelSpeedSens] = 95;
  expected[p::kWheelAmountSens] = 86;
  expected[p::kChorusRate] = 43;
  expected[p::kUnisonDetune] = 48;
  EXPECT_EQ(patch.values, expected);
}

// A text of version `version` with value (37 * i) mod 128 for every parameter (clamped on reading).
std::string spreadText(int version) {
  // The factor 37 is odd, so the 99 values all differ. Parameter 3 gets 111; parameter 4 gets 148
  // - 128 = 20. Values beyond a parameter's range are cut on reading: parameter 1 gets 37, which
  // becomes 4.
  std::string text = "Old\ncolor=red\nver=" + std::to_string(version) + "\n";
  for (int i = 0; i < tv::kParamCount; ++i) text += std::to_string(i) + "," + std::to_string(37 * i % 128) + "\n";
  return text;
}

// Versions 0 and 100 share one result, 105 and 106 the next, 107 and 108 the last. Parameter 3
// shows the difference: its 111 becomes 127 in the first group and stays 111 in the others.
TEST(PatchText, OlderVersionsConvertByTheirGroup) {
  // Expected values worked out by hand from the conversion rows and curves, one list per version group.
  const PatchValues v0 = {0, 4, 74, 127, 1, 57, 1, 1, 40, 24, 1, 23, 65, 92, 4, 57, 76, 117, 20, 63, 100, 68, 46, 83, 1,
      48, 64, 116, 0, 81, 35, 4, 3, 18, 106, 15, 52, 44, 2, 35, 24, 7, 5, 60, 92, 1, 7, 5, 88, 21, 71, 90, 11, 41, 57, 64,
      24, 1, 1, 1, 44, 81, 118, 27, 4, 1, 1, 0, 0, 0, 0, 0, 64, 1, 1, 70, 0, 0, 0, 64, 64, 64, 0, 66, 64, 24, 45057, 44,
      45057, 43, 64, 0, 0, 4, 16, 0, 1, 1, 64};
  const PatchValues v105 = {0, 4, 74, 111, 1, 57, 1, 1, 40, 24, 1, 23, 60, 92, 4, 43, 76, 117, 20, 63, 100, 68, 46, 83,
      1, 29, 64, 103, 0, 49, 86, 4, 3, 18, 106, 15, 52, 44, 2, 35, 24, 7, 5, 55, 92, 1, 7, 5, 112, 21, 71, 90, 11, 41, 57,
      64, 24, 1, 1, 1, 44, 81, 118, 27, 4, 1, 1, 1, 1, 1, 1, 2, 104, 1, 1, 70, 0, 0, 0, 64, 64, 64, 0, 66, 64, 24, 45057,
      44, 45057, 43, 64, 0, 0, 4, 16, 0, 1, 1, 64};
  const PatchValues v107 = {0, 4, 74, 111, 1, 57, 1, 1, 40, 24, 1, 23, 60, 97, 4, 43, 80, 117, 26, 63, 100, 9, 46, 83,
      1, 29, 66, 103, 12, 49, 86, 4, 3, 18, 106, 15, 52, 89, 2, 35, 24, 7, 5, 55, 92, 1, 7, 5, 112, 21, 71, 90, 4, 41, 78,
      115, 24, 1, 1, 1, 44, 81, 118, 27, 4, 1, 1, 1, 1, 1, 1, 2, 104, 1, 1, 127, 124, 1, 9, 107, 16, 53, 2, 127, 36, 48,
      45057, 44, 45057, 43, 2, 0, 0, 4, 16, 0, 1, 1, 64};
  struct Case { int version; const PatchValues* expected; };
  const Case cases[] = {{0, &v0}, {100, &v0}, {105, &v105}, {106, &v105}, {107, &v107}, {108, &v107}};
  for (const Case& c : cases) {
    const Patch patch = parsePatchText(spreadText(c.version));
    EXPECT_EQ(patch.version, c.version);  // the version stays as read
    EXPECT_EQ(patch.values, *c.expected) << "version " << c.version;
  }
}

// Up to version 106 the detune in the text has no effect; the result depends on the play mode
// alone, 48 for mode 0 and 70 for mode 1. In versions 107 and 108 the value read counts as well:
// 20 becomes 45 in mode 0 and 66 in mode 1. The number of voices follows the mode in all of these
// versions, 2 for mode 0 and 4 for modes 1 and 2.
TEST(PatchText, UnisonDetuneOfVersions107And108FollowsPlayMode) {
  struct Case { int version; int playMode; int detune; int wantDetune; int wantVoices; };
  const Case cases[] = {
      {107, 0, 20, 45, 2}, {107, 1, 20, 66, 4}, {108, 2, 0, 1, 4}, {108, 0, 127, 127, 2},
      {106, 0, 20, 48, 2}, {100, 1, 20, 70, 4},
  };
  for (const Case& c : cases) {
    const std::string text = "n\nver=" + std::to_string(c.version) + "\n38," + std::to_string(c.playMode) +
                             "\n75," + std::to_string(c.detune) + "\n";
    const Patch patch = parsePatchText(text);
    EXPECT_EQ(patch.values[p::kUnisonDetune], c.wantDetune) << c.version << "/" << c.playMode;
    EXPECT_EQ(patch.values[p::kUnisonVoices], c.wantVoices) << c.version << "/" << c.playMode;
  }
}

TEST(PatchText, OtherVersionsAreTakenAsRead) {
  // 101 lies between two versions that are converted and is still left alone, so a plain "less
  // than" test would be wrong. Both parameters used here are among those that older versions
  // convert, so an unwanted conversion would reach them.
  for (const char* ver : {"112", "101", "-3", "999"}) {
    const Patch patch = parsePatchText(std::string("n\nver=") + ver + "\n3,7\n50,1\n");
    EXPECT_EQ(patch.values[p::kOsc2Fine], 7) << ver;
    EXPECT_EQ(patch.values[p::kWheelSpeedSens], 1) << ver;
  }
  // A version that cannot be read counts as no version line: it does not undo an earlier good one,
  // and alone it leaves 0. Spaces around the number are allowed.
  EXPECT_EQ(parsePatchText("n\nver=105\nver=abc\n").version, 105);
  EXPECT_EQ(parsePatchText("n\nver= 112 \n").version, 112);
  EXPECT_EQ(parsePatchText("n\nver=1.5\n").version, 0);
}

TEST(PatchText, ValueLinesAreParsedClampedOrDropped) {
  struct Case { std::string line; int index; int want; };
  // A dropped line leaves the parameter at its default, such as 81 for the fine tuning, while a
  // number that is merely too large or too small is cut to the nearest limit. The text after the
  // first comma must be one whole number, so "1,2,3" is dropped.
  const Case cases[] = {
      {"5,300", p::kOscMix, 127},
      {"9,-30", p::kOscKeyShift, -24},
      {" 7 ,\t8", p::kOsc2Ring, 1},
      {"3,+5", p::kOsc2Fine, 5},
      {"3,2147483648", p::kOsc2Fine, 127},       // saturates, then clamps
      {"86,-99999999999", p::kCtrlSrc1, -1},
      {"3,0x10", p::kOsc2Fine, 81},              // dropped
      {"3,1.0", p::kOsc2Fine, 81},
      {"3,-", p::kOsc2Fine, 81},
      {"3,", p::kOsc2Fine, 81},
      {"x,1", p::kOsc1Shape, 2},
      {"1,2,3", p::kOsc2Shape, 1},
      {"a=1,2", p::kOsc2Shape, 1},
      {"2,60=1", p::kOsc2Pitch, 51},             // a '=' makes it a key line
      {"99,1", p::kOsc1Shape, 2},
      {"-1,1", p::kDelayTone, 64},
  };
  for (const Case& c : cases) {
    // Version 112 keeps the conversion out; without it, a dropped fine tuning line would show 94
    // instead of the default 81.
    const Patch patch = parsePatchText("n\nver=112\n" + c.line + "\n");
    EXPECT_EQ(patch.values[c.index], c.want) << c.line;
  }
  // Later lines win.
  EXPECT_EQ(parsePatchText("n\nver=112\n5,1\n5,2\ncolor=a\ncolor=b\n").values[p::kOscMix], 2);
  EXPECT_EQ(parsePatchText("n\nver=112\ncolor=a\ncolor=b\n").color, "b");
}

TEST(PatchText, LineEndsAndNameBytes) {
  Patch patch;
  patch.name = "Bass";
  patch.values[p::kOscMix] = 11;
  const std::string lf = formatPatchText(patch);
  // The same text with the three kinds of line end, and once without its last one. The final value
  // line must count even when nothing follows it.
  std::string crlf, cr;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  for (const std::string& text : {lf, crlf, cr, lf.substr(0, lf.size() - 1)}) {
    const Patch back = parsePatchText(text);
    EXPECT_EQ(back.name, "Bass");
    EXPECT_EQ(back.values, patch.values);
  }
  // Name and colour are taken byte for byte, including outer spaces and a byte order mark, whereas
  // the numbers in value lines are trimmed. Keys are case-sensitive, and an empty colour is a
  // value of its own, not a missing one.
  EXPECT_EQ(parsePatchText("  Pad  \n").name, "  Pad  ");
  EXPECT_EQ(parsePatchText("\xEF\xBB\xBFPad\n").name, "\xEF\xBB\xBFPad");
  EXPECT_EQ(parsePatchText("ver=112\n").name, "ver=112");  // line 1 is always the name
  EXPECT_EQ(parsePatchText("n\ncolor= x\n").color, " x");
  EXPECT_EQ(parsePatchText("n\nColor=y\n").color, "default");
  EXPECT_EQ(parsePatchText("n\ncolor=\n").color, "");
}

TEST(PatchText, ReportsWhatItSaw) {
  PatchTextInfo info;
  parsePatchText(formatPatchText(Patch{}), &info);
  EXPECT_TRUE(info.versionFound);
  EXPECT_EQ(info.valueLines, 99);
  EXPECT_TRUE(info.endsWithLineFeed);
  // `info` is used again on purpose: what the first call reported must not remain. Of the three
  // value lines one counts, since the second names the same parameter and 200 is out of range.
  // "ver=x" is not a version.
  parsePatchText("n\nver=x\n1,1\n1,2\n200,1", &info);
  EXPECT_FALSE(info.versionFound);
  EXPECT_EQ(info.valueLines, 1);
  EXPECT_FALSE(info.endsWithLineFeed);
}

TEST(PatchText, ParseTrimmedIntLimits) {
  struct Case { const char* text; bool ok; std::int32_t value; };
  // Too many digits are not an error: the result is the nearest 32-bit limit and the call
  // succeeds, which lets the caller cut it to the parameter's range. Failure is kept for text that
  // is no whole number. The lowest value is written as a subtraction because 2147483648 alone does
  // not fit a 32-bit int.
  const Case cases[] = {
      {"0", true, 0}, {" \t-12\t ", true, -12}, {"+7", true, 7}, {"2147483647", true, 2147483647},
      {"2147483648", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"-2147483649", true, -2147483647 - 1}, {"99999999999999999999999", true, 2147483647},
      {"", false, 0}, {"  ", false, 0}, {"+", false, 0}, {"1 2", false, 0}, {"12a", false, 0}, {"--1", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(parseTrimmedInt(c.text, value), c.ok) << c.text;
    // The value is compared after success only, so the test promises nothing about its content
    // after a failure.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(PatchText, ConversionTablesHoldTheirRows) {
  EXPECT_EQ(kLegacyRemapTable.size(), 47u);
  EXPECT_EQ(kLegacyRemapCurves.size(), 13u);
  int curveRows = 0;
  for (const LegacyRemapEntry& row : kLegacyRemapTable) {
    const tv::ParamInfo& info = tv::ParamTable[row.param];
    // A negative curve number marks a row that sets a constant, and that constant must be the
    // parameter's current default, so changing a default means changing its row too.
    if (row.curve < 0) {
      EXPECT_EQ(row.constant, info.defaultValue) << info.id;
    } else {
      ++curveRows;
      // Every entry is checked, not just those a usual value would reach, so no input can be
      // converted to something above the parameter's maximum.
      for (const std::uint8_t v : kLegacyRemapCurves[row.curve]) EXPECT_LE(v, info.maxValue) << info.id;
    }
  }
  // 19 of the 47 rows use a curve and 28 set a constant. With 13 curves for 19 rows, some curves
  // are shared, so editing one can change several parameters.
  EXPECT_EQ(curveRows, 19);
  // A few entries of the curves as tabulated.
  EXPECT_EQ(kLegacyRemapCurves[0][62], 66);
  EXPECT_EQ(kLegacyRemapCurves[0][101], 125);
  EXPECT_EQ(kLegacyRemapCurves[3][1], 64);
  EXPECT_EQ(kLegacyRemapCurves[8][63], 63);
  EXPECT_EQ(kLegacyRemapCurves[8][64], 64);
  EXPECT_EQ(kLegacyRemapCurves[10][127], 6);
  EXPECT_EQ(kLegacyRemapCurves[12][70], 126);
  EXPECT_EQ(kLegacyRemapCurves[12][71], 127);
  EXPECT_EQ(kLegacyRemapCurves[5][127], 85);
}

}  // namespace
}  // namespace vey
