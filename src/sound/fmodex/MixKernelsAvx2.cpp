// Vector kernels for x86-64 processors with AVX2 and FMA. The file is built
// with the ordinary flags; only the functions below carry the target
// attribute, so the rest of the program keeps running on any x86-64 and these
// are entered only after mixKernels() has checked the processor.
#if defined(__x86_64__) || defined(__i386__)

#include "MixKernelsAvx2.h"

namespace fmodex {

namespace {

using namespace x86;

// Lane l of the result is p[d[l]] for d in 0 .. 15: two plain loads and a
// permute of each (which looks at the low three bits only), then bit 3 of d,
// shifted into the sign bit in `upper`, picks the second load.
FMODEX_AVX2 inline __m256 pick(const float* p, __m256i d, __m256 upper) noexcept
{
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), d),
                            _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), d), upper);
}

// Any rate, forwards or backwards. Each lane keeps its own position split
// into a 32-bit frame index and a 32-bit fraction; eight frames later the
// lane has moved by 8 * step, added with a carry from the fraction.
//
// Gathers wait on eight separate loads each, four of them (eight for stereo)
// per eight frames. Below a ratio of 2 the eight frames read from at most 18
// consecutive source frames, so while `nearby` is set they are loaded plainly
// and the taps picked out with permutes; the values, and so the results, are
// the gathers' own. Only where those wider loads could run past the padding
// (the sound's last frames), and at larger ratios, are gathers used.
template<int Channels, bool Ramp> FMODEX_AVX2 int mixAnyStep(const MixSpan& s, bool nearby) noexcept
{
    if (s.frames < 8)
        return 0;
    Lanes lanes = firstLanes(s);
    const LaneStep step = laneStep8(s);
    int k = 0;
    const Nearby window = nearbyWindow(s);
    if (nearby && window.usable) {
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
            const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(d, 28));
            const __m256 f = laneFraction(lanes.frac);
            const float* pa = a + base - 1;
            const __m256 ya =
                hermite8(pick(pa, d, upper), pick(pa + 1, d, upper), pick(pa + 2, d, upper), pick(pa + 3, d, upper), f);
            __m256 yb = _mm256_setzero_ps();
            if (Channels == 2) {
                const float* pb = b + base - 1;
                yb = hermite8(pick(pb, d, upper), pick(pb + 1, d, upper), pick(pb + 2, d, upper),
                              pick(pb + 3, d, upper), f);
            }
            accumulate<Channels, Ramp>(out, k, ya, yb);
            advance(lanes.index, lanes.frac, step.index, step.frac);
            first += step8;
        }
    }
    return mixGathered<Channels, Ramp>(s, k, lanes, step);
}

template<int Channels, bool Nearby> FMODEX_AVX2 std::int64_t mixAvx2(const MixSpan& s) noexcept
{
    constexpr std::int64_t kUnit = std::int64_t(1) << 32;
    int done;
    if (s.deltaL == 0.0f && s.deltaR == 0.0f)
        done = s.step == kUnit ? mixUnitStep<Channels, false>(s) : mixAnyStep<Channels, false>(s, Nearby);
    else
        done = s.step == kUnit ? mixUnitStep<Channels, true>(s) : mixAnyStep<Channels, true>(s, Nearby);
    return detail::mixFrames<Channels>(s, done, s.pos + done * s.step);
}

// The eight frames of one voice's group, as mixAnyStep interpolates them.
template<int Channels> FMODEX_AVX2 inline void pairGroup(PairVoice& v, __m256& ya, __m256& yb) noexcept
{
    const std::int64_t base = (v.first + v.lowest) >> 32;
    const __m256i d = _mm256_sub_epi32(v.lanes.index, _mm256_set1_epi32(static_cast<std::int32_t>(base)));
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(d, 28));
    const __m256 f = laneFraction(v.lanes.frac);
    const float* pa = v.a + base - 1;
    ya = hermite8(pick(pa, d, upper), pick(pa + 1, d, upper), pick(pa + 2, d, upper), pick(pa + 3, d, upper), f);
    if (Channels == 2) {
        const float* pb = v.b + base - 1;
        yb = hermite8(pick(pb, d, upper), pick(pb + 1, d, upper), pick(pb + 2, d, upper), pick(pb + 3, d, upper), f);
    } else {
        yb = ya;
    }
    advance(v.lanes.index, v.lanes.frac, v.step.index, v.step.frac);
    v.first += v.step8;
}

template<int Channels, bool Ramp> FMODEX_AVX2 int mixPairGroups(const MixSpan& s, PairVoice& p, PairVoice& q) noexcept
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

// Two voices in one pass where both are picked out of plain loads for the
// whole span; otherwise one after the other.
template<int Channels> FMODEX_AVX2 void mixPairAvx2(const MixSpan& s, const MixSpan& t) noexcept
{
    PairVoice p, q;
    if (s.frames != t.frames || s.outL != t.outL || s.outR != t.outR || !pairVoice(s, p) || !pairVoice(t, q)) {
        mixAvx2<Channels, true>(s);
        mixAvx2<Channels, true>(t);
        return;
    }
    const bool steady = s.deltaL == 0.0f && s.deltaR == 0.0f && t.deltaL == 0.0f && t.deltaR == 0.0f;
    // A ramp of zero gives the start itself, so steady voices may share a
    // ramping pass with ramping ones.
    const int done = steady ? mixPairGroups<Channels, false>(s, p, q) : mixPairGroups<Channels, true>(s, p, q);
    detail::mixFrames<Channels>(s, done, s.pos + done * s.step);
    detail::mixFrames<Channels>(t, done, t.pos + done * t.step);
}

const MixKernels kAvx2{&mixAvx2<1, true>, &mixAvx2<2, true>, "avx2+fma", &mixPairAvx2<1>, &mixPairAvx2<2>};
const MixKernels kAvx2Gathers{&mixAvx2<1, false>, &mixAvx2<2, false>, "avx2+fma, gathers only",
                              &detail::mixInTurn<&mixAvx2<1, false>>, &detail::mixInTurn<&mixAvx2<2, false>>};

} // namespace

const MixKernels& avx2MixKernels() noexcept
{
    return kAvx2;
}

const MixKernels& avx2GatherMixKernels() noexcept
{
    return kAvx2Gathers;
}

} // namespace fmodex

#endif
