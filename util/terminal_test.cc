// SPDX-License-Identifier: BSD-2-Clause
#include "util/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(terminal_test, mask_controls_leaves_printable_and_8bit_bytes)
{
    std::string all;
    for (int c = 0; c < 256; c++)
        all += static_cast<char>(c);
    std::string masked = all;
    mask_controls(&masked[0], masked.size());
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        char want = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
        EXPECT_EQ(masked[static_cast<size_t>(c)], want);
    }
}

} // namespace
