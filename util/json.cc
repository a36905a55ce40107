// SPDX-License-Identifier: BSD-2-Clause
#include "util/json.h"

#include "util/terminal.h"

namespace {

using json_detail::classes;

const char hex_digits[] = "0123456789abcdef";

char *put_unicode_escape(char *o, unsigned cp)
{
    o[0] = '\\';
    o[1] = 'u';
    o[2] = hex_digits[cp >> 12 & 0xf];
    o[3] = hex_digits[cp >> 8 & 0xf];
    o[4] = hex_digits[cp >> 4 & 0xf];
    o[5] = hex_digits[cp & 0xf];
    return o + 6;
}

// Besides the controls a terminal must not get, the two line breaks that
// JavaScript and some JSON readers split on.
bool escaped_sequence(const unsigned char *p, size_t n)
{
    if (n == 3 && p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9))
        return true;
    return hidden_code_point(p, n);
}

// The code point of a well-formed sequence of 2 or 3 bytes, the only
// lengths escaped_sequence takes.
unsigned code_point(const unsigned char *p, size_t n)
{
    if (n == 2)
        return (p[0] & 0x1fu) << 6 | (p[1] & 0x3fu);
    return (p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
}

// The widest a byte or a sequence becomes: \u00xx, or \uxxxx for up to 3.
constexpr size_t element_max = 6;

size_t next_string(json_text_state &st, char *o, const char *end)
{
    char *start = o;
    const unsigned char *p = st.text;
    size_t at = st.at, len = st.len;
    while (at < len) {
        // The common case, printable ASCII, copied while it lasts.
        size_t run = len - at;
        size_t fits = static_cast<size_t>(end - o);
        if (run > fits)
            run = fits;
        size_t k = 0;
        while (k < run && classes.of[p[at + k]] == 0) {
            o[k] = static_cast<char>(p[at + k]);
            k++;
        }
        o += k;
        at += k;
        if (at == len || static_cast<size_t>(end - o) < element_max)
            break;
        unsigned char c = p[at];
        char kind = classes.of[c];
        if (kind == 'h') {
            size_t n = utf8_sequence(p + at, len - at);
            if (escaped_sequence(p + at, n)) {
                o = put_unicode_escape(o, code_point(p + at, n));
            } else {
                std::memcpy(o, p + at, n);
                o += n;
            }
            at += n;
        } else if (kind == 'u') {
            o = put_unicode_escape(o, c);
            at++;
        } else {
            o[0] = '\\';
            o[1] = kind;
            o += 2;
            at++;
        }
    }
    st.at = at;
    return static_cast<size_t>(o - start);
}

size_t next_array(json_text_state &st, char *o, const char *end)
{
    char *start = o;
    // ",255" at most.
    while (st.at < st.len && end - o >= 4) {
        if (st.at > 0)
            *o++ = ',';
        unsigned v = st.text[st.at++];
        if (v >= 100)
            *o++ = static_cast<char>('0' + v / 100);
        if (v >= 10)
            *o++ = static_cast<char>('0' + v / 10 % 10);
        *o++ = static_cast<char>('0' + v % 10);
    }
    return static_cast<size_t>(o - start);
}

} // namespace

bool json_is_string(const char *text, size_t len)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < len;) {
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        size_t n = utf8_sequence(p + i, len - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

json_text_state json_text_begin(const char *text, size_t len)
{
    json_text_state st{};
    st.text = reinterpret_cast<const unsigned char *>(text);
    st.len = len;
    st.array = !json_is_string(text, len);
    return st;
}

size_t json_text_next(json_text_state &st, char *out, size_t room)
{
    if (st.done)
        return 0;
    char *o = out;
    const char *end = out + room;
    if (!st.opened) {
        *o++ = st.array ? '[' : '"';
        st.opened = true;
    }
    o += st.array ? next_array(st, o, end) : next_string(st, o, end);
    if (st.at == st.len && o < end) {
        *o++ = st.array ? ']' : '"';
        st.done = true;
    }
    return static_cast<size_t>(o - out);
}

size_t json_text_escaped(char *out, const char *text, size_t len)
{
    json_text_state st = json_text_begin(text, len);
    return json_text_next(st, out, json_text_room(len));
}

char *json_uint(char *p, unsigned long long value)
{
    // The digits counted first, so that each pair is stored once, in place.
    static const char pairs[] = "00010203040506070809101112131415161718192021222324"
                                "25262728293031323334353637383940414243444546474849"
                                "50515253545556575859606162636465666768697071727374"
                                "75767778798081828384858687888990919293949596979899";
    size_t n = 1;
    for (unsigned long long rest = value; rest >= 10; rest /= 10)
        n++;
    char *end = p + n;
    while (value >= 100) {
        size_t pair = static_cast<size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = pairs[pair];
        end[1] = pairs[pair + 1];
    }
    if (value >= 10) {
        end[-2] = pairs[value * 2];
        end[-1] = pairs[value * 2 + 1];
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
    return p + n;
}

char *json_int(char *p, long long value)
{
    if (value >= 0)
        return json_uint(p, static_cast<unsigned long long>(value));
    *p++ = '-';
    // Negated in unsigned arithmetic, where the most negative value has a
    // magnitude too.
    return json_uint(p, 0ull - static_cast<unsigned long long>(value));
}

char *json_bool(char *p, bool value)
{
    return value ? json_put(p, "true", 4) : json_put(p, "false", 5);
}
