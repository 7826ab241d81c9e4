#pragma once

#include <cstdint>

namespace fmodex {

// The handles given out through the C interface are not pointers to objects
// but numbers in pointer clothing: they name a slot and the generation the
// slot had when the handle was made, and never get dereferenced. A handle
// that outlived its object (a stopped channel, a released sound or system)
// then fails validation instead of reaching whatever took the slot over.
//
// Layout of the 64-bit value, from the top:
//   2 bits  kind (never 0, so a handle is never null)
//   8 bits  system slot
//   sound and channel handles:
//     12 bits  low bits of the system's serial number
//     22 bits  generation of the object
//     20 bits  object index
//   system handles:
//     54 bits  the system's serial number
// A stale handle could only pass if its slot had been reused 2^22 (objects)
// or 2^12 (systems, for object handles) times in between.
static_assert(sizeof(void*) >= 8, "handles need 64-bit pointers");

enum class HandleKind : std::uint64_t { System = 1, Sound = 2, Channel = 3 };

struct HandleFields
{
    HandleKind kind = HandleKind::System;
    std::uint32_t systemSlot = 0;
    std::uint64_t systemSerial = 0; // as stored in the handle (masked)
    std::uint32_t generation = 0;
    std::uint32_t index = 0;
};

namespace handle {

constexpr int kKindShift = 62;
constexpr int kSlotShift = 54;
constexpr int kSerialShift = 42;
constexpr int kGenerationShift = 20;
constexpr std::uint64_t kSlotMask = 0xff;
constexpr std::uint64_t kObjectSerialMask = 0xfff;
constexpr std::uint64_t kSystemSerialMask = (std::uint64_t(1) << 54) - 1;
constexpr std::uint32_t kGenerationMask = (1u << 22) - 1;
constexpr std::uint32_t kIndexMask = (1u << 20) - 1;
constexpr std::uint32_t kMaxSystems = 256;
// A system's master channel group is a channel handle with this index, which
// no channel slot reaches (a system has at most 4093): the channel calls
// reject it, and the group calls accept nothing else.
constexpr std::uint32_t kMasterGroupIndex = kIndexMask;

inline std::uint64_t systemValue(std::uint32_t slot, std::uint64_t serial) noexcept
{
    return (std::uint64_t(HandleKind::System) << kKindShift) | ((slot & kSlotMask) << kSlotShift) |
           (serial & kSystemSerialMask);
}

inline std::uint64_t objectValue(HandleKind kind, std::uint32_t slot, std::uint64_t serial, std::uint32_t generation,
                                 std::uint32_t index) noexcept
{
    return (std::uint64_t(kind) << kKindShift) | ((slot & kSlotMask) << kSlotShift) |
           ((serial & kObjectSerialMask) << kSerialShift) |
           (std::uint64_t(generation & kGenerationMask) << kGenerationShift) | (index & kIndexMask);
}

// Splits a value; false when it is not a handle of that kind at all.
inline bool decode(std::uint64_t value, HandleKind kind, HandleFields& out) noexcept
{
    if ((value >> kKindShift) != std::uint64_t(kind))
        return false;
    out.kind = kind;
    out.systemSlot = static_cast<std::uint32_t>((value >> kSlotShift) & kSlotMask);
    if (kind == HandleKind::System) {
        out.systemSerial = value & kSystemSerialMask;
        out.generation = 0;
        out.index = 0;
    } else {
        out.systemSerial = (value >> kSerialShift) & kObjectSerialMask;
        out.generation = static_cast<std::uint32_t>((value >> kGenerationShift) & kGenerationMask);
        out.index = static_cast<std::uint32_t>(value & kIndexMask);
    }
    return true;
}

} // namespace handle

} // namespace fmodex
