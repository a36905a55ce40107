// SPDX-License-Identifier: BSD-2-Clause
#include "util/terminal.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

void mask_controls(char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            text[i] = '?';
    }
}

// The second byte's range is what rules out overlong forms, surrogates and
// code points beyond U+10FFFF.
size_t utf8_sequence(const unsigned char *p, size_t left)
{
    unsigned char c = p[0];
    size_t n;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0)
            lo = 0xa0; // below: overlong
        if (c == 0xed)
            hi = 0x9f; // above: surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0)
            lo = 0x90; // below: overlong
        if (c == 0xf4)
            hi = 0x8f; // above: beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t k = 2; k < n; k++)
        if (p[k] < 0x80 || p[k] > 0xbf)
            return 0;
    return n;
}

namespace {

// Case folding of ASCII letters alone, whatever the locale.
char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool hidden_code_point(const unsigned char *p, size_t n)
{
    if (n == 2)
        return (p[0] == 0xc2 && p[1] < 0xa0) || // U+0080-U+009F
               (p[0] == 0xd8 && p[1] == 0x9c);  // U+061C
    if (n != 3 || p[0] != 0xe2)
        return false;
    if (p[1] == 0x80) // U+200E, U+200F, U+202A-U+202E
        return p[2] == 0x8e || p[2] == 0x8f || (p[2] >= 0xaa && p[2] <= 0xae);
    return p[1] == 0x81 && p[2] >= 0xa6 && p[2] <= 0xa9; // U+2066-U+2069
}

namespace {

bool locale_asked = false;
terminal_charset locale_charset;

terminal_charset ask_locale()
{
    terminal_charset cs;
    // Only LC_CTYPE is set, and only for the question: the program goes on
    // in the locale it had.
    char before[256] = "C";
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    size_t len = now != nullptr ? std::strlen(now) : 0;
    if (len > 0 && len < sizeof before)
        std::memcpy(before, now, len + 1);
    const char *name = std::setlocale(LC_CTYPE, "");
    if (name != nullptr) {
        // The C locale's classes call no byte from 0x80 printable: it keeps
        // the rule for an 8-bit code page it cannot name.
        bool plain = std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
        cs.utf8 = names_utf8(nl_langinfo(CODESET));
        if (!cs.utf8 && !plain && MB_CUR_MAX == 1) {
            cs.by_classes = true;
            for (int c = 0x80; c <= 0xff; c++) {
                if (std::isprint(c)) {
                    unsigned char &bits = cs.printable[(c - 0x80) >> 3];
                    bits = static_cast<unsigned char>(bits | 1u << (c & 7));
                }
            }
        }
        std::setlocale(LC_CTYPE, before);
        return cs;
    }
    // Not installed here: the name the user gave is all there is.
    static const char *const vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *var : vars) {
        const char *value = std::getenv(var);
        if (value != nullptr && value[0] != '\0') {
            cs.utf8 = names_utf8(value);
            break;
        }
    }
    return cs;
}

} // namespace

void mask_terminal_text(char *text, size_t len, const terminal_charset &cs)
{
    unsigned char *p = reinterpret_cast<unsigned char *>(text);
    for (size_t i = 0; i < len;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                p[i] = '?';
            i++;
        } else if (cs.by_classes) {
            if ((cs.printable[(c - 0x80) >> 3] >> (c & 7) & 1) == 0)
                p[i] = '?';
            i++;
        } else if (!cs.utf8) {
            if (c < 0xa0)
                p[i] = '?';
            i++;
        } else {
            size_t n = utf8_sequence(p + i, len - i);
            if (n == 0) {
                p[i] = '?';
                i++;
                continue;
            }
            if (hidden_code_point(p + i, n))
                std::memset(p + i, '?', n);
            i += n;
        }
    }
}

bool names_utf8(const char *name)
{
    if (name == nullptr)
        return false;
    for (const char *p = name; *p != '\0'; p++) {
        // Each test stops at a terminator before the next byte is read.
        if (ascii_lower(p[0]) != 'u' || ascii_lower(p[1]) != 't' || ascii_lower(p[2]) != 'f')
            continue;
        const char *rest = p[3] == '-' ? p + 4 : p + 3;
        if (rest[0] == '8')
            return true;
    }
    return false;
}

const terminal_charset &terminal_locale()
{
    if (!locale_asked) {
        locale_charset = ask_locale();
        locale_asked = true;
    }
    return locale_charset;
}

void forget_terminal_locale()
{
    locale_asked = false;
}

void mask_for_terminal(char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            mask_terminal_text(text, len, terminal_locale());
            return;
        }
    }
    mask_controls(text, len); // the same rule for a text of ASCII alone
}
