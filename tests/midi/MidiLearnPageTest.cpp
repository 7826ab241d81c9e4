// MIDI learn as a musician does it: Learn on the pad page in a real headless
// Chromium, a touch of the pad, a hit on the MIDI controller (a JACK MIDI
// client of the test), and the page shows the note the server stored.
#include "JackMidiSender.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(MidiLearnPage, LearnOnThePageStoresTheNoteOfTheNextHitAndShowsIt)
{
    // Declared first and so destroyed last: the sender and the server process below are both JACK
    // clients and need it for as long as they run.
    JackServer jack(512);
    ASSERT_TRUE(jack.running()) << "jackd did not start";
    JackMidiSender controller("controller");
    ASSERT_TRUE(controller.running());

    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=" + QByteArray::number(webPort) +
                                  "\n[System]\noutput=nosound\nmidiapi=jack\nmidiin=controller\n");
    home.writeSample("pads/tone.wav");
    // The group of pad 2 comes last and ends in a line feed, so a midinote line added to that
    // group is simply the end of the file.
    const QByteArray preset = "[Global]\ncolumns=2\nrows=1\n; kick\n[button1x1]\naction=play\ndata=!tone.wav\n"
                              "; snare\n[button2x1]\naction=play\ndata=!tone.wav\n";
    home.write("pads/preset.ini", preset);
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("MIDI input: the pads play from port #").isNull())
        << server.rest().toStdString();
    // Until the server has connected to the controller's port, a note sent from it would reach no
    // one.
    ASSERT_TRUE(controller.waitForConnection());

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(TAMBRIX_PAGE_TEST_PYTHON,
                  {TAMBRIX_LEARN_PAGE_TEST, "http://127.0.0.1:" + QString::number(webPort) + "/", "2"});
    QByteArray output;
    // Ends at READY, when the script exits, or after 60 seconds without output. Standard error is
    // merged in, so the failure texts below include the script's own errors.
    while (!output.contains("READY\n") && browser.waitForReadyRead(60000))
        output += browser.readAll();
    if (!output.contains("READY\n")) {
        browser.waitForFinished(10000);
        output += browser.readAll();
        // Exit code 77 from the script turns into a skipped test; an exit with another code before
        // READY is a failure.
        if (browser.exitCode() == 77)
            GTEST_SKIP() << output.toStdString();
        FAIL() << output.toStdString();
    }
    // The hit must wait for this line: a note that arrived before the server was learning would be
    // treated as playing, not as the note to store.
    ASSERT_TRUE(server.waitForLine("MIDI learn: the next note from the MIDI input becomes the note of pad 2"));
    ASSERT_TRUE(controller.send({0x99, 50, 100}));
    ASSERT_TRUE(controller.send({0x89, 50, 0}));
    ASSERT_TRUE(browser.waitForFinished(30000));
    output += browser.readAll();
    ASSERT_EQ(browser.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("STATUS Pad 2 plays on MIDI note 50")) << output.toStdString();
    // The literal is split because a hex escape takes every hex digit after it: joined, the 5 and
    // 0 would become part of \xaa.
    EXPECT_TRUE(output.contains("META \xe2\x99\xaa"
                                "50"))
        << output.toStdString();
    // The whole file is compared, so the comments, the order of the groups and pad 1 must also
    // come through the save unchanged.
    QByteArray learned = preset;
    EXPECT_EQ(home.read("pads/preset.ini"), learned.append("midinote=50\n"));
}

} // namespace
