#include "MixKernels.h"

namespace fmodex {

#if defined(__x86_64__) || defined(__i386__)
// Defined in MixKernelsAvx2.cpp, compiled for AVX2 and FMA; only ever called
// after the processor has been asked whether it has them.
const MixKernels& avx2MixKernels() noexcept;
#endif

namespace {

template <int Channels>
std::int64_t mixScalar(const MixSpan& span) noexcept
{
    return detail::mixFrames<Channels>(span, 0, span.pos);
}

const MixKernels kScalar{&mixScalar<1>, &mixScalar<2>, "scalar"};

const MixKernels& pickKernels() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return avx2MixKernels();
#endif
    return kScalar;
}

} // namespace

const MixKernels& mixKernels() noexcept
{
    static const MixKernels& chosen = pickKernels();
    return chosen;
}

const MixKernels& scalarMixKernels() noexcept
{
    return kScalar;
}

} // namespace fmodex
