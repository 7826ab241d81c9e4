/*
 * Compares the exact log lines of two reports, the one for a library result code and the one for
 * the library version. A case opens a LogCapture, makes one call and ends the capture with
 * lines(), so nothing carries over to the next case. The expected text includes trailing blanks,
 * which are part of the comparison.
 */
#include "LogCapture.h"
#include "SoundSystem.h"
#include "VersionReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct CheckCase
{
    // A plain int, cast at the call, so that the cases can hold codes without a text of their own,
    // such as -1 and 65536.
    int result;
    int line;
    // An empty list means that nothing at all may be logged.
    Lines expected;
};

TEST(FmodCheck, WritesOneLineForEveryFailureAndNothingForSuccess)
{
    // Codes 95 and 96 stand on either side of an edge: 95 still has its own text, 96 gets the
    // general one.
    const CheckCase cases[] = {
        {0, 44, {}},
        {23, 64, {"FMOD error (23) at line 64: File not found. "}},
        {1, 22, {"FMOD error (1) at line 22: Tried to call lock a second time before unlock was called. "}},
        // The library's own spelling and double blanks are kept.
        {13, 48, {"FMOD error (13) at line 48: DMA Failure.  See debug output for more information. "}},
        {50, 73, {"FMOD error (50) at line 73: Couldn't connect to the specified host. "}},
        {95, 107, {"FMOD error (95) at line 107: The music callback is required, but it has not been set. "}},
        {96, 50, {"FMOD error (96) at line 50: Unknown error."}},
        {65536, 50, {"FMOD error (65536) at line 50: Unknown error."}},
        {-1, 95, {"FMOD error (-1) at line 95: Unknown error."}},
        {36, -7, {"FMOD error (36) at line -7: An invalid object handle was used. "}},
    };
    for (const CheckCase& c : cases) {
        LogCapture log;
        fmodCheck(static_cast<FMOD_RESULT>(c.result), static_cast<CallStep>(c.line));
        EXPECT_EQ(log.lines(), c.expected) << "result " << c.result;
    }
}

struct VersionCase
{
    // Printed as eight hexadecimal digits, so 0x00044463 keeps its leading zeros in the line.
    unsigned int library;
    Lines expected;
};

TEST(VersionComparison, OneLineWhenEqualAndAWarningOtherwise)
{
    const VersionCase cases[] = {
        {0x00044464, {"Library version: 0x00044464 =  FMOD version: 0x00044464 - OK!"}},
        {0x00044463,
         {"Library version: 0x00044463 !=  FMOD version: 0x00044464", "Warning: this may cause some problems!"}},
        {0xfedcba98,
         {"Library version: 0xfedcba98 !=  FMOD version: 0x00044464", "Warning: this may cause some problems!"}},
        // What a failed version query leaves: the C formatting of 0 has no "0x".
        {0, {"Library version: 0000000000 !=  FMOD version: 0x00044464", "Warning: this may cause some problems!"}},
    };
    for (const VersionCase& c : cases) {
        LogCapture log;
        logVersionComparison(c.library);
        EXPECT_EQ(log.lines(), c.expected) << std::hex << c.library;
    }
}

} // namespace
