// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_TERMINAL_H
#define TCMD_UTIL_TERMINAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// What of a text from the network may reach an output, and a terminal in
// particular. Byte for byte: a byte that may not is replaced by '?', never
// dropped, so columns keep their width.

// Each C0 control character (0x00-0x1F) and DEL becomes '?'; bytes
// 0x80-0xFF stay. The rule for every output, a pipe or a file too: no
// text from the network can end a line there or begin one.
void mask_controls(char *text, size_t len);

// The length of the well-formed UTF-8 sequence at p (of left bytes, left
// at least 1), or 0 when none starts there: an ASCII byte, a stray
// continuation byte, an overlong form, a surrogate, a code point beyond
// U+10FFFF or a sequence cut short.
size_t utf8_sequence(const unsigned char *p, size_t left);

// Whether a code point beyond ASCII is one that no terminal gets, though a
// character set may hold it: a C1 control (U+0080-U+009F) or a
// bidirectional control (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069); either could change what a terminal shows. The one list
// of them, for every output that escapes or masks.
bool masked_code_point(uint32_t cp);

// Whether the well-formed UTF-8 sequence of n bytes at p encodes a
// masked_code_point.
bool hidden_code_point(const unsigned char *p, size_t n);

// Whether byte c is 0x01-0x1F (one less is below 0x1F, and 0 wraps to
// 0xFF) or DEL.
inline bool is_control_byte(unsigned char c)
{
    return static_cast<unsigned char>(c - 1) < 0x1f || c == 0x7f;
}

#if defined(__GNUC__) // g++ and clang++, on every machine they build for
// Sixteen bytes as one vector of the compiler's (SSE2 on x86-64, NEON or
// the like elsewhere, words where there is none); each byte is a lane of
// its own, so the answers hold in either byte order.
constexpr size_t byte_vector_size = 16;
using byte_vector = unsigned char __attribute__((vector_size(byte_vector_size)));
static_assert(sizeof(byte_vector) == byte_vector_size, "one byte a lane");

// The lanes of the 16 bytes at p that are is_control_byte: all ones there,
// else zero.
inline byte_vector control_lanes(const unsigned char *p)
{
    byte_vector v;
    std::memcpy(&v, p, byte_vector_size);
    return reinterpret_cast<byte_vector>(static_cast<byte_vector>(v - 1) < 0x1f) |
           reinterpret_cast<byte_vector>(v == 0x7f);
}
#endif

// Whether any of len bytes is_control_byte: for texts that come with
// their terminators (a reply's payload), so that one look at all of them
// tells whether any needs mask_controls. Inline and sixteen bytes at a
// time where the compiler has vectors, as a listing looks at every row: a
// machine word at a time cost it half as much again.
inline bool holds_controls(const unsigned char *p, size_t len)
{
#if defined(__GNUC__)
    const size_t n = byte_vector_size;
    if (len >= n) {
        // The first and the last sixteen, which overlap unless len is 32,
        // then those between.
        byte_vector found = control_lanes(p) | control_lanes(p + len - n);
        for (size_t i = n; i + n < len; i += n)
            found |= control_lanes(p + i);
        unsigned long long halves[2];
        std::memcpy(halves, &found, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    }
#endif
    for (size_t i = 0; i < len; i++)
        if (is_control_byte(p[i]))
            return true;
    return false;
}

// How the terminal's locale shows the bytes from 0x80 up.
struct terminal_charset {
    // UTF-8: well-formed UTF-8 stays unless it encodes a C1 control
    // (U+0080-U+009F) or a bidirectional control (U+061C, U+200E, U+200F,
    // U+202A-U+202E, U+2066-U+2069), which could reorder what the terminal
    // shows; each byte of anything else (ill-formed, overlong, cut short, a
    // surrogate, beyond U+10FFFF, a stray continuation byte) is masked.
    bool utf8 = false;
    // An 8-bit locale installed here: byte c stays when bit (c & 7) of
    // printable[(c - 0x80) >> 3] is set, as its character classes say.
    // Without any of these (a locale known only by name, the C locale):
    // 0x80-0x9F, the C1 controls, are masked and 0xA0-0xFF stay, for the
    // 8-bit code pages.
    bool by_classes = false;
    unsigned char printable[16] = {};
    // A multibyte locale that is not UTF-8, installed here (EUC-JP, GBK,
    // GB18030), named locale: each character as that locale's mbrtowc
    // reads it stays whole when its iswprint calls it printable and it is
    // no masked_code_point; every byte of anything else, of an invalid
    // sequence and of one cut short, is masked. Stateful (mbrtowc keeps a
    // shift state) or with no locale to read by, every byte from 0x80 up
    // is masked: with ESC, SO and SI masked too, no text can shift the
    // terminal. Each text is read from the initial state.
    bool multibyte = false;
    bool stateful = false;
    const char *locale = nullptr;
};

// The terminal rule: C0 and DEL become '?', and the bytes from 0x80 up as
// the charset says. A multibyte charset's locale is set for LC_CTYPE while
// the text is read; the program's own is put back.
void mask_terminal_text(char *text, size_t len, const terminal_charset &cs);

// Whether a locale or codeset name says UTF-8: it holds "UTF-8" or "utf8",
// in any case. False for null.
bool names_utf8(const char *name);

// The user's locale, asked once and remembered: setlocale(LC_CTYPE, ""),
// its codeset, MB_CUR_MAX and, for an 8-bit one, isprint of each byte from
// 0x80, for another multibyte one its name and whether it is stateful;
// when that locale is not installed, the name from LC_ALL,
// LC_CTYPE or LANG (the first that is set and not empty) tells UTF-8 or
// not. The locale the program had is restored after.
const terminal_charset &terminal_locale();

// Test support: the next terminal_locale asks again.
void forget_terminal_locale();

// mask_terminal_text for a text headed to a terminal: the locale is asked
// only when the text holds a byte of 0x80 or above.
void mask_for_terminal(char *text, size_t len);

#endif
