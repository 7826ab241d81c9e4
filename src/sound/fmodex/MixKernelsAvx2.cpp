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
    const __m256 c3 = _mm256_fmadd_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1),
                                      _mm256_mul_ps(half, _mm256_sub_ps(x2, xm1)));
    __m256 y = _mm256_fmadd_ps(c3, f, c2);
    y = _mm256_fmadd_ps(y, f, c1);
    return _mm256_fmadd_ps(y, f, x0);
}

// Gains of frames k .. k+7, computed as in detail::mixFrames (start + k * delta)
// so a ramp lands on the same values whichever path mixes a frame.
FMODEX_AVX2 inline __m256 ramp8(float start, float delta, int k) noexcept
{
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)),
                                    _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_add_ps(_mm256_set1_ps(start), _mm256_mul_ps(kf, _mm256_set1_ps(delta)));
}

template <int Channels>
FMODEX_AVX2 inline void accumulate(const MixSpan& s, int k, __m256 ya, __m256 yb) noexcept
{
    const __m256 gl = ramp8(s.gainL, s.deltaL, k);
    const __m256 gr = ramp8(s.gainR, s.deltaR, k);
    const __m256 l = _mm256_add_ps(_mm256_loadu_ps(s.outL + k), _mm256_mul_ps(ya, gl));
    const __m256 r = _mm256_add_ps(_mm256_loadu_ps(s.outR + k), _mm256_mul_ps(Channels == 1 ? ya : yb, gr));
    _mm256_storeu_ps(s.outL + k, l);
    _mm256_storeu_ps(s.outR + k, r);
}

// The sound played at its own pace (one source frame per output frame): the
// fraction never changes and the taps are plain consecutive loads.
template <int Channels>
FMODEX_AVX2 int mixUnitStep(const MixSpan& s) noexcept
{
    const std::int64_t i0 = s.pos >> 32;
    const float* a = s.src[0] + i0;
    const float* b = s.src[Channels - 1] + i0;
    const __m256 f = _mm256_set1_ps(detail::fraction(s.pos));
    const bool onFrame = static_cast<std::uint32_t>(s.pos) == 0;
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
        accumulate<Channels>(s, k, ya, yb);
    }
    return k;
}

// Any rate, forwards or backwards. Each lane keeps its own position split
// into a 32-bit frame index and a 32-bit fraction; eight frames later the
// lane has moved by 8 * step, added with a carry from the fraction.
template <int Channels>
FMODEX_AVX2 int mixAnyStep(const MixSpan& s) noexcept
{
    if (s.frames < 8)
        return 0;
    alignas(32) std::int32_t index[8];
    alignas(32) std::uint32_t frac[8];
    for (int l = 0; l < 8; ++l) {
        const std::int64_t p = s.pos + l * s.step;
        index[l] = static_cast<std::int32_t>(p >> 32);
        frac[l] = static_cast<std::uint32_t>(p);
    }
    __m256i vi = _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
    __m256i vf = _mm256_load_si256(reinterpret_cast<const __m256i*>(frac));
    const std::int64_t step8 = s.step * 8;
    const __m256i stepIndex = _mm256_set1_epi32(static_cast<std::int32_t>(step8 >> 32));
    const __m256i stepFrac = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step8)));
    const __m256i signBit = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    const __m256 fracScale = _mm256_set1_ps(detail::kFracScale);

    const float* a = s.src[0];
    const float* b = s.src[Channels - 1];
    int k = 0;
    for (; k + 8 <= s.frames; k += 8) {
        const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(vf, 8)), fracScale);
        const __m256 ya = hermite8(_mm256_i32gather_ps(a - 1, vi, 4), _mm256_i32gather_ps(a, vi, 4),
                                   _mm256_i32gather_ps(a + 1, vi, 4), _mm256_i32gather_ps(a + 2, vi, 4), f);
        __m256 yb = _mm256_setzero_ps();
        if (Channels == 2)
            yb = hermite8(_mm256_i32gather_ps(b - 1, vi, 4), _mm256_i32gather_ps(b, vi, 4),
                          _mm256_i32gather_ps(b + 1, vi, 4), _mm256_i32gather_ps(b + 2, vi, 4), f);
        accumulate<Channels>(s, k, ya, yb);

        // Unsigned carry out of the fraction: AVX2 compares signed only, so
        // both sides are flipped at the sign bit first. The mask is -1 where
        // a carry happened, so subtracting it adds one.
        const __m256i nf = _mm256_add_epi32(vf, stepFrac);
        const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(vf, signBit), _mm256_xor_si256(nf, signBit));
        vi = _mm256_sub_epi32(_mm256_add_epi32(vi, stepIndex), carry);
        vf = nf;
    }
    return k;
}

template <int Channels>
FMODEX_AVX2 std::int64_t mixAvx2(const MixSpan& s) noexcept
{
    constexpr std::int64_t kUnit = std::int64_t(1) << 32;
    const int done = s.step == kUnit ? mixUnitStep<Channels>(s) : mixAnyStep<Channels>(s);
    return detail::mixFrames<Channels>(s, done, s.pos + done * s.step);
}

const MixKernels kAvx2{&mixAvx2<1>, &mixAvx2<2>, "avx2+fma"};

} // namespace

const MixKernels& avx2MixKernels() noexcept
{
    return kAvx2;
}

} // namespace fmodex

#endif
