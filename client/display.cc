#include "client/display.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "client/work_time.h"
#include "util/text.h"

namespace {

const char *const info_labels[] = {"Address", "Station", "  Place", "  Sysop",
                                   "  Phone", "  Flags", "  Speed"};
const size_t info_count = sizeof info_labels / sizeof info_labels[0];
const size_t flags_index = 5;

enum { queue_texts = 5 };
// A reply's body and then some: room for a row of any reply's texts.
constexpr size_t message_row_max = 2048 + 64;

// A copy of t in *store with its control characters masked.
text_span masked_copy(const text_span &t, std::string *store)
{
    store->assign(t.text, t.len);
    mask_controls(&(*store)[0], store->size());
    return text_span{store->data(), store->size()};
}

// Texts are printed with a precision so that none needs a terminator.
int precision(const text_span &s)
{
    return s.len < INT_MAX ? static_cast<int>(s.len) : INT_MAX;
}

} // namespace

size_t split_texts(const unsigned char *payload, size_t len, text_span *texts, size_t max)
{
    size_t n = 0;
    size_t pos = 0;
    while (n < max && pos < len) {
        size_t start = pos;
        while (pos < len && payload[pos] != 0)
            pos++;
        texts[n].text = reinterpret_cast<const char *>(payload + start);
        texts[n].len = pos - start;
        n++;
        pos++; // past the zero byte, or past the end
    }
    return n;
}

void queue_flags_column(long flags, char out[12])
{
    static const char letters[] = "NHDCIRUdrxw";
    unsigned long bits = static_cast<unsigned long>(flags);
    for (int i = 0; i < 11; i++)
        out[i] = (bits >> i) & 1 ? letters[i] : '.';
    out[11] = '\0';
}

long queue_flags_value(const char *text, size_t len)
{
    size_t i = 0;
    while (i < len && static_cast<unsigned char>(text[i]) < 0x80 &&
           std::isspace(static_cast<unsigned char>(text[i])))
        i++;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range holds LONG_MIN too.
    long value = 0;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
        int digit = text[i] - '0';
        if (value < (LONG_MIN + digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == LONG_MIN ? LONG_MAX : -value;
}

void print_node_info(FILE *out, const unsigned char *payload, size_t len, bool mask)
{
    text_span texts[info_count];
    size_t n = split_texts(payload, len, texts, info_count);
    std::string shown;
    for (size_t i = 0; i < n && texts[i].len > 0; i++) {
        text_span t = texts[i];
        if (mask)
            t = masked_copy(t, &shown);
        std::fprintf(out, "%s: %.*s\n", info_labels[i], precision(t), t.text);
        if (i == flags_index) {
            const char *wt =
                work_time_text_at(texts[i].text, texts[i].len, utc_offset(time(nullptr)));
            if (wt != nullptr)
                std::fprintf(out, " WkTime: %s\n", wt);
        }
    }
}

void print_queue_header(FILE *out)
{
    std::fprintf(out, "%-20s %10s %10s %10s %11s\n", "Address", "Mail", "Files", "Trys",
                 "Flags");
    // As wide as the five columns and the four blanks between them.
    std::fputs("-----------------------------------------------------------------\n", out);
}

namespace {

// Copies a text into p padded with blanks to width (a minimum, as printf's
// field width is), left-aligned or right-aligned.
char *put_field(char *p, const text_span &t, size_t width, bool left)
{
    size_t pad = t.len < width ? width - t.len : 0;
    if (!left) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    std::memcpy(p, t.text, t.len);
    p += t.len;
    if (left) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    return p;
}

} // namespace

void print_queue_row(FILE *out, const unsigned char *payload, size_t len, bool mask)
{
    text_span t[queue_texts];
    size_t n = split_texts(payload, len, t, queue_texts);
    for (size_t i = n; i < queue_texts; i++)
        t[i] = text_span{"", 0};
    char column[12];
    queue_flags_column(queue_flags_value(t[4].text, t[4].len), column);
    std::string shown[queue_texts - 1];
    for (size_t i = 0; mask && i < queue_texts - 1; i++)
        t[i] = masked_copy(t[i], &shown[i]);

    // The row of "%-20s %10s %10s %10s %11s\n", formatted by hand: a long
    // listing spends most of its time here. The texts come from one reply,
    // so they and the padding fit in a line buffer of a reply's size.
    char line[message_row_max];
    if (t[0].len + t[1].len + t[2].len + t[3].len > sizeof line - 64) {
        std::fprintf(out, "%-20.*s %10.*s %10.*s %10.*s %11s\n", precision(t[0]), t[0].text,
                     precision(t[1]), t[1].text, precision(t[2]), t[2].text, precision(t[3]),
                     t[3].text, column);
        return;
    }
    char *p = put_field(line, t[0], 20, true);
    for (size_t i = 1; i < 4; i++) {
        *p++ = ' ';
        p = put_field(p, t[i], 10, false);
    }
    *p++ = ' ';
    std::memcpy(p, column, 11);
    p += 11;
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), out);
}
