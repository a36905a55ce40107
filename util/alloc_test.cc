// SPDX-License-Identifier: BSD-2-Clause
#include "util/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(alloc_test, xstrdup_copies_and_tolerates_null)
{
    EXPECT_EQ(xstrdup(nullptr), nullptr);
    char *empty = xstrdup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    std::free(empty);
    const char *text = "abc";
    char *copy = xstrdup(text);
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, text);
    std::free(copy);
}

TEST(alloc_test, xrealloc_of_null_allocates)
{
    char *p = static_cast<char *>(xrealloc(nullptr, 4));
    std::memcpy(p, "abc", 4);
    p = static_cast<char *>(xrealloc(p, 8));
    EXPECT_STREQ(p, "abc");
    std::free(p);
}

TEST(alloc_test, xcalloc_zeroes)
{
    unsigned char *p = static_cast<unsigned char *>(xcalloc(3, 5));
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(p[i], 0);
    std::free(p);
}

// Sizes no allocator can satisfy; the sanitizers report such a request
// instead of returning null, so this runs only in plain builds.
#ifndef TCMD_SANITIZED
TEST(alloc_death_test, exhausted_memory_reports_the_size_and_aborts)
{
    volatile size_t huge = static_cast<size_t>(-1) / 2;
    // The whole line, with the size as it was asked for: more than an int holds.
    const std::string size = std::to_string(huge);
    EXPECT_DEATH(xmalloc(huge), "^!!! xmalloc\\(\\): could not allocate " + size +
                                    " bytes of memory\\.\n$");
    EXPECT_DEATH(xcalloc(huge, 4), "^!!! xcalloc\\(\\): could not allocate " + size +
                                       "x4 bytes of memory\\.\n$");
    EXPECT_DEATH(xrealloc(nullptr, huge), "^!!! xrealloc\\(\\): could not allocate " + size +
                                              " bytes of memory\\.\n$");
}
#endif

} // namespace
