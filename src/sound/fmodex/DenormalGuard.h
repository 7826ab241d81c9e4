#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TAMBRIX_DENORMALS_X86 1
#elif defined(__aarch64__)
#include <cstdint>
#define TAMBRIX_DENORMALS_ARM64 1
#endif

namespace fmodex {

// Flushes denormal results to zero and reads denormal inputs as zero on this
// thread while it lives, and restores the caller's setting when it ends. A
// decaying tail or a long fade passes through values so small that the
// processor handles them in microcode, tens of times slower; the mix is the
// same to the ear without them. On processors not named here it does nothing.
class DenormalGuard
{
public:
    DenormalGuard() noexcept
    {
#if defined(TAMBRIX_DENORMALS_X86)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#elif defined(TAMBRIX_DENORMALS_ARM64)
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        const std::uint64_t flushed = saved_ | kFlushToZero;
        asm volatile("msr fpcr, %0" : : "r"(flushed));
#endif
    }

    ~DenormalGuard()
    {
#if defined(TAMBRIX_DENORMALS_X86)
        _mm_setcsr(saved_);
#elif defined(TAMBRIX_DENORMALS_ARM64)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }

    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

#if defined(TAMBRIX_DENORMALS_X86)
    static constexpr unsigned int kFlushToZero = 0x8000;      // MXCSR FTZ
    static constexpr unsigned int kDenormalsAreZero = 0x0040; // MXCSR DAZ

private:
    unsigned int saved_ = 0;
#elif defined(TAMBRIX_DENORMALS_ARM64)
    static constexpr std::uint64_t kFlushToZero = std::uint64_t(1) << 24; // FPCR FZ (inputs too)

private:
    std::uint64_t saved_ = 0;
#endif
};

} // namespace fmodex
