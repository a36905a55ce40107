// SPDX-License-Identifier: BSD-2-Clause
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Captures what write_log sends to standard error and compares the whole line, ending included.
// The capture goes to a file, not a terminal, so these tests run the branch that replaces only
// line feeds and carriage returns. The logged helper passes its argument through "%s", as callers
// do with text they don't control.
std::string logged(const char *arg)
{
    testing::internal::CaptureStderr();
    write_log("%s", arg);
    return testing::internal::GetCapturedStderr();
}

TEST(log_test, adds_full_stop_and_newline)
{
    testing::internal::CaptureStderr();
    write_log("can't connect to server: %s", "Connection refused");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "can't connect to server: Connection refused.\n");
    EXPECT_EQ(logged(""), ".\n");
}

TEST(log_test, percent_in_argument_is_printed_unchanged)
{
    EXPECT_EQ(logged("100% %s %n"), "100% %s %n.\n");
}

TEST(log_test, cuts_text_after_510_characters)
{
    // 600 characters go in; the formatting buffer keeps 510, and the full stop and line end follow
    // the cut.
    std::string long_text(600, 'a');
    EXPECT_EQ(logged(long_text.c_str()), std::string(510, 'a') + ".\n");
}

TEST(log_test, line_ends_in_the_text_keep_it_one_line)
{
    // Other control bytes pass into a file or pipe as they are.
    EXPECT_EQ(logged("a\nb\rc\x1b[1m\x07"), "a?b?c\x1b[1m\x07.\n");
}

} // namespace
