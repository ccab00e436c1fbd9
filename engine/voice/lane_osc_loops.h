// One oscillator of W voices run for the whole call in a loop of its own, compiled per shape: where
// its per-frame inputs come from and where its reads go, the noise, the transposes of the voices'
// per-frame rows into lanes, and the oscillators of the voices as the laned passes load and store them.
#pragma once

#include <cstdint>

#include "engine/voice/lane_abi.h"
#include "engine/voice/lane_read.h"
#include "engine/voice/lane_types.h"

namespace vey::tv {
namespace {

// Where an oscillator loop takes a per-frame input from: a vector per frame (each lane its own row),
// one row that all lanes share (a broadcast per frame), or one vector for the whole call.
template <int W>
struct LaneRows {
  const typename LaneTypes<W>::D* rows;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return rows[i]; }
};
template <int W>
struct SharedRow {
  const double* row;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return splat<W>(row[i]); }
};
template <int W>
struct CallValue {
  typename LaneTypes<W>::D value;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t) const { return value; }
};
// Rows scaled per lane: the sub oscillator's increments, osc1's times the octave factor.
template <int W>
struct ScaledRows {
  const typename LaneTypes<W>::D* rows;
  typename LaneTypes<W>::D factor;
  VEY_FORCE_INLINE typename LaneTypes<W>::D at(std::int32_t i) const { return rows[i] * factor; }
};

// One oscillator of W voices: its phase, rows and muting.
template <int W>
struct OscLanes {
  typename LaneTypes<W>::D phase;
  CubicRowLanes<W> saw, tri;
  typename LaneTypes<W>::I muted;
};

// Where an oscillator loop puts its read of frame i: into a row as it is, times a level, or times a
// level added to another row (osc1's part of the filter input, as the mix adds it). A null row: no reads.
template <int W>
struct ToRow {
  typename LaneTypes<W>::D* row;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = r; }
};
template <int W>
struct ToRowScaled {
  typename LaneTypes<W>::D* row;
  typename LaneTypes<W>::D level;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = r * level; }
};
template <int W>
struct ToSum {
  typename LaneTypes<W>::D* row;
  const typename LaneTypes<W>::D* base;
  typename LaneTypes<W>::D level;
  VEY_FORCE_INLINE void put(std::int32_t i, typename LaneTypes<W>::D r) const { row[i] = base[i] + r * level; }
};

// One oscillator for the call: out.put(i, the read at frame i) with 0.0 in the muted lanes (no reads
// when out's row is null), then the phase advanced by inc. With AdvanceSub the loop also advances the
// phase *sub by inc times octave, the sub oscillator's advance when nothing reads it.
template <int W, int S, class Inc, class Width, bool AdvanceSub, class Out>
void oscillatorLanes(OscLanes<W>& o, Inc inc, Width width, typename LaneTypes<W>::D* sub,
                     typename LaneTypes<W>::D octave, Out out, std::int32_t frames) {
  using D = typename LaneTypes<W>::D;
  using I = typename LaneTypes<W>::I;
  // Copies: the stores into out could otherwise alias the rows, which would be read again every frame.
  const CubicRowLanes<W> saw = o.saw, tri = o.tri;
  D p = o.phase;
  D ps = AdvanceSub ? *sub : p;
  const I keep = ~o.muted;
  const auto advance = [&](std::int32_t i) {
    const D step = inc.at(i);
    p = p + step;
    if constexpr (AdvanceSub) {
      ps = ps + step * octave;
      if (__builtin_expect(!allInUnit<W, true>(p, ps), 0)) {
        p = wrapOutsideLanes<W>(p);
        ps = wrapOutsideLanes<W>(ps);
      }
    } else {
      p = wrapPhaseLanes<W>(p);
    }
  };
  if (out.row == nullptr) {
    for (std::int32_t i = 0; i < frames; ++i) advance(i);
  } else {
    for (std::int32_t i = 0; i < frames; ++i) {
      const D r = readShapeLanes<W, S>(saw, tri, p, width.at(i));
      out.put(i, (D)((I)r & keep));  // 0.0 where muted (a mask select: SSE2 has no 64-bit compare)
      advance(i);
    }
  }
  o.phase = p;
  if constexpr (AdvanceSub) *sub = ps;
}

// oscillatorLanes for the shape code of the call; only the pulse reads the width.
template <int W, class Inc, class Width, bool AdvanceSub = false, class Out>
void oscillatorLanesOf(std::int32_t shape, OscLanes<W>& o, Inc inc, Width width, Out out, std::int32_t frames,
                       typename LaneTypes<W>::D* sub = nullptr,
                       typename LaneTypes<W>::D octave = typename LaneTypes<W>::D{}) {
  const CallValue<W> none{};
  switch (shape) {
    case 0: oscillatorLanes<W, 0, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
    case 2: oscillatorLanes<W, 2, Inc, Width, AdvanceSub>(o, inc, width, sub, octave, out, frames); break;
    case 3: oscillatorLanes<W, 3, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
    default: oscillatorLanes<W, 1, Inc, CallValue<W>, AdvanceSub>(o, inc, none, sub, octave, out, frames); break;
  }
}

// Noise in place of osc2: the register steps lane by lane every frame, the phase advances as ever.
template <int W, class Inc, class Out>
void noiseLanes(typename LaneTypes<W>::D& phase, std::uint32_t* noise, Inc inc, Out out, std::int32_t frames) {
  typename LaneTypes<W>::D p = phase;
  for (std::int32_t i = 0; i < frames; ++i) {
    typename LaneTypes<W>::D r;
    for (int l = 0; l < W; ++l) r[l] = nextNoise(noise[l]);
    out.put(i, r);
    p = wrapPhaseLanes<W>(p + inc.at(i));
  }
  phase = p;
}

// Per-frame values of W voices (rows[l][i]) as one vector per frame (out[i][l]), four frames and four
// lanes at a time by a 4x4 transpose where the instruction set has it.
template <int W>
VEY_FORCE_INLINE void transposeRows(const double* const* rows, typename LaneTypes<W>::D* out, std::int32_t frames) {
  std::int32_t i = 0;
#if defined(__AVX__)
  if constexpr (W == 4 || W == 8) {
    const auto block = [&](int first, std::int32_t at, __m256d& o0, __m256d& o1, __m256d& o2, __m256d& o3) {
      const __m256d r0 = _mm256_loadu_pd(rows[first] + at), r1 = _mm256_loadu_pd(rows[first + 1] + at);
      const __m256d r2 = _mm256_loadu_pd(rows[first + 2] + at), r3 = _mm256_loadu_pd(rows[first + 3] + at);
      const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
      const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
      o0 = _mm256_permute2f128_pd(t0, t2, 0x20);
      o1 = _mm256_permute2f128_pd(t1, t3, 0x20);
      o2 = _mm256_permute2f128_pd(t0, t2, 0x31);
      o3 = _mm256_permute2f128_pd(t1, t3, 0x31);
    };
    for (; i + 4 <= frames; i += 4) {
      __m256d a[4], b[4];
      block(0, i, a[0], a[1], a[2], a[3]);
      if constexpr (W == 4) {
        for (int k = 0; k < 4; ++k) out[i + k] = typename LaneTypes<W>::D(a[k]);
      } else {
        block(4, i, b[0], b[1], b[2], b[3]);
        for (int k = 0; k < 4; ++k) out[i + k] = __builtin_shufflevector(a[k], b[k], 0, 1, 2, 3, 4, 5, 6, 7);
      }
    }
  }
#endif
  for (; i < frames; ++i)
    for (int l = 0; l < W; ++l) out[i][l] = rows[l][i];
}

// The same for float rows, widened to double (exactly, as the scalar mix does).
template <int W>
VEY_FORCE_INLINE void transposeRows(const float* const* rows, typename LaneTypes<W>::D* out, std::int32_t frames) {
  std::int32_t i = 0;
#if defined(__AVX__)
  if constexpr (W == 4 || W == 8) {
    const auto block = [&](int first, std::int32_t at, __m256d* o) {
      __m128 r0 = _mm_loadu_ps(rows[first] + at), r1 = _mm_loadu_ps(rows[first + 1] + at);
      __m128 r2 = _mm_loadu_ps(rows[first + 2] + at), r3 = _mm_loadu_ps(rows[first + 3] + at);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      o[0] = _mm256_cvtps_pd(r0), o[1] = _mm256_cvtps_pd(r1), o[2] = _mm256_cvtps_pd(r2), o[3] = _mm256_cvtps_pd(r3);
    };
    for (; i + 4 <= frames; i += 4) {
      __m256d a[4], b[4];
      block(0, i, a);
      if constexpr (W == 4) {
        for (int k = 0; k < 4; ++k) out[i + k] = typename LaneTypes<W>::D(a[k]);
      } else {
        block(4, i, b);
        for (int k = 0; k < 4; ++k) out[i + k] = __builtin_shufflevector(a[k], b[k], 0, 1, 2, 3, 4, 5, 6, 7);
      }
    }
  }
#endif
  for (; i < frames; ++i)
    for (int l = 0; l < W; ++l) out[i][l] = double{rows[l][i]};
}

// The sub oscillator's increments from osc1's: times the octave factor, as the scalar frame does.
template <int W>
VEY_FORCE_INLINE CallValue<W> scaledBy(CallValue<W> inc, typename LaneTypes<W>::D octave) {
  return {inc.value * octave};
}
template <int W>
VEY_FORCE_INLINE ScaledRows<W> scaledBy(LaneRows<W> inc, typename LaneTypes<W>::D octave) {
  return {inc.rows, octave};
}

// The oscillators of W voices as the laned passes hold them, loaded from each voice's set-up and
// phases, and the phases and noise registers of the first `count` stored back.
template <int W>
struct VoiceOscLanes {
  OscLanes<W> osc1, osc2, sub;
  std::uint32_t noise[W];
  typename LaneTypes<W>::D subFrac, level1, level2, octave;
  typename LaneTypes<W>::D stackGain;  // with the stack only
  typename LaneTypes<W>::I stackMuted;

  template <bool Stack, class Setup>
  void load(int l, const Setup& s, const Voice& x) {
    if constexpr (Stack) {
      stackGain[l] = s.oscs.stack.gain;
      stackMuted[l] = s.oscs.stack.muted ? -1 : 0;
    }
    const OscCall& c = s.osc;
    osc1.saw.load(l, *c.osc1Saw);
    osc1.tri.load(l, *c.osc1Tri);
    osc2.saw.load(l, *c.osc2Saw);
    osc2.tri.load(l, *c.osc2Tri);
    sub.saw.load(l, *c.subSaw);
    sub.tri.load(l, *c.subTri);
    osc1.phase[l] = x.osc1Phase;
    osc2.phase[l] = x.osc2Phase;
    sub.phase[l] = x.subPhase;
    noise[l] = x.noiseState;
    osc1.muted[l] = c.osc1Muted ? -1 : 0;
    osc2.muted[l] = c.osc2Muted ? -1 : 0;
    sub.muted[l] = osc1.muted[l];
    subFrac[l] = c.subFrac;
    level1[l] = c.osc1Level;
    level2[l] = c.osc2Level;
    octave[l] = c.octaveFactor;
  }
  void store(int count, Voice* const* v) const {
    for (int l = 0; l < count; ++l) {
      Voice& x = *v[l];
      x.osc1Phase = osc1.phase[l];
      x.osc2Phase = osc2.phase[l];
      x.subPhase = sub.phase[l];
      x.noiseState = noise[l];
    }
  }
};

// The voices' own scalar frames into the lanes of input (0.0 past count).
template <int W, class Setup>
void scalarOscillatorFrames(Setup* const* set, Voice* const* v, int count, std::int32_t frames,
                            typename LaneTypes<W>::D* input) {
  for (int l = 0; l < W; ++l) {
    for (std::int32_t i = 0; i < frames; ++i)
      input[i][l] = l < count ? set[l]->oscs.frame(*v[l], set[l]->osc, i) : 0.0;
  }
}

}  // namespace
}  // namespace vey::tv
