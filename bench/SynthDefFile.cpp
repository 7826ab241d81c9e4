/*
 * Builds binary synth definitions in memory by appending fields to a string. The small put helpers
 * fix the byte layout, and padVoiceDefinition describes the voice as a table of units, then writes
 * it out in order: name, constants, control defaults, control names, units. synthDefinitionFile
 * puts a header before two such results. Nothing is padded or tagged, so a field out of order
 * shifts everything after it.
 */
#include "SynthDefFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every number of the format is big-endian.
void put32(std::string& out, std::int32_t value)
{
    // Shifting an unsigned copy gives the same bytes on any host: 2 becomes 00 00 00 02, and -1
    // becomes ff ff ff ff.
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

void put16(std::string& out, std::int16_t value)
{
    const auto v = static_cast<std::uint16_t>(value);
    const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 2);
}

void putFloat(std::string& out, float value)
{
    std::int32_t bits;
    // Copies the float's bit pattern, not its value, so 1.0f goes out as 3f 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, bits);
}

void putName(std::string& out, const std::string& name)
{
    // The length goes in one byte, so a name may have at most 255 bytes.
    out.push_back(static_cast<char>(name.size()));
    out += name;
}

enum Rate : char { Scalar = 0, Control = 1, Audio = 2 };

struct Input
{
    // Otherwise the position of an earlier unit in the table, with index choosing one of its
    // outputs; for a constant, index is its place in the constants list.
    std::int32_t unit; // -1: a constant
    std::int32_t index;
};

struct Unit
{
    std::string name;
    Rate rate;
    std::vector<Input> inputs;
    std::vector<Rate> outputs;
    std::int16_t special;
};

} // namespace

std::string padVoiceDefinition(const std::string& name, bool loop, int bus)
{
    const float doneAction = loop ? 0.0f : 2.0f;
    std::vector<float> constants;
    // Equal values share one entry: a one-shot on bus 0 stores 1, 0, 2, and both looping and
    // busNumber refer to index 1.
    const auto constant = [&constants](float value) {
        const auto at = std::find(constants.begin(), constants.end(), value);
        if (at != constants.end())
            return Input{-1, static_cast<std::int32_t>(at - constants.begin())};
        constants.push_back(value);
        return Input{-1, static_cast<std::int32_t>(constants.size() - 1)};
    };
    const Input one = constant(1.0f);
    const Input zero = constant(0.0f);
    const Input looping = constant(loop ? 1.0f : 0.0f);
    const Input done = constant(doneAction);
    const Input busNumber = constant(static_cast<float>(bus));

    // Controls: bufnum rate pan amp, outputs 0 to 3 of unit 0.
    const std::vector<Unit> units = {
        {"Control", Control, {}, {Control, Control, Control, Control}, 0},
        {"BufRateScale", Control, {{0, 0}}, {Control}, 0},
        {"BinaryOpUGen", Control, {{0, 1}, {1, 0}}, {Control}, 2}, // 2: multiplication
        {"PlayBuf", Audio, {{0, 0}, {2, 0}, one, zero, looping, done}, {Audio}, 0},
        {"Pan2", Audio, {{3, 0}, {0, 2}, {0, 3}}, {Audio, Audio}, 0},
        {"Out", Audio, {busNumber, {4, 0}, {4, 1}}, {}, 0},
    };

    std::string out;
    putName(out, name);
    put32(out, static_cast<std::int32_t>(constants.size()));
    for (const float c : constants)
        putFloat(out, c);
    // Same order as the names below and as unit 0's outputs; the three must change together.
    const float defaults[4] = {0.0f, 1.0f, 0.0f, 0.1f};
    put32(out, 4);
    for (const float d : defaults)
        putFloat(out, d);
    const char* const controls[4] = {"bufnum", "rate", "pan", "amp"};
    put32(out, 4);
    for (int i = 0; i < 4; ++i) {
        putName(out, controls[i]);
        put32(out, i);
    }
    put32(out, static_cast<std::int32_t>(units.size()));
    for (const Unit& unit : units) {
        putName(out, unit.name);
        out.push_back(unit.rate);
        put32(out, static_cast<std::int32_t>(unit.inputs.size()));
        put32(out, static_cast<std::int32_t>(unit.outputs.size()));
        put16(out, unit.special);
        for (const Input& input : unit.inputs) {
            put32(out, input.unit);
            put32(out, input.index);
        }
        for (const Rate rate : unit.outputs)
            out.push_back(rate);
    }
    put16(out, 0); // no variants
    return out;
}

std::string synthDefinitionFile(const std::string& definition1, const std::string& definition2)
{
    std::string out = "SCgf";
    put32(out, 2);
    // The count of definitions that follow, so it must match the number appended below.
    put16(out, 2);
    return out + definition1 + definition2;
}
