#include "DroppedPresses.h"
#include "ControlProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step on the pads: "p5" is a press of pad 5 handled, "v5" one with
// velocity, "r5" a release; a "-" in front says the queue dropped it. What
// is expected is the releases that reach the handler, in order.
struct DropCase
{
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> handedOn;
};

void PrintTo(const DropCase& c, std::ostream* out)
{
    *out << c.what;
}

class ReleaseAfterDrops : public testing::TestWithParam<DropCase>
{ };

TEST_P(ReleaseAfterDrops, ReachesEverySoundThatWasStarted)
{
    DroppedPresses presses;
    std::vector<std::string> handedOn;
    for (std::string step : GetParam().steps) {
        const bool dropped = step[0] == '-';
        if (dropped)
            step.erase(0, 1);
        ControlDatagram datagram;
        datagram.command = static_cast<quint8>(step[0] == 'p'   ? ControlCommand::Press
                                               : step[0] == 'v' ? ControlCommand::PressWithVelocity
                                                                : ControlCommand::Release);
        datagram.value = static_cast<quint16>(std::stoi(step.substr(1)));
        if (dropped)
            presses.dropped(datagram);
        else if (presses.handOn(datagram) && step[0] == 'r')
            handedOn.push_back(step);
    }
    EXPECT_EQ(handedOn, GetParam().handedOn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseAfterDrops,
    testing::Values(
        DropCase{"without drops every release goes on, a lone one too",
                 {"r1", "p1", "r1", "r1", "p65535", "r65535"},
                 {"r1", "r1", "r1", "r65535"}},
        DropCase{"the release of a dropped press stops nothing", {"p1", "r1", "-p1", "r1", "p1", "r1"}, {"r1", "r1"}},
        DropCase{"so does one after a dropped press with velocity", {"p1", "r1", "-v1", "r1"}, {"r1"}},
        // The press before is still sounding: its release was dropped.
        DropCase{"a release after a dropped one still stops", {"p1", "-r1", "-p1", "r1"}, {"r1"}},
        DropCase{"a run of drops leaves no release behind", {"-p1", "-r1", "-p1", "r1", "r1"}, {"r1"}},
        DropCase{"pads are apart", {"p1", "r1", "-p1", "p2", "r2", "r1"}, {"r1", "r2"}},
        DropCase{"a handled press clears the drop", {"-p1", "p1", "r1"}, {"r1"}}));

} // namespace
