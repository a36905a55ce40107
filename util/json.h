// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_UTIL_JSON_H
#define TCMD_UTIL_JSON_H

#include <cstddef>
#include <cstring>

// JSON text (RFC 8259) for programs reading tcmd's output, one object a
// line. Pure: each writes into the caller's buffer, prints nothing and
// allocates nothing.

// A text from the daemon is written so that a reader gets exactly its bytes
// back. Well-formed UTF-8 (shortest forms, no surrogates) is a string:
// \" \\ \b \t \n \f \r for those, \u00xx (lower-case hexadecimal) for every
// other C0 byte and DEL, and \uxxxx also for the C1 controls, U+2028,
// U+2029 and the bidirectional controls, so that a line never holds a
// raw control or a line break of any kind. Anything else (an 8-bit code
// page, a sequence cut short) is an array of its byte values, [208,159].

// The most one text can take, its quotes included: 6 bytes a byte, for a
// text of controls alone (an array takes at most 4, "255,").
constexpr size_t json_text_room(size_t len)
{
    return 6 * len + 2;
}

// A text written a piece at a time, for a buffer smaller than the text's
// worst case. Set up by json_text_begin; read done alone.
struct json_text_state {
    const unsigned char *text;
    size_t len;
    size_t at;   // bytes of the text written so far
    bool array;  // not UTF-8: written as its byte values
    bool opened; // the opening quote or bracket written
    bool done;   // the closing one written
};

// Looks the text through once: a string or an array.
json_text_state json_text_begin(const char *text, size_t len);

// The room that lets every call of json_text_next go forward.
constexpr size_t json_piece_min = 8;

// Writes the next part of the text at out, at most room bytes (room at
// least json_piece_min), never cutting an escape or a number; returns the
// bytes written. done is set by the call that writes the closing quote or
// bracket.
size_t json_text_next(json_text_state &st, char *out, size_t room);

namespace json_detail {

// What each byte of a string needs: 0 to stand as it is, the letter of its
// short escape, 'u' for \u00xx, or 'h' for a byte of a multibyte sequence.
struct byte_classes {
    char of[256];
};

constexpr byte_classes make_classes()
{
    byte_classes t{};
    for (int c = 0; c < 256; c++)
        t.of[c] = c < 0x20 || c == 0x7f ? 'u' : c >= 0x80 ? 'h' : 0;
    // Each byte with a short escape, then the letter after its backslash.
    const char shorts[] = "\"\"\\\\\bb\tt\nn\ff\rr";
    for (size_t i = 0; shorts[i] != '\0'; i += 2)
        t.of[static_cast<unsigned char>(shorts[i])] = shorts[i + 1];
    return t;
}

inline constexpr byte_classes classes = make_classes();

} // namespace json_detail

// json_text for a text that holds a byte other than printable ASCII.
size_t json_text_escaped(char *out, const char *text, size_t len);

// The whole text at once, into at least json_text_room(len) bytes. Returns
// the bytes written. Printable ASCII, nearly every text, is copied here in
// one pass; anything else is written again from the start, once its form
// is known.
inline size_t json_text(char *out, const char *text, size_t len)
{
    out[0] = '"';
    size_t i = 0;
    while (i < len && json_detail::classes.of[static_cast<unsigned char>(text[i])] == 0) {
        out[i + 1] = text[i];
        i++;
    }
    if (i < len)
        return json_text_escaped(out, text, len);
    out[len + 1] = '"';
    return len + 2;
}

// Whether a text is well-formed UTF-8, that is whether it is written as a
// string.
bool json_is_string(const char *text, size_t len);

// Members. Each writes at p and returns the end of what it wrote; the
// caller gives the room. Names and types are ASCII letters and '_', which
// need no escape; an object's first member is its type, so every later
// one begins with a comma.

// The longest integer: -9223372036854775808.
constexpr size_t json_int_max = 20;

char *json_int(char *p, long long value);
char *json_uint(char *p, unsigned long long value);

// true or false: at most 5 bytes.
char *json_bool(char *p, bool value);

// Copies n bytes of s to p, no terminator: the end of what it wrote.
inline char *json_put(char *p, const char *s, size_t n)
{
    std::memcpy(p, s, n);
    return p + n;
}

// Copies a literal, whose length is known when compiled: the fixed parts
// of a line cost a few stores.
template <size_t N> inline char *json_put(char *p, const char (&literal)[N])
{
    return json_put(p, literal, N - 1);
}

// {"type":"<type>": strlen(type) + 10 bytes.
inline char *json_open(char *p, const char *type)
{
    p = json_put(p, "{\"type\":\"", 9);
    p = json_put(p, type, std::strlen(type));
    *p++ = '"';
    return p;
}

// ,"<name>": strlen(name) + 4 bytes.
inline char *json_name(char *p, const char *name)
{
    *p++ = ',';
    *p++ = '"';
    p = json_put(p, name, std::strlen(name));
    *p++ = '"';
    *p++ = ':';
    return p;
}

// The object's closing brace and the line end: 2 bytes.
inline char *json_close(char *p)
{
    p[0] = '}';
    p[1] = '\n';
    return p + 2;
}

#endif
