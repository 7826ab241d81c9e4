#pragma once

// Building blocks of the x86-64 vector kernels, shared by the AVX2 set and
// the AVX-512 one: a function whose target includes AVX2 and FMA inlines
// them, so both sets interpolate and accumulate with the same instructions
// and their results stay bit-exact with each other.
#if defined(__x86_64__) || defined(__i386__)

#include "MixKernels.h"

#include <immintrin.h>

#define FMODEX_AVX2 __attribute__((target("avx2,fma")))

namespace fmodex::x86 {

FMODEX_AVX2 inline __m256 hermite8(__m256 xm1, __m256 x0, __m256 x1, __m256 x2, __m256 f) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
    // c2 = xm1 - 2.5 x0 + 2 x1 - 0.5 x2
    __m256 c2 = _mm256_fnmadd_ps(_mm256_set1_ps(2.5f), x0, xm1);
    c2 = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), x1, c2);
    c2 = _mm256_fnmadd_ps(half, x2, c2);
    // c3 = 0.5 (x2 - xm1) + 1.5 (x0 - x1)
    const __m256 c3 =
        _mm256_fmadd_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1), _mm256_mul_ps(half, _mm256_sub_ps(x2, xm1)));
    __m256 y = _mm256_fmadd_ps(c3, f, c2);
    y = _mm256_fmadd_ps(y, f, c1);
    return _mm256_fmadd_ps(y, f, x0);
}

// Gains of frames k .. k+7, computed as in detail::mixFrames (start + k * delta)
// so a ramp lands on the same values whichever path mixes a frame.
FMODEX_AVX2 inline __m256 ramp8(float start, float delta, int k) noexcept
{
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_add_ps(_mm256_set1_ps(start), _mm256_mul_ps(kf, _mm256_set1_ps(delta)));
}

// Where a span's frames go and at what gains, held in locals of the kernel:
// read through the span, every field would be reloaded after each store to
// the output, which the compiler must assume could overwrite it.
struct Outputs
{
    float* l;
    float* r;
    float gainL, gainR, deltaL, deltaR;
    explicit Outputs(const MixSpan& s) noexcept
        : l(s.outL)
        , r(s.outR)
        , gainL(s.gainL)
        , gainR(s.gainR)
        , deltaL(s.deltaL)
        , deltaR(s.deltaR)
    { }
};

// Without a ramp (gains steady, the common case) start + k * 0 is the start
// itself, so the gains are not recomputed per group of eight. The sum is
// fused on purpose: a pass over two voices adds the second onto the first
// in a register, and rounds exactly as two passes do only if both are.
template<int Channels, bool Ramp>
FMODEX_AVX2 inline void accumulate(const Outputs& o, int k, __m256 ya, __m256 yb) noexcept
{
    const __m256 gl = Ramp ? ramp8(o.gainL, o.deltaL, k) : _mm256_set1_ps(o.gainL);
    const __m256 gr = Ramp ? ramp8(o.gainR, o.deltaR, k) : _mm256_set1_ps(o.gainR);
    const __m256 l = _mm256_fmadd_ps(ya, gl, _mm256_loadu_ps(o.l + k));
    const __m256 r = _mm256_fmadd_ps(Channels == 1 ? ya : yb, gr, _mm256_loadu_ps(o.r + k));
    _mm256_storeu_ps(o.l + k, l);
    _mm256_storeu_ps(o.r + k, r);
}

// The sound played at its own pace (one source frame per output frame): the
// fraction never changes and the taps are plain consecutive loads.
template<int Channels, bool Ramp> FMODEX_AVX2 inline int mixUnitStep(const MixSpan& s) noexcept
{
    const std::int64_t i0 = s.pos >> 32;
    const float* a = s.src[0] + i0;
    const float* b = s.src[Channels - 1] + i0;
    const __m256 f = _mm256_set1_ps(detail::fraction(s.pos));
    const bool onFrame = static_cast<std::uint32_t>(s.pos) == 0;
    const Outputs out(s);
    int k = 0;
    for (; k + 8 <= s.frames; k += 8) {
        __m256 ya, yb = _mm256_setzero_ps();
        if (onFrame) {
            // Exactly on source frames: the interpolator would return x0.
            ya = _mm256_loadu_ps(a + k);
            if (Channels == 2)
                yb = _mm256_loadu_ps(b + k);
        } else {
            ya = hermite8(_mm256_loadu_ps(a + k - 1), _mm256_loadu_ps(a + k), _mm256_loadu_ps(a + k + 1),
                          _mm256_loadu_ps(a + k + 2), f);
            if (Channels == 2)
                yb = hermite8(_mm256_loadu_ps(b + k - 1), _mm256_loadu_ps(b + k), _mm256_loadu_ps(b + k + 1),
                              _mm256_loadu_ps(b + k + 2), f);
        }
        accumulate<Channels, Ramp>(out, k, ya, yb);
    }
    return k;
}

// Unsigned carry out of the fraction: AVX2 compares signed only, so both
// sides are flipped at the sign bit first. The mask is -1 where a carry
// happened, so subtracting it adds one.
FMODEX_AVX2 inline void advance(__m256i& vi, __m256i& vf, __m256i stepIndex, __m256i stepFrac) noexcept
{
    const __m256i signBit = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    const __m256i nf = _mm256_add_epi32(vf, stepFrac);
    const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(vf, signBit), _mm256_xor_si256(nf, signBit));
    vi = _mm256_sub_epi32(_mm256_add_epi32(vi, stepIndex), carry);
    vf = nf;
}

// Lane positions of the first eight frames of a span, as a 32-bit frame index
// and a 32-bit fraction per lane: two vectors of four 64-bit values, then
// their high halves (frame indices) and low halves (fractions) gathered in
// lane order by shuffles, rather than through memory (a store of eight values
// read back as one vector stalls on store forwarding).
struct Lanes
{
    __m256i index, frac;
};

FMODEX_AVX2 inline Lanes firstLanes(const MixSpan& s) noexcept
{
    const std::int64_t p0 = s.pos;
    const __m256i lo4 = _mm256_setr_epi64x(p0, p0 + s.step, p0 + 2 * s.step, p0 + 3 * s.step);
    const __m256i hi4 = _mm256_add_epi64(lo4, _mm256_set1_epi64x(4 * s.step));
    const __m256 a4 = _mm256_castsi256_ps(lo4), b4 = _mm256_castsi256_ps(hi4);
    // Per 128-bit half: [a1 a3 b1 b3] and [a5 a7 b5 b7]; the 64-bit swap
    // puts them in the order of lanes 0 .. 7.
    return Lanes{_mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a4, b4, _MM_SHUFFLE(3, 1, 3, 1))),
                                          _MM_SHUFFLE(3, 1, 2, 0)),
                 _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a4, b4, _MM_SHUFFLE(2, 0, 2, 0))),
                                          _MM_SHUFFLE(3, 1, 2, 0))};
}

// The step of eight frames, split as the lanes are.
struct LaneStep
{
    __m256i index, frac;
};

FMODEX_AVX2 inline LaneStep laneStep8(const MixSpan& s) noexcept
{
    const std::int64_t step8 = s.step * 8;
    return LaneStep{_mm256_set1_epi32(static_cast<std::int32_t>(step8 >> 32)),
                    _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step8)))};
}

FMODEX_AVX2 inline __m256 laneFraction(__m256i frac) noexcept
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(frac, 8)), _mm256_set1_ps(detail::kFracScale));
}

// Below a ratio of 2 the eight frames of a group read from at most 18
// consecutive source frames: the lowest index of a group is its first lane's
// going forwards, its last lane's going backwards (`lowest`, as a position
// offset from the first lane), the others lie 0 .. 14 frames above it, and
// the taps one below to two above that. Reads of a group at `base` reach
// base + 17; the groups may be loaded plainly while base <= `top`.
struct Nearby
{
    bool usable;
    std::int64_t lowest, top;
};

inline Nearby nearbyWindow(const MixSpan& s) noexcept
{
    constexpr std::int64_t kTwo = std::int64_t(2) << 32;
    Nearby n{s.frames >= 8 && s.step > -kTwo && s.step < kTwo, s.step < 0 ? 7 * s.step : 0, 0};
    // Readable are kMixPadding frames past the sound's end, or, where its
    // length is not given, past the span's farthest frame.
    if (s.srcFrames > 0) {
        n.top = s.srcFrames - 1 + kMixPadding - 17;
    } else {
        const std::int64_t last = s.pos + static_cast<std::int64_t>(s.frames - 1) * s.step;
        n.top = ((s.pos > last ? s.pos : last) >> 32) + kMixPadding - 17;
    }
    return n;
}

// Groups of eight from frame k on with gathers: any rate, and the sound's
// last frames, where wider plain loads could run past the padding.
template<int Channels, bool Ramp>
FMODEX_AVX2 inline int mixGathered(const MixSpan& s, int k, Lanes lanes, LaneStep step) noexcept
{
    const Outputs out(s);
    const float* a = s.src[0];
    const float* b = s.src[Channels - 1];
    for (; k + 8 <= s.frames; k += 8) {
        const __m256i vi = lanes.index;
        const __m256 f = laneFraction(lanes.frac);
        const __m256 ya = hermite8(_mm256_i32gather_ps(a - 1, vi, 4), _mm256_i32gather_ps(a, vi, 4),
                                   _mm256_i32gather_ps(a + 1, vi, 4), _mm256_i32gather_ps(a + 2, vi, 4), f);
        __m256 yb = _mm256_setzero_ps();
        if (Channels == 2)
            yb = hermite8(_mm256_i32gather_ps(b - 1, vi, 4), _mm256_i32gather_ps(b, vi, 4),
                          _mm256_i32gather_ps(b + 1, vi, 4), _mm256_i32gather_ps(b + 2, vi, 4), f);
        accumulate<Channels, Ramp>(out, k, ya, yb);
        advance(lanes.index, lanes.frac, step.index, step.frac);
    }
    return k;
}

// One voice's part of a pass over two: where it reads, how it moves, and
// its gains, all in registers for the whole span.
struct PairVoice
{
    Lanes lanes;
    LaneStep step;
    const float* a;
    const float* b;
    std::int64_t first, step8, lowest;
    float gainL, gainR, deltaL, deltaR;
};

// Whether every group of eight of the span can be picked out of plain loads
// (checked once, so the pass needs no check per group), and its set-up.
FMODEX_AVX2 inline bool pairVoice(const MixSpan& s, PairVoice& v) noexcept
{
    constexpr std::int64_t kUnit = std::int64_t(1) << 32;
    const Nearby window = nearbyWindow(s);
    if (!window.usable || s.step == kUnit)
        return false;
    // The bases move one way: the first group's and the last's bound them.
    const std::int64_t step8 = s.step * 8;
    const std::int64_t lastFirst = s.pos + static_cast<std::int64_t>(s.frames / 8 - 1) * step8;
    if (((s.pos + window.lowest) >> 32) > window.top || ((lastFirst + window.lowest) >> 32) > window.top)
        return false;
    v.lanes = firstLanes(s);
    v.step = laneStep8(s);
    v.a = s.src[0];
    v.b = s.src[1];
    v.first = s.pos;
    v.step8 = step8;
    v.lowest = window.lowest;
    v.gainL = s.gainL;
    v.gainR = s.gainR;
    v.deltaL = s.deltaL;
    v.deltaR = s.deltaR;
    return true;
}

} // namespace fmodex::x86

#endif
