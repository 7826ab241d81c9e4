#include "PrivateShm.h"

#include <gtest/gtest.h>

// The main of the test programs that start JACK servers: each runs in a
// /dev/shm of its own, so that it can run beside the others.
int main(int argc, char** argv)
{
    enterPrivateShm();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
