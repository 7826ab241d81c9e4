#include "PrivateShm.h"

#ifdef TAMBRIX_TEST_QT_APPLICATION
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

// The main of the test programs that start JACK servers: each runs in a
// /dev/shm of its own, so that it can run beside the others. It is entered
// before any thread starts, since a namespace is the calling thread's.
int main(int argc, char** argv)
{
    enterPrivateShm();
    testing::InitGoogleTest(&argc, argv);
#ifdef TAMBRIX_TEST_QT_APPLICATION
    // QProcess and QUdpSocket want an application object in the test process.
    QCoreApplication application(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
