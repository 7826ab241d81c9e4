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

template<int Channels> FMODEX_AVX512 void mixPair512(const MixSpan& s, const MixSpan& t) noexcept
{
    PairVoice p, q;
    if (s.frames != t.frames || s.outL != t.outL || s.outR != t.outR || !pairVoice(s, p) || !pairVoice(t, q)) {
        mixAvx512<Channels>(s);
        mixAvx512<Channels>(t);
        return;
    }
    const bool steady = s.deltaL == 0.0f && s.deltaR == 0.0f && t.deltaL == 0.0f && t.deltaR == 0.0f;
    // A ramp of zero gives the start itself, so steady voices may share a
    // ramping pass with ramping ones.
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
