// The diode ladder of the laned frame loop: the per-frame coefficient update, the rebuild of the
// matrices and the model steps over W voices at once, behind the filter stage of lane_filter.h; per
// lane every value is the one DiodeLadder computes, by the same operations in the same order.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/voice/diode_ladder.h"
#include "engine/voice/diode_ladder_tables.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

template <int W>
VEY_FORCE_INLINE typename LaneTypes<W>::D padeRatioLanes(typename LaneTypes<W>::D z) {
  using D = typename LaneTypes<W>::D;
  const D n = ((z + splat<W>(378.0)) * z + splat<W>(17325.0)) * z + splat<W>(135135.0);
  const D d = ((splat<W>(28.0) * z + splat<W>(3150.0)) * z + splat<W>(62370.0)) * z + splat<W>(135135.0);
  return n / d;
}

// The matrices of DiodeLadder::rebuild per lane: I + D*A, (I - D*A)^-1 by rows, and D * v.
template <int W>
struct DiodeMatricesLanes {
  using D = typename LaneTypes<W>::D;
  static constexpr int kN = DiodeLadder::kStates;
  D step[kN][kN];
  D solve[kN][kN];
  D inputCoef;

  // What DiodeLadder::rebuild stores, for lane l.
  void store(int l, DiodeLadder& x) const {
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) {
        x.stepMatrix[i][j] = step[i][j][l];
        x.solveMatrix[i][j] = solve[i][j][l];
        x.solveColumns[j][i] = solve[i][j][l];
      }
    }
    x.inputCoef = inputCoef[l];
  }
};

// Step C of the elimination in lanes. Per lane it is DiodeLadder's step: the pivot row scaled over
// the columns after C up to kN + C (all of them once the lane has swapped rows), every other row with
// a non-zero factor reduced over the same columns. A row whose factor is zero in every lane, the
// columns past kN + C while no lane has swapped and the swaps no lane takes are left out as a whole.
template <int W, int C>
VEY_FORCE_INLINE void eliminationStepLanes(typename LaneTypes<W>::D (&w)[DiodeLadder::kStates][2 * DiodeLadder::kStates],
                                           typename LaneTypes<W>::I& swapped, bool& anySwapped) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  constexpr int kN = DiodeLadder::kStates;
  constexpr int kShortEnd = kN + C + 1;
  if constexpr (C < kN - 1) {
    I p = splatI<W>(C);
    D best = absLanes<W>(w[C][C]);
    for (int r = C + 1; r < kN; ++r) {
      const D m = absLanes<W>(w[r][C]);
      const I larger = m > best;
      p = larger ? splatI<W>(r) : p;
      best = larger ? m : best;
    }
    const I moved = p != splatI<W>(C);
    if (laneBits<W>(moved) != 0) {
      for (int r = C + 1; r < kN; ++r) {
        const I take = p == splatI<W>(r);
        if (laneBits<W>(take) == 0) continue;
        for (int j = 0; j < 2 * kN; ++j) {
          const D t = w[C][j];
          w[C][j] = take ? w[r][j] : w[C][j];
          w[r][j] = take ? t : w[r][j];
        }
      }
      swapped |= moved;
      anySwapped = true;
    }
  }
  const D zero = splat<W>(0.0);
  const D inv = splat<W>(1.0) / w[C][C];
  for (int j = C + 1; j < kShortEnd; ++j) w[C][j] = w[C][j] * inv;
  if (anySwapped)
    for (int j = kShortEnd; j < 2 * kN; ++j) w[C][j] = swapped ? w[C][j] * inv : w[C][j];
  for (int r = 0; r < kN; ++r) {
    if (r == C) continue;
    const D f = w[r][C];
    const I used = f != zero;
    const unsigned usedBits = laneBits<W>(used);
    if (usedBits == 0) continue;
    if (usedBits == kAllLaneBits<W>) {
      for (int j = C + 1; j < kShortEnd; ++j) w[r][j] = w[r][j] - w[C][j] * f;
    } else {
      for (int j = C + 1; j < kShortEnd; ++j) w[r][j] = used ? w[r][j] - w[C][j] * f : w[r][j];
    }
    if (anySwapped) {
      const I cover = used & swapped;
      for (int j = kShortEnd; j < 2 * kN; ++j) w[r][j] = cover ? w[r][j] - w[C][j] * f : w[r][j];
    }
  }
}

// DiodeLadder::rebuild for every lane, each at its own rate and choosing its own pivots.
template <int W>
void rebuildLanes(typename LaneTypes<W>::D v, typename LaneTypes<W>::D g, typename LaneTypes<W>::D rate,
                  DiodeMatricesLanes<W>& out) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  constexpr int kN = DiodeLadder::kStates;
  const D d = splat<W>(0.25) / rate;
  const I limited = rate < splat<W>(DiodeLadder::kLimitBelowRate);
  if (laneBits<W>(limited) != 0) {
    const D limit = splat<W>(DiodeLadder::kMaxCouplingStep) / d;
    v = limited ? ((limit < v) ? limit : v) : v;
  }
  const D zero = splat<W>(0.0);
  const D omega = splat<W>(DiodeLadder::kDcBlockOmega);
  const D a[kN][kN] = {{splat<W>(-2.0) * v, v, zero, -g * v, g * v},
                       {v, splat<W>(-2.0) * v, v, zero, zero},
                       {zero, v, splat<W>(-2.0) * v, v, zero},
                       {zero, zero, v, -v, zero},
                       {zero, zero, zero, omega, -omega}};
  D w[kN][2 * kN];
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j) {
      const D identity = splat<W>(i == j ? 1.0 : 0.0);
      out.step[i][j] = identity + d * a[i][j];
      w[i][j] = identity - d * a[i][j];
      w[i][kN + j] = identity;
    }
  }
  I swapped = splatI<W>(0);
  bool anySwapped = false;
  eliminationStepLanes<W, 0>(w, swapped, anySwapped);
  eliminationStepLanes<W, 1>(w, swapped, anySwapped);
  eliminationStepLanes<W, 2>(w, swapped, anySwapped);
  eliminationStepLanes<W, 3>(w, swapped, anySwapped);
  eliminationStepLanes<W, 4>(w, swapped, anySwapped);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) out.solve[i][j] = w[i][kN + j];
  out.inputCoef = d * v;
}

// The diode ladder per lane: its states, its coefficients and the cache of DiodeLadder's update.
// tick() is DiodeLadder::tick and its two model steps, the step matrix by its non-zero entries and
// the solve by columns, each row summed in column order.
template <int W>
struct DiodeLanes {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  static constexpr int kN = DiodeLadder::kStates;
  D x[kN];
  D prevInput, outputScale, feedback, inputCoef;
  D m00, m01, m03, m04, m10, m11, m12, m21, m22, m23, m32, m33, m43, m44;
  D solve[kN][kN];  // [column][row]
  // The update's cache; feedback is its cachedFeedback.
  D cachedCutoff, cachedRes, cachedCoef, cachedRate;
  D rate;  // each voice's sample rate
  // Lanes whose matrices were rebuilt in lanes during the call: store() writes them into the ladder
  // (a rebuild rebuilds them all, so only the last one shows).
  I rebuilt;

  void loadMatrices(int l, const DiodeLadder& d) {
    inputCoef[l] = d.inputCoef;
    const DiodeLadder::Matrix& m = d.stepMatrix;
    m00[l] = m[0][0], m01[l] = m[0][1], m03[l] = m[0][3], m04[l] = m[0][4];
    m10[l] = m[1][0], m11[l] = m[1][1], m12[l] = m[1][2];
    m21[l] = m[2][1], m22[l] = m[2][2], m23[l] = m[2][3];
    m32[l] = m[3][2], m33[l] = m[3][3];
    m43[l] = m[4][3], m44[l] = m[4][4];
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) solve[j][i][l] = d.solveColumns[j][i];
  }
  void load(int l, const DiodeLadder& d, double sampleRate) {
    for (int i = 0; i < kN; ++i) x[i][l] = d.states[i];
    prevInput[l] = d.prevInput;
    loadCache(l, d);
    rate[l] = sampleRate;
    rebuilt[l] = 0;
    loadMatrices(l, d);
  }
  // What the frame loop changed in the ladder of lane l.
  void store(int l, DiodeLadder& d) const {
    if (rebuilt[l] != 0) storeMatrices(l, d);
    for (int i = 0; i < kN; ++i) d.states[i] = x[i][l];
    d.prevInput = prevInput[l];
    storeCache(l, d);
  }
  // The update's cache and what it sets besides the matrices.
  void loadCache(int l, const DiodeLadder& d) {
    outputScale[l] = d.outputScale;
    feedback[l] = d.cachedFeedback;
    cachedCutoff[l] = d.cachedCutoff;
    cachedRes[l] = d.cachedRes;
    cachedCoef[l] = d.cachedCoef;
    cachedRate[l] = d.cachedRate;
  }
  void storeCache(int l, DiodeLadder& d) const {
    d.outputScale = outputScale[l];
    d.cachedFeedback = feedback[l];
    d.cachedCutoff = cachedCutoff[l];
    d.cachedRes = std::int32_t(cachedRes[l]);
    d.cachedCoef = cachedCoef[l];
    d.cachedRate = cachedRate[l];
  }

  // The matrices of lane l as DiodeLadder::rebuild stores them; the entries of I + D*A that the
  // lanes leave out are those where A is zero, identity + D * 0.0 there.
  void storeMatrices(int l, DiodeLadder& d) const {
    const double dt = 0.25 / rate[l];
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j) d.stepMatrix[i][j] = (i == j ? 1.0 : 0.0) + dt * 0.0;
    DiodeLadder::Matrix& m = d.stepMatrix;
    m[0][0] = m00[l], m[0][1] = m01[l], m[0][3] = m03[l], m[0][4] = m04[l];
    m[1][0] = m10[l], m[1][1] = m11[l], m[1][2] = m12[l];
    m[2][1] = m21[l], m[2][2] = m22[l], m[2][3] = m23[l];
    m[3][2] = m32[l], m[3][3] = m33[l];
    m[4][3] = m43[l], m[4][4] = m44[l];
    for (int j = 0; j < kN; ++j) {
      for (int i = 0; i < kN; ++i) {
        d.solveMatrix[i][j] = solve[j][i][l];
        d.solveColumns[j][i] = solve[j][i][l];
      }
    }
    d.inputCoef = inputCoef[l];
  }

  // Lanes marked due take the rebuilt matrices.
  VEY_FORCE_INLINE void take(const DiodeMatricesLanes<W>& m, I due) {
    inputCoef = due ? m.inputCoef : inputCoef;
    m00 = due ? m.step[0][0] : m00, m01 = due ? m.step[0][1] : m01;
    m03 = due ? m.step[0][3] : m03, m04 = due ? m.step[0][4] : m04;
    m10 = due ? m.step[1][0] : m10, m11 = due ? m.step[1][1] : m11, m12 = due ? m.step[1][2] : m12;
    m21 = due ? m.step[2][1] : m21, m22 = due ? m.step[2][2] : m22, m23 = due ? m.step[2][3] : m23;
    m32 = due ? m.step[3][2] : m32, m33 = due ? m.step[3][3] : m33;
    m43 = due ? m.step[4][3] : m43, m44 = due ? m.step[4][4] : m44;
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) solve[j][i] = due ? m.solve[i][j] : solve[j][i];
  }

  // DiodeLadder::update of every live lane for cutoff c and the call's resonance res, whose table
  // rows `row` (ladderTablePos of res) all lanes share; coefLogs are the logarithms of the coupling
  // table that updateCoefficients interpolates. A lane whose cache holds does nothing; std::exp runs
  // per lane that needs it, once for a run of lanes with the same argument.
  VEY_FORCE_INLINE void update(D c, std::int32_t res, const LadderTablePos& row, const double* coefLogs, I live,
                               DiodeLadder* const* ladders) {
    const D resValue = splat<W>(double(res));
    const I hit = (resValue == cachedRes) & (absLanes<W>(c - cachedCutoff) < splat<W>(0.125)) & (rate == cachedRate);
    const I miss = ~hit & live;
    const unsigned missBits = laneBits<W>(miss);
    if (missBits == 0) return;
    if ((missBits & (missBits - 1)) == 0) {
      updateOne(__builtin_ctz(missBits), c, res, ladders);
      return;
    }
    updateMissed(c, resValue, miss, row, coefLogs, ladders);
  }

  // One lane alone: DiodeLadder::update itself, on the lane's cache written back into its ladder.
  void updateOne(int l, D c, std::int32_t res, DiodeLadder* const* ladders) {
    DiodeLadder& d = *ladders[l];
    storeCache(l, d);
    double v = 0.0, g = 0.0;
    const bool due = d.updateCoefficients(c[l], res, rate[l], v, g);
    loadCache(l, d);
    if (!due) return;
    d.rebuild(v, g, rate[l]);
    loadMatrices(l, d);
  }

  void updateMissed(D c, D resValue, I miss, const LadderTablePos& row, const double* coefLogs,
                    DiodeLadder* const* ladders) {
    cachedRes = miss ? resValue : cachedRes;
    cachedCutoff = miss ? c : cachedCutoff;
    // ladderTablePos along the cutoff.
    const D x = (c > splat<W>(127.0)) ? splat<W>(31.75) : ((splat<W>(0.0) < c) ? c : splat<W>(0.0)) * splat<W>(0.25);
    std::int32_t lowIndex[W];
    D column;
    for (int l = 0; l < W; ++l) {
      const auto t = static_cast<std::int32_t>(x[l]);
      const std::int32_t k = t < 30 ? t : 30;
      column[l] = k;
      lowIndex[l] = row.row * kDiodeTableColumns + k;
    }
    const D frac = x - column;
    const D linearFrac = (frac < splat<W>(1.0)) ? frac : splat<W>(1.0);
    // interpolate(): along the cutoff in both rows, then across them.
    D logA[2], logB[2], gA[2], gB[2], kA[2], kB[2];
    for (int h = 0; h < 2; ++h) {
      for (int l = 0; l < W; ++l) {
        const std::int32_t i = lowIndex[l] + h * kDiodeTableColumns;
        logA[h][l] = coefLogs[i];
        logB[h][l] = coefLogs[i + 1];
        gA[h][l] = DiodeFeedbackTable[i];
        gB[h][l] = DiodeFeedbackTable[i + 1];
        kA[h][l] = DiodeScaleTable[i];
        kB[h][l] = DiodeScaleTable[i + 1];
      }
    }
    D along[2];
    for (int h = 0; h < 2; ++h) {
      const D arg = logA[h] + (logB[h] - logA[h]) * frac;
      double last = 0.0, lastExp = 0.0;
      bool have = false;
      for (int l = 0; l < W; ++l) {
        if (!miss[l]) {
          along[h][l] = 1.0;  // not used
          continue;
        }
        if (!have || arg[l] != last) {
          last = arg[l];
          lastExp = std::exp(last);
          have = true;
        }
        along[h][l] = lastExp;
      }
    }
    const D rowFrac = splat<W>(row.rowFrac);
    const D v = along[0] + (along[1] - along[0]) * rowFrac;
    const D g0 = gA[0] + linearFrac * (gB[0] - gA[0]);
    const D g1 = gA[1] + linearFrac * (gB[1] - gA[1]);
    const D g = g0 + (g1 - g0) * rowFrac;
    const D k0 = kA[0] + linearFrac * (kB[0] - kA[0]);
    const D k1 = kA[1] + linearFrac * (kB[1] - kA[1]);
    outputScale = miss ? k0 + (k1 - k0) * rowFrac : outputScale;

    const I due = miss & ~((v == cachedCoef) & (g == feedback) & (rate == cachedRate));
    const unsigned dueBits = laneBits<W>(due);
    if (dueBits == 0) return;
    cachedCoef = due ? v : cachedCoef;
    feedback = due ? g : feedback;
    cachedRate = due ? rate : cachedRate;
    if ((dueBits & (dueBits - 1)) == 0) {
      // One lane alone: the scalar rebuild, which skips its zeros without masks.
      const int l = __builtin_ctz(dueBits);
      ladders[l]->rebuild(v[l], g[l], rate[l]);
      loadMatrices(l, *ladders[l]);
      return;
    }
    DiodeMatricesLanes<W> m;
    rebuildLanes<W>(v, g, rate, m);
    take(m, due);
    rebuilt |= due;
  }

  VEY_FORCE_INLINE void advance(D inputStart, D inputEnd) {
    const D zero = splat<W>(0.0);
    D rhs[kN];
    rhs[0] = zero + m00 * x[0] + m01 * x[1] + m03 * x[3] + m04 * x[4];
    rhs[1] = zero + m10 * x[0] + m11 * x[1] + m12 * x[2];
    rhs[2] = zero + m21 * x[1] + m22 * x[2] + m23 * x[3];
    rhs[3] = zero + m32 * x[2] + m33 * x[3];
    rhs[4] = zero + m43 * x[3] + m44 * x[4];
    rhs[0] += (inputStart + inputEnd) * inputCoef;
    D s[kN] = {zero, zero, zero, zero, zero};
    for (int j = 0; j < kN; ++j)
      for (int i = 0; i < kN; ++i) s[i] += solve[j][i] * rhs[j];
    const D hi = splat<W>(50.0), lo = splat<W>(-50.0);
    for (int i = 0; i < kN; ++i) x[i] = (s[i] < lo) ? lo : ((hi < s[i]) ? hi : s[i]);
  }

  VEY_FORCE_INLINE D tick(D input) {
    const D scale = splat<W>(1.3) / outputScale;
    const D u = input * scale;
    const D uz = u * u;
    const D w = (uz > splat<W>(24.7)) ? u / absLanes<W>(u) : u * padeRatioLanes<W>(uz);
    const D f = (x[3] - x[4]) * feedback;
    const D z = splat<W>(4.0) * f * f;
    const D ratio = (z <= splat<W>(24.7)) ? padeRatioLanes<W>(z) : splat<W>(1.0) / absLanes<W>(splat<W>(2.0) * f);
    const D corr = f * (splat<W>(1.0) - ratio);
    const D mid = (prevInput + w) * splat<W>(0.5);
    advance(prevInput + corr, mid + corr);
    advance(mid + corr, w + corr);
    prevInput = w;
    return (x[2] + x[3]) * (outputScale / scale * splat<W>(0.5));
  }
};

}  // namespace
}  // namespace vey::tv
