#include "MixKernels.h"

namespace fmodex {

#if defined(__x86_64__) || defined(__i386__)
// Defined in MixKernelsAvx2.cpp, compiled for AVX2 and FMA; only ever called
// after the processor has been asked whether it has them.
const MixKernels& avx2MixKernels() noexcept;
const MixKernels& avx2GatherMixKernels() noexcept;
// Defined in MixKernelsAvx512.cpp, compiled for AVX-512 F and VL as well.
const MixKernels& avx512MixKernels() noexcept;

static bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

static bool hasAvx512() noexcept
{
    return hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#endif

namespace {

template<int Channels> std::int64_t mixScalar(const MixSpan& span) noexcept
{
    return detail::mixFrames<Channels>(span, 0, span.pos);
}

const MixKernels kScalar{&mixScalar<1>, &mixScalar<2>, "scalar", &detail::mixInTurn<&mixScalar<1>>,
                         &detail::mixInTurn<&mixScalar<2>>};

// A build may cap the choice (TAMBRIX_MIX_KERNELS_UP_TO), to measure here
// what a processor without the wider set would run.
const MixKernels& pickKernels() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && !defined(TAMBRIX_MIX_UP_TO_PORTABLE)
#if !defined(TAMBRIX_MIX_UP_TO_AVX2)
    if (hasAvx512())
        return avx512MixKernels();
#endif
    if (hasAvx2())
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

std::vector<const MixKernels*> availableMixKernels()
{
    std::vector<const MixKernels*> kernels{&kScalar};
#if defined(__x86_64__) || defined(__i386__)
    if (hasAvx2()) {
        kernels.push_back(&avx2GatherMixKernels());
        kernels.push_back(&avx2MixKernels());
    }
    if (hasAvx512())
        kernels.push_back(&avx512MixKernels());
#endif
    return kernels;
}

} // namespace fmodex
