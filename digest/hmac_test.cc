// SPDX-License-Identifier: BSD-2-Clause
#include "digest/hmac.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

std::vector<unsigned char> octets(const std::string &s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// A password of len bytes: a, b, ..., z, a, b, ...
std::string letters(size_t len)
{
    std::string s(len, 'a');
    for (size_t i = 0; i < len; i++)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

std::vector<unsigned char> counting(size_t len, unsigned char first)
{
    std::vector<unsigned char> v(len);
    for (size_t i = 0; i < len; i++)
        v[i] = static_cast<unsigned char>(first + i);
    return v;
}

struct hmac_case {
    const char *name;
    std::vector<unsigned char> key;
    std::vector<unsigned char> text;
    const char *digest;
};

// RFC 2104 and RFC 2202 cases, plus keys of 0, 64 and 65 bytes (expected
// values from an independent HMAC-MD5): 64 is used as it is, 65 hashed.
std::vector<hmac_case> cases()
{
    return {
        {"rfc2202 1", std::vector<unsigned char>(16, 0x0b), octets("Hi There"),
         "9294727a3638bb1c13f48ef8158bfc9d"},
        {"rfc2202 2", octets("Jefe"), octets("what do ya want for nothing?"),
         "750c783e6ab0b503eaa86e310a5db738"},
        {"rfc2202 3", std::vector<unsigned char>(16, 0xaa), std::vector<unsigned char>(50, 0xdd),
         "56be34521d144c88dbb8c733f0e8b3f6"},
        {"rfc2202 4", counting(25, 1), std::vector<unsigned char>(50, 0xcd),
         "697eaf0aca3a3aea3a75164746ffaa79"},
        {"rfc2202 5", std::vector<unsigned char>(16, 0x0c), octets("Test With Truncation"),
         "56461ef2342edc00f9bab995690efd4c"},
        {"rfc2202 6", std::vector<unsigned char>(80, 0xaa),
         octets("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"rfc2202 7", std::vector<unsigned char>(80, 0xaa),
         octets("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
        {"key of 0 bytes", {}, octets("Hi There"), "72c33c78cac0b7a581ac263a344ed01d"},
        {"key of 64 bytes", counting(64, 0), octets("Hi There"),
         "f2e23138710750ab7037c59f08d5a4ee"},
        {"key of 65 bytes", counting(65, 0), octets("Hi There"),
         "a596c2189b3b093a38092222f7378002"},
    };
}

} // namespace

TEST(hmac_test, rfc_cases)
{
    for (const hmac_case &c : cases()) {
        SCOPED_TRACE(c.name);
        unsigned char digest[16];
        hmac_md5(c.text.data(), static_cast<int32_t>(c.text.size()), c.key.data(),
                 static_cast<int32_t>(c.key.size()), digest);
        EXPECT_EQ(to_hex(digest, 16), c.digest);
    }
}

TEST(hmac_test, output_on_the_keys_own_memory)
{
    for (const hmac_case &c : cases()) {
        if (c.key.size() < 16)
            continue; // the output area must be 16 bytes of the key
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> key = c.key;
        hmac_md5(c.text.data(), static_cast<int32_t>(c.text.size()), key.data(),
                 static_cast<int32_t>(key.size()), key.data());
        EXPECT_EQ(to_hex(key.data(), 16), c.digest);
    }
}

TEST(hmac_test, password_is_the_key_by_strlen)
{
    struct row {
        std::string password;
        std::vector<unsigned char> text;
        const char *digest;
    };
    // The passwords of 1 to 200 bytes: each side of the block size, where
    // the key is used as it is, and hashed first. Their values come from
    // python3's hmac module, hmac.new(password, b"challenge-",
    // hashlib.md5).hexdigest(), and agree with
    // printf challenge- | openssl dgst -md5 -mac HMAC -macopt key:PASSWORD.
    const row rows[] = {
        {letters(1), octets("challenge-"), "555d35a25c3b22bddb6e71bd126b5502"},
        {letters(63), octets("challenge-"), "304bec45cc2701ed125d08099489c174"},
        {letters(64), octets("challenge-"), "d82431841ea3f050adb8fad96d6bd4df"},
        {letters(65), octets("challenge-"), "2cd7d26f413ef442ff326d095826d957"},
        {letters(200), octets("challenge-"), "018197e7e311efcd8d9ff994f48514a8"},
        {"Jefe", octets("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        // A 10-byte text as the login covers, binary and with a zero byte.
        {"tanstaaf", {0x8a, 0x1c, 0x03, 0x00, 't', 's', '-', 'a', 'u', 0x00},
         "19b17603fe1b9f84a3b6786dbce45a72"},
        {"", {}, "74e6f7298a9c2d168935f58c001bad88"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.password.size());
        unsigned char digest[16];
        hmac_md5_password(r.password.c_str(), r.text.empty() ? nullptr : r.text.data(),
                          static_cast<int32_t>(r.text.size()), digest);
        EXPECT_EQ(to_hex(digest, 16), r.digest);
    }
}
