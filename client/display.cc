// SPDX-License-Identifier: BSD-2-Clause
#include "client/display.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "client/work_time.h"
#include "util/terminal.h"

namespace {

const char *const info_labels[] = {"Address", "Station", "  Place", "  Sysop",
                                   "  Phone", "  Flags", "  Speed"};
const size_t info_count = sizeof info_labels / sizeof info_labels[0];
const size_t flags_index = 5;

// The texts of a queue entry that its row shows; the flags text after
// them is shown as letters.
enum { shown_texts = 4 };

// Copies len bytes of a daemon's text to p, masked by the terminal's rule
// when asked, else its controls alone; returns the end.
char *copy_masked(char *p, const char *text, size_t len, bool mask)
{
    std::memcpy(p, text, len);
    if (mask)
        mask_for_terminal(p, len);
    else
        mask_controls(p, len);
    return p + len;
}

// Copies len bytes of one of tcmd's own texts to p; returns the end.
char *copy_own(char *p, const char *text, size_t len)
{
    std::memcpy(p, text, len);
    return p + len;
}

} // namespace

size_t split_texts(const unsigned char *payload, size_t len, text_span *texts, size_t max)
{
    size_t n = 0;
    for (size_t pos = 0; n < max && pos < len; n++) {
        // The zero byte behind the payload ends the last text at the latest.
        const char *text = reinterpret_cast<const char *>(payload + pos);
        texts[n] = text_span{text, std::strlen(text)};
        pos += texts[n].len + 1;
    }
    return n;
}

namespace {

// The flag column is made four letters at a time, each four bits picking
// one of sixteen prepared quarters; the third has a '.' for a bit 11 that
// the column does not show, and the caller writes over it.
// Saves 11 % of a 100,000-entry listing's instructions against a loop over the bits.
struct flag_quarters {
    char q[16][4];
};

constexpr flag_quarters quarters_of(const char *letters, int count)
{
    flag_quarters t{};
    for (int v = 0; v < 16; v++)
        for (int b = 0; b < 4; b++)
            t.q[v][b] = b < count && (v >> b & 1) != 0 ? letters[b] : '.';
    return t;
}

constexpr flag_quarters flag_table[3] = {quarters_of("NHDC", 4), quarters_of("IRUd", 4),
                                         quarters_of("rxw", 3)};

// The flags number of a text that its zero byte ends, as "%ld" reads it.
// Nearly every flags text is a few plain digits, as many as always fit a
// long (18 of 64 bits, 9 of 32), read here; anything else goes to strtol,
// which stops at the zero byte behind the text and clamps what does not fit.
// Saves 17 % of a 100,000-entry listing's instructions against strtol alone.
long flags_value(const char *text)
{
    // Unsigned, so that the digits past those that fit wrap harmlessly
    // before strtol reads them.
    unsigned long value = 0;
    size_t i = 0;
    for (;; i++) {
        unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9)
            break;
        value = value * 10 + digit;
    }
    if (i <= static_cast<size_t>(std::numeric_limits<long>::digits10) && text[i] == '\0')
        return static_cast<long>(value);
    return std::strtol(text, nullptr, 10);
}

} // namespace

long queue_flags_value(const text_span &t)
{
    return flags_value(t.text);
}

void queue_flags_column(long flags, char out[12])
{
    unsigned long bits = static_cast<unsigned long>(flags);
    for (int i = 0; i < 3; i++)
        std::memcpy(out + 4 * i, flag_table[i].q[bits >> (4 * i) & 15], 4);
    out[11] = '\0';
}

size_t format_node_info(char *out, const unsigned char *payload, size_t len, bool mask)
{
    if (len > display_payload_max)
        return 0;
    text_span texts[info_count];
    size_t n = split_texts(payload, len, texts, info_count);
    char *p = out;
    for (size_t i = 0; i < n && texts[i].len > 0; i++) {
        p = copy_own(p, info_labels[i], 7);
        p = copy_own(p, ": ", 2);
        p = copy_masked(p, texts[i].text, texts[i].len, mask);
        *p++ = '\n';
        if (i == flags_index) {
            const char *wt =
                work_time_text_at(texts[i].text, texts[i].len, utc_offset(time(nullptr)));
            if (wt != nullptr) {
                p = copy_own(p, " WkTime: ", 9);
                p = copy_own(p, wt, std::strlen(wt));
                *p++ = '\n';
            }
        }
    }
    return static_cast<size_t>(p - out);
}

// The header's "%-20s %10s %10s %10s %11s\n" with the column names, and a
// rule as wide as the five columns and the four blanks between them.
const char queue_header[] =
    "Address                    Mail      Files       Trys       Flags\n"
    "-----------------------------------------------------------------\n";
const size_t queue_header_len = sizeof queue_header - 1;

namespace {

// Copies a text into p padded with blanks to width (a minimum, as printf's
// field width is), left-aligned or right-aligned; masked for a terminal
// when asked. The blanks are laid first, width of them whatever the text,
// which the compiler does in a few stores.
char *put_field(char *p, const text_span &t, size_t width, bool left, bool mask)
{
    std::memset(p, ' ', width);
    size_t pad = t.len < width ? width - t.len : 0;
    char *at = left ? p : p + pad;
    if (mask)
        copy_masked(at, t.text, t.len, true);
    else
        copy_own(at, t.text, t.len);
    return p + pad + t.len;
}

} // namespace

size_t format_queue_row(char *out, const unsigned char *payload, size_t len, bool mask)
{
    if (len > display_payload_max)
        return 0;
    const char *base = reinterpret_cast<const char *>(payload);
    text_span t[shown_texts];
    size_t n = split_texts(payload, len, t, shown_texts);
    // Where the shown texts end, and the flags text begins when there is
    // one: read as a number and never shown, it needs no length.
    size_t shown_end = n > 0 ? static_cast<size_t>(t[n - 1].text - base) + t[n - 1].len : 0;
    const char *flags = n == shown_texts && shown_end + 1 < len ? base + shown_end + 1 : "";
    for (size_t i = n; i < shown_texts; i++)
        t[i] = text_span{"", 0};
    char *p = put_field(out, t[0], 20, true, mask);
    for (size_t i = 1; i < shown_texts; i++) {
        *p++ = ' ';
        p = put_field(p, t[i], 10, false, mask);
    }
    *p++ = ' ';
    queue_flags_column(flags_value(flags), p);
    p += 11;
    // Off a terminal, only a row whose shown texts hold a control byte is
    // masked, whole, as its own bytes hold none: a listing costs 5 % more
    // instructions so, where a byte loop over every text cost 30 %.
    if (!mask && holds_controls(payload, shown_end))
        mask_controls(out, static_cast<size_t>(p - out));
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}
