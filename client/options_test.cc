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

// The words as a trace shows them.
std::string command_line(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &w : words)
        line += w + " ";
    return line;
}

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
        {{"-p", "1:2/3", "-P", "1"}, 'A', '?', {"1:2/3", "-P", "1"}},
        {{"-p1:2/3", "-P", "1"}, 'A', '?', {"1:2/3", "-P", "1"}},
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

// Help, the banner, and every mistake: each decided before any connection.
TEST(options_test, help_version_and_mistakes)
{
    using V = std::vector<std::string>;
    const parse_action help = parse_action::help;
    const parse_action version = parse_action::version;
    const parse_action mistake = parse_action::mistake;
    const std::string host_guess = "option -h shows the help; the daemon's host is given with -a";
    struct row {
        V argv;
        parse_action action;
        std::string diag;
    } rows[] = {
        // Help, at once, when nothing or an option follows -h.
        {{"-h"}, help, ""},
        {{"-h", "-v"}, help, ""},
        {{"-h", "-Q"}, help, ""},
        {{"-Q", "-h"}, help, ""},
        {{"-Qh"}, help, ""},
        {{"-h", "-"}, help, ""},
        {{"-h", "-z"}, help, ""},
        {{"--help"}, help, ""},
        {{"-Q", "--help", "x"}, help, ""},
        {{"-v", "-h"}, version, ""},
        {{"-Q", "-v", "-z"}, version, ""},
        {{"--version"}, version, ""},
        {{"-k", "--version", "-h"}, version, ""},
        // A host given to -h.
        {{"-hmailer"}, mistake, host_guess},
        {{"-hQ"}, mistake, host_guess},
        {{"-h", "mailer", "-Q"}, mistake, host_guess},
        {{"-Q", "-h", "mailer"}, mistake, host_guess},
        {{"-h", ""}, mistake, host_guess},
        // Mistakes.
        {{}, mistake, "no request option given"},
        {{"--"}, mistake, "no request option given"},
        {{"-k", "-a", "host"}, mistake, "no request option given"},
        {{"-z"}, mistake, "tcmd: illegal option -- z"},
        {{"-:"}, mistake, "tcmd: illegal option -- :"},
        {{"-kz"}, mistake, "tcmd: illegal option -- z"},
        {{"--helpme"}, mistake, "tcmd: illegal option -- -"},
        {{"-P"}, mistake, "tcmd: option requires an argument -- P"},
        {{"-Q", "-a"}, mistake, "tcmd: option requires an argument -- a"},
        {{"-f"}, mistake, "option -f needs a node address"},
        {{"-r"}, mistake, "option -r needs a node address"},
        {{"-K"}, mistake, "option -K needs a node address"},
        {{"-x", "U"}, mistake, "option -x needs a node address"},
        {{"-sc"}, mistake, "option -s needs a node address"},
        {{"-p", "c"}, mistake, "option -p needs a node address"},
        {{"-o", "-f"}, mistake, "option -f needs a node address"},
        {{"-f", "-q", "-kr"}, mistake, "option -r needs a node address"},
        {{"-H", "ttyd0"}, mistake, "option -H needs a word after the tty name"},
        {{"-H", "", "any"}, mistake, "option -H needs a tty name"},
        {{"-H", ""}, mistake, "option -H needs a tty name"},
        // Right: an empty -H keeps the earlier name; a later request needs none.
        {{"-H", "tty1", "-H", "", "any"}, parse_action::run, ""},
        {{"-H", "", "-Q"}, parse_action::run, ""},
        {{"-Q"}, parse_action::run, ""},
        {{"-o"}, parse_action::run, ""},
        {{"-R"}, parse_action::run, ""},
        {{"-q"}, parse_action::run, ""},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.argv.empty() ? "(none)" : r.argv[0] + (r.argv.size() > 1 ? " " + r.argv[1] : ""));
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, r.action);
        EXPECT_EQ(p.diag, r.diag);
        free_settings(&p.s);
    }
}

// A word after the first node that holds -w is refused, whatever the
// request, with the password left out of the message; after "--" it is a
// word like any other. So is -w taken as another option's argument.
TEST(options_test, password_option_after_the_first_node_is_refused)
{
    using V = std::vector<std::string>;
    const std::string refused = " after the first node: options go before the nodes; nothing was sent";
    struct row {
        V argv;
        std::string diag; // empty: not refused
    } rows[] = {
        {{"-pc", "2:5020/1", "-w", "demo"}, "-w" + refused},
        {{"-p2:5020/1", "-wdemo"}, "-w" + refused},
        {{"-Q", "x", "-kw"}, "-kw" + refused},
        {{"-r", "1:2/3", "f", "-Qwsecret"}, "-Qw" + refused},
        {{"-f", "1:2/3", "-a", "h", "-hkw"}, "-hkw" + refused},
        {{"1:2/3", "-w", "pw"}, "-w" + refused},
        {{"-Q", "-", "-w"}, "-w" + refused},
        // Taken as an option's argument, the password would be the first node.
        {{"-p", "-w", "pw", "1:2/3"}, "-w is taken as the argument of -p; nothing was sent"},
        {{"-s", "-kwpw", "1:2/3", "f"}, "-kw is taken as the argument of -s; nothing was sent"},
        {{"-x", "-w", "pw", "1:2/3"}, "-w is taken as the argument of -x; nothing was sent"},
        {{"-a", "-w", "pw", "-Q"}, "-w is taken as the argument of -a; nothing was sent"},
        {{"-w", "-wpw", "-Q"}, ""},        // the password itself may read so
        {{"-p", "-", "1:2/3"}, ""},
        // No -w option in these.
        {{"-r", "1:2/3", "-Pw"}, ""},      // -P takes the w
        {{"-r", "1:2/3", "-xw"}, ""},      // a node state
        {{"-r", "1:2/3", "-zw"}, ""},      // no option cluster
        {{"-r", "1:2/3", "--w"}, ""},
        {{"-r", "1:2/3", "w", "x-w"}, ""},
        {{"-w", "pw", "-Q"}, ""},          // before the nodes, as meant
        {{"-r", "--", "1:2/3", "-wfile"}, ""},
        {{"-Q", "--", "-w", "x"}, ""},
    };
    for (row &r : rows) {
        SCOPED_TRACE(command_line(r.argv));
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, r.diag.empty() ? parse_action::run : parse_action::refused);
        EXPECT_EQ(p.diag, r.diag);
        EXPECT_EQ(p.diag.find("demo"), std::string::npos);
        EXPECT_EQ(p.diag.find("secret"), std::string::npos);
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
        {{"-K", "1:2/3", "-a", "-host", "-k"}, {"warning: -a" + as_node, "warning: -k" + as_node}},
        {{"-s", "1:2/3", "f", "-k"}, {"warning: -k" + as_file}},
        {{"-r", "1:2/3", "-kR"}, {"warning: -kR" + as_file}},
        {{"-f", "1:2/3", "-a", "host"},
         {"warning: -a" + ignored, "warning: -f ignores 2 words, the first: -a"}},
        {{"-Q", "-", "-x"}, {"warning: -x" + ignored, "warning: -Q ignores 2 words, the first: -"}},
        // Words a request does not use: one line for all of them.
        {{"-Q", "extra", "words"}, {"warning: -Q ignores 2 words, the first: extra"}},
        {{"-o", "x"}, {"warning: -o ignores 1 word: x"}},
        {{"-f", "2:5020/1", "2:5020/2"}, {"warning: -f ignores 1 word: 2:5020/2"}},
        {{"-x", "U", "1:2/3", "2:3/4", "3:4/5"}, {"warning: -x ignores 2 words, the first: 2:3/4"}},
        {{"-H", "tty1", "any", "more"}, {"warning: -H ignores 1 word: more"}},
        {{"-R", "--", "-wsecret"}, {"warning: -R ignores 1 word: -w"}},
        // Letters that name no option do not hide a password behind them.
        {{"-R", "--", "-Qzwsecret"}, {"warning: -R ignores 1 word: -Qzw"}},
        {{"1:2/3", "2:3/4"}, {"node addresses given without a request option"}},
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
        SCOPED_TRACE(command_line(r.argv));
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
    argv_holder a({"-kp1:2/3", "2:3/4", "-P", "1"});
    std::vector<char *> before = a.ptrs;
    std::vector<std::vector<char>> words = a.words;
    parsed p = parse(a);
    ASSERT_EQ(p.action, parse_action::run);
    EXPECT_EQ(p.args, (std::vector<std::string>{"1:2/3", "2:3/4", "-P", "1"}));
    EXPECT_EQ(a.ptrs, before);
    EXPECT_EQ(a.words, words);
    free_settings(&p.s);
}

} // namespace
