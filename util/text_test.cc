// SPDX-License-Identifier: BSD-2-Clause
#include "util/text.h"

#include "util/bounded.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


namespace {

// Every byte from 0x01 to 0xFF, in order, then the terminator.
std::string all_bytes()
{
    std::string s;
    for (int c = 1; c < 256; c++)
        s += static_cast<char>(c);
    return s;
}

TEST(text_test, case_maps_touch_only_ascii_letters_in_c_locale)
{
    std::setlocale(LC_CTYPE, "C");
    std::string lower = all_bytes();
    std::string upper = all_bytes();
    text_lower(&lower[0]);
    text_upper(&upper[0]);
    for (int c = 1; c < 256; c++) {
        SCOPED_TRACE(c);
        int want_lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        int want_upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        EXPECT_EQ(static_cast<unsigned char>(lower[c - 1]), want_lower);
        EXPECT_EQ(static_cast<unsigned char>(upper[c - 1]), want_upper);
    }
    text_lower(nullptr);
    text_upper(nullptr);
}

// In an 8-bit locale the C library maps and classifies bytes above 0x7F;
// the helpers must still leave them alone: in Latin-1, and in DOS Cyrillic,
// where 0x80 itself is a capital letter. Those built for the tests (into
// TCMD_TEST_LOCALES) where they were, else the machine's; skipped where
// there is none.
TEST(text_test, high_bytes_ignored_in_8bit_locales)
{
    const std::vector<std::vector<const char *>> kinds = {
        {"en_US.ISO-8859-1", "en_US.ISO8859-1", "de_DE.ISO8859-1", "de_DE.ISO-8859-1",
         "en_US.iso88591", "de_DE.iso88591"},
        {"ru_RU.IBM866", "ru_RU.CP866", "ru_RU.cp866"},
    };
    std::string high;
    for (int c = 0x80; c < 256; c++)
        high += static_cast<char>(c);
    int tried = 0;
    for (const auto &names : kinds) {
        const char *found = nullptr;
        for (const char *name : names) {
            std::string built = std::string(TCMD_TEST_LOCALES) + "/" + name + "/LC_CTYPE";
            if (access(built.c_str(), R_OK) == 0)
                setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
            else
                unsetenv("LOCPATH");
            if (std::setlocale(LC_CTYPE, name) != nullptr) {
                found = name;
                break;
            }
        }
        unsetenv("LOCPATH");
        bool maps_high = false;
        for (int c = 0x80; found != nullptr && c < 256; c++)
            if (std::tolower(c) != c || std::toupper(c) != c || std::isspace(c))
                maps_high = true;
        if (!maps_high)
            continue;
        tried++;
        SCOPED_TRACE(found);
        std::string s = high;
        text_lower(&s[0]);
        EXPECT_EQ(s, high);
        text_upper(&s[0]);
        EXPECT_EQ(s, high);
        EXPECT_EQ(text_skip_space(high.c_str()), high.c_str());
        text_strip_space(&s[0]);
        EXPECT_EQ(std::strlen(s.c_str()), high.size());
    }
    std::setlocale(LC_CTYPE, "C");
    if (tried == 0)
        GTEST_SKIP() << "no 8-bit locale that maps bytes above 0x7F";
}

TEST(text_test, replace_char_scans_to_the_original_end)
{
    char commas[] = "a,b,c";
    text_replace_char(commas, ',', '\0');
    EXPECT_STREQ(commas, "a");
    EXPECT_EQ(std::memcmp(commas, "a\0b\0c\0", 6), 0);

    char semis[] = ",a,b,c,";
    text_replace_char(semis, ',', ';');
    EXPECT_STREQ(semis, ";a;b;c;"); // the first and the last byte too

    // The terminator is not part of the text: NUL matches nothing.
    char plain[] = "abc\0z";
    text_replace_char(plain, '\0', 'x');
    EXPECT_EQ(std::memcmp(plain, "abc\0z", 6), 0);

    text_replace_char(nullptr, ',', ';');
}

TEST(text_test, chop_stays_inside_the_text)
{
    struct row {
        uint32_t count;
        const char *expect; // the four bytes of "abc" and its terminator
    } rows[] = {
        {0, "abc\0"}, {1, "ab\0\0"}, {2, "a\0\0\0"}, {3, "\0\0\0\0"}, {4, "\0\0\0\0"},
        {1000, "\0\0\0\0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.count);
        // Guard bytes on both sides catch a write outside the text.
        char buf[12];
        std::memset(buf, 'g', sizeof buf);
        std::memcpy(buf + 4, "abc", 4);
        text_chop(buf + 4, r.count);
        EXPECT_EQ(std::string(buf, 4), "gggg");
        EXPECT_EQ(std::memcmp(buf + 4, r.expect, 4), 0);
        EXPECT_EQ(std::string(buf + 8, 4), "gggg");
    }
    text_chop(nullptr, 3);
}

TEST(text_test, strip_char_keeps_the_first_character)
{
    struct row {
        const char *text;
        int result;
        const char *expect;
    } rows[] = {
        {"xxx", 0, "x"}, {"abc", 2, "abc"}, {"abxx", 1, "ab"}, {"", -1, ""},
        {"x", 0, "x"},   {"xax", 1, "xa"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        char buf[8];
        xstrlcpy(buf, r.text, sizeof buf);
        EXPECT_EQ(text_strip_char(buf, 'x'), r.result);
        EXPECT_STREQ(buf, r.expect);
    }
}

TEST(text_test, white_space_skipped_and_stripped)
{
    struct row {
        const char *text;
        size_t skip; // offset of the first byte that is not white space
        const char *stripped;
    } rows[] = {
        {" \t \t", 4, ""},
        {"", 0, ""},
        {" \t a b\r\n\v\f", 3, " \t a b"},
        {"ab", 0, "ab"},
        // Bytes 0x85 and 0xA0 are white space in some 8-bit locales.
        {"\xa0x\x85", 0, "\xa0x\x85"},
        {" \xa0 ", 1, " \xa0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(text_skip_space(r.text), r.text + r.skip);
        char buf[16];
        xstrlcpy(buf, r.text, sizeof buf);
        text_strip_space(buf);
        EXPECT_STREQ(buf, r.stripped);
    }
    EXPECT_EQ(text_skip_space(nullptr), nullptr);
    text_strip_space(nullptr);
}

TEST(text_test, slot_append_grows_the_slot)
{
    char *slot = nullptr;
    EXPECT_EQ(slot_append(&slot, nullptr), nullptr);
    EXPECT_EQ(slot, nullptr);

    const char *ab = "ab";
    char *copy = slot_append(&slot, ab);
    EXPECT_EQ(copy, slot);
    EXPECT_NE(slot, ab);
    EXPECT_STREQ(slot, "ab");

    EXPECT_EQ(slot_append(&slot, nullptr), copy);
    EXPECT_STREQ(slot, "ab");

    // Exactly 5 bytes are allocated: asan reports any write beyond them.
    EXPECT_STREQ(slot_append(&slot, "cd"), "abcd");
    EXPECT_STREQ(slot, "abcd");
    EXPECT_STREQ(slot_append(&slot, ""), "abcd");
    std::free(slot);
}

TEST(text_test, slot_assign_replaces_or_empties)
{
    char *slot = nullptr;
    EXPECT_STREQ(slot_assign(&slot, "old"), "old");
    // The old copy is freed: the leak checker reports it otherwise.
    char *fresh = slot_assign(&slot, "new");
    EXPECT_EQ(fresh, slot);
    EXPECT_STREQ(slot, "new");

    EXPECT_STREQ(slot_assign(&slot, slot), "new");

    EXPECT_EQ(slot_assign(&slot, nullptr), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(slot_assign(&slot, nullptr), nullptr);
}

// text_cut into a buffer of exactly the room it may use, with guard bytes
// behind it that must stay as they were.
std::string cut(const std::string &text, size_t max)
{
    std::vector<char> out(max + cut_mark_room + 8, '#');
    size_t n = text_cut(out.data(), text.data(), text.size(), max);
    EXPECT_EQ(std::string(out.begin() + static_cast<long>(max + cut_mark_room), out.end()),
              std::string(8, '#'));
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

// The oracle: the text is built from characters of known lengths, so the
// places where a character begins are known without decoding anything.
TEST(text_test, cut_ends_between_characters)
{
    const std::string chars[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string text;
    std::vector<size_t> starts; // where each character begins, then the end
    for (int i = 0; i < 12; i++) {
        starts.push_back(text.size());
        text += chars[i % 4];
    }
    starts.push_back(text.size());
    for (size_t max = 0; max <= text.size() + 2; max++) {
        SCOPED_TRACE(max);
        size_t kept = 0;
        for (size_t b : starts)
            if (b <= max)
                kept = b;
        EXPECT_EQ(cut(text, max), max >= text.size() ? text : text.substr(0, kept) + "...");
    }
}

TEST(text_test, cut_of_texts_that_are_not_utf8)
{
    struct row {
        std::string text;
        size_t max;
        std::string want;
    } rows[] = {
        {"abcdef", 6, "abcdef"},                  // fits exactly: no mark
        {"abcdef", 3, "abc..."},                  // ASCII: cut where asked
        {"", 0, ""},
        {"a", 0, "..."},                          // nothing fits but the mark
        {std::string(8, '\x80'), 6, std::string(3, '\x80') + "..."}, // at most three less
        {"ab\xe9\xe9\xe9", 3, "ab\xe9..."},     // Latin-1 letters are no continuation bytes
        {"\xc3\xa9", 1, "..."},                   // not even the first character fits
        {std::string("a\0b", 3), 2, std::string("a\0...", 5)}, // bytes, not a terminated text
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text.size());
        SCOPED_TRACE(r.max);
        EXPECT_EQ(cut(r.text, r.max), r.want);
    }
}

} // namespace
