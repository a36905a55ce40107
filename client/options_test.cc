// SPDX-License-Identifier: BSD-2-Clause
#include "client/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using argv_holder = argv_copy;

struct parsed {
    parse_action action;
    settings s;
    std::string diag;
    std::vector<std::string> args;
};

parsed parse(argv_holder &a)
{
    parsed p;
    char diag[128];
    p.action = parse_options(a.argc(), a.ptrs.data(), &p.s, diag, sizeof diag);
    p.diag = diag;
    for (int i = 0; i < p.s.nargs; i++)
        p.args.push_back(p.s.args[i]);
    return p;
}

std::string text(const char *t) { return t != nullptr ? t : "(none)"; }

TEST(options_test, requests_and_flavors)
{
    using V = std::vector<std::string>;
    struct row {
        V argv;
        char request;
        char flavor;
        V args;
    } rows[] = {
        {{"-q", "-Q"}, 'I', '?', {}},
        {{"-Q", "-q"}, 'G', '?', {}},
        {{"-R"}, 'F', '?', {}},
        {{"-o", "x", "y"}, 'K', '?', {"x", "y"}},
        {{"-K", "1:2/3"}, 'J', '?', {"1:2/3"}},
        {{"-f", "1:2/3", "-v"}, 'H', '?', {"1:2/3", "-v"}},
        {{"-r", "1:2/3", "a", "b"}, 'B', '?', {"1:2/3", "a", "b"}},
        {{"-pc", "1:2/3"}, 'A', 'C', {"1:2/3"}},
        {{"-p", "crash", "1:2/3"}, 'A', 'C', {"1:2/3"}},
        {{"-pz", "1:2/3"}, 'A', 'Z', {"1:2/3"}},
        {{"-p", "1:2/3", "-w", "pw"}, 'A', '?', {"1:2/3", "-w", "pw"}},
        {{"-p1:2/3", "-w", "pw"}, 'A', '?', {"1:2/3", "-w", "pw"}},
        {{"-p", ".5", "x"}, 'A', '?', {".5", "x"}},
        {{"-p/x"}, 'A', '?', {"/x"}},
        {{"-p", ""}, 'A', '?', {""}},
        {{"-sh", "1:2/3", "f"}, 'D', 'H', {"1:2/3", "f"}},
        {{"-kpd", "1:2/3"}, 'A', 'D', {"1:2/3"}},
        {{"-pc", "-si", "1:2/3"}, 'D', 'I', {"1:2/3"}},
        {{"-x", "UW", "1:2/3", "2:3/4"}, 'E', '?', {"1:2/3", "2:3/4"}},
        {{"-Q", "--", "-x"}, 'I', '?', {"-x"}},
        {{"-Q", "-", "-x"}, 'I', '?', {"-", "-x"}},
        {{"1:2/3", "-Q"}, '\0', '?', {"1:2/3", "-Q"}},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.argv[0] + (r.argv.size() > 1 ? " " + r.argv[1] : ""));
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, parse_action::run);
        EXPECT_EQ(p.s.request, r.request);
        EXPECT_EQ(p.s.flavor, r.flavor);
        EXPECT_EQ(p.args, r.args);
        EXPECT_EQ(p.s.password, nullptr);
        free_settings(&p.s);
    }
}

TEST(options_test, texts_and_switches)
{
    argv_holder a({"-a", "host1", "-a", "", "-P", "1", "-P", "2", "-H", "tty1", "-H", "", "-x",
                   "", "-k", "-w", "-", "n"});
    parsed p = parse(a);
    ASSERT_EQ(p.action, parse_action::run);
    EXPECT_EQ(text(p.s.host), "host1");
    EXPECT_EQ(text(p.s.port), "2");
    EXPECT_EQ(text(p.s.tty), "tty1");
    EXPECT_EQ(text(p.s.states), "");
    EXPECT_EQ(text(p.s.password), "-");
    EXPECT_TRUE(p.s.kill_after);
    EXPECT_EQ(p.s.request, 'E'); // -x came after -H
    free_settings(&p.s);

    argv_holder b({"-H", "", "n"});
    parsed q = parse(b);
    EXPECT_EQ(q.s.request, 'N');
    EXPECT_EQ(q.s.tty, nullptr);
    EXPECT_EQ(q.s.states, nullptr);
    free_settings(&q.s);
}

TEST(options_test, password_is_copied_and_wiped_from_argv)
{
    argv_holder a({"-Qwsecret", "-w", "other", "-w", ""});
    parsed p = parse(a);
    ASSERT_EQ(p.action, parse_action::run);
    EXPECT_EQ(text(p.s.password), "other");
    EXPECT_STREQ(a.ptrs[1], "-Qw");
    EXPECT_EQ(std::string(a.words[1].data(), a.words[1].size()), std::string("-Qw\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(std::string(a.words[3].data(), a.words[3].size()), std::string(6, '\0'));
    free_settings(&p.s);

    argv_holder b({"-w", "-x", "-Q"});
    parsed q = parse(b);
    EXPECT_EQ(text(q.s.password), "-x");
    free_settings(&q.s);
}

TEST(options_test, usage_and_version)
{
    using V = std::vector<std::string>;
    struct row {
        V argv;
        parse_action action;
        std::string diag;
    } rows[] = {
        {{}, parse_action::usage, ""},
        {{"-h", "-v"}, parse_action::usage, ""},
        {{"-v", "-h"}, parse_action::version, ""},
        {{"-Q", "-v", "-z"}, parse_action::version, ""},
        {{"-z"}, parse_action::usage, "tcmd: illegal option -- z"},
        {{"-:"}, parse_action::usage, "tcmd: illegal option -- :"},
        {{"-kz"}, parse_action::usage, "tcmd: illegal option -- z"},
        {{"-P"}, parse_action::usage, "tcmd: option requires an argument -- P"},
        {{"-Q", "-a"}, parse_action::usage, "tcmd: option requires an argument -- a"},
        {{"-f"}, parse_action::usage, "option -f needs a node address"},
        {{"-r"}, parse_action::usage, "option -r needs a node address"},
        {{"-K"}, parse_action::usage, "option -K needs a node address"},
        {{"-x", "U"}, parse_action::usage, "option -x needs a node address"},
        {{"-sc"}, parse_action::usage, "option -s needs a node address"},
        {{"-p", "c"}, parse_action::usage, "option -p needs a node address"},
        {{"-o", "-f"}, parse_action::usage, "option -f needs a node address"},
        {{"-f", "-q", "-kr"}, parse_action::usage, "option -r needs a node address"},
        {{"-H", "ttyd0"}, parse_action::usage, "option -H needs a word after the tty name"},
        {{"--"}, parse_action::usage, ""},
        {{"-k", "-a", "host"}, parse_action::usage, ""},
        {{"-Q"}, parse_action::run, ""},
        {{"-o"}, parse_action::run, ""},
        {{"-R"}, parse_action::run, ""},
        {{"-q"}, parse_action::run, ""},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.argv.empty() ? "(none)" : r.argv[0]);
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, r.action);
        EXPECT_EQ(p.diag, r.diag);
        free_settings(&p.s);
    }
}

std::vector<std::string> warnings_of(const settings &s)
{
    std::vector<std::string> w;
    for (int i = 0; i < s.nwarnings; i++)
        w.push_back(s.warnings[i]);
    return w;
}

TEST(options_test, warnings_for_likely_mistakes)
{
    using V = std::vector<std::string>;
    const std::string replaces = " only the last request option is used";
    const std::string as_node = " after the first node is taken as a node address, not an option";
    const std::string as_file = " after the first node is taken as a file name, not an option";
    const std::string ignored = " after the first node is ignored, not taken as an option";
    struct row {
        V argv;
        V warnings;
    } rows[] = {
        // Command lines that are right: no word of warning.
        {{"-Q"}, {}},
        {{"-Q", "-Q"}, {}},
        {{"-pc", "1:2/3", "2:3/4"}, {}},
        {{"-p", "crash", "-k", "1:2/3"}, {}},
        {{"-p?", "1:2/3"}, {}},
        {{"-kshold", "1:2/3", "a", "b"}, {}},
        {{"-r", "1:2/3", "-b", "*.zip"}, {}},
        {{"-x", "UwIiuW", "1:2/3"}, {}},
        {{"-x", "", "1:2/3"}, {}},
        {{"-H", "ttyABCDEFGHIJKLM", "any"}, {}}, // 16 characters
        {{"-w", "-x", "-P", "1", "-f", "1:2/3"}, {}},
        {{"-K", "--", "1:2/3", "-P", "1"}, {}},
        {{"-f", "--", "-P"}, {}},
        // A later request option replaces an earlier one.
        {{"-o", "-q"}, {"warning: -q replaces -o;" + replaces}},
        {{"-pd", "-K", "1:2/3"}, {"warning: -K replaces -p;" + replaces}},
        {{"-qQR"}, {"warning: -Q replaces -q;" + replaces, "warning: -R replaces -Q;" + replaces}},
        {{"-H", "ttyABCDEFGHIJKLMNOPQ", "-Q"}, {"warning: -Q replaces -H;" + replaces}},
        {{"-pz", "-o"}, {"warning: -o replaces -p;" + replaces}},
        // Nodes with no request option.
        {{"1:2/3"}, {"node addresses given without a request option"}},
        {{"1:2/3", "-f"}, {"node addresses given without a request option", "warning: -f" + as_node}},
        // Options after the first node; a password in them is not shown.
        {{"-p", "1:2/3", "-P", "60179"}, {"warning: -P" + as_node}},
        {{"-p1:2/3", "-P60179", "-a", "-host"}, {"warning: -P60179" + as_node, "warning: -a" + as_node}},
        {{"-K", "1:2/3", "-w", "-secret", "-k"}, {"warning: -w" + as_node, "warning: -k" + as_node}},
        {{"-s", "1:2/3", "f", "-k"}, {"warning: -k" + as_file}},
        {{"-r", "1:2/3", "-Qwsecret"}, {"warning: -Qw" + as_file}},
        {{"-f", "1:2/3", "-a", "host"}, {"warning: -a" + ignored}},
        {{"-Q", "-", "-x"}, {"warning: -x" + ignored}},
        // Letters the daemon does not know; a tty name too long for it.
        {{"-pz", "1:2/3"}, {"warning: unknown flavor 'z'"}},
        {{"-s", "zulu", "1:2/3", "f"}, {"warning: unknown flavor 'z'"}},
        {{"-p", "\x01", "1:2/3"}, {"warning: unknown flavor '\\x01'"}},
        {{"-pz", "-K", "1:2/3"}, {"warning: -K replaces -p;" + replaces, "warning: unknown flavor 'z'"}},
        {{"-x", "UzZz", "1:2/3"}, {"warning: unknown node state 'z'", "warning: unknown node state 'Z'"}},
        {{"-H", "ttyABCDEFGHIJKLMN", "any"}, {"warning: tty name cut to 16 characters"}},
        // The room for warnings is bounded.
        {{"-p", "1:2/3", "-k", "-k", "-k", "-k", "-k", "-k", "-k", "-k", "-k", "-k"},
         V(8, "warning: -k" + as_node)},
    };
    for (row &r : rows) {
        std::string name;
        for (const std::string &w : r.argv)
            name += w + " ";
        SCOPED_TRACE(name);
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, parse_action::run);
        EXPECT_EQ(warnings_of(p.s), r.warnings);
        free_settings(&p.s);
    }
}

TEST(options_test, diagnostic_names_the_last_path_component)
{
    argv_holder a({"-y"});
    a.words[0] = std::vector<char>(std::begin("/usr/local/bin/tcmd"), std::end("/usr/local/bin/tcmd"));
    a.ptrs[0] = a.words[0].data();
    parsed p = parse(a);
    EXPECT_EQ(p.diag, "tcmd: illegal option -- y");
    EXPECT_STREQ(p.s.program_path, "/usr/local/bin/tcmd");
    free_settings(&p.s);
}

} // namespace

namespace {

// Every flavor the usage text names goes out without a word, in either
// case, for polls and attaches alike; only other letters are named.
TEST(options_test, known_flavors_in_either_case_get_no_warning)
{
    for (const char *option : {"-p", "-s"}) {
        for (char c : std::string("ncdhiNCDHI")) {
            std::string word = std::string(option) + c;
            SCOPED_TRACE(word);
            argv_holder a({word, "1:2/3", "f"});
            parsed p = parse(a);
            EXPECT_EQ(p.action, parse_action::run);
            EXPECT_EQ(warnings_of(p.s), std::vector<std::string>());
            free_settings(&p.s);
        }
    }
}

// A letter a warning names is shown as itself only when it is visible: a
// blank, DEL and bytes above it are shown in hex.
TEST(options_test, letters_that_cannot_be_seen_are_shown_in_hex)
{
    using V = std::vector<std::string>;
    struct row {
        V argv;
        std::string warning;
    } rows[] = {
        {{"-p", " ", "1:2/3"}, "warning: unknown flavor '\\x20'"},
        {{"-s\x7f", "1:2/3", "f"}, "warning: unknown flavor '\\x7f'"},
        {{"-p\xff", "1:2/3"}, "warning: unknown flavor '\\xff'"},
        {{"-p!", "1:2/3"}, "warning: unknown flavor '!'"},
        {{"-p~", "1:2/3"}, "warning: unknown flavor '~'"},
        {{"-x", "U ", "1:2/3"}, "warning: unknown node state '\\x20'"},
        {{"-x", "\x80", "1:2/3"}, "warning: unknown node state '\\x80'"},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.argv[0] + " " + r.argv[1]);
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, parse_action::run);
        EXPECT_EQ(warnings_of(p.s), V{r.warning});
        free_settings(&p.s);
    }
}

// The parser leaves argv as it was, but for the wipe of a password: a node
// address inside an option's word is taken from there, not put in argv.
TEST(options_test, argv_is_left_as_it_was)
{
    argv_holder a({"-kp1:2/3", "2:3/4", "-w", "pw"});
    std::vector<char *> before = a.ptrs;
    std::vector<std::vector<char>> words = a.words;
    parsed p = parse(a);
    ASSERT_EQ(p.action, parse_action::run);
    EXPECT_EQ(p.args, (std::vector<std::string>{"1:2/3", "2:3/4", "-w", "pw"}));
    EXPECT_EQ(a.ptrs, before);
    EXPECT_EQ(a.words, words);
    free_settings(&p.s);
}

} // namespace
