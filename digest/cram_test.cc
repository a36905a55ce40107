// SPDX-License-Identifier: BSD-2-Clause
#include "digest/cram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "tests/support.h"

namespace {

// The record's bytes as hex, after its count byte.
std::string record_hex(const unsigned char *record)
{
    return to_hex(record + 1, record[0]);
}

} // namespace

TEST(cram_test, parse_challenge)
{
    std::string digits;
    while (digits.size() < 130)
        digits += "0123456789abcdef";
    digits.resize(130);
    const std::string d127 = digits.substr(0, 127);
    const std::string d128 = digits.substr(0, 128);
    const std::string bytes63 = digits.substr(0, 126); // a lone last digit is dropped

    struct row {
        std::string text;
        const char *bytes; // hex of the record's bytes; null: no record
        std::string text_after;
    };
    const row rows[] = {
        // At most 128 digits are taken; the cut goes right behind those taken.
        {"CRAM-MD5-" + d127 + " tail", bytes63.c_str(), "CRAM-MD5-" + d127},
        {"CRAM-MD5-" + d128 + " tail", d128.c_str(), "CRAM-MD5-" + d128},
        {"CRAM-MD5-" + digits, d128.c_str(), "CRAM-MD5-" + d128},
        {"CRAM-MD5-deadbeef\r\n", "deadbeef", "CRAM-MD5-deadbeef"},
        {"CRAM-MD5-0102 and more words", "0102", "CRAM-MD5-0102"},
        {"CRAM-MD5-DEAD", "dead", "CRAM-MD5-DEAD"},
        {"CRAM-MD5-dead", "dead", "CRAM-MD5-dead"},
        {"CRAM-SHA1-00 MD5 -ab", "ab", "CRAM-SHA1-00 MD5 -ab"},
        {"CRAM-MD5-abc", "ab", "CRAM-MD5-abc"},
        {"CRAM-MD5-abcdeG", "abcd", "CRAM-MD5-abcde"},
        {"CRAM-MD5-a", "", "CRAM-MD5-a"},
        // No challenge: the text stays as it was.
        {"CRAM-MD5--ab", nullptr, "CRAM-MD5--ab"},
        {"CRAM-MD4-ab", nullptr, "CRAM-MD4-ab"},
        {"CRAM-MD5", nullptr, "CRAM-MD5"},
        {"CRAM-MD5 ab", nullptr, "CRAM-MD5 ab"},
        {"CRAM-MD5- ab", nullptr, "CRAM-MD5- ab"},
        {"CRAM-MD5-\xc1" "ab", nullptr, "CRAM-MD5-\xc1" "ab"},
        {"MD5-abcd", nullptr, "MD5-abcd"},
        {"MD5-ab CRAM-", nullptr, "MD5-ab CRAM-"},
        {"", nullptr, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        std::string buf = r.text;
        unsigned char *record = cram_md5_challenge(&buf[0]);
        if (r.bytes == nullptr) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record_hex(record), r.bytes);
        }
        EXPECT_EQ(buf.substr(0, buf.find('\0')), r.text_after); // up to the cut
        std::free(record);
    }
}

TEST(cram_test, hex_decode)
{
    struct row {
        const char *text;
        int32_t result;
        // Kept apart from result because a failed call can still have stored bytes: "abGG" returns
        // 0 and leaves 0xab behind.
        const char *written; // hex of what lands in the output area
    };
    const row rows[] = {
        {nullptr, 0, ""},     {"", 0, ""},          {"a", 0, ""},
        {"G0", 0, ""},        {"0g", 0, ""},        {"00ff", 2, "00ff"},
        {"DEAD", 2, "dead"},  {"dEaD", 2, "dead"},  {"abc", 1, "ab"},
        {"abGG", 0, "ab"}, // stops at the bad pair; the first byte stays
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text == nullptr ? "(null)" : r.text);
        unsigned char out[8];
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(hex_decode(out, r.text), r.result);
        // Compares only as many bytes as the row lists, so rows with an empty written check the
        // return value alone.
        EXPECT_EQ(to_hex(out, std::strlen(r.written) / 2), r.written);
    }
}

TEST(cram_test, hex_encode)
{
    const unsigned char data[] = {0x00, 0x01, 0xab, 0xff};
    // Four bytes need eight digits and the NUL, exactly nine; the 'x' filling makes a missing NUL
    // show up.
    char out[9];
    std::memset(out, 'x', sizeof out);
    hex_encode(out, data, 4);
    EXPECT_STREQ(out, "0001abff");

    // out still begins with '0' from the first call, so the check passes only if a count of 0
    // writes the NUL at the very start.
    hex_encode(out, data, 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(cram_test, response)
{
    // Expected values from an independent HMAC-MD5.
    const unsigned char empty[] = {0};
    // The record's count byte is 0, so the digest covers no challenge bytes at all and depends on
    // the password alone.
    char *response = cram_md5_response("secret", empty);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(response, "5c8db03f04cec0f43bcb060023914190");
    std::free(response);

    // A writable array, because the parser stores a NUL in it. The 32 digits mix both cases and
    // decode to 16 bytes.
    char text[] = "CRAM-MD5-0123456789ABCDEFfedcba9876543210";
    unsigned char *record = cram_md5_challenge(text);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record[0], 16);
    response = cram_md5_response("tanstaaf", record);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(response, "cbcc4cf71fd146b493069fa1202f7421");
    std::free(response);

    EXPECT_EQ(cram_md5_response(nullptr, record), nullptr);
    EXPECT_EQ(cram_md5_response("secret", nullptr), nullptr);
    std::free(record);
}

TEST(cram_test, new_challenges_have_16_bytes_and_differ)
{
    unsigned char *first = cram_md5_challenge(nullptr);
    unsigned char *second = cram_md5_challenge(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0], 16);
    EXPECT_EQ(second[0], 16);
    // The count bytes are equal by design, so the comparison starts behind them.
    EXPECT_NE(std::memcmp(first + 1, second + 1, 16), 0);

    // A new challenge answers like a parsed one.
    char *response = cram_md5_response("secret", first);
    ASSERT_NE(response, nullptr);
    // The challenge changes from run to run, so only the length of the response can be checked,
    // not its value.
    EXPECT_EQ(std::strlen(response), 32u);
    std::free(response);
    std::free(first);
    std::free(second);
}

TEST(cram_test, make_stamp_takes_random_time_and_pid)
{
    // Replay the generator to know which values make_stamp draws.
    srandom(12345);
    long r1 = random();
    long r2 = random();
    // The same seed restarts the same sequence, so make_stamp must draw r1 first and r2 second;
    // swapping its two random() calls would fail this test.
    srandom(12345);

    // The clock may tick during the call, so the stamp's time is checked against a reading on each
    // side instead of one exact value.
    std::time_t before = std::time(nullptr);
    stamp s;
    make_stamp(&s);
    std::time_t after = std::time(nullptr);

    // Packed fields are copied out: a reference to one may be misaligned.
    uint32_t rand_word = s.rand_word;
    uint16_t pid_mix = s.pid_mix;
    uint32_t time_word = s.time_word;
    EXPECT_EQ(rand_word, static_cast<uint32_t>(r1));
    // The cast drops everything above 16 bits, as the narrower field does.
    EXPECT_EQ(pid_mix, static_cast<uint16_t>(static_cast<unsigned long>(getpid()) ^
                                              static_cast<unsigned long>(r2)));
    EXPECT_GE(time_word, static_cast<uint32_t>(before));
    EXPECT_LE(time_word, static_cast<uint32_t>(after));
}
