// SPDX-License-Identifier: BSD-2-Clause
#include "digest/md5.h"
#include "digest/md5_block.h"

#include <cstddef>
#include <cstring>

#include "util/wipe.h"

namespace {

const unsigned char padding[64] = {0x80};

const uint32_t k_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Constant shift counts only (1..31), which compilers turn into one rol.
inline uint32_t rotl(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// Byte assembly instead of a cast: no alignment or aliasing trouble, the
// same result on any byte order, and one plain load on little-endian.
inline uint32_t load32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// In every step b is the value the previous step just produced, so each
// formulation keeps b as late as possible: the word and constant (and in G
// the term without b) are added while b is still being computed.

// F = (b & c) | (~b & d), as a select that needs no not.
inline void ff(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t k)
{
    a += x + k;
    a += d ^ (b & (c ^ d));
    a = rotl(a, s) + b;
}

// G = (b & d) | (c & ~d); the two terms never share a bit, so + works as |
// and lets c & ~d enter before b is known.
inline void gg(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t k)
{
    a += x + k;
    a += c & ~d;
    a += b & d;
    a = rotl(a, s) + b;
}

inline void hh(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t k)
{
    a += x + k;
    a += (c ^ d) ^ b;
    a = rotl(a, s) + b;
}

inline void ii(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t k)
{
    a += x + k;
    a += c ^ (b | ~d);
    a = rotl(a, s) + b;
}

// Compresses count consecutive blocks, keeping the chaining values in
// locals across blocks rather than in the context.
void md5_blocks(uint32_t state[4], const unsigned char *p, size_t count)
{
    const uint32_t *k = k_table;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    for (; count > 0; count--, p += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++)
            x[i] = load32(p + 4 * i);
        uint32_t aa = a, bb = b, cc = c, dd = d;

        ff(a, b, c, d, x[0], 7, k[0]);
        ff(d, a, b, c, x[1], 12, k[1]);
        ff(c, d, a, b, x[2], 17, k[2]);
        ff(b, c, d, a, x[3], 22, k[3]);
        ff(a, b, c, d, x[4], 7, k[4]);
        ff(d, a, b, c, x[5], 12, k[5]);
        ff(c, d, a, b, x[6], 17, k[6]);
        ff(b, c, d, a, x[7], 22, k[7]);
        ff(a, b, c, d, x[8], 7, k[8]);
        ff(d, a, b, c, x[9], 12, k[9]);
        ff(c, d, a, b, x[10], 17, k[10]);
        ff(b, c, d, a, x[11], 22, k[11]);
        ff(a, b, c, d, x[12], 7, k[12]);
        ff(d, a, b, c, x[13], 12, k[13]);
        ff(c, d, a, b, x[14], 17, k[14]);
        ff(b, c, d, a, x[15], 22, k[15]);

        gg(a, b, c, d, x[1], 5, k[16]);
        gg(d, a, b, c, x[6], 9, k[17]);
        gg(c, d, a, b, x[11], 14, k[18]);
        gg(b, c, d, a, x[0], 20, k[19]);
        gg(a, b, c, d, x[5], 5, k[20]);
        gg(d, a, b, c, x[10], 9, k[21]);
        gg(c, d, a, b, x[15], 14, k[22]);
        gg(b, c, d, a, x[4], 20, k[23]);
        gg(a, b, c, d, x[9], 5, k[24]);
        gg(d, a, b, c, x[14], 9, k[25]);
        gg(c, d, a, b, x[3], 14, k[26]);
        gg(b, c, d, a, x[8], 20, k[27]);
        gg(a, b, c, d, x[13], 5, k[28]);
        gg(d, a, b, c, x[2], 9, k[29]);
        gg(c, d, a, b, x[7], 14, k[30]);
        gg(b, c, d, a, x[12], 20, k[31]);

        hh(a, b, c, d, x[5], 4, k[32]);
        hh(d, a, b, c, x[8], 11, k[33]);
        hh(c, d, a, b, x[11], 16, k[34]);
        hh(b, c, d, a, x[14], 23, k[35]);
        hh(a, b, c, d, x[1], 4, k[36]);
        hh(d, a, b, c, x[4], 11, k[37]);
        hh(c, d, a, b, x[7], 16, k[38]);
        hh(b, c, d, a, x[10], 23, k[39]);
        hh(a, b, c, d, x[13], 4, k[40]);
        hh(d, a, b, c, x[0], 11, k[41]);
        hh(c, d, a, b, x[3], 16, k[42]);
        hh(b, c, d, a, x[6], 23, k[43]);
        hh(a, b, c, d, x[9], 4, k[44]);
        hh(d, a, b, c, x[12], 11, k[45]);
        hh(c, d, a, b, x[15], 16, k[46]);
        hh(b, c, d, a, x[2], 23, k[47]);

        ii(a, b, c, d, x[0], 6, k[48]);
        ii(d, a, b, c, x[7], 10, k[49]);
        ii(c, d, a, b, x[14], 15, k[50]);
        ii(b, c, d, a, x[5], 21, k[51]);
        ii(a, b, c, d, x[12], 6, k[52]);
        ii(d, a, b, c, x[3], 10, k[53]);
        ii(c, d, a, b, x[10], 15, k[54]);
        ii(b, c, d, a, x[1], 21, k[55]);
        ii(a, b, c, d, x[8], 6, k[56]);
        ii(d, a, b, c, x[15], 10, k[57]);
        ii(c, d, a, b, x[6], 15, k[58]);
        ii(b, c, d, a, x[13], 21, k[59]);
        ii(a, b, c, d, x[4], 6, k[60]);
        ii(d, a, b, c, x[11], 10, k[61]);
        ii(c, d, a, b, x[2], 15, k[62]);
        ii(b, c, d, a, x[9], 21, k[63]);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

void md5_init(md5_context *ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = 0;
    ctx->count[1] = 0;
}

void md5_transform(md5_context *ctx, const unsigned char block[64])
{
    md5_blocks(ctx->state, block, 1);
}

void md5_update(md5_context *ctx, const unsigned char *input, uint32_t len)
{
    if (len == 0)
        return; // also keeps a null input away from memcpy

    uint32_t index = (ctx->count[0] >> 3) & 63;
    uint32_t bits = len << 3;
    ctx->count[0] += bits;
    if (ctx->count[0] < bits)
        ctx->count[1]++;
    ctx->count[1] += len >> 29;

    uint32_t room = 64 - index;
    if (len < room) {
        std::memcpy(ctx->buffer + index, input, len);
        return;
    }
    std::memcpy(ctx->buffer + index, input, room);
    md5_blocks(ctx->state, ctx->buffer, 1);

    uint32_t whole = (len - room) / 64;
    md5_blocks(ctx->state, input + room, whole);
    uint32_t done = room + whole * 64;
    std::memcpy(ctx->buffer, input + done, len - done);
}

void md5_final(unsigned char digest[16], md5_context *ctx)
{
    // The length goes in before padding changes the count.
    unsigned char bits[8];
    store32(bits, ctx->count[0]);
    store32(bits + 4, ctx->count[1]);

    uint32_t index = (ctx->count[0] >> 3) & 63;
    uint32_t pad = index < 56 ? 56 - index : 120 - index;
    md5_update(ctx, padding, pad);
    md5_update(ctx, bits, 8);

    for (int i = 0; i < 4; i++)
        store32(digest + 4 * i, ctx->state[i]);
    wipe(ctx, sizeof *ctx);
}
