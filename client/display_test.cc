// SPDX-License-Identifier: BSD-2-Clause
#include "client/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support.h"
#include "util/terminal.h"

namespace {

// Payload bytes and the zero byte that follows every reply, in an
// allocation of exactly that size, so that the sanitizer catches any read
// past the end.
std::vector<unsigned char> exact_copy(const std::string &s)
{
    std::vector<unsigned char> p(s.begin(), s.end());
    p.push_back(0);
    return p;
}

std::string row_of(const std::string &payload, bool mask = false)
{
    std::vector<unsigned char> p = exact_copy(payload);
    char out[display_max];
    return std::string(out, format_queue_row(out, p.data(), payload.size(), mask));
}

std::string info_of(const std::string &payload, bool mask = false)
{
    std::vector<unsigned char> p = exact_copy(payload);
    char out[display_max];
    return std::string(out, format_node_info(out, p.data(), payload.size(), mask));
}

// Found by fuzzing: texts longer than any reply overran the output.
TEST(display_test, payload_longer_than_a_reply_formats_as_nothing)
{
    for (size_t len : {display_payload_max, display_payload_max + 1, size_t{8000}}) {
        SCOPED_TRACE(len);
        std::string payload(len, 'x');
        for (size_t i = 1500; i < len; i += 1500)
            payload[i] = '\0'; // texts that fill more than display_max
        std::vector<unsigned char> p = exact_copy(payload);
        std::vector<char> out(display_max); // exactly: the sanitizer sees an overrun
        size_t row = format_queue_row(out.data(), p.data(), len, false);
        size_t info = format_node_info(out.data(), p.data(), len, true);
        if (len > display_payload_max) {
            EXPECT_EQ(row, 0u);
            EXPECT_EQ(info, 0u);
        } else {
            EXPECT_GT(row, len - 10);
            EXPECT_GT(info, len - 10);
        }
        EXPECT_LE(row, display_max);
        EXPECT_LE(info, display_max);
    }
}

TEST(display_test, flag_column_maps_low_eleven_bits)
{
    struct row {
        long flags;
        const char *expect;
    } rows[] = {
        {0, "..........."},  {-1, "NHDCIRUdrxw"}, {2048, "..........."},
        {5, "N.D........"},  {1024, "..........w"}, {2047 + 4096, "NHDCIRUdrxw"},
        {LONG_MIN, "..........."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        char out[12];
        std::memset(out, 'z', sizeof out);
        queue_flags_column(r.flags, out);
        EXPECT_STREQ(out, r.expect);
    }
}

TEST(display_test, flags_text_reads_like_scanf_ld)
{
    struct row {
        const char *text;
        long expect;
    } rows[] = {
        {"  -1", -1},
        {"+5", 5},
        {"\t\n 42", 42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        // Decimal only: no hexadecimal or octal prefix, as "%ld" reads.
        {" 0x10", 0},
        {"0x1f", 0},
        {"010", 10},
        {"0b11", 0},
        {"99999999999999999999999", LONG_MAX},
        {"-99999999999999999999999", LONG_MIN},
        {"9223372036854775807", LONG_MAX},
        {"-9223372036854775808", LONG_MIN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        char column[12];
        queue_flags_column(r.expect, column);
        std::string shown = row_of(bytes("a\0" "1\0" "2\0" "3\0") + r.text);
        EXPECT_EQ(shown.substr(shown.size() - 12), std::string(column) + "\n");
    }
    // Plain digits around the most that always fit a long (9 and 18 digits
    // for 32 and 64 bits) and past its largest value, whose low bits differ
    // from the clamped LONG_MAX's: as the C library's strtol reads them.
    for (const char *text : {"999999999", "2147483647", "2147483648", "99999999999",
                             "999999999999999999", "1000000000000000005",
                             "9223372036854775808", "18446744073709551616"}) {
        SCOPED_TRACE(text);
        char column[12];
        queue_flags_column(std::strtol(text, nullptr, 10), column);
        std::string shown = row_of(bytes("a\0" "1\0" "2\0" "3\0") + text);
        EXPECT_EQ(shown.substr(shown.size() - 12), std::string(column) + "\n");
    }
}

TEST(display_test, split_texts_ends_at_the_payload)
{
    std::vector<unsigned char> p = exact_copy(bytes("ab\0\0cd"));
    text_span t[4];
    ASSERT_EQ(split_texts(p.data(), p.size() - 1, t, 4), 3u);
    EXPECT_EQ(std::string(t[0].text, t[0].len), "ab");
    EXPECT_EQ(t[1].len, 0u);
    EXPECT_EQ(std::string(t[2].text, t[2].len), "cd"); // ends at the payload's end
    EXPECT_EQ(split_texts(p.data(), p.size() - 1, t, 1), 1u);
    EXPECT_EQ(split_texts(p.data(), 0, t, 4), 0u);
}

TEST(display_test, queue_header_and_rule)
{
    EXPECT_EQ(std::string(queue_header, queue_header_len), listing_header);
}

TEST(display_test, queue_row_example)
{
    EXPECT_EQ(row_of(bytes("1:2/3\0" "1024\0" "0\0" "2\0" "5\0")),
              "1:2/3" + std::string(15, ' ') + " " + "      1024" + " " + "         0" + " " +
                  "         2" + " " + "N.D........\n");
}

TEST(display_test, long_address_pushes_columns_right)
{
    std::string addr = "21:12345/67890.12345"; // 20 characters
    EXPECT_EQ(row_of(addr + "9" + bytes("\0" "1\0" "2\0" "3\0" "-1\0")),
              addr + "9          1          2          3 NHDCIRUdrxw\n");
}

// Rows are formatted by hand; they must match the documented printf format
// for short texts, long ones and those that fill a whole reply.
TEST(display_test, queue_row_matches_printf_format)
{
    struct row {
        size_t addr, mail, files, tries;
    } rows[] = {{0, 0, 0, 0}, {5, 4, 1, 1}, {20, 10, 10, 10}, {21, 11, 12, 13}, {2030, 3, 2, 1},
                {1, 2030, 2, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.addr + r.mail);
        std::string a(r.addr, 'a'), m(r.mail, '1'), f(r.files, '2'), t(r.tries, '3');
        char expect[4200];
        std::snprintf(expect, sizeof expect, "%-20s %10s %10s %10s %11s\n", a.c_str(), m.c_str(),
                      f.c_str(), t.c_str(), "N..........");
        EXPECT_EQ(row_of(a + '\0' + m + '\0' + f + '\0' + t + '\0' + "1" + '\0'), expect);
    }
}

TEST(display_test, truncated_entry_shows_missing_fields_empty)
{
    const std::string full = bytes("1:2/3\0" "1024\0" "0\0" "2\0" "5\0");
    const std::string blank(10, ' ');
    struct row {
        size_t len;
        std::string expect;
    } rows[] = {
        {0, std::string(20, ' ') + " " + blank + " " + blank + " " + blank + " ...........\n"},
        {3, "1:2" + std::string(17, ' ') + " " + blank + " " + blank + " " + blank +
                " ...........\n"},
        {8, "1:2/3" + std::string(15, ' ') + "         10 " + blank + " " + blank +
                " ...........\n"},
        {15, "1:2/3" + std::string(15, ' ') +
                 "       1024          0          2 ...........\n"},
        {16, "1:2/3" + std::string(15, ' ') +
                 "       1024          0          2 N.D........\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        EXPECT_EQ(row_of(full.substr(0, r.len)), r.expect);
    }
    // Every cut, each in an exactly sized allocation, against printf: the
    // texts the cut keeps (a text cut short shows what is left of it), the
    // missing ones empty, a missing or cut flags text read as far as it goes.
    for (size_t len = 0; len <= full.size(); len++) {
        SCOPED_TRACE(len);
        const std::string cut = full.substr(0, len);
        std::vector<std::string> fields;
        for (size_t pos = 0; pos < cut.size() && fields.size() < 5;) {
            size_t end = std::min(cut.find('\0', pos), cut.size());
            fields.push_back(cut.substr(pos, end - pos));
            pos = end + 1;
        }
        fields.resize(5);
        long flags = std::strtol(fields[4].c_str(), nullptr, 10);
        char column[12] = "...........";
        for (int b = 0; b < 11; b++)
            if ((flags >> b & 1) != 0)
                column[b] = "NHDCIRUdrxw"[b];
        char expect[200];
        std::snprintf(expect, sizeof expect, "%-20s %10s %10s %10s %11s\n", fields[0].c_str(),
                      fields[1].c_str(), fields[2].c_str(), fields[3].c_str(), column);
        EXPECT_EQ(row_of(cut), expect);
    }
}

TEST(display_test, node_info_with_work_time_line)
{
    const std::string seven_texts = bytes("2:345/6\0" "Station\0" "Sample Town\0" "Sysop Name\0"
                                        "7-000-0000000\0" "CM,XA\0" "33600\0");
    const std::string seven_lines_before_speed = "Address: 2:345/6\n"
                                                 "Station: Station\n"
                                                 "  Place: Sample Town\n"
                                                 "  Sysop: Sysop Name\n"
                                                 "  Phone: 7-000-0000000\n"
                                                 "  Flags: CM,XA\n";
    EXPECT_EQ(info_of(seven_texts),
              seven_lines_before_speed + " WkTime: 00:00-24:00\n" + "  Speed: 33600\n");
    // More than seven texts show the first seven.
    EXPECT_EQ(info_of(seven_texts + bytes("extra\0more\0")),
              seven_lines_before_speed + " WkTime: 00:00-24:00\n" + "  Speed: 33600\n");
    // The last text may run to the payload's end.
    EXPECT_EQ(info_of(seven_texts.substr(0, seven_texts.size() - 1)),
              seven_lines_before_speed + " WkTime: 00:00-24:00\n" + "  Speed: 33600\n");
}

TEST(display_test, node_info_stops_early)
{
    struct row {
        const char *name;
        std::string payload;
        std::string expect;
    } rows[] = {
        {"no work-time flag", bytes("1:2/3\0S\0P\0Y\0N\0XA,V34\0" "9600\0"),
         "Address: 1:2/3\nStation: S\n  Place: P\n  Sysop: Y\n  Phone: N\n"
         "  Flags: XA,V34\n  Speed: 9600\n"},
        {"three texts", bytes("1:2/3\0S\0P\0"),
         "Address: 1:2/3\nStation: S\n  Place: P\n"},
        {"unterminated flags", bytes("1:2/3\0S\0P\0Y\0N\0XA,C"),
         "Address: 1:2/3\nStation: S\n  Place: P\n  Sysop: Y\n  Phone: N\n  Flags: XA,C\n"},
        {"flags cut inside a flag", bytes("1:2/3\0S\0P\0Y\0N\0XA,CM"),
         "Address: 1:2/3\nStation: S\n  Place: P\n  Sysop: Y\n  Phone: N\n  Flags: XA,CM\n"
         " WkTime: 00:00-24:00\n"},
        {"empty text ends", bytes("1:2/3\0\0P\0"), "Address: 1:2/3\n"},
        {"empty first text", bytes("\0S\0"), ""},
        {"empty payload", std::string(), ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(info_of(r.payload), r.expect);
    }
}

// On a terminal the daemon's texts lose their control characters, by the
// rule of the locale; the padding, the flag column and the line ends stay.
TEST(display_test, masked_texts)
{
    const char *had = std::getenv("LC_ALL");
    const std::string saved = had != nullptr ? had : "";
    // Raw CSI, CSI in UTF-8, Cyrillic in UTF-8, a byte of an 8-bit page.
    const std::string hostile = "a\x1b[2J\rb\x7f\x9b\xc2\x9b\xd0\x9f\xe0";
    // Off a terminal, whatever the locale: the controls alone.
    const std::string plain = "a?[2J?b?\x9b\xc2\x9b\xd0\x9f\xe0";
    struct row {
        const char *locale; // not installed anywhere: its name decides
        std::string masked;
    } rows[] = {
        {"xx_YY.KOI8-R", "a?[2J?b??\xc2?\xd0?\xe0"},
        {"xx_YY.UTF-8", "a?[2J?b????\xd0\x9f?"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.locale);
        setenv("LC_ALL", r.locale, 1);
        forget_terminal_locale();
        EXPECT_EQ(row_of(hostile + bytes("\0" "1\0" "2\0" "\x07\0" "3\0"), true),
                  r.masked + std::string(20 - r.masked.size(), ' ') +
                      "          1          2          ? NH.........\n");
        EXPECT_EQ(info_of(bytes("1:2/3\0") + hostile + bytes("\0"), true),
                  "Address: 1:2/3\nStation: " + r.masked + "\n");
        EXPECT_EQ(row_of(hostile + bytes("\0" "1\0" "2\0" "\x07\0" "3\0"), false),
                  plain + std::string(20 - plain.size(), ' ') +
                      "          1          2          ? NH.........\n");
        EXPECT_EQ(info_of(bytes("1:2/3\0") + hostile + bytes("\0"), false),
                  "Address: 1:2/3\nStation: " + plain + "\n");
    }
    if (had != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    forget_terminal_locale();
}

// Off a terminal a control byte in any shown text of a row, at any place,
// shows as '?' and every other byte as it came; in the flags text, never
// shown, it changes nothing. The oracle is printf with the texts masked by
// hand, over texts that put the byte on either side of every 16-byte step.
TEST(display_test, controls_in_a_row_show_as_question_marks)
{
    const std::vector<size_t> sizes[] = {
        {1, 1, 1, 1}, {5, 4, 1, 1}, {14, 7, 1, 2}, {20, 10, 10, 10}};
    const int values[] = {0x01, 0x09, 0x0a, 0x0d, 0x1b, 0x1f, 0x7f, 0x20, 0x7e, 0x80, 0x9b, 0xff};
    for (const std::vector<size_t> &size : sizes) {
        for (size_t field = 0; field < 5; field++) {
            // In the flags text, after its digit, which strtol reads alone.
            size_t len = field < 4 ? size[field] : 2;
            for (size_t at = field < 4 ? 0 : 1; at < len; at++) {
                for (int value : values) {
                    std::string fields[5] = {std::string(size[0], 'a'), std::string(size[1], '1'),
                                            std::string(size[2], '2'), std::string(size[3], '3'),
                                            "5x"};
                    fields[field][at] = static_cast<char>(value);
                    std::string payload;
                    for (const std::string &t : fields)
                        payload += t + '\0';
                    std::string shown[4];
                    for (size_t i = 0; i < 4; i++) {
                        shown[i] = fields[i];
                        for (char &c : shown[i])
                            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                                c = '?';
                    }
                    char expect[200];
                    std::snprintf(expect, sizeof expect, "%-20s %10s %10s %10s %11s\n",
                                  shown[0].c_str(), shown[1].c_str(), shown[2].c_str(),
                                  shown[3].c_str(), "N.D........");
                    if (row_of(payload) != expect)
                        ADD_FAILURE() << "byte " << value << " at " << at << " of text " << field
                                      << " in " << size[0] << "," << size[1] << "," << size[2]
                                      << "," << size[3] << ": " << row_of(payload);
                }
            }
        }
    }
}

} // namespace
