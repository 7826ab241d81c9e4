// A preset change on the real server keeps tambrix.ini as the user wrote it:
// the demo's own file, whose comments explain every key, comes back byte for
// byte but for its preset line.
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray demoMainIni()
{
    QFile file(TAMBRIX_DEMO_MAIN_INI);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TAMBRIX_DEMO_MAIN_INI;
    return file.readAll();
}

TEST(MainIniKept, APresetChangeLeavesTheDemoFileButItsPresetLine)
{
    const QByteArray demo = demoMainIni();
    ASSERT_TRUE(demo.contains("\npreset=drums\n"));
    // This machine's ports and a silent output; everything else as shipped.
    const quint16 port = freeUdpPort();
    QByteArray before = demo;
    before.replace("\nport=3455\n", "\nport=" + QByteArray::number(port) + "\n")
        .replace("\nwebport=3455\n", "\nwebport=0\n")
        .replace("\noscport=3456\n", "\noscport=0\n")
        .replace("\noutput=auto\n", "\noutput=nosound\n");
    TestHome home;
    home.write("tambrix.ini", before);
    home.write("drums/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    home.write("other/preset.ini", "[Global]\ncolumns=2\nrows=1\n");

    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    Controller controller;
    controller.send(port, presetChange("other"));
    ASSERT_TRUE(server.waitForLine("Restarting...")) << server.rest().toStdString();
    ASSERT_TRUE(server.waitForLine("columns=2")) << server.rest().toStdString();

    QByteArray expected = before;
    expected.replace("\npreset=drums\n", "\npreset=other\n");
    EXPECT_EQ(home.read("tambrix.ini"), expected);
}

} // namespace
