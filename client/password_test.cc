// SPDX-License-Identifier: BSD-2-Clause
#include "client/password.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(password_test, given_password_keys_the_digest_and_is_wiped)
{
    const unsigned char greeting[10] = {'c', 'h', 'a', 'l', 'l', 'e', 'n', 'g', 'e', '-'};
    char password[] = "secret";
    // python3: hmac.new(b"secret", b"challenge-", hashlib.md5).digest()
    const unsigned char expected[16] = {0xcd, 0x56, 0x36, 0x21, 0x7f, 0x67, 0x84, 0xb9,
                                        0xfc, 0x24, 0xe1, 0x46, 0x8f, 0xe5, 0x42, 0x82};
    unsigned char digest[16] = {0};
    EXPECT_EQ(password_login(password, nullptr, greeting, 10, digest), 0);
    EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
    for (char c : password)
        EXPECT_EQ(c, '\0');
}

TEST(password_test, no_password_fails_with_the_digest_untouched)
{
    const unsigned char greeting[10] = {0};
    unsigned char digest[16] = {0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(password_login(nullptr, nullptr, greeting, 10, digest), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't connect: password required.\n");
    for (unsigned char b : digest)
        EXPECT_EQ(b, 0);
}

} // namespace
