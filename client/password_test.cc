// SPDX-License-Identifier: BSD-2-Clause
#include "client/password.h"

#include <gtest/gtest.h>

#include <cstring>

#include "digest/hmac.h"

namespace {

TEST(password_test, given_password_keys_the_digest_and_is_wiped)
{
    const unsigned char greeting[10] = {'c', 'h', 'a', 'l', 'l', 'e', 'n', 'g', 'e', '-'};
    char password[] = "secret";
    unsigned char expected[16];
    hmac_md5_password("secret", greeting, 10, expected);
    unsigned char digest[16] = {0};
    EXPECT_EQ(password_login(password, greeting, 10, digest), 0);
    EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
    for (char c : password)
        EXPECT_EQ(c, '\0');
}

TEST(password_test, no_password_fails_with_the_digest_untouched)
{
    const unsigned char greeting[10] = {0};
    unsigned char digest[16] = {0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(password_login(nullptr, greeting, 10, digest), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't connect: password required.\n");
    for (unsigned char b : digest)
        EXPECT_EQ(b, 0);
}

} // namespace
