// The value tables: every count, the entries other code and the value texts rely on exactly, and
// the rules that generate the computed tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/choices.h"
#include "engine/start_phase_tables.h"
#include "engine/value_tables.h"

using namespace vey::tv;

// A 128-entry table can be indexed directly by a setting from 0 to 127. The beat tables are
// shorter, so a setting needs a mapping such as lfoSyncBeatIndex before it can index one.
TEST(ValueTables, Counts) {
  EXPECT_EQ(VolumeGainTable.size(), 128u);
  EXPECT_EQ(AmpGainTable.size(), 128u);
  EXPECT_EQ(AttackTimeTable.size(), 128u);
  EXPECT_EQ(DecayTimeTable.size(), 128u);
  EXPECT_EQ(AmpSustainTable.size(), 128u);
  EXPECT_EQ(UnisonDetuneTable.size(), 128u);
  EXPECT_EQ(PortamentoTimeTable.size(), 128u);
  EXPECT_EQ(LfoPitchCentTable.size(), 128u);
  EXPECT_EQ(LfoSyncBeatTable.size(), 30u);
  EXPECT_EQ(ArpBeatTable.size(), 19u);
  EXPECT_EQ(DelayBeatTable.size(), 20u);
  EXPECT_EQ(Osc2SemitoneTable.size(), 128u);
  EXPECT_EQ(FineCentTable.size(), 128u);
  EXPECT_EQ(VelocityCurveTable.size(), 128u);
  EXPECT_EQ(FilterKeyTrackTable.size(), 128u);
  EXPECT_EQ(SaturationTable.size(), 128u);
  EXPECT_EQ(Osc1StartPhaseTable.size(), 32u);
  EXPECT_EQ(Osc2StartPhaseTable.size(), 32u);
  EXPECT_EQ(StackStartPhaseTable.size(), 32u);
  EXPECT_EQ(StackPhaseSpread.size(), 8u);
}

TEST(ValueTables, FullTablesAnchorsAndOrder) {
  EXPECT_EQ(VolumeGainTable[0], 0.0f);
  EXPECT_EQ(VolumeGainTable[64], 1.0f);
  // The expected values carry the f suffix because EXPECT_EQ compares exactly; the same decimals
  // as doubles would differ from the stored floats.
  EXPECT_EQ(VolumeGainTable[127], 3.498213f);
  EXPECT_EQ(AmpGainTable[0], 3.677558e-22f);
  EXPECT_EQ(AmpGainTable[64], 1.0f);
  EXPECT_EQ(AmpGainTable[68], 1.120679f);
  EXPECT_EQ(AttackTimeTable[0], 0.0005f);
  EXPECT_EQ(AttackTimeTable[127], 27.90912f);
  EXPECT_EQ(DecayTimeTable[0], 0.001099956f);
  EXPECT_EQ(DecayTimeTable[127], 6.507762f);
  EXPECT_EQ(PortamentoTimeTable[0], 0.0f);
  EXPECT_EQ(PortamentoTimeTable[127], 0.493113f);
  EXPECT_EQ(LfoPitchCentTable[19], 271.9276f);
  EXPECT_EQ(LfoPitchCentTable[127], 6000.0f);
  EXPECT_EQ(FilterKeyTrackTable[64], 0.5868999f);
  EXPECT_EQ(SaturationTable[64], 2.927726f);
  EXPECT_EQ(SaturationTable[127], 103.489f);
  // With less_equal as the comparison, two equal neighbours already count as out of order, so
  // these tables must rise strictly. VelocityCurveTable could not join the list, since its first
  // four entries are all 0.
  for (const auto* t : {&VolumeGainTable, &AmpGainTable, &AttackTimeTable, &DecayTimeTable,
                        &PortamentoTimeTable, &LfoPitchCentTable, &FilterKeyTrackTable, &SaturationTable,
                        &AmpSustainTable})
    EXPECT_TRUE(std::is_sorted(t->begin(), t->end(), std::less_equal<float>()));
}

TEST(ValueTables, Osc2SemitonesUseFloorDivision) {
  // The cases fit floor(i * 120 / 127) - 60: index 51 gives floor(48.19) - 60 = -12. Written as (i
  // * 120 - 7620) / 127, index 63 is about -0.47, which must floor to -1; truncation would give 0
  // there.
  const std::pair<int, int> cases[] = {{0, -60}, {1, -60}, {51, -12}, {63, -1}, {64, 0}, {127, 60}};
  for (auto [i, st] : cases) EXPECT_EQ(Osc2SemitoneTable[i], st) << i;
  std::set<int> seen, twice;
  for (int v : Osc2SemitoneTable)
    if (!seen.insert(v).second) twice.insert(v);
  // 128 entries with 121 distinct values leave seven repeats, and the seven values below account
  // for them, so none occurs three times.
  EXPECT_EQ(seen.size(), 121u);
  EXPECT_EQ(twice, (std::set<int>{-60, -43, -26, -9, 8, 25, 42}));
}

TEST(ValueTables, FineCentsHaveADeadZone) {
  // The cases follow i - 62 below the zone and i - 66 above it, with 0 from 62 to 66: 61 gives -1,
  // 67 gives 1 and 81 gives 15. The two ends therefore differ, -62 against 61.
  const std::pair<int, int> cases[] = {{0, -62}, {61, -1}, {62, 0}, {64, 0}, {66, 0}, {67, 1}, {81, 15}, {127, 61}};
  for (auto [i, ct] : cases) EXPECT_EQ(FineCentTable[i], ct) << i;
}

TEST(ValueTables, SustainAndInterpolatedTables) {
  EXPECT_EQ(AmpSustainTable[0], 0.0f);
  EXPECT_EQ(AmpSustainTable[107], 0.68212890625f);  // 1397/2048
  EXPECT_EQ(AmpSustainTable[127], 1.0f);
  // This literal rounds to the float just below 5/2048 = 0.00244140625, so a generator that writes
  // the exact fraction here would fail.
  EXPECT_EQ(AmpSustainTable[1], 0.002441406f);
  EXPECT_EQ(UnisonDetuneTable[0], 0.0f);
  EXPECT_NEAR(UnisonDetuneTable[2], 0.26826975, 1e-5);
  // Entry 126 lies a third of the way from the last value back to 47.34307, as on a straight line
  // between points three indices apart: 49.98083 - 0.87925 = 49.10158.
  EXPECT_NEAR(UnisonDetuneTable[126], 49.98083 - (49.98083 - 47.34307) / 3, 1e-5);
  EXPECT_EQ(UnisonDetuneTable[127], 49.98083f);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(VelocityCurveTable[i], 0.0f);
  EXPECT_EQ(VelocityCurveTable[4], 0.009830258f);
  EXPECT_NEAR(VelocityCurveTable[6], 0.0326786, 1e-7);
  EXPECT_EQ(VelocityCurveTable[64], 0.567047f);
  EXPECT_EQ(VelocityCurveTable[127], 0.9088656f);
}

TEST(ValueTables, BeatTables) {
  EXPECT_EQ(LfoSyncBeatTable[0], 64.0);
  // 1/24 and 4/3 have no exact binary form, so these equalities need entries stored as doubles;
  // floats would miss them.
  EXPECT_EQ(LfoSyncBeatTable[29], 1.0 / 24);
  EXPECT_EQ(ArpBeatTable[6], 4.0 / 3);
  EXPECT_EQ(ArpBeatTable[18], 1.0 / 24);
  EXPECT_EQ(DelayBeatTable[0], 0.0);
  EXPECT_EQ(DelayBeatTable[19], 4.0);
  // Speeds 0 to 4 share the first entry and 5 moves to the next. The last two cases show that
  // values outside 0 to 127 are clamped to the first or last index.
  const std::pair<int, int> speeds[] = {{0, 0}, {4, 0}, {5, 1}, {127, 29}, {-3, 0}, {500, 29}};
  for (auto [speed, index] : speeds) EXPECT_EQ(lfoSyncBeatIndex(speed), index) << speed;
}

TEST(ValueTables, StartPhasesAreFixedAndInRange) {
  EXPECT_EQ(Osc1StartPhaseTable[0], 0.00124794f);
  EXPECT_EQ(Osc2StartPhaseTable[31], 0.5508625f);
  EXPECT_EQ(StackStartPhaseTable[3][7], 0.5199278f);
  for (const auto& row : StackStartPhaseTable)
    for (float x : row) {
      EXPECT_GE(x, 0.0f);
      EXPECT_LT(x, 1.0f);
    }
  EXPECT_EQ(phaseToAccumulator(0.0), 0u);
  EXPECT_EQ(phaseToAccumulator(0.5), std::uint64_t(1) << 63);
  // The accumulator counts a cycle in units of 2^-64, so 1.0 would need 2^64, which does not fit.
  // The result is 2^64 - 2048, the largest double below 2^64, and the next case, the double just
  // under 1, scales to the same number.
  EXPECT_EQ(phaseToAccumulator(1.0), ~std::uint64_t(0) - 2047);
  EXPECT_EQ(phaseToAccumulator(0.9999999999999999), ~std::uint64_t(0) - 2047);
}

TEST(Choices, ControllerSourceCodes) {
  EXPECT_EQ(controllerSourceKind(45057), ControllerSource::ControlChange);  // 0xB001, the wheel
  EXPECT_EQ(controllerSourceKind(0xD000), ControllerSource::ChannelPressure);
  // The low byte does not have to be zero: the kind follows from the high byte, here the MIDI
  // pitch bend status.
  EXPECT_EQ(controllerSourceKind(0xE07F), ControllerSource::PitchBend);
  EXPECT_EQ(controllerSourceKind(-1), ControllerSource::None);
  EXPECT_EQ(controllerSourceKind(0x9001), ControllerSource::None);
  EXPECT_STREQ(kChorusTypeLabels[2], "x2");
  // The labels start at enum value 1, hence the subtraction; indexing with the plain value would
  // give the next label.
  EXPECT_STREQ(kLfoDestLabels[std::size_t(LfoDest::Pan) - 1], "pan");
}
