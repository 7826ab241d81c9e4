/*
 * Builds OSC packets byte by byte and checks which of them oscPacketCutShort reports as ending
 * where liblo would still read. The helpers nest: element() puts a size before its content, and
 * header() plus elements makes a bundle that can itself be an element. A malformed packet is not
 * reported as long as liblo refuses it within its bounds.
 */
#include "OscPacketCheck.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

// "#bundle", its NUL and an immediate time tag.
QByteArray header()
{
    return QByteArray("#bundle\0\0\0\0\0\0\0\0\x01", 16);
}

// The size counts the content alone: the 24-byte press gets the prefix 00 00 00 18.
QByteArray element(const QByteArray& bytes)
{
    return bigEndian(static_cast<quint32>(bytes.size())) + bytes;
}

// Address padded to 16 bytes, type tags to 4, then the big-endian int 5: 24 in all.
const QByteArray press("/tambrix/press\0\0,i\0\0\0\0\0\x05", 24);

struct Case
{
    // May contain spaces, since this suite has no name generator and GoogleTest numbers the cases.
    const char* what;
    QByteArray packet;
    bool cutShort;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

class OscPacketCheck : public testing::TestWithParam<Case>
{ };

TEST_P(OscPacketCheck, FindsPacketsLibloWouldReadPastTheEndOf)
{
    const Case& c = GetParam();
    EXPECT_EQ(oscPacketCutShort(c.packet.constData(), static_cast<std::size_t>(c.packet.size())), c.cutShort);
}

// "#bad" differs from "#bundle" inside its four bytes, but "#bun" matches right up to the packet's
// end, so a comparison would run on.
INSTANTIATE_TEST_SUITE_P(
    Packets, OscPacketCheck,
    testing::Values(
        // Whole packets, well-formed or refused by liblo on its own.
        Case{"a message", press, false}, Case{"a bundle", header() + element(press) + element(press), false},
        Case{"nested bundles", header() + element(header() + element(header() + element(press))) + element(press),
             false},
        Case{"an empty bundle", header(), false},
        Case{"an element longer than the rest", header() + bigEndian(4096) + press, false},
        Case{"an element that is no bundle", header() + element("#bad"), false},
        Case{"a bundle too short for its container", header() + bigEndian(8) + header() + element(press), false},
        Case{"nothing", QByteArray(), false}, Case{"the start of a tag", "#bun", false},
        Case{"a tag without time tag", QByteArray("#bundle\0\0\0\0", 12), false},
        Case{"a nested bundle without time tag", header() + bigEndian(12) + QByteArray("#bundle\0\0\0\0", 12), false},
        // Ending where liblo still reads.
        Case{"an empty element at the end", header() + bigEndian(0), true},
        Case{"an element cut inside its tag", header() + bigEndian(4) + "#bun", true},
        Case{"an empty element in a nested bundle", header() + element(header() + bigEndian(0)), true},
        Case{"a nested element cut inside its tag", header() + element(header() + bigEndian(4) + "#bun"), true}));

} // namespace
