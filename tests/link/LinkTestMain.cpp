#include "OwnNetwork.h"
#include "PrivateShm.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Both namespaces before any thread starts: the network for Link, a /dev/shm
// of its own for the JACK servers of the tests that play.
int main(int argc, char** argv)
{
    enterOwnNetwork();
    enterPrivateShm();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
