// Vector kernels for x86-64 processors with AVX-512 (F and VL), still on
// eight-lane vectors: the mixing path gains from the two-table permute and
// the compare into a mask, not from wider vectors, and eight lanes keep the
// groups, the padding and the results those of the AVX2 kernels. Entered
// only after mixKernels() has checked the processor, as those are.
#if defined(__x86_64__) || defined(__i386__)

#include "MixKernelsAvx2.h"

#define FMODEX_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl")))

namespace fmodex {

namespace {

using namespace x86;

// Lane l of the result is p[d[l]] for d in 0 .. 15, one permute across both
// loads: the values the AVX2 kernels' two permutes and blend pick.
FMODEX_AVX512 inline __m256 pick16(const float* p, __m256i d) noexcept
{
    return _mm256_permutex2var_ps(_mm256_loadu_ps(p), d, _mm256_loadu_ps(p + 8));
}

// advance() with the unsigned compare AVX-512 has, into a mask.
FMODEX_AVX512 inline void advanceMasked(Lanes& lanes, LaneStep step) noexcept
{
    const __m256i nf = _mm256_add_epi32(lanes.frac, step.frac);
    const __mmask8 carry = _mm256_cmplt_epu32_mask(nf, lanes.frac);
    const __m256i vi = _mm256_add_epi32(lanes.index, step.index);
    lanes.index = _mm256_mask_add_epi32(vi, carry, vi, _mm256_set1_epi32(1));
    lanes.frac = nf;
}

// The AVX2 kernels' any-rate path with the picks above; the gathers and the
// sound's own pace are theirs.
template<int Channels, bool Ramp> FMODEX_AVX512 int mixAnyStep(const MixSpan& s) noexcept
{
    if (s.frames < 8)
        return 0;
    Lanes lanes = firstLanes(s);
    const LaneStep step = laneStep8(s);
    int k = 0;
    const Nearby window = nearbyWindow(s);
    if (window.usable) {
        const Outputs out(s);
        const float* a = s.src[0];
        const float* b = s.src[Channels - 1];
        const std::int64_t step8 = s.step * 8;
        std::int64_t first = s.pos;
        for (; k + 8 <= s.frames; k += 8) {
            const std::int64_t base = (first + window.lowest) >> 32;
            if (base > window.top)
                break;
            const __m256i d = _mm256_sub_epi32(lanes.index, _mm256_set1_epi32(static_cast<std::int32_t>(base)));
            const __m256 f = laneFraction(lanes.frac);
            const float* pa = a + base - 1;
            const __m256 ya = hermite8(pick16(pa, d), pick16(pa + 1, d), pick16(pa + 2, d), pick16(pa + 3, d), f);
            __m256 yb = _mm256_setzero_ps();
            if (Channels == 2) {
                const float* pb = b + base - 1;
                yb = hermite8(pick16(pb, d), pick16(pb + 1, d), pick16(pb + 2, d), pick16(pb + 3, d), f);
            }
            accumulate<Channels, Ramp>(out, k, ya, yb);
            advanceMasked(lanes, step);
            first += step8;
        }
    }
    return mixGathered<Channels, Ramp>(s, k, lanes, step);
}

template<int Channels> FMODEX_AVX512 std::int64_t mixAvx512(const MixSpan& s) noexcept
{
    constexpr std::int64_t kUnit = std::int64_t(1) << 32;
    int done;
    if (s.deltaL == 0.0f && s.deltaR == 0.0f)
        done = s.step == kUnit ? mixUnitStep<Channels, false>(s) : mixAnyStep<Channels, false>(s);
    else
        done = s.step == kUnit ? mixUnitStep<Channels, true>(s) : mixAnyStep<Channels, true>(s);
    return detail::mixFrames<Channels>(s, done, s.pos + done * s.step);
}

// The eight frames of one voice's group, as mixAnyStep interpolates them.
template<int Channels> FMODEX_AVX512 inline void pairGroup(PairVoice& v, __m256& ya, __m256& yb) noexcept
{
    const std::int64_t base = (v.first + v.lowest) >> 32;
    const __m256i d = _mm256_sub_epi32(v.lanes.index, _mm256_set1_epi32(static_cast<std::int32_t>(base)));
    const __m256 f = laneFraction(v.lanes.frac);
    const float* pa = v.a + base - 1;
    ya = hermite8(pick16(pa, d), pick16(pa + 1, d), pick16(pa + 2, d), pick16(pa + 3, d), f);
    if (Channels == 2) {
        const float* pb = v.b + base - 1;
        yb = hermite8(pick16(pb, d), pick16(pb + 1, d), pick16(pb + 2, d), pick16(pb + 3, d), f);
    } else {
        yb = ya;
    }
    advanceMasked(v.lanes, v.step);
    v.first += v.step8;
}

template<int Channels, bool Ramp> FMODEX_AVX512 int mixPairGroups(const MixSpan& s, PairVoice& p, PairVoice& q) noexcept
{
    float* outL = s.outL;
    float* outR = s.outR;
    const int frames = s.frames;
    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        __m256 pa, pb, qa, qb;
        pairGroup<Channels>(p, pa, pb);
        pairGroup<Channels>(q, qa, qb);
        const __m256 pl = Ramp ? ramp8(p.gainL, p.deltaL, k) : _mm256_set1_ps(p.gainL);
        const __m256 pr = Ramp ? ramp8(p.gainR, p.deltaR, k) : _mm256_set1_ps(p.gainR);
        const __m256 ql = Ramp ? ramp8(q.gainL, q.deltaL, k) : _mm256_set1_ps(q.gainL);
        const __m256 qr = Ramp ? ramp8(q.gainR, q.deltaR, k) : _mm256_set1_ps(q.gainR);
        // The first voice onto the output, then the second onto that, each
        // rounded as accumulate() rounds it.
        const __m256 l = _mm256_fmadd_ps(qa, ql, _mm256_fmadd_ps(pa, pl, _mm256_loadu_ps(outL + k)));
        const __m256 r = _mm256_fmadd_ps(qb, qr, _mm256_fmadd_ps(pb, pr, _mm256_loadu_ps(outR + k)));
        _mm256_storeu_ps(outL + k, l);
        _mm256_storeu_ps(outR + k, r);
    }
    return k;
}

// The pass over two voices on sixteen lanes: the same operations on each
// frame as the eight-lane pass (so the same bits), in half the instructions
// and a quarter of the loads. Up to a ratio of 28/15 the sixteen frames of a
// group lie 0 .. 28 frames above its lowest one, so all four taps of all of
// them (one below to two above) are picked out of the same 32 floats.
struct Lanes16
{
    __m512i index, frac;
};

struct PairVoice16
{
    Lanes16 lanes;
    __m512i stepIndex, stepFrac;
    const float* a;
    const float* b;
    std::int64_t first, step16, lowest;
    float gainL, gainR, deltaL, deltaR;
};

// GCC 12's own headers fill the unused merge operand of some of these with a
// self-initialised "undefined" vector, which its uninitialised-use analysis
// then reports once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
FMODEX_AVX512 inline __m512 laneFraction16(__m512i frac) noexcept
{
    return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(frac, 8)), _mm512_set1_ps(detail::kFracScale));
}

FMODEX_AVX512 inline __m512 hermite16(__m512 xm1, __m512 x0, __m512 x1, __m512 x2, __m512 f) noexcept
{
    // hermite8() lane for lane.
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 c1 = _mm512_mul_ps(half, _mm512_sub_ps(x1, xm1));
    __m512 c2 = _mm512_fnmadd_ps(_mm512_set1_ps(2.5f), x0, xm1);
    c2 = _mm512_fmadd_ps(_mm512_set1_ps(2.0f), x1, c2);
    c2 = _mm512_fnmadd_ps(half, x2, c2);
    const __m512 c3 =
        _mm512_fmadd_ps(_mm512_set1_ps(1.5f), _mm512_sub_ps(x0, x1), _mm512_mul_ps(half, _mm512_sub_ps(x2, xm1)));
    __m512 y = _mm512_fmadd_ps(c3, f, c2);
    y = _mm512_fmadd_ps(y, f, c1);
    return _mm512_fmadd_ps(y, f, x0);
}

FMODEX_AVX512 inline __m512 ramp16(float start, float delta, int k) noexcept
{
    // ramp8() of k and of k + 8: small whole numbers add exactly.
    const __m512 kf = _mm512_add_ps(_mm512_set1_ps(static_cast<float>(k)),
                                    _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return _mm512_add_ps(_mm512_set1_ps(start), _mm512_mul_ps(kf, _mm512_set1_ps(delta)));
}

// Whether every group of sixteen of the span can be picked out of plain
// loads, and its set-up; as pairVoice().
FMODEX_AVX512 inline bool pairVoice16(const MixSpan& s, PairVoice16& v) noexcept
{
    constexpr std::int64_t kUnit = std::int64_t(1) << 32;
    constexpr std::int64_t kReach = std::int64_t(28) << 32;
    if (s.frames < 16 || s.frames % 16 != 0 || s.step == kUnit || s.step > kReach / 15 || s.step < -kReach / 15)
        return false;
    // The loads of a group at `base` reach base + 30.
    std::int64_t top;
    if (s.srcFrames > 0) {
        top = s.srcFrames - 1 + kMixPadding - 30;
    } else {
        const std::int64_t last = s.pos + static_cast<std::int64_t>(s.frames - 1) * s.step;
        top = ((s.pos > last ? s.pos : last) >> 32) + kMixPadding - 30;
    }
    const std::int64_t lowest = s.step < 0 ? 15 * s.step : 0;
    const std::int64_t step16 = s.step * 16;
    const std::int64_t lastFirst = s.pos + static_cast<std::int64_t>(s.frames / 16 - 1) * step16;
    if (((s.pos + lowest) >> 32) > top || ((lastFirst + lowest) >> 32) > top)
        return false;
    // Positions of lanes 0 .. 7 as p0 + j * step, exact modulo 2^64: the
    // step's low and high words times j, the high one moved up a word.
    const std::int64_t st = s.step;
    const __m512i j = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i lo8 =
        _mm512_add_epi64(_mm512_add_epi64(_mm512_set1_epi64(s.pos), _mm512_mul_epu32(j, _mm512_set1_epi64(st))),
                         _mm512_slli_epi64(_mm512_mul_epu32(j, _mm512_set1_epi64(st >> 32)), 32));
    const __m512i hi8 = _mm512_add_epi64(lo8, _mm512_set1_epi64(8 * st));
    // The high halves (frame indices) and low halves (fractions) of the
    // sixteen 64-bit positions, in lane order.
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    v.lanes.index = _mm512_permutex2var_epi32(lo8, odd, hi8);
    v.lanes.frac = _mm512_permutex2var_epi32(lo8, even, hi8);
    v.stepIndex = _mm512_set1_epi32(static_cast<std::int32_t>(step16 >> 32));
    v.stepFrac = _mm512_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step16)));
    v.a = s.src[0];
    v.b = s.src[1];
    v.first = s.pos;
    v.step16 = step16;
    v.lowest = lowest;
    v.gainL = s.gainL;
    v.gainR = s.gainR;
    v.deltaL = s.deltaL;
    v.deltaR = s.deltaR;
    return true;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template<int Channels> FMODEX_AVX512 inline void pairGroup16(PairVoice16& v, __m512& ya, __m512& yb) noexcept
{
    const std::int64_t base = (v.first + v.lowest) >> 32;
    const __m512i d = _mm512_sub_epi32(v.lanes.index, _mm512_set1_epi32(static_cast<std::int32_t>(base)));
    const __m512 f = laneFraction16(v.lanes.frac);
    const __m512i d1 = _mm512_add_epi32(d, _mm512_set1_epi32(1));
    const __m512i d2 = _mm512_add_epi32(d, _mm512_set1_epi32(2));
    const __m512i d3 = _mm512_add_epi32(d, _mm512_set1_epi32(3));
    const float* pa = v.a + base - 1;
    const __m512 lowA = _mm512_loadu_ps(pa), highA = _mm512_loadu_ps(pa + 16);
    ya = hermite16(_mm512_permutex2var_ps(lowA, d, highA), _mm512_permutex2var_ps(lowA, d1, highA),
                   _mm512_permutex2var_ps(lowA, d2, highA), _mm512_permutex2var_ps(lowA, d3, highA), f);
    if (Channels == 2) {
        const float* pb = v.b + base - 1;
        const __m512 lowB = _mm512_loadu_ps(pb), highB = _mm512_loadu_ps(pb + 16);
        yb = hermite16(_mm512_permutex2var_ps(lowB, d, highB), _mm512_permutex2var_ps(lowB, d1, highB),
                       _mm512_permutex2var_ps(lowB, d2, highB), _mm512_permutex2var_ps(lowB, d3, highB), f);
    } else {
        yb = ya;
    }
    // advanceMasked() on sixteen lanes.
    const __m512i nf = _mm512_add_epi32(v.lanes.frac, v.stepFrac);
    const __mmask16 carry = _mm512_cmplt_epu32_mask(nf, v.lanes.frac);
    const __m512i vi = _mm512_add_epi32(v.lanes.index, v.stepIndex);
    v.lanes.index = _mm512_mask_add_epi32(vi, carry, vi, _mm512_set1_epi32(1));
    v.lanes.frac = nf;
    v.first += v.step16;
}

template<int Channels, bool Ramp>
FMODEX_AVX512 void mixPairGroups16(const MixSpan& s, PairVoice16& p, PairVoice16& q) noexcept
{
    float* outL = s.outL;
    float* outR = s.outR;
    const int frames = s.frames;
    for (int k = 0; k < frames; k += 16) {
        __m512 pa, pb, qa, qb;
        pairGroup16<Channels>(p, pa, pb);
        pairGroup16<Channels>(q, qa, qb);
        const __m512 pl = Ramp ? ramp16(p.gainL, p.deltaL, k) : _mm512_set1_ps(p.gainL);
        const __m512 pr = Ramp ? ramp16(p.gainR, p.deltaR, k) : _mm512_set1_ps(p.gainR);
        const __m512 ql = Ramp ? ramp16(q.gainL, q.deltaL, k) : _mm512_set1_ps(q.gainL);
        const __m512 qr = Ramp ? ramp16(q.gainR, q.deltaR, k) : _mm512_set1_ps(q.gainR);
        const __m512 l = _mm512_fmadd_ps(qa, ql, _mm512_fmadd_ps(pa, pl, _mm512_loadu_ps(outL + k)));
        const __m512 r = _mm512_fmadd_ps(qb, qr, _mm512_fmadd_ps(pb, pr, _mm512_loadu_ps(outR + k)));
        _mm512_storeu_ps(outL + k, l);
        _mm512_storeu_ps(outR + k, r);
    }
}

template<int Channels> FMODEX_AVX512 void mixPair512(const MixSpan& s, const MixSpan& t) noexcept
{
    const bool shared = s.frames == t.frames && s.outL == t.outL && s.outR == t.outR;
    // A ramp of zero gives the start itself, so steady voices may share a
    // ramping pass with ramping ones.
    const bool steady = s.deltaL == 0.0f && s.deltaR == 0.0f && t.deltaL == 0.0f && t.deltaR == 0.0f;
    PairVoice16 p16, q16;
    if (shared && pairVoice16(s, p16) && pairVoice16(t, q16)) {
        if (steady)
            mixPairGroups16<Channels, false>(s, p16, q16);
        else
            mixPairGroups16<Channels, true>(s, p16, q16);
        return;
    }
    PairVoice p, q;
    if (!shared || !pairVoice(s, p) || !pairVoice(t, q)) {
        mixAvx512<Channels>(s);
        mixAvx512<Channels>(t);
        return;
    }
    const int done = steady ? mixPairGroups<Channels, false>(s, p, q) : mixPairGroups<Channels, true>(s, p, q);
    detail::mixFrames<Channels>(s, done, s.pos + done * s.step);
    detail::mixFrames<Channels>(t, done, t.pos + done * t.step);
}

const MixKernels kAvx512{&mixAvx512<1>, &mixAvx512<2>, "avx512vl+fma", &mixPair512<1>, &mixPair512<2>};

} // namespace

const MixKernels& avx512MixKernels() noexcept
{
    return kAvx512;
}

} // namespace fmodex

#endif
