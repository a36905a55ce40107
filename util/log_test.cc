#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    std::string long_text(600, 'a');
    EXPECT_EQ(logged(long_text.c_str()), std::string(510, 'a') + ".\n");
}

} // namespace
