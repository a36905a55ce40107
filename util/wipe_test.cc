// SPDX-License-Identifier: BSD-2-Clause
#include "util/wipe.h"

#include <gtest/gtest.h>

namespace {

// Wipes a local string array and checks every byte, terminator included, is zero.
TEST(wipe_test, clears)
{
    char secret[] = "hunter2";
    wipe(secret, sizeof secret);
    for (char c : secret)
        EXPECT_EQ(c, '\0');
}

} // namespace
