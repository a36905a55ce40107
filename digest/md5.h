// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_DIGEST_MD5_H
#define TCMD_DIGEST_MD5_H

#include <cstdint>

// MD5 as RFC 1321 defines it. Nothing here allocates, fails or keeps global
// state; each computation lives in the caller's context.
struct md5_context {
    uint32_t state[4];      // chaining values A, B, C, D
    uint32_t count[2];      // bits absorbed, mod 2^64: low word first
    unsigned char buffer[64]; // partial block not yet compressed
};

// Starts a computation. The buffer is left as it is: nothing reads it
// before it is written.
void md5_init(md5_context *ctx);

// Absorbs len bytes (0 allowed). Whole blocks are compressed straight from
// the input; only partial blocks pass through the buffer.
void md5_update(md5_context *ctx, const unsigned char *input, uint32_t len);

// Pads, writes the 16-byte digest, then zeroes the whole context. Note the
// order: output first. The context needs md5_init before any further use.
void md5_final(unsigned char digest[16], md5_context *ctx);

#endif
