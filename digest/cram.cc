// SPDX-License-Identifier: BSD-2-Clause
#include "digest/cram.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "digest/hmac.h"
#include "util/alloc.h"
#include "util/wipe.h"

namespace {

// Makes and parses challenge records, one count byte followed by that many bytes, and turns a
// password and a record into a hex response. cram_md5_challenge either mixes fresh material
// through hmac_md5 or cuts hex digits out of a text and decodes them; cram_md5_response reads both
// kinds alike. The stamps filled here are separate from those records. new_challenge and
// make_stamp both draw on the process-wide random() sequence, which nothing here seeds.
const char hex_digits[] = "0123456789abcdefABCDEF";

// Value of a hex digit of either case, or -1.
int hex_value(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

unsigned char low_byte(unsigned long v)
{
    return static_cast<unsigned char>(v & 0xff);
}

// Reads exactly len bytes from the kernel's generator; false if it can't.
bool read_urandom(unsigned char *out, size_t len)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t got = 0;
    // A read may deliver fewer bytes than asked, so the loop goes on from got until len is
    // reached.
    while (got < len) {
        ssize_t n = read(fd, out + got, len - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero must end the loop too, or an end of file would spin forever; got then stays short
        // and the result is false.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == len;
}

// Last resort when /dev/urandom is unreadable: the clocks' nanoseconds and
// two addresses (shifted by ASLR), stirred so each byte depends on all.
void fallback_bytes(unsigned char *out, size_t len, const void *where)
{
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t v = uint64_t(real.tv_nsec) ^ uint64_t(real.tv_sec) << 30 ^
                 uint64_t(mono.tv_nsec) << 17 ^ uint64_t(reinterpret_cast<uintptr_t>(where)) ^
                 uint64_t(reinterpret_cast<uintptr_t>(&real)) << 7;
    // v moves on by a constant each round, so every output byte is the low byte of a differently
    // mixed state.
    for (size_t i = 0; i < len; i++) {
        // splitmix64 steps
        v += 0x9e3779b97f4a7c15u;
        uint64_t z = v;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        out[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
}

unsigned char *new_challenge()
{
    // Offsets 0 to 15 first hold the material; once hmac_md5 has read it, the count byte takes
    // offset 0 and the digest offsets 1 to 16.
    unsigned char *record = static_cast<unsigned char *>(xcalloc(17, 1));

    // The material: clock, random() and process id, each item with calls
    // of its own.
    for (int k = 0; k < 4; k++)
        record[k] = low_byte(static_cast<unsigned long>(std::time(nullptr)) >> (8 * k));
    for (int k = 0; k < 4; k++)
        record[4 + k] = low_byte(static_cast<unsigned long>(random()) >> (8 * k));
    for (int k = 0; k < 4; k++) {
        unsigned long pid = static_cast<unsigned long>(getpid());
        unsigned long r = static_cast<unsigned long>(random());
        record[8 + k] = low_byte((r >> (8 * k)) ^ pid);
    }
    for (int k = 0; k < 4; k++) {
        // Unsigned 64-bit: random() * 16 overflows a 32-bit long.
        uint64_t r = static_cast<uint64_t>(random());
        uint64_t t = static_cast<uint64_t>(std::time(nullptr));
        // In the first pass r = 3 and t % 256 = 32 make 80, stored whole; later passes take higher
        // bytes of new sums.
        record[12 + k] = static_cast<unsigned char>((r * 16 + t % 256) >> (8 * k));
    }

    // The key's first four bytes are the process id. The other twelve come
    // from the kernel's generator, so that the challenge cannot be foretold
    // from the pid and the time alone.
    unsigned char key[16];
    for (int k = 0; k < 4; k++)
        key[k] = low_byte(static_cast<unsigned long>(getpid()) >> (8 * k));
    // A partial read counts as failure, and the fallback then overwrites all twelve bytes.
    if (!read_urandom(key + 4, 12))
        fallback_bytes(key + 4, 12, record);

    hmac_md5(record, 16, key, 16, key);
    record[0] = 16;
    std::memcpy(record + 1, key, 16);
    wipe(key, sizeof key);
    return record;
}

unsigned char *parse_challenge(char *text)
{
    // Each search starts at the previous match, so other words may stand between: in "CRAM-SHA1-00
    // MD5 -ab" the hyphen taken is the one before ab.
    char *p = std::strstr(text, "CRAM-");
    if (p == nullptr)
        return nullptr;
    p = std::strstr(p, "MD5");
    if (p == nullptr)
        return nullptr;
    p = std::strchr(p, '-');
    if (p == nullptr)
        return nullptr;
    p++;

    unsigned char first = static_cast<unsigned char>(*p);
    if (first >= 0x80 || !std::isxdigit(first))
        return nullptr;
    size_t n = std::strspn(p, hex_digits);
    if (n == 0)
        return nullptr;
    // 128 digits make 64 bytes, a count that fits the record's single count byte.
    if (n > 128)
        n = 128;
    // This first write to text comes after the last null return, which keeps a rejected text
    // unchanged.
    p[n] = '\0';

    // 127 digits need 64 bytes, the count and 63 decoded ones; a single digit gives a record with
    // count 0, not null.
    unsigned char *record = static_cast<unsigned char *>(xcalloc(n / 2 + 1, 1));
    record[0] = static_cast<unsigned char>(hex_decode(record + 1, p));
    return record;
}

} // namespace

unsigned char *cram_md5_challenge(char *text)
{
    return text == nullptr ? new_challenge() : parse_challenge(text);
}

char *cram_md5_response(const char *password, const unsigned char *record)
{
    if (password == nullptr || record == nullptr)
        return nullptr;
    unsigned char digest[16];
    hmac_md5_password(password, record + 1, record[0], digest);
    char *response = static_cast<char *>(xcalloc(37, 1));
    hex_encode(response, digest, sizeof digest);
    return response;
}

// Indexes only the first 16 entries of hex_digits, so lower case must come first there: 0xab gives
// "ab".
void hex_encode(char *out, const unsigned char *data, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        *out++ = hex_digits[data[i] >> 4];
        *out++ = hex_digits[data[i] & 0x0f];
    }
    *out = '\0';
}

int32_t hex_decode(unsigned char *out, const char *text)
{
    if (text == nullptr || text[0] == '\0' || text[1] == '\0')
        return 0;
    int32_t written = 0;
    for (;;) {
        int high = hex_value(text[0]);
        int low = hex_value(text[1]);
        if (high < 0 || low < 0)
            return 0;
        out[written++] = static_cast<unsigned char>(high * 16 + low);
        text += 2;
        // With "abc" the pair "ab" is stored, then the NUL after c ends the loop with 1.
        if (text[0] == '\0' || text[1] == '\0')
            return written;
    }
}

void make_stamp(stamp *s)
{
    long r1 = random();
    std::time_t t = std::time(nullptr);
    pid_t p = getpid();
    long r2 = random();
    s->rand_word = static_cast<uint32_t>(r1);
    // The cast keeps the low 16 bits: process id 0x12345 and r2 0xffff give 0xdcba.
    s->pid_mix = static_cast<uint16_t>(static_cast<unsigned long>(p) ^ static_cast<unsigned long>(r2));
    s->time_word = static_cast<uint32_t>(t);
}
