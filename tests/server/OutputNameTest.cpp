// The [System] output name as the start-up reads it: an unknown name is said
// to be one, and the names SDL gives its drivers are taken.
#include "ServerProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

namespace {

struct OutputCase
{
    // Goes into tambrix.ini exactly as spelled here, so its case matters.
    const char* output;
    bool known;
};

class OutputName : public testing::TestWithParam<OutputCase>
{ };

TEST_P(OutputName, AnUnknownNameIsLoggedAtStart)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("p/preset.ini", "");
    home.write("tambrix.ini", QByteArray("[Preset]\npreset=p\n[Server]\nport=") + QByteArray::number(port) +
                                  "\n[System]\noutput=" + GetParam().output + "\n");
    ServerProcess server(home.path(), {"SDL_AUDIODRIVER=dummy"});
    // Start-up has logged its settings once this line appears; only then does a missing error in
    // lines() mean that the name was taken.
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    // Stops before the list of names, since filter() matches any line containing this text.
    const QString error = QStringLiteral("Error: [System] output='") + GetParam().output +
                          QStringLiteral("' is not an output name; using auto. Known: ");
    const QStringList found = server.lines().filter(error);
    if (GetParam().known) {
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    } else {
        // ASSERT rather than EXPECT, because first() below must not run on an empty list.
        ASSERT_EQ(found.size(), 1) << server.lines().join('\n').toStdString();
        EXPECT_TRUE(found.first().contains("pipewire")) << found.first().toStdString();
    }
    // QStringList::contains() compares whole lines, so the error line cannot satisfy this: even
    // the refused "pipwire" must be echoed as "output=pipwire", not as "output=auto".
    EXPECT_TRUE(server.lines().contains(QStringLiteral("output=") + GetParam().output));
}

// "Pipewire" differs from an accepted name only in its capital, "pipwire" by a missing letter.
INSTANTIATE_TEST_SUITE_P(Cases, OutputName,
                         testing::Values(OutputCase{"nosound", true}, OutputCase{"pipewire", true},
                                         OutputCase{"pulseaudio", true}, OutputCase{"dummy", true},
                                         OutputCase{"Pipewire", false}, OutputCase{"pipwire", false}),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                             return std::string(info.param.known ? "known_" : "unknown_") + info.param.output;
                         });

} // namespace
