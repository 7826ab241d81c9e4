/*
 * Checks how raw datagram bytes become a command, a 16-bit value, a name and a velocity, and that
 * the controller's encoders write what the parser reads. Three tables of hand-written datagrams
 * each go row by row through parseControlDatagram; the plain tests at the end cover names under
 * other commands and the round trip from encoder to parser. The expected layout is a command byte,
 * the value low byte first, then a name under command 5 or one velocity byte under command 6. The
 * tables spell commands as numbers, so renumbering the enum breaks them even where the round trip
 * still agrees with itself.
 */
#include "ControlDatagram.h"

#include <gtest/gtest.h>

namespace {

// Takes ints because a braced 0xFF or 200 would be a narrowing error for a signed char; the cast
// keeps the bit pattern.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(static_cast<char>(v));
    return result;
}

struct FieldCase
{
    // Also becomes the test's name suffix through the lambda below, so it must be unique in its
    // table and hold only letters, digits and underscores.
    const char* what;
    QByteArray datagram;
    quint8 command;
    quint16 value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase; a failure then shows the row's name instead of a byte dump.
void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << c.what;
}

class ControlDatagramFields : public testing::TestWithParam<FieldCase>
{ };

TEST_P(ControlDatagramFields, ReadsCommandAndLittleEndianValueAsFarAsTheDatagramGoes)
{
    const ControlDatagram d = parseControlDatagram(GetParam().datagram);
    EXPECT_EQ(d.command, GetParam().command);
    EXPECT_EQ(d.value, GetParam().value);
    // Holds for the whole table because no row uses command 5.
    EXPECT_TRUE(d.name.isEmpty());
}

// Missing bytes count as zero: {1, 7} gives 7, and {1} gives 0. With both there, {1, 0, 1} is 0 +
// 1 * 256 = 256. An unknown command is passed through as it came, not turned into an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlDatagramFields,
    testing::Values(FieldCase{"empty", QByteArray(), 0, 0}, FieldCase{"press5", bytes({1, 5, 0}), 1, 5},
                    FieldCase{"release5", bytes({2, 5, 0}), 2, 5}, FieldCase{"highByte", bytes({1, 0, 1}), 1, 256},
                    FieldCase{"maxValue", bytes({1, 0xFF, 0xFF}), 1, 65535}, FieldCase{"commandOnly", bytes({1}), 1, 0},
                    FieldCase{"lowByteOnly", bytes({1, 7}), 1, 7},
                    FieldCase{"extraBytesIgnored", bytes({1, 5, 0, 9, 9, 9}), 1, 5},
                    FieldCase{"unknownCommand", bytes({0xFF, 3, 0}), 255, 3},
                    FieldCase{"helloWithoutValue", bytes({3}), 3, 0}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.what); });

struct NameCase
{
    const char* what;
    QByteArray datagram;
    QString name;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.what;
}

class PresetChangeName : public testing::TestWithParam<NameCase>
{ };

TEST_P(PresetChangeName, TakesOneLatin1CharacterPerAnnouncedByteThatIsThere)
{
    const ControlDatagram d = parseControlDatagram(GetParam().datagram);
    // Every row must therefore start with byte 5.
    EXPECT_EQ(d.command, 5);
    EXPECT_EQ(d.name, GetParam().name);
}

// Literals with a zero byte need their length spelled out, three header bytes plus the name, or
// the QByteArray would end at that zero. They are split after \x00 because a hex escape swallows
// every hex digit that follows, and the d of "drums" is one. The announced length is only an upper
// bound: 0xFFFF with two bytes present yields "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetChangeName,
    testing::Values(NameCase{"drums",
                             QByteArray("\x05\x05\x00"
                                        "drums",
                                        8),
                             "drums"},
                    NameCase{"emptyName", bytes({5, 0, 0}), ""},
                    NameCase{"bytesAfterNameIgnored",
                             QByteArray("\x05\x03\x00"
                                        "abcdef",
                                        9),
                             "abc"},
                    NameCase{"latin1NotUtf8", bytes({5, 2, 0, 0xC3, 0xA9}), QString::fromUtf8("\u00C3\u00A9")},
                    NameCase{"controlCharactersKept", bytes({5, 3, 0, 'a', '\n', 'b'}), "a\nb"},
                    NameCase{"nulKept", bytes({5, 3, 0, 'a', 0, 'b'}), QString("a") + QChar(0) + "b"},
                    NameCase{"shorterThanAnnounced",
                             QByteArray("\x05\xFF\xFF"
                                        "ab",
                                        5),
                             "ab"},
                    NameCase{"noNameBytesAtAll", bytes({5, 9}), ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

struct VelocityCase
{
    const char* what;
    QByteArray datagram;
    quint16 button;
    int velocity;
};

void PrintTo(const VelocityCase& c, std::ostream* out)
{
    *out << c.what;
}

class PressVelocity : public testing::TestWithParam<VelocityCase>
{ };

// The velocity byte of command 6 is brought into 1 to 127; every other
// command, today's press with bytes after its button included, is at full
// velocity.
TEST_P(PressVelocity, ReadsTheVelocityByteOfCommand6Only)
{
    const ControlDatagram d = parseControlDatagram(GetParam().datagram);
    EXPECT_EQ(d.value, GetParam().button);
    EXPECT_EQ(d.velocity, GetParam().velocity);
}

// An absent velocity byte means full, while a byte of 0 means 1, so the two must be told apart.
// The byte has to be read as unsigned: 128 taken as a signed char is -128 and would land at the
// soft end instead of at 127.
INSTANTIATE_TEST_SUITE_P(Cases, PressVelocity,
                         testing::Values(VelocityCase{"velocity40", bytes({6, 5, 0, 40}), 5, 40},
                                         VelocityCase{"missingByteIsFull", bytes({6, 5, 0}), 5, 127},
                                         VelocityCase{"commandOnly", bytes({6}), 0, 127},
                                         VelocityCase{"zeroIsSoftest", bytes({6, 5, 0, 0}), 5, 1},
                                         VelocityCase{"one", bytes({6, 5, 0, 1}), 5, 1},
                                         VelocityCase{"full", bytes({6, 0, 1, 127}), 256, 127},
                                         VelocityCase{"128IsFull", bytes({6, 5, 0, 128}), 5, 127},
                                         VelocityCase{"200IsFull", bytes({6, 5, 0, 200}), 5, 127},
                                         VelocityCase{"trailingBytesIgnored", bytes({6, 5, 0, 64, 9, 9, 9}), 5, 64},
                                         VelocityCase{"pressIgnoresAFourthByte", bytes({1, 5, 0, 40}), 5, 127},
                                         VelocityCase{"releaseIgnoresAFourthByte", bytes({2, 5, 0, 40}), 5, 127}),
                         [](const testing::TestParamInfo<VelocityCase>& info) { return std::string(info.param.what); });

// The value 3 matches the three bytes behind it, so as a name length it would fit; the command
// alone decides that no name is read.
TEST(ControlDatagram, OnlyPresetChangeCarriesAName)
{
    EXPECT_TRUE(parseControlDatagram(QByteArray("\x01\x03\x00"
                                                "abc",
                                                6))
                    .name.isEmpty());
    EXPECT_TRUE(parseControlDatagram(QByteArray("\x03\x03\x00"
                                                "abc",
                                                6))
                    .name.isEmpty());
}

// What a controller encodes is what the server decodes: every command over
// the value's edges, and preset names with bytes from the whole Latin-1 range.
TEST(ControlDatagram, WhatAControllerEncodesTheServerDecodes)
{
    for (ControlCommand command :
         {ControlCommand::Press, ControlCommand::Release, ControlCommand::Hello, ControlCommand::Bye}) {
        // 255 and 256 sit on either side of the carry into the high byte: FF 00 and 00 01 on the
        // wire.
        for (unsigned value : {0u, 1u, 255u, 256u, 65535u}) {
            const std::string wire = encodeControlDatagram(command, static_cast<std::uint16_t>(value));
            // The size is passed along because the wire string may contain zero bytes, as it does
            // for value 0.
            const ControlDatagram d = parseControlDatagram(QByteArray(wire.data(), static_cast<int>(wire.size())));
            EXPECT_EQ(d.command, static_cast<quint8>(command));
            EXPECT_EQ(d.value, value);
        }
    }
    std::string everyByte;
    // Starts at 1, so this name has 255 bytes and no NUL.
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    for (const std::string& name :
         {std::string(), std::string("drums"), everyByte, std::string(kMaxPresetNameBytes, 'x')}) {
        const std::string wire = encodePresetChange(name);
        const ControlDatagram d = parseControlDatagram(QByteArray(wire.data(), static_cast<int>(wire.size())));
        EXPECT_EQ(d.command, static_cast<quint8>(ControlCommand::PresetChange));
        // For a preset change the value field carries the name's length in bytes.
        EXPECT_EQ(d.value, name.size());
        EXPECT_EQ(d.name, QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    }
    // 513 is 0x0201, so swapped bytes would show up as 258. The velocity must be clamped before it
    // is narrowed: -5 cut to a byte is 251, which is above 127 instead of below 1.
    for (int velocity : {-5, 0, 1, 64, 127, 128, 1000}) {
        const std::string wire = encodePressWithVelocity(513, velocity);
        ASSERT_EQ(wire.size(), 4u);
        const ControlDatagram d = parseControlDatagram(QByteArray(wire.data(), static_cast<int>(wire.size())));
        EXPECT_EQ(d.command, static_cast<quint8>(ControlCommand::PressWithVelocity));
        EXPECT_EQ(d.value, 513);
        EXPECT_EQ(d.velocity, clampVelocity(velocity)) << velocity;
    }
}

} // namespace
