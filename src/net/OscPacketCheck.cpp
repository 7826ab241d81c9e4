#include "OscPacketCheck.h"

#include <cstdint>
#include <cstring>

namespace {

const char bundleTag[] = "#bundle"; // 8 bytes with its NUL
constexpr std::size_t kTagSize = sizeof bundleTag;
constexpr std::size_t kHeaderSize = kTagSize + 8; // the tag and the time tag

// liblo's comparison of the bytes at `at` with "#bundle", which stops at the
// first byte that differs (or at the tag's NUL): true when every byte up to
// `end` matched, so the comparison goes on beyond it.
bool tagComparisonRunsOff(const char* at, const char* end)
{
    const std::size_t left = static_cast<std::size_t>(end - at);
    return left < kTagSize && std::memcmp(at, bundleTag, left) == 0;
}

bool isBundle(const char* at, const char* end)
{
    return static_cast<std::size_t>(end - at) >= kTagSize && std::memcmp(at, bundleTag, kTagSize) == 0;
}

std::uint32_t bigEndian32(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

// The bundle at `at`, `size` bytes long as its container says, in a packet
// ending at `end`. Elements go no deeper than the packet allows (each level
// takes 20 bytes), so the recursion is bounded by the packet's size.
bool bundleCutShort(const char* at, std::size_t size, const char* end)
{
    if (size < kHeaderSize)
        return false;
    const char* pos = at + kHeaderSize;
    std::size_t remain = size - kHeaderSize;
    while (remain >= 4) {
        const std::uint32_t length = bigEndian32(pos);
        pos += 4;
        remain -= 4;
        if (tagComparisonRunsOff(pos, end))
            return true;
        if (length > remain)
            return false; // refused by liblo before it goes on
        if (isBundle(pos, end) && bundleCutShort(pos, length, end))
            return true;
        pos += length;
        remain -= length;
    }
    return false;
}

} // namespace

bool oscPacketCutShort(const char* data, std::size_t size)
{
    const char* end = data + size;
    return isBundle(data, end) && bundleCutShort(data, size, end);
}
