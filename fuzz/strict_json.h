// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_FUZZ_STRICT_JSON_H
#define TCMD_FUZZ_STRICT_JSON_H

// A strict reader of the JSON values that stand for a text, written from
// RFC 8259 and apart from the writer: it shares no table or helper with
// util/. It takes one string or one array of byte values (0-255), nothing
// else, and gives back the bytes the value stands for.

#include <cstdint>
#include <string>

namespace strict_json {

// Decodes one UTF-8 sequence at s[i] into *cp, by the bit patterns of
// RFC 3629: false for an overlong form, a surrogate, a code point beyond
// U+10FFFF, a stray continuation byte or a sequence cut short.
inline bool utf8_at(const std::string &s, size_t i, uint32_t *cp, size_t *n)
{
    uint32_t c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t v;
    if ((c & 0x80) == 0) {
        len = 1;
        v = c;
    } else if ((c & 0xe0) == 0xc0) {
        len = 2;
        v = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        len = 3;
        v = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        len = 4;
        v = c & 0x07;
    } else {
        return false;
    }
    if (i + len > s.size())
        return false;
    for (size_t k = 1; k < len; k++) {
        uint32_t b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80)
            return false;
        v = v << 6 | (b & 0x3f);
    }
    const uint32_t least = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (v < least || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
        return false;
    *cp = v;
    *n = len;
    return true;
}

inline bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        size_t n;
        if (!utf8_at(s, i, &cp, &n))
            return false;
        i += n;
    }
    return true;
}

inline void append_utf8(std::string *out, uint32_t cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xc0 | cp >> 6);
        *out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xe0 | cp >> 12);
        *out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        *out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        *out += static_cast<char>(0xf0 | cp >> 18);
        *out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        *out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        *out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

inline bool hex4(const std::string &s, size_t i, uint32_t *v)
{
    if (i + 4 > s.size())
        return false;
    uint32_t r = 0;
    for (size_t k = 0; k < 4; k++) {
        char c = s[i + k];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        r = r << 4 | d;
    }
    *v = r;
    return true;
}

// The string at s[*i] (its opening quote); *i ends past the closing one.
inline bool string_at(const std::string &s, size_t *i, std::string *out)
{
    size_t at = *i + 1;
    for (;;) {
        if (at >= s.size())
            return false;
        char c = s[at];
        if (c == '"')
            break;
        if (c != '\\') {
            uint32_t cp;
            size_t n;
            if (!utf8_at(s, at, &cp, &n) || cp < 0x20)
                return false;
            out->append(s, at, n);
            at += n;
            continue;
        }
        if (at + 1 >= s.size())
            return false;
        char e = s[at + 1];
        at += 2;
        switch (e) {
        case '"': *out += '"'; continue;
        case '\\': *out += '\\'; continue;
        case '/': *out += '/'; continue;
        case 'b': *out += '\b'; continue;
        case 'f': *out += '\f'; continue;
        case 'n': *out += '\n'; continue;
        case 'r': *out += '\r'; continue;
        case 't': *out += '\t'; continue;
        case 'u': break;
        default: return false;
        }
        uint32_t cp;
        if (!hex4(s, at, &cp))
            return false;
        at += 4;
        if (cp >= 0xdc00 && cp <= 0xdfff)
            return false; // a low surrogate alone
        if (cp >= 0xd800 && cp <= 0xdbff) {
            uint32_t low;
            if (at + 1 >= s.size() || s[at] != '\\' || s[at + 1] != 'u' ||
                !hex4(s, at + 2, &low) || low < 0xdc00 || low > 0xdfff)
                return false;
            at += 6;
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
        }
        append_utf8(out, cp);
    }
    *i = at + 1;
    return true;
}

// A non-negative integer without leading zeros or fraction, at s[*i].
inline bool integer_at(const std::string &s, size_t *i, uint64_t *v)
{
    size_t at = *i;
    if (at >= s.size() || s[at] < '0' || s[at] > '9')
        return false;
    if (s[at] == '0' && at + 1 < s.size() && s[at + 1] >= '0' && s[at + 1] <= '9')
        return false;
    uint64_t r = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        uint64_t d = static_cast<uint64_t>(s[at] - '0');
        if (r > (UINT64_MAX - d) / 10)
            return false;
        r = r * 10 + d;
        at++;
    }
    // A fraction or an exponent makes a number, but no byte.
    if (at < s.size() && (s[at] == '.' || s[at] == 'e' || s[at] == 'E'))
        return false;
    *i = at;
    *v = r;
    return true;
}

inline void skip_space(const std::string &s, size_t *i)
{
    while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t' || s[*i] == '\n' || s[*i] == '\r'))
        ++*i;
}

inline bool array_at(const std::string &s, size_t *i, std::string *out)
{
    size_t at = *i + 1;
    skip_space(s, &at);
    if (at < s.size() && s[at] == ']') {
        *i = at + 1;
        return true;
    }
    for (;;) {
        uint64_t v;
        if (!integer_at(s, &at, &v) || v > 255)
            return false;
        *out += static_cast<char>(v);
        skip_space(s, &at);
        if (at >= s.size())
            return false;
        if (s[at] == ']')
            break;
        if (s[at] != ',')
            return false;
        at++;
        skip_space(s, &at);
    }
    *i = at + 1;
    return true;
}

// The bytes that one JSON value, the whole of s, stands for: false unless s
// is a string or an array of byte values.
inline bool decode_text(const std::string &s, std::string *bytes)
{
    bytes->clear();
    size_t i = 0;
    skip_space(s, &i);
    if (i >= s.size())
        return false;
    bool ok = s[i] == '"' ? string_at(s, &i, bytes) : s[i] == '[' ? array_at(s, &i, bytes) : false;
    if (!ok)
        return false;
    skip_space(s, &i);
    return i == s.size();
}

// A JSON integer, the whole of s, that fits in 64 bits either way.
inline bool decode_integer(const std::string &s, int64_t *value)
{
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        i = 1;
    uint64_t v;
    if (!integer_at(s, &i, &v) || i != s.size())
        return false;
    if (negative) {
        if (v > uint64_t{1} << 63 || v == 0)
            return false; // -0 is not what an integer writer writes
        *value = v == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(v);
    } else {
        if (v > static_cast<uint64_t>(INT64_MAX))
            return false;
        *value = static_cast<int64_t>(v);
    }
    return true;
}

} // namespace strict_json

#endif
