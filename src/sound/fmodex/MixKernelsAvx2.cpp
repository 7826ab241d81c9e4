// Vector kernels for x86-64 processors with AVX2 and FMA. The file is built
// with the ordinary flags; only the functions below carry the target
// attribute, so the rest of the program keeps running on any x86-64 and these
// are entered only after mixKernels() has checked the processor.
#if defined(__x86_64__) || defined(__i386__)

#include "MixKernels.h"

#include <immintrin.h>

#define FMODEX_AVX2 __attribute__((target("avx2,fma")))

namespace fmodex {

namespace {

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
// itself, so the gains are not recomputed per group of eight.
template<int Channels, bool Ramp>
FMODEX_AVX2 inline void accumulate(const Outputs& o, int k, __m256 ya, __m256 yb) noexcept
{
    const __m256 gl = Ramp ? ramp8(o.gainL, o.deltaL, k) : _mm256_set1_ps(o.gainL);
    const __m256 gr = Ramp ? ramp8(o.gainR, o.deltaR, k) : _mm256_set1_ps(o.gainR);
    const __m256 l = _mm256_add_ps(_mm256_loadu_ps(o.l + k), _mm256_mul_ps(ya, gl));
    const __m256 r = _mm256_add_ps(_mm256_loadu_ps(o.r + k), _mm256_mul_ps(Channels == 1 ? ya : yb, gr));
    _mm256_storeu_ps(o.l + k, l);
    _mm256_storeu_ps(o.r + k, r);
}

// The sound played at its own pace (one source frame per output frame): the
// fraction never changes and the taps are plain consecutive loads.
template<int Channels, bool Ramp> FMODEX_AVX2 int mixUnitStep(const MixSpan& s) noexcept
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
    // Lane positions as two vectors of four 64-bit values, then their high
    // halves (frame indices) and low halves (fractions) gathered in lane
    // order by shuffles, rather than through memory (a store of eight
    // values read back as one vector stalls on store forwarding).
    const std::int64_t p0 = s.pos;
    const __m256i lo4 = _mm256_setr_epi64x(p0, p0 + s.step, p0 + 2 * s.step, p0 + 3 * s.step);
    const __m256i hi4 = _mm256_add_epi64(lo4, _mm256_set1_epi64x(4 * s.step));
    const __m256 a4 = _mm256_castsi256_ps(lo4), b4 = _mm256_castsi256_ps(hi4);
    // Per 128-bit half: [a1 a3 b1 b3] and [a5 a7 b5 b7]; the 64-bit swap
    // puts them in the order of lanes 0 .. 7.
    __m256i vi = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a4, b4, _MM_SHUFFLE(3, 1, 3, 1))),
                                          _MM_SHUFFLE(3, 1, 2, 0));
    __m256i vf = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a4, b4, _MM_SHUFFLE(2, 0, 2, 0))),
                                          _MM_SHUFFLE(3, 1, 2, 0));
    const Outputs out(s);
    const std::int64_t step8 = s.step * 8;
    const __m256i stepIndex = _mm256_set1_epi32(static_cast<std::int32_t>(step8 >> 32));
    const __m256i stepFrac = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step8)));
    const __m256 fracScale = _mm256_set1_ps(detail::kFracScale);

    const float* a = s.src[0];
    const float* b = s.src[Channels - 1];
    int k = 0;

    constexpr std::int64_t kTwo = std::int64_t(2) << 32;
    if (nearby && s.step > -kTwo && s.step < kTwo) {
        // The lowest index of a group of eight is its first lane's going
        // forwards, its last lane's going backwards; the others lie 0 .. 14
        // frames above it, and the taps one below to two above that.
        const std::int64_t lowest = s.step < 0 ? 7 * s.step : 0;
        // Reads reach base + 17. Readable are kMixPadding frames past the
        // sound's end, or, where its length is not given, past the span's
        // farthest frame.
        std::int64_t top;
        if (s.srcFrames > 0) {
            top = s.srcFrames - 1 + kMixPadding - 17;
        } else {
            const std::int64_t last = s.pos + static_cast<std::int64_t>(s.frames - 1) * s.step;
            top = ((s.pos > last ? s.pos : last) >> 32) + kMixPadding - 17;
        }
        std::int64_t first = s.pos;
        for (; k + 8 <= s.frames; k += 8) {
            const std::int64_t base = (first + lowest) >> 32;
            if (base > top)
                break;
            const __m256i d = _mm256_sub_epi32(vi, _mm256_set1_epi32(static_cast<std::int32_t>(base)));
            const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(d, 28));
            const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(vf, 8)), fracScale);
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
            advance(vi, vf, stepIndex, stepFrac);
            first += step8;
        }
    }

    for (; k + 8 <= s.frames; k += 8) {
        const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(vf, 8)), fracScale);
        const __m256 ya = hermite8(_mm256_i32gather_ps(a - 1, vi, 4), _mm256_i32gather_ps(a, vi, 4),
                                   _mm256_i32gather_ps(a + 1, vi, 4), _mm256_i32gather_ps(a + 2, vi, 4), f);
        __m256 yb = _mm256_setzero_ps();
        if (Channels == 2)
            yb = hermite8(_mm256_i32gather_ps(b - 1, vi, 4), _mm256_i32gather_ps(b, vi, 4),
                          _mm256_i32gather_ps(b + 1, vi, 4), _mm256_i32gather_ps(b + 2, vi, 4), f);
        accumulate<Channels, Ramp>(out, k, ya, yb);
        advance(vi, vf, stepIndex, stepFrac);
    }
    return k;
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

const MixKernels kAvx2{&mixAvx2<1, true>, &mixAvx2<2, true>, "avx2+fma"};
const MixKernels kAvx2Gathers{&mixAvx2<1, false>, &mixAvx2<2, false>, "avx2+fma, gathers only"};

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
