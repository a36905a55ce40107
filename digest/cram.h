// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_DIGEST_CRAM_H
#define TCMD_DIGEST_CRAM_H

#include <cstddef>
#include <cstdint>

// CRAM-MD5 style challenge and response. A challenge record is one count
// byte n and then n challenge bytes, in memory the caller frees with free().

// text null: a new challenge record of 16 bytes. Otherwise the challenge in
// text ("CRAM-", later "MD5", later a hyphen, then up to 128 hex digits):
// text is cut with a NUL after the digits taken. Null when text holds none,
// and text is then left unchanged.
unsigned char *cram_md5_challenge(char *text);

// The HMAC-MD5 of the record's bytes under the password, as 32 lower-case
// hex digits in memory the caller frees. Null when either argument is null.
char *cram_md5_response(const char *password, const unsigned char *record);

// Writes 2 * count lower-case hex digits and a NUL: out holds 2 * count + 1.
void hex_encode(char *out, const unsigned char *data, size_t count);

// Decodes pairs of hex digits (either case) until fewer than two characters
// remain; a lone last digit is ignored. Returns the bytes written, or 0 for
// a null or too short text and whenever a pair holds a non-hex character
// (bytes written before it stay in out). out holds strlen(text) / 2 bytes.
int32_t hex_decode(unsigned char *out, const char *text);

// Ten bytes in host order with no gaps, as long as the greeting part the
// login digest covers. Fields may be misaligned: copy them, never take a
// pointer or reference to one.
#pragma pack(push, 1)
struct stamp {
    uint32_t rand_word; // low 32 bits of a random() value
    uint16_t pid_mix;   // low 16 bits of process id ^ a second random()
    uint32_t time_word; // low 32 bits of time()
};
#pragma pack(pop)

static_assert(sizeof(stamp) == 10, "stamp must be packed to 10 bytes");
static_assert(offsetof(stamp, rand_word) == 0 && offsetof(stamp, pid_mix) == 4 &&
                  offsetof(stamp, time_word) == 6,
              "stamp fields must lie without gaps");

// Fills s from random(), time() and getpid(). Seeding random() is up to
// the program.
void make_stamp(stamp *s);

#endif
