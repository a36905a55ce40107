// SPDX-License-Identifier: BSD-2-Clause
#include "util/bounded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the bounded copy and append functions at their edges: text that just fits or is cut, size
// 0, null pointers and a buffer with no terminator. Returned pointers are compared with the
// destination, and the contents are read back to show what was written and what was left alone.
TEST(bounded_test, xstrlcpy_cuts_at_the_bound)
{
    struct row {
        size_t size;
        const char *expect;
    } rows[] = {{3, "ab"}, {4, "abc"}, {10, "abc"}, {1, ""}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        char buf[16];
        // The filler makes stray writes visible: after "ab" is copied with size 3, buf[3] must
        // still be 'z'.
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(xstrlcpy(buf, "abc", r.size), buf);
        EXPECT_STREQ(buf, r.expect);
        // No zero filling behind the terminator.
        EXPECT_EQ(buf[std::strlen(r.expect) + 1], 'z');
    }
}

TEST(bounded_test, xstrlcpy_leaves_destination_alone)
{
    char buf[4] = "xyz";
    EXPECT_EQ(xstrlcpy(buf, "abc", 0), buf);
    EXPECT_EQ(xstrlcpy(buf, nullptr, 4), buf);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(xstrlcpy(nullptr, "abc", 4), nullptr);
}

TEST(bounded_test, append_respects_whole_buffer_size)
{
    char buf[4] = "ab";
    EXPECT_EQ(bounded_append(buf, "cd", 4), buf);
    EXPECT_STREQ(buf, "abc");
    // The buffer is full now: the length 3 equals size - 1, so nothing is copied.
    EXPECT_EQ(bounded_append(buf, "x", 4), buf);
    EXPECT_STREQ(buf, "abc");
    char e[4] = "";
    bounded_append(e, "", 4);
    EXPECT_STREQ(e, "");
}

TEST(bounded_test, append_without_terminator_touches_nothing)
{
    // Four characters fill the array and leave no terminator, so the checks build a string of
    // explicit length instead of reading buf as C text.
    char buf[4] = {'a', 'b', 'c', 'd'};
    bounded_append(buf, "x", 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    bounded_append(buf, "x", 0);
    EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST(bounded_test, xstrlcat_tolerates_nulls)
{
    char buf[8] = "ab";
    EXPECT_EQ(xstrlcat(buf, nullptr, 8), buf);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(xstrlcat(nullptr, "x", 8), nullptr);
    EXPECT_STREQ(xstrlcat(buf, "cd", 8), "abcd");
}

} // namespace
