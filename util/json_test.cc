// SPDX-License-Identifier: BSD-2-Clause
#include "util/json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The whole text at once, into a buffer of exactly its worst case, so that
// a write past it is a sanitizer's fault.
std::string whole(const std::string &text)
{
    std::vector<char> out(json_text_room(text.size()));
    size_t n = json_text(out.data(), text.data(), text.size());
    EXPECT_LE(n, out.size());
    return std::string(out.data(), n);
}

// The same text a piece of at most room bytes at a time.
std::string in_pieces(const std::string &text, size_t room)
{
    json_text_state st = json_text_begin(text.data(), text.size());
    std::string all;
    std::vector<char> out(room);
    while (!st.done) {
        size_t n = json_text_next(st, out.data(), room);
        EXPECT_LE(n, room);
        if (n == 0) {
            ADD_FAILURE() << "no progress with room " << room;
            break;
        }
        all.append(out.data(), n);
    }
    EXPECT_EQ(json_text_next(st, out.data(), room), 0u);
    return all;
}

std::string escaped(int c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
    return buf;
}

TEST(json_test, every_ascii_byte_in_a_string)
{
    for (int c = 0; c < 0x80; c++) {
        SCOPED_TRACE(c);
        std::string want;
        switch (c) {
        case '"': want = "\\\""; break;
        case '\\': want = "\\\\"; break;
        case 0x08: want = "\\b"; break;
        case 0x09: want = "\\t"; break;
        case 0x0a: want = "\\n"; break;
        case 0x0c: want = "\\f"; break;
        case 0x0d: want = "\\r"; break;
        default: want = c < 0x20 || c == 0x7f ? escaped(c) : std::string(1, static_cast<char>(c));
        }
        EXPECT_EQ(whole("a" + std::string(1, static_cast<char>(c)) + "b"), "\"a" + want + "b\"");
    }
}

struct row {
    const char *name;
    std::string text, json;
};

const row rows[] = {
    {"empty", "", "\"\""},
    {"printable ASCII", "2:5020/1 Sysop's BBS", "\"2:5020/1 Sysop's BBS\""},
    {"a line end that could forge a row", "1\n9:9/9 0 0",
     "\"1\\n9:9/9 0 0\""},
    {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
    {"ESC sequence", "\x1b[2J", "\"\\u001b[2J\""},
    {"UTF-8 Cyrillic stays", "\xd0\x9f\xd1\x80\xd0\xb8", "\"\xd0\x9f\xd1\x80\xd0\xb8\""},
    {"three and four bytes stay", "\xe2\x82\xac\xf0\x9f\x98\x80",
     "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
    {"last code points stay", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf",
     "\"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\""},
    {"C1 in UTF-8, first and last", "\xc2\x80" "a\xc2\x9f", "\"\\u0080a\\u009f\""},
    {"just past C1 stays", "\xc2\xa0", "\"\xc2\xa0\""},
    {"U+2028 and U+2029", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "\"a\\u2028b\\u2029\""},
    {"neighbours of U+2028 stay", "\xe2\x80\xa7\xe2\x80\xaf", "\"\xe2\x80\xa7\xe2\x80\xaf\""},
    {"bidi: U+061C", "\xd8\x9c", "\"\\u061c\""},
    {"bidi: U+200E, U+200F", "\xe2\x80\x8e\xe2\x80\x8f", "\"\\u200e\\u200f\""},
    {"bidi: U+202A-U+202E",
     "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
     "\"\\u202a\\u202b\\u202c\\u202d\\u202e\""},
    {"bidi: U+2066-U+2069",
     "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
     "\"\\u2066\\u2067\\u2068\\u2069\""},
    {"neighbours of the bidi controls stay", "\xd8\x9b\xe2\x80\x8d\xe2\x81\xa5\xe2\x81\xaa",
     "\"\xd8\x9b\xe2\x80\x8d\xe2\x81\xa5\xe2\x81\xaa\""},
    // Not UTF-8: the bytes, every one.
    {"raw C1 byte", "a\x85", "[97,133]"},
    {"overlong slash", "\xc0\xaf", "[192,175]"},
    {"overlong three bytes", "\xe0\x9f\xbf", "[224,159,191]"},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", "[240,143,191,191]"},
    {"overlong NUL", "\xc0\x80", "[192,128]"},
    {"surrogate", "\xed\xa0\x80", "[237,160,128]"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "[244,144,128,128]"},
    {"stray continuation", "\x80", "[128]"},
    {"cut at the end", "a\xf0\x9f\x98", "[97,240,159,152]"},
    {"cut before ASCII", "\xe2\x82" "a", "[226,130,97]"},
    {"0xFF", "\xff", "[255]"},
    {"CP866 text", "\x8f\xe0\xa8\xa2\xa5\xe2", "[143,224,168,162,165,226]"},
    {"controls in an array are numbers", std::string("\x8f\0\n\"", 4), "[143,0,10,34]"},
    {"numbers where a digit is added", "\xff\x09\x0a\x63\x64\xc7\xc8", "[255,9,10,99,100,199,200]"},
    // CP866 for a word that happens to be well-formed UTF-8 is a string.
    {"CP866 that is UTF-8", "\xe2\xa5\xab", "\"\xe2\xa5\xab\""},
};

TEST(json_test, texts)
{
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(whole(r.text), r.json);
        EXPECT_EQ(json_is_string(r.text.data(), r.text.size()), r.json[0] == '"');
    }
}

TEST(json_test, pieces_of_any_room_make_the_whole)
{
    std::vector<std::string> texts;
    for (const row &r : rows)
        texts.push_back(r.text);
    std::string mixed;
    for (const row &r : rows)
        if (r.json[0] == '"')
            mixed += r.text;
    texts.push_back(mixed);
    texts.push_back(mixed + "\xff");
    for (const std::string &text : texts) {
        SCOPED_TRACE(whole(text));
        for (size_t room = json_piece_min; room < 64; room++) {
            SCOPED_TRACE(room);
            EXPECT_EQ(in_pieces(text, room), whole(text));
        }
    }
}

TEST(json_test, a_reply_of_control_bytes_takes_the_worst_case)
{
    // A reply's text of 2,040 controls: six times its length, in pieces of
    // the output block's largest room.
    std::string text(2040, '\x01');
    std::string want = "\"";
    for (size_t i = 0; i < text.size(); i++)
        want += "\\u0001";
    want += "\"";
    EXPECT_EQ(want.size(), json_text_room(text.size()));
    EXPECT_EQ(whole(text), want);
    EXPECT_EQ(in_pieces(text, 4096), want);

    std::string high(2040, '\xff');
    std::string bytes = "[255";
    for (size_t i = 1; i < high.size(); i++)
        bytes += ",255";
    bytes += "]";
    EXPECT_EQ(whole(high), bytes);
    EXPECT_EQ(in_pieces(high, 4096), bytes);
}

TEST(json_test, integers_and_booleans)
{
    struct {
        long long value;
        const char *json;
    } ints[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {2047, "2047"},
        {255, "255"},
        {LLONG_MAX, "9223372036854775807"},
        {LLONG_MIN, "-9223372036854775808"},
    };
    for (const auto &r : ints) {
        SCOPED_TRACE(r.json);
        char buf[json_int_max];
        EXPECT_EQ(std::string(buf, json_int(buf, r.value)), r.json);
    }
    char buf[json_int_max];
    EXPECT_EQ(std::string(buf, json_uint(buf, ULLONG_MAX)), std::to_string(ULLONG_MAX));
    EXPECT_EQ(std::string(buf, json_uint(buf, 100000)), "100000");
    EXPECT_EQ(std::string(buf, json_bool(buf, true)), "true");
    EXPECT_EQ(std::string(buf, json_bool(buf, false)), "false");
}

TEST(json_test, an_object_from_its_members)
{
    char buf[128];
    char *p = json_open(buf, "reply");
    p = json_name(p, "status");
    p = json_int(p, 3);
    p = json_name(p, "complete");
    p = json_bool(p, false);
    p = json_name(p, "text");
    p += json_text(p, "no\tway", 6);
    p = json_close(p);
    EXPECT_EQ(std::string(buf, p),
              "{\"type\":\"reply\",\"status\":3,\"complete\":false,\"text\":\"no\\tway\"}\n");
}

} // namespace
