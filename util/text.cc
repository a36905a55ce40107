// SPDX-License-Identifier: BSD-2-Clause
#include "util/text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "util/alloc.h"
#include "util/bounded.h"

namespace {

// The ctype functions take an unsigned char value; bytes above 0x7F are
// kept from them, since an 8-bit locale would map or classify those.
bool is_ascii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

bool is_space(char c)
{
    return is_ascii(c) && std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

size_t text_cut(char *out, const char *text, size_t len, size_t max)
{
    if (len <= max) {
        std::memcpy(out, text, len);
        out[len] = '\0';
        return len;
    }
    // text[max] is the first byte left out: while it continues a sequence,
    // that sequence's first bytes go too. No sequence is longer than four.
    size_t n = max;
    while (n > 0 && max - n < 3 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        n--;
    std::memcpy(out, text, n);
    std::memcpy(out + n, "...", cut_mark_room);
    return n + 3;
}

void text_lower(char *text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; text++)
        if (is_ascii(*text))
            *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

void text_upper(char *text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; text++)
        if (is_ascii(*text))
            *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void text_replace_char(char *text, char from, char to)
{
    if (text == nullptr)
        return;
    // The length is fixed first, so a NUL written for to does not end the scan.
    size_t len = std::strlen(text);
    for (size_t i = 0; i < len; i++)
        if (text[i] == from)
            text[i] = to;
}

void text_chop(char *text, uint32_t count)
{
    if (text == nullptr || count == 0)
        return;
    size_t len = std::strlen(text);
    size_t n = count < len ? count : len;
    std::memset(text + len - n, '\0', n);
}

int text_strip_char(char *text, char ch)
{
    size_t len = std::strlen(text);
    if (len == 0)
        return -1;
    size_t i = len - 1;
    while (i > 0 && text[i] == ch)
        text[i--] = '\0';
    return static_cast<int>(i);
}

const char *text_skip_space(const char *text)
{
    if (text == nullptr)
        return nullptr;
    while (is_space(*text))
        text++;
    return text;
}

void text_strip_space(char *text)
{
    if (text == nullptr)
        return;
    size_t len = std::strlen(text);
    while (len > 0 && is_space(text[len - 1]))
        text[--len] = '\0';
}

char *slot_assign(char **slot, const char *text)
{
    // Copy before freeing, so that a slot can be given its own text.
    char *copy = xstrdup(text);
    std::free(*slot);
    *slot = copy;
    return copy;
}

char *slot_append(char **slot, const char *text)
{
    if (text == nullptr)
        return *slot;
    if (*slot == nullptr) {
        *slot = xstrdup(text);
        return *slot;
    }
    size_t size = std::strlen(*slot) + std::strlen(text) + 1;
    *slot = static_cast<char *>(xrealloc(*slot, size));
    return bounded_append(*slot, text, size);
}
