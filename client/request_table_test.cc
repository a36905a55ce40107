// SPDX-License-Identifier: BSD-2-Clause
#include "client/request_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// The rows and the option string agree: every request option is an
// option, taking an argument exactly when its row reads one; every other
// letter of the option string is one of the options that choose nothing.
TEST(request_table_test, rows_match_the_option_string)
{
    const char option_string[] = "Khqovrp:fkRQH:s:x:P:a:w:";
    int count = 0;
    const request_info *rows = request_rows(&count);
    ASSERT_EQ(count, 11);
    std::set<char> options, codes;
    for (int i = 0; i < count; i++) {
        const request_info &r = rows[i];
        SCOPED_TRACE(r.name);
        const char *entry = std::strchr(option_string, r.option);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry[1] == ':', r.arg != option_arg::none);
        EXPECT_NE(r.handler, nullptr);
        EXPECT_EQ(request_by_option(r.option), &r);
        EXPECT_EQ(request_by_code(r.code), &r);
        options.insert(r.option);
        codes.insert(r.code);
    }
    EXPECT_EQ(options.size(), static_cast<size_t>(count));
    EXPECT_EQ(codes.size(), static_cast<size_t>(count));
    for (const char *c = option_string; *c != '\0'; c++) {
        if (*c != ':' && options.count(*c) == 0) {
            EXPECT_NE(std::strchr("hvPawk", *c), nullptr) << *c;
        }
    }
    for (char c : {'h', 'v', 'P', 'a', 'w', 'k', 'z', '\0'})
        EXPECT_EQ(request_by_option(c), nullptr) << c;
    EXPECT_EQ(request_by_code('\0'), nullptr);
    EXPECT_EQ(request_by_code('T'), nullptr); // the login is no request option's
}

} // namespace
