// SPDX-License-Identifier: BSD-2-Clause
#include "digest/md5.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "digest/md5_block.h"
#include "tests/support.h"

namespace {

std::string md5_hex(const unsigned char *data, uint32_t len)
{
    md5_context ctx;
    unsigned char digest[16];
    md5_init(&ctx);
    md5_update(&ctx, data, len);
    md5_final(digest, &ctx);
    return to_hex(digest, 16);
}

std::string md5_hex(const std::string &text)
{
    return md5_hex(reinterpret_cast<const unsigned char *>(text.data()),
                   static_cast<uint32_t>(text.size()));
}

// Byte i of the long test message; the benchmark uses the same pattern.
std::vector<unsigned char> pattern(size_t len)
{
    std::vector<unsigned char> buf(len);
    for (size_t i = 0; i < len; i++)
        buf[i] = static_cast<unsigned char>((i * 31 + 7) & 0xff);
    return buf;
}

const char pattern_1000_md5[] = "2b1e78d5765de9e10495a01412a1cf22";

} // namespace

TEST(md5_test, rfc1321_suite)
{
    struct row {
        const char *message;
        const char *digest;
    };
    const row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(md5_hex(r.message), r.digest);
    }
}

TEST(md5_test, lengths_around_the_padding_boundary)
{
    // 55 bytes leave room for a one-byte pad; from 56 on the length needs
    // another block. Expected values from an independent MD5.
    struct row {
        size_t len;
        const char *digest;
    };
    const row rows[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        EXPECT_EQ(md5_hex(std::string(r.len, 'a')), r.digest);
    }
}

TEST(md5_test, any_split_of_the_input_gives_the_same_digest)
{
    std::vector<unsigned char> msg = pattern(1000);
    ASSERT_EQ(md5_hex(msg.data(), 1000), pattern_1000_md5);

    md5_context ctx;
    unsigned char digest[16];

    md5_init(&ctx);
    for (size_t i = 0; i < msg.size(); i++)
        md5_update(&ctx, &msg[i], 1);
    md5_final(digest, &ctx);
    EXPECT_EQ(to_hex(digest, 16), pattern_1000_md5) << "byte by byte";

    // Pieces that start and end inside blocks, fill one exactly, span
    // several, and an empty one with a null pointer.
    const uint32_t pieces[] = {3, 61, 0, 64, 1, 130, 63, 65, 128, 7, 478};
    md5_init(&ctx);
    size_t off = 0;
    for (uint32_t len : pieces) {
        md5_update(&ctx, len == 0 ? nullptr : msg.data() + off, len);
        off += len;
    }
    ASSERT_EQ(off, msg.size());
    md5_final(digest, &ctx);
    EXPECT_EQ(to_hex(digest, 16), pattern_1000_md5) << "pieces";
}

TEST(md5_test, final_zeroes_the_whole_context)
{
    md5_context ctx;
    unsigned char digest[16];
    md5_init(&ctx);
    md5_update(&ctx, reinterpret_cast<const unsigned char *>("abcdefghij"), 10);
    md5_final(digest, &ctx);

    md5_context zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(md5_test, init_on_a_dirty_context)
{
    std::vector<unsigned char> msg = pattern(1000);
    md5_context ctx;
    std::memset(&ctx, 0xa5, sizeof ctx);
    md5_init(&ctx);
    // Leave a partial block behind, then start over without finishing.
    md5_update(&ctx, msg.data(), 100);
    md5_init(&ctx);
    md5_update(&ctx, msg.data(), 1000);
    unsigned char digest[16];
    md5_final(digest, &ctx);
    EXPECT_EQ(to_hex(digest, 16), pattern_1000_md5);
}

TEST(md5_test, bit_count_carries_into_the_high_word)
{
    md5_context ctx;
    md5_init(&ctx);
    ctx.count[0] = 0xfffffe00; // 2^32 - 512 bits: a block boundary
    const std::vector<unsigned char> block = pattern(64);
    md5_update(&ctx, block.data(), 64);
    EXPECT_EQ(ctx.count[0], 0u);
    EXPECT_EQ(ctx.count[1], 1u);
}

// One update of 512 MiB or more: its bit count no longer fits in 32 bits.
// Zeros from an anonymous read-only mapping, which costs no memory; the
// value from python3, hashlib.md5(bytes(2**29 + 3)).hexdigest(), and
// head -c 536870915 /dev/zero | openssl dgst -md5.
TEST(md5_test, one_update_of_512_mib_counts_every_bit)
{
    const size_t len = (size_t{1} << 29) + 3;
    // An anonymous mapping takes -1 for its descriptor, as portable code must.
    // cppcheck-suppress invalidFunctionArg
    void *zeros = mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros == MAP_FAILED)
        GTEST_SKIP() << "no room for a 512 MiB mapping: " << std::strerror(errno);
    EXPECT_EQ(md5_hex(static_cast<const unsigned char *>(zeros), static_cast<uint32_t>(len)),
              "f477dd2300ffb741b990c4eac208d915");
    munmap(zeros, len);
}

TEST(md5_test, transform_of_a_padded_block_gives_the_digest)
{
    // "abc" padded by hand: 0x80, zeros, then the bit count 24 at byte 56.
    unsigned char block[64] = {'a', 'b', 'c', 0x80};
    block[56] = 24;
    md5_context ctx;
    md5_init(&ctx);
    md5_transform(&ctx, block);
    unsigned char digest[16];
    for (int i = 0; i < 16; i++)
        digest[i] = static_cast<unsigned char>(ctx.state[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(to_hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}
