// SPDX-License-Identifier: BSD-2-Clause
#include "util/terminal.h"

#include <gtest/gtest.h>

#include "tests/test_locale.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(terminal_test, mask_controls_leaves_printable_and_8bit_bytes)
{
    std::string all;
    for (int c = 0; c < 256; c++)
        all += static_cast<char>(c);
    std::string shown = all;
    mask_controls(&shown[0], shown.size());
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        char want = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
        EXPECT_EQ(shown[static_cast<size_t>(c)], want);
    }
}

// One byte of each value at each place of texts of every length across a
// few vectors, among bytes that are no controls (NUL, blank, tilde, 0x80,
// 0xFF), each text in an allocation of exactly its size, so that the
// sanitizer sees a read past either end.
TEST(terminal_test, holds_controls_finds_each_one_anywhere)
{
    const unsigned char others[] = {0x00, 0x20, 0x7e, 0x80, 0xff};
    for (size_t len = 0; len <= 50; len++) {
        for (unsigned char other : others) {
            const std::vector<unsigned char> plain(len, other);
            EXPECT_FALSE(holds_controls(plain.data(), len)) << len << " " << int{other};
            for (size_t at = 0; at < len; at++) {
                std::vector<unsigned char> text = plain;
                for (int c = 1; c < 256; c++) {
                    text[at] = static_cast<unsigned char>(c);
                    bool control = c < 0x20 || c == 0x7f;
                    if (holds_controls(text.data(), len) != control)
                        ADD_FAILURE() << "byte " << c << " at " << at << " of " << len << " among "
                                      << int{other};
                }
            }
        }
    }
}

const terminal_charset utf8_rule{true, false, {}};
const terminal_charset c1_rule{false, false, {}};

std::string masked(std::string text, const terminal_charset &cs)
{
    mask_terminal_text(&text[0], text.size(), cs);
    return text;
}

std::string masked(std::string text, bool utf8)
{
    return masked(std::move(text), utf8 ? utf8_rule : c1_rule);
}

TEST(terminal_test, rule_for_utf8_and_8bit_locales)
{
    struct row {
        const char *name;
        std::string text, utf8, eight_bit;
    } rows[] = {
        {"printable ASCII", "Sysop 1:2/3", "Sysop 1:2/3", "Sysop 1:2/3"},
        {"C0 and DEL", std::string("a\x1b[2J\r\n\x07\x7f\0b", 11), "a?[2J?????b", "a?[2J?????b"},
        {"raw C1", "a\x85\x9b" "b", "a??b", "a??b"},
        {"UTF-8 C1, first and last", "\xc2\x80" "a\xc2\x9f", "??a??", "\xc2?a\xc2?"},
        {"UTF-8 just past C1", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
        {"UTF-8 Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8", "\xd0\x9f\xd1\x80\xd0\xb8",
         "\xd0?\xd1?\xd0\xb8"},
        {"three and four bytes", "\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xe2?\xac\xf0???"},
        {"last code points", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf",
         "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\xed?\xbf\xee??\xf4?\xbf\xbf"},
        {"stray continuation bytes", "a\x80\xbf" "b", "a??b", "a?\xbf" "b"},
        {"ill-formed: a lead without its continuation", "\xe2\x28\xa1", "?(?", "\xe2(\xa1"},
        {"ill-formed: a lead then a new sequence", "\xe2\xc3\xa9", "?\xc3\xa9", "\xe2\xc3\xa9"},
        {"overlong", "\xc0\xaf\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf", "???????????",
         "\xc0\xaf\xc1\xbf\xe0?\xbf\xf0?\xbf\xbf"},
        {"overlong C0 control", "\xc0\x9b", "??", "\xc0?"},
        {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", "??????", "\xed\xa0?\xed\xbf\xbf"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80\xff", "?????????",
         "\xf4???\xf5???\xff"},
        {"cut at the end", "a\xf0\x9f\x98", "a???", "a\xf0??"},
        {"cut before ASCII", "\xe2\x82" "a", "??a", "\xe2?a"},
        {"8-bit code page bytes", "\xa0\xe0\xef\xf0\xff", "?????", "\xa0\xe0\xef\xf0\xff"},
        // The bidirectional controls, each between letters, then their
        // neighbours, which stay.
        {"U+061C", "a\xd8\x9c" "b", "a??b", "a\xd8?b"},
        {"U+200E, U+200F", "\xe2\x80\x8e" "a\xe2\x80\x8f", "???a???", "\xe2??a\xe2??"},
        {"U+202A-U+202E", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "???????????????", "\xe2?\xaa\xe2?\xab\xe2?\xac\xe2?\xad\xe2?\xae"},
        {"U+2066-U+2069", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????????????",
         "\xe2?\xa6\xe2?\xa7\xe2?\xa8\xe2?\xa9"},
        {"next to them: U+061B, U+061D, U+200D, U+2010, U+2029, U+202F, U+2065, U+206A",
         "\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xd8?\xd8?\xe2??\xe2??\xe2?\xa9\xe2?\xaf\xe2?\xa5\xe2?\xaa"},
        {"cut U+202E", "a\xe2\x80", "a??", "a\xe2?"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(masked(r.text, true), r.utf8);
        EXPECT_EQ(masked(r.text, false), r.eight_bit);
    }
}

// Only len bytes are the text: a sequence cut there is cut, even when the
// bytes behind it in memory would complete it.
TEST(terminal_test, sequence_cut_at_the_length_ignores_what_follows)
{
    char buf[] = "a\xe2\x80\xae" "b";
    mask_terminal_text(buf, 3, utf8_rule);
    EXPECT_EQ(std::string(buf, 5), "a??\xae" "b");
}

TEST(terminal_test, every_single_byte)
{
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        std::string one(1, static_cast<char>(c));
        bool control = c < 0x20 || c == 0x7f;
        // Alone, no byte from 0x80 up is well-formed UTF-8.
        EXPECT_EQ(masked(one, true), control || c >= 0x80 ? "?" : one);
        EXPECT_EQ(masked(one, false), control || (c >= 0x80 && c < 0xa0) ? "?" : one);
    }
}

TEST(terminal_test, eight_bit_locale_by_its_classes)
{
    // Odd bytes from 0x80 printable, and 0x80 itself.
    terminal_charset odd{false, true, {}};
    for (unsigned char &bits : odd.printable)
        bits = 0xaa;
    odd.printable[0] |= 1;
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        std::string one(1, static_cast<char>(c));
        bool shown = c >= 0x80 ? c == 0x80 || c % 2 == 1 : c >= 0x20 && c != 0x7f;
        EXPECT_EQ(masked(one, odd), shown ? one : "?");
    }
    // Byte for byte, whatever a UTF-8 reading would make of them.
    EXPECT_EQ(masked("\x1b\x80\x81\x82\xc2\x9b\xe2\x80\xae" "a", odd), "?\x80\x81??\x9b?\x80?a");
}

TEST(terminal_test, names_that_say_utf8)
{
    for (const char *yes : {"C.UTF-8", "C.utf8", "en_US.Utf-8", "xx_YY.UTF8", "uTf-8", "de_DE.utf8@euro"})
        EXPECT_TRUE(names_utf8(yes)) << yes;
    for (const char *no : {"C", "POSIX", "ANSI_X3.4-1968", "ru_RU.KOI8-R", "ru_RU.CP866", "UTF",
                           "utf-", "utf_8", "UTF-16", "ut8", ""})
        EXPECT_FALSE(names_utf8(no)) << no;
    EXPECT_FALSE(names_utf8(nullptr));
}

// Sets the locale variables for one test and puts them back after.
class locale_env : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; i++) {
            const char *v = std::getenv(vars[i]);
            had[i] = v != nullptr;
            saved[i] = v != nullptr ? v : "";
        }
        forget_terminal_locale();
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; i++) {
            if (had[i])
                setenv(vars[i], saved[i].c_str(), 1);
            else
                unsetenv(vars[i]);
        }
        forget_terminal_locale();
    }
    // LC_ALL, LC_CTYPE, LANG; null: unset.
    void set(const char *all, const char *ctype, const char *lang)
    {
        const char *values[3] = {all, ctype, lang};
        for (int i = 0; i < 3; i++) {
            if (values[i] != nullptr)
                setenv(vars[i], values[i], 1);
            else
                unsetenv(vars[i]);
        }
        forget_terminal_locale();
    }
    // The last, LOCPATH, is set by the tests that need it.
    const char *const vars[4] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
    bool had[4] = {};
    std::string saved[4];
};

bool installed(const char *name)
{
    bool ok = std::setlocale(LC_CTYPE, name) != nullptr;
    std::setlocale(LC_CTYPE, "C");
    return ok;
}

TEST_F(locale_env, locale_not_installed_goes_by_its_name)
{
    struct row {
        const char *all, *ctype, *lang;
        bool utf8;
    } rows[] = {
        {"xx_YY.UTF-8", nullptr, nullptr, true},
        {"xx_YY.utf8", "C", "C", true},
        {"xx_YY.ISO-8859-5", nullptr, "xx_YY.UTF-8", false},
        {"", "xx_YY.KOI8-R", "xx_YY.UTF-8", false},
        {"", "", "xx_YY.utf8", true},
        {nullptr, nullptr, "xx_YY.CP866", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.all ? r.all : "-") + " " + (r.ctype ? r.ctype : "-") + " " +
                     (r.lang ? r.lang : "-"));
        set(r.all, r.ctype, r.lang);
        EXPECT_EQ(terminal_locale().utf8, r.utf8);
        EXPECT_FALSE(terminal_locale().by_classes);
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    }
}


TEST_F(locale_env, installed_locale_goes_by_its_codeset)
{
    // The C.UTF-8 built for the tests where it was, else the machine's.
    std::string why;
    if (test_locale("C.UTF-8", &why))
        setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    set("C", nullptr, "xx_YY.UTF-8");
    EXPECT_FALSE(terminal_locale().utf8);
    // The C locale keeps the rule for a code page it cannot name.
    EXPECT_FALSE(terminal_locale().by_classes);
    for (const char *name : {"C.UTF-8", "C.utf8"}) {
        if (!installed(name))
            continue;
        set(name, nullptr, nullptr);
        EXPECT_TRUE(terminal_locale().utf8) << name;
        EXPECT_FALSE(terminal_locale().by_classes) << name;
        // The question leaves the program in the locale it had.
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    }
}

// A program of the library's that runs in a locale of its own keeps it:
// the question puts back the locale the program had, not the C locale.
TEST_F(locale_env, the_question_puts_back_the_programs_own_locale)
{
    std::string why;
    if (test_locale("C.UTF-8", &why))
        setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    if (!installed("C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale: " << why;
    const char *own = std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_NE(own, nullptr);
    const std::string before = own;
    set("C.UTF-8", nullptr, nullptr); // what the question itself sets for a while
    EXPECT_TRUE(terminal_locale().utf8);
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), before);
    std::setlocale(LC_CTYPE, "C");
}

TEST_F(locale_env, installed_8bit_locale_goes_by_its_classes)
{
    // From the character sets' own tables: IBM866 and KOI8-R give every
    // byte from 0x80 a letter, a box drawing piece or a sign; ISO 8859 has
    // the C1 controls at 0x80-0x9F, and ISO-8859-7 leaves 0xAE, 0xD2 and
    // 0xFF unassigned.
    struct row {
        const char *name;
        bool (*printable)(int c);
    } rows[] = {
        {"ru_RU.IBM866", [](int) { return true; }},
        {"ru_RU.KOI8-R", [](int) { return true; }},
        {"ru_RU.ISO-8859-5", [](int c) { return c >= 0xa0; }},
        {"el_GR.ISO-8859-7", [](int c) { return c >= 0xa0 && c != 0xae && c != 0xd2 && c != 0xff; }},
    };
    std::string skipped;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string why;
        if (!test_locale(r.name, &why)) {
            skipped += std::string(skipped.empty() ? "" : "; ") + r.name + ": " + why;
            continue;
        }
        set(r.name, nullptr, nullptr);
        setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
        forget_terminal_locale();
        const terminal_charset &cs = terminal_locale();
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
        EXPECT_FALSE(cs.utf8);
        ASSERT_TRUE(cs.by_classes);
        for (int c = 0x80; c < 256; c++) {
            std::string one(1, static_cast<char>(c));
            EXPECT_EQ(masked(one, cs), r.printable(c) ? one : "?") << c;
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// In a multibyte locale that is not UTF-8, each character is read by the
// locale itself: whole when printable, every byte of anything else masked.
// The bytes are the character sets' own (as Python's codecs write them):
// EUC-JP's half-width katakana behind SS2 (0x8E) and JIS X 0212 behind SS3
// (0x8F); GB18030's four-byte sequences; GBK, which has none of those.
TEST_F(locale_env, installed_multibyte_locale_reads_whole_characters)
{
    const std::string katakana_and_kanji = "\x8e\xc3\x8e\xbd\x8e\xc4\xc5\xec\xb5\xfe\xc5\xd4";
    struct row {
        const char *locale;
        const char *name;
        std::string text, shown;
    } rows[] = {
        {"ja_JP.EUC-JP", "SS2 katakana, then kanji", katakana_and_kanji, katakana_and_kanji},
        {"ja_JP.EUC-JP", "SS3 JIS X 0212", "a\x8f\xb0\xa1z", "a\x8f\xb0\xa1z"},
        {"ja_JP.EUC-JP", "SS2 before no katakana", "\x8e" "A\xc5\xec", "?A\xc5\xec"},
        {"ja_JP.EUC-JP", "a C1 byte alone", "\x85\xc5\xec", "?\xc5\xec"},
        {"ja_JP.EUC-JP", "cut at the end", "\xc5\xec\x8f\xb0", "\xc5\xec??"},
        {"ja_JP.EUC-JP", "controls", "\x1b[2J\xc5\xec\r", "?[2J\xc5\xec?"},
        {"zh_CN.GB18030", "two bytes, a trail in ASCII's range", "\x81\x40\x96\x7c",
         "\x81\x40\x96\x7c"},
        {"zh_CN.GB18030", "four bytes", "\x94\x39\xfc\x36", "\x94\x39\xfc\x36"},
        {"zh_CN.GB18030", "U+202E, a bidirectional control", "a\x81\x36\xa7\x31" "b", "a????b"},
        {"zh_CN.GB18030", "U+0085, a C1 control", "\x81\x30\x81\x35", "????"},
        {"zh_CN.GB18030", "four bytes cut short", "\x96\x7c\x81\x30", "\x96\x7c??"},
        {"zh_CN.GB18030", "a lead byte before DEL", "\x81\x7f" "a", "??a"},
        {"zh_CN.GBK", "two bytes", "\x81\x40\x96\x7c", "\x81\x40\x96\x7c"},
        {"zh_CN.GBK", "no four bytes", "\x81\x36\xa7\x31", "?6?1"},
    };
    std::string skipped;
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.name);
        std::string why;
        if (!test_locale(r.locale, &why)) {
            if (skipped.find(r.locale) == std::string::npos)
                skipped += std::string(skipped.empty() ? "" : "; ") + r.locale + ": " + why;
            continue;
        }
        set(r.locale, nullptr, nullptr);
        setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
        forget_terminal_locale();
        const terminal_charset &cs = terminal_locale();
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
        EXPECT_FALSE(cs.utf8);
        EXPECT_FALSE(cs.by_classes);
        ASSERT_TRUE(cs.multibyte);
        EXPECT_FALSE(cs.stateful);
        EXPECT_EQ(masked(r.text, cs), r.shown);
        std::string text = r.text;
        mask_for_terminal(&text[0], text.size());
        EXPECT_EQ(text, r.shown);
        // What the rule shows, it shows again unchanged.
        EXPECT_EQ(masked(r.shown, cs), r.shown);
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A stateful locale, or one there is no locale_t of, gets no byte from
// 0x80 up and no ESC, SO or SI: nothing can shift the terminal.
TEST(terminal_test, stateful_multibyte_locale_gets_ascii_alone)
{
    terminal_charset stateful;
    stateful.multibyte = true;
    stateful.stateful = true;
    terminal_charset unread;
    unread.multibyte = true;
    const std::string text = "a\x1b$B$\"\x1b(Bb\x0e\xa4\xa2\x0f\x8e\xc3";
    for (const terminal_charset *cs : {&stateful, &unread})
        EXPECT_EQ(masked(text, *cs), "a?$B$\"?(Bb??????");
}

// Stateful, though the locale could read the bytes: the shift state alone
// keeps every byte from 0x80 up from the terminal.
TEST_F(locale_env, stateful_locale_that_could_be_read_gets_ascii_alone)
{
    std::string why;
    if (!test_locale("ja_JP.EUC-JP", &why))
        GTEST_SKIP() << why;
    setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    terminal_charset cs;
    cs.multibyte = true;
    cs.stateful = true;
    cs.locale = "ja_JP.EUC-JP";
    // Hiragana and half-width katakana, each printable there.
    EXPECT_EQ(masked("a\xa4\xa2\x8e\xc3" "b", cs), "a????b");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST_F(locale_env, locale_asked_only_for_bytes_from_0x80)
{
    set("xx_YY.UTF-8", nullptr, nullptr);
    std::string ascii = "a\x1b" "b";
    mask_for_terminal(&ascii[0], ascii.size());
    EXPECT_EQ(ascii, "a?b");
    // Not asked yet, so the locale set now is the one that counts.
    setenv("LC_ALL", "xx_YY.KOI8-R", 1);
    std::string high = "\x1b\xc2\x85\xe0";
    mask_for_terminal(&high[0], high.size());
    EXPECT_EQ(high, "?\xc2?\xe0");
    // Asked once: a later change of the variables changes nothing.
    setenv("LC_ALL", "xx_YY.UTF-8", 1);
    high = "\xc2\x85\xe0";
    mask_for_terminal(&high[0], high.size());
    EXPECT_EQ(high, "\xc2?\xe0");
}

} // namespace
