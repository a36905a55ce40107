// SPDX-License-Identifier: BSD-2-Clause
// Bytes from 0x80 up in daemon texts, on a terminal in a UTF-8 locale, in
// an 8-bit one and in another multibyte one, and into pipes.

#include <gtest/gtest.h>

#include "tests/test_locale.h"
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/pty.h"

namespace {

// Raw CSI, CSI in UTF-8, Cyrillic in UTF-8, an ill-formed sequence, bytes
// of an 8-bit code page, U+202E (right-to-left override); a letter before
// each.
const std::string high = "R\x9b" "U\xc2\x9b" "C\xd0\x9f\xd1\x80" "I\xe2\x28\xa1" "8\xa0\xe0\xff"
                         "B\xe2\x80\xae";
// As a UTF-8 terminal may show it, and an 8-bit one whose character set is
// not known.
const std::string in_utf8 = "R?" "U??" "C\xd0\x9f\xd1\x80" "I?(?" "8???" "B???";
const std::string in_8bit = "R?" "U\xc2?" "C\xd0?\xd1?" "I\xe2(\xa1" "8\xa0\xe0\xff" "B\xe2?\xae";

// What each request prints of a text t: on stdout, on stderr.
struct request {
    const char *name;
    std::vector<std::string> args;
    std::vector<peer_step> answer;
    std::string (*out)(const std::string &t);
    std::string (*err)(const std::string &t);
    int status;
};

std::string none(const std::string &) { return ""; }
std::string info(const std::string &t) { return "Address: 1:2/3\nStation: " + t + "\n"; }
std::string row(const std::string &t)
{
    return listing_header + t + std::string(t.size() < 20 ? 20 - t.size() : 0, ' ') +
           "          1          2          3 ...........\n";
}
std::string refusal(const std::string &t) { return t + ".\n"; }

const std::vector<request> &requests()
{
    static const std::vector<request> all = {
        {"node information", {"-f", "1:2/3"},
         {receive(), send_reply(0, texts({"1:2/3", high}))}, info, none, 0},
        {"queue row", {"-o"},
         {receive(), send_reply(0, bytes("\x01") + texts({high, "1", "2", "3", "0"})),
          send_reply(0, bytes("\0"))},
         row, none, 0},
        {"refusal", {"-Q"}, {receive(), send_reply(3, high)}, none, refusal, 3},
    };
    return all;
}

// A UTF-8 locale: the one built for the tests (LOCPATH then points at
// TCMD_TEST_LOCALES), else one installed here; or null.
const char *installed_utf8()
{
    if (access((std::string(TCMD_TEST_LOCALES) + "/C.UTF-8/LC_CTYPE").c_str(), R_OK) == 0)
        setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) {
        bool ok = std::setlocale(LC_CTYPE, name) != nullptr;
        std::setlocale(LC_CTYPE, "C");
        if (ok)
            return name;
    }
    return nullptr;
}

TEST(terminal_e2e_test, high_bytes_by_the_locale_on_a_terminal_unchanged_into_pipes)
{
    struct locale_row {
        const char *name;
        const std::string *shown;
    };
    std::vector<locale_row> locales = {{"C", &in_8bit},
                                       {"xx_YY.UTF-8", &in_utf8}, // not installed: by its name
                                       {"xx_YY.KOI8-R", &in_8bit}};
    if (const char *utf8 = installed_utf8())
        locales.push_back({utf8, &in_utf8});
    else
        ADD_FAILURE() << "no UTF-8 locale installed (locale -a): the installed case is not run";
    for (const locale_row &l : locales) {
        SCOPED_TRACE(l.name);
        setenv("LC_ALL", l.name, 1);
        for (const request &q : requests()) {
            SCOPED_TRACE(q.name);
            {
                SCOPED_TRACE("into pipes");
                peer p;
                p.script = login_then(q.answer);
                run_result r = run_against(&p, q.args);
                EXPECT_EQ(r.out, q.out(high));
                EXPECT_EQ(r.err, q.err(high));
                EXPECT_EQ(r.status, q.status);
            }
            for (bool on_out : {true, false}) {
                SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
                std::string shown;
                run_result r = run_on_terminal(q.answer, q.args, on_out, &shown);
                EXPECT_EQ(on_out ? r.err : r.out, on_out ? q.err(high) : q.out(high));
                EXPECT_EQ(shown, on_out ? q.out(*l.shown) : q.err(*l.shown));
                EXPECT_EQ(r.status, q.status);
            }
        }
    }
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
}

TEST(terminal_e2e_test, installed_8bit_locale_shows_what_its_classes_call_printable)
{
    // IBM866 and KOI8-R have a character at every byte from 0x80 (0x9B is a
    // capital in IBM866, a sign in KOI8-R); ISO 8859 has the C1 controls.
    struct locale_row {
        const char *name;
        const std::string *shown;
    } locales[] = {{"ru_RU.IBM866", &high}, {"ru_RU.KOI8-R", &high}, {"ru_RU.ISO-8859-5", &in_8bit}};
    std::string skipped;
    setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    for (const locale_row &l : locales) {
        SCOPED_TRACE(l.name);
        std::string why;
        if (!test_locale(l.name, &why)) {
            skipped += std::string(skipped.empty() ? "" : "; ") + l.name + ": " + why;
            continue;
        }
        setenv("LC_ALL", l.name, 1);
        for (const request &q : requests()) {
            SCOPED_TRACE(q.name);
            {
                SCOPED_TRACE("into pipes");
                peer p;
                p.script = login_then(q.answer);
                run_result r = run_against(&p, q.args);
                EXPECT_EQ(r.out, q.out(high));
                EXPECT_EQ(r.err, q.err(high));
            }
            for (bool on_out : {true, false}) {
                SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
                std::string shown;
                run_result r = run_on_terminal(q.answer, q.args, on_out, &shown);
                EXPECT_EQ(shown, on_out ? q.out(*l.shown) : q.err(*l.shown));
                EXPECT_EQ(r.status, q.status);
            }
        }
    }
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A multibyte locale that is not UTF-8 reads each character whole: EUC-JP's
// half-width katakana (behind SS2) and kanji stay, as does JIS X 0212
// (behind SS3), where a C1 byte alone is masked; GB18030's characters of
// two and four bytes stay, but U+202E, four bytes too, is masked whole.
TEST(terminal_e2e_test, installed_multibyte_locale_shows_whole_characters)
{
    struct locale_row {
        const char *name;
        std::string text, shown;
    } locales[] = {
        {"ja_JP.EUC-JP", "\x8e\xc3\x8e\xbd\x8e\xc4\xc5\xec\xb5\xfe\xc5\xd4\x85\x8f\xb0\xa1",
         "\x8e\xc3\x8e\xbd\x8e\xc4\xc5\xec\xb5\xfe\xc5\xd4?\x8f\xb0\xa1"},
        {"zh_CN.GB18030", "\x96\x7c\x81\x36\xa7\x31\x94\x39\xfc\x36",
         "\x96\x7c????\x94\x39\xfc\x36"},
    };
    std::string skipped;
    setenv("LOCPATH", TCMD_TEST_LOCALES, 1);
    for (const locale_row &l : locales) {
        SCOPED_TRACE(l.name);
        std::string why;
        if (!test_locale(l.name, &why)) {
            skipped += std::string(skipped.empty() ? "" : "; ") + l.name + ": " + why;
            continue;
        }
        setenv("LC_ALL", l.name, 1);
        const std::vector<request> with_text = {
            {"node information", {"-f", "1:2/3"},
             {receive(), send_reply(0, texts({"1:2/3", l.text}))}, info, none, 0},
            {"queue row", {"-o"},
             {receive(), send_reply(0, bytes("\x01") + texts({l.text, "1", "2", "3", "0"})),
              send_reply(0, bytes("\0"))},
             row, none, 0},
            {"refusal", {"-Q"}, {receive(), send_reply(3, l.text)}, none, refusal, 3},
        };
        for (const request &q : with_text) {
            SCOPED_TRACE(q.name);
            {
                SCOPED_TRACE("into pipes");
                peer p;
                p.script = login_then(q.answer);
                run_result r = run_against(&p, q.args);
                EXPECT_EQ(r.out, q.out(l.text));
                EXPECT_EQ(r.err, q.err(l.text));
            }
            for (bool on_out : {true, false}) {
                SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
                std::string shown;
                run_result r = run_on_terminal(q.answer, q.args, on_out, &shown);
                EXPECT_EQ(shown, on_out ? q.out(l.shown) : q.err(l.shown));
                EXPECT_EQ(r.status, q.status);
            }
        }
    }
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A text whose one high byte is the lowest, 0x80, among ASCII: a C1
// control in an 8-bit code page, a stray continuation byte in UTF-8.
TEST(terminal_e2e_test, a_lone_0x80_among_ascii_is_masked_on_a_terminal)
{
    const std::string lone = "A\x80Z";
    for (const char *locale : {"C", "xx_YY.UTF-8"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        for (const request &q : requests()) {
            SCOPED_TRACE(q.name);
            std::vector<peer_step> answer = q.answer;
            for (peer_step &st : answer)
                for (size_t at = st.bytes.find(high); at != std::string::npos;
                     at = st.bytes.find(high))
                    st.bytes.replace(at, high.size(), lone);
            for (bool on_out : {true, false}) {
                SCOPED_TRACE(on_out ? "stdout on a terminal" : "stderr on a terminal");
                std::string shown;
                run_result r = run_on_terminal(answer, q.args, on_out, &shown);
                EXPECT_EQ(on_out ? r.err : r.out, on_out ? q.err(lone) : q.out(lone));
                EXPECT_EQ(shown, on_out ? q.out("A?Z") : q.err("A?Z"));
                EXPECT_EQ(r.status, q.status);
            }
        }
    }
}

} // namespace
