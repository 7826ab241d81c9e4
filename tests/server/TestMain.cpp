#include "PrivateShm.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// QProcess and QUdpSocket want an application object in the test process.
int main(int argc, char** argv)
{
    // Before any thread: its JACK servers run beside those of other tests.
    enterPrivateShm();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
