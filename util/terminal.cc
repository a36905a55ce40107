// SPDX-License-Identifier: BSD-2-Clause
#include "util/terminal.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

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

bool masked_code_point(uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9f) || cp == 0x61c || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

bool hidden_code_point(const unsigned char *p, size_t n)
{
    // None of them takes four bytes.
    if (n == 2)
        return masked_code_point((p[0] & 0x1fu) << 6 | (p[1] & 0x3fu));
    if (n == 3)
        return masked_code_point((p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu));
    return false;
}

namespace {

bool locale_asked = false;
terminal_charset locale_charset;
char locale_name[256]; // the multibyte locale that locale_charset names

// The name of the LC_CTYPE locale the program is in, into before ("C" when
// it cannot be told), so that it can be put back after a question.
void save_ctype(char (&before)[256])
{
    std::memcpy(before, "C", 2);
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    size_t len = now != nullptr ? std::strlen(now) : 0;
    if (len > 0 && len < sizeof before)
        std::memcpy(before, now, len + 1);
}

// Whether a wide character of the locale may reach its terminal. Where the
// wide characters are not Unicode's, its classes alone tell.
bool printable_wide(wint_t wc)
{
    if (std::iswprint(wc) == 0)
        return false;
#ifdef __STDC_ISO_10646__
    return !masked_code_point(static_cast<uint32_t>(wc));
#else
    return true;
#endif
}

// The multibyte rule (terminal_charset::multibyte), in cs.locale. The C
// library's newlocale would spare the switch, but leaks where LOCPATH is
// set.
void mask_multibyte(unsigned char *p, size_t len, const terminal_charset &cs)
{
    char before[256];
    save_ctype(before);
    bool read =
        !cs.stateful && cs.locale != nullptr && std::setlocale(LC_CTYPE, cs.locale) != nullptr;
    std::mbstate_t state{};
    for (size_t i = 0; i < len;) {
        if (p[i] < 0x80) {
            if (p[i] < 0x20 || p[i] == 0x7f)
                p[i] = '?';
            i++;
            continue;
        }
        if (!read) {
            p[i++] = '?';
            continue;
        }
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, reinterpret_cast<const char *>(p + i), len - i, &state);
        if (n == static_cast<size_t>(-2)) {
            // Cut short by the text's end.
            std::memset(p + i, '?', len - i);
            break;
        }
        if (n == static_cast<size_t>(-1) || n == 0) {
            // Read on from the next byte, afresh.
            p[i++] = '?';
            state = std::mbstate_t{};
            continue;
        }
        if (!printable_wide(static_cast<wint_t>(wc)))
            std::memset(p + i, '?', n);
        i += n;
    }
    if (read)
        std::setlocale(LC_CTYPE, before);
}

terminal_charset ask_locale()
{
    terminal_charset cs;
    // Only LC_CTYPE is set, and only for the question: the program goes on
    // in the locale it had.
    char before[256];
    save_ctype(before);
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
        } else if (!cs.utf8 && !plain) {
            // Read by the locale itself, set again for each text.
            cs.multibyte = true;
            cs.stateful = std::mbtowc(nullptr, nullptr, 0) != 0;
            size_t len = std::strlen(name);
            if (len < sizeof locale_name) {
                std::memcpy(locale_name, name, len + 1);
                cs.locale = locale_name;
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
    if (cs.multibyte) {
        mask_multibyte(p, len, cs);
        return;
    }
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
