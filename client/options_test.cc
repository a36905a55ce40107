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
    char diag[diag_size_max];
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
        {{"-f", "1:2/3"}, 'H', '?', {"1:2/3"}},
        {{"-r", "1:2/3", "a", "b"}, 'B', '?', {"1:2/3", "a", "b"}},
        {{"-pc", "1:2/3"}, 'A', 'C', {"1:2/3"}},
        {{"-p", "crash", "1:2/3"}, 'A', 'C', {"1:2/3"}},
        {{"-p", "IMMEDIATE", "1:2/3"}, 'A', 'I', {"1:2/3"}},
        {{"-sHold", "1:2/3", "f"}, 'D', 'H', {"1:2/3", "f"}},
        {{"-pz", "1:2/3"}, 'A', 'Z', {"1:2/3"}},
        {{"-p", "1:2/3", "2:3/4"}, 'A', '?', {"1:2/3", "2:3/4"}},
        {{"-p1:2/3", "2:3/4"}, 'A', '?', {"1:2/3", "2:3/4"}},
        {{"-p", ".5", "2:3/4"}, 'A', '?', {".5", "2:3/4"}},
        {{"-p/x"}, 'A', '?', {"/x"}},
        {{"-p2:5020/1.1@fidonet"}, 'A', '?', {"2:5020/1.1@fidonet"}},
        {{"-xw", "2:5020/1"}, 'E', '?', {"2:5020/1"}},
        {{"-r", "1:2/3", "-", "-zw"}, 'B', '?', {"1:2/3", "-", "-zw"}},
        {{"-r", "--", "1:2/3", "--help"}, 'B', '?', {"1:2/3", "--help"}},
        {{"-sh", "1:2/3", "./--name"}, 'D', 'H', {"1:2/3", "./--name"}},
        // A word of its own beginning with '-' is no flavor, but what it is.
        {{"-s", "--", "1:2/3", "-report.zip"}, 'D', '?', {"1:2/3", "-report.zip"}},
        {{"-p", "--", "1:2/3"}, 'A', '?', {"1:2/3"}},
        {{"-kp", "--", "1:2/3"}, 'A', '?', {"1:2/3"}},
        {{"-s", "-k", "1:2/3", "f"}, 'D', '?', {"1:2/3", "f"}},
        {{"-pc", "-p", "-k", "1:2/3"}, 'A', '?', {"1:2/3"}},
        {{"-sh", "1:2/3", "f"}, 'D', 'H', {"1:2/3", "f"}},
        {{"-kpd", "1:2/3"}, 'A', 'D', {"1:2/3"}},
        {{"-pc", "-si", "1:2/3"}, 'D', 'I', {"1:2/3"}},
        {{"-x", "UW", "1:2/3", "2:3/4"}, 'E', '?', {"1:2/3", "2:3/4"}},
        {{"-Q", "--", "-x"}, 'I', '?', {"-x"}},
        {{"-Q", "-", "x"}, 'I', '?', {"-", "x"}},
        {{"1:2/3", "x"}, '\0', '?', {"1:2/3", "x"}},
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
                   "", "-k", "-w", "-", "1:2/3"});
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

    // Behind -p or -s with no flavor, -w is the password, not the flavor.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"-p", "-w", "pw", "1:2/3"}, {"-s", "-kwpw", "1:2/3", "f"}}) {
        SCOPED_TRACE(command_line(words));
        argv_holder c(words);
        parsed r = parse(c);
        ASSERT_EQ(r.action, parse_action::run) << r.diag;
        EXPECT_EQ(text(r.s.password), "pw");
        EXPECT_EQ(r.s.flavor, '?');
        EXPECT_EQ(r.args[0], "1:2/3");
        EXPECT_EQ(r.s.kill_after, words[0] == "-s");
        free_settings(&r.s);
    }
}

// Help, the banner, and every mistake: each decided before any connection.
TEST(options_test, help_version_and_mistakes)
{
    using V = std::vector<std::string>;
    const parse_action help = parse_action::help;
    const parse_action version = parse_action::version;
    const parse_action mistake = parse_action::mistake;
    const std::string host_guess = "option -h shows the help; the daemon's host is given with -a";
    std::string accents; // cut at 60 bytes, that is inside the 29th
    for (int k = 0; k < 30; k++)
        accents += "\xc3\xa9";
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
        {{"--helpme"}, mistake, "tcmd: unknown option --helpme"},
        {{"-Q", "--frobnicate", "-v"}, mistake, "tcmd: unknown option --frobnicate"},
        {{"--" + std::string(70, 'x')}, mistake, "tcmd: unknown option --" + std::string(58, 'x') + "..."},
        {{"--x" + accents}, mistake, "tcmd: unknown option --x" + accents.substr(0, 56) + "..."},
        {{"-P"}, mistake, "tcmd: option requires an argument -- P"},
        {{"-Q", "-a"}, mistake, "tcmd: option requires an argument -- a"},
        {{"-f"}, mistake, "option -f needs a node address"},
        {{"-r"}, mistake, "option -r needs a node address"},
        {{"-K"}, mistake, "option -K needs a node address"},
        {{"-x", "U"}, mistake, "option -x needs a node address"},
        {{"-sc"}, mistake, "option -s needs a node address"},
        {{"-p", "c"}, mistake, "option -p needs a node address"},
        {{"-o", "-f"}, mistake, "option -f needs a node address"},
        {{"-p", "-x", "1:2/3"}, mistake, "option -x needs a node address"}, // -x took the node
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
    const std::string refused_r = " after the first node: options go before the nodes; to ask for a "
                                  "file of that name, put -- before the node; nothing was sent";
    struct row {
        V argv;
        std::string diag; // empty: not refused
    } rows[] = {
        {{"-pc", "2:5020/1", "-w", "demo"}, "-w" + refused},
        {{"-p2:5020/1", "-wdemo"}, "-w" + refused},
        {{"-Q", "x", "-kw"}, "-kw" + refused},
        {{"-r", "1:2/3", "f", "-Qwsecret"}, "-Qw" + refused},
        {{"-f", "1:2/3", "-hkw", "pw"}, "-hkw" + refused},
        {{"1:2/3", "-w", "pw"}, "-w" + refused},
        {{"-Q", "-", "-w"}, "-w" + refused},
        // Taken as an option's argument, the password would be the first node;
        // the flavor of -p and -s is never a word of its own that begins with '-'.
        {{"-x", "-w", "pw", "1:2/3"}, "-w is taken as the argument of -x; nothing was sent"},
        {{"-x", "-kwpw", "1:2/3"}, "-kw is taken as the argument of -x; nothing was sent"},
        {{"-p", "-w", "pw", "1:2/3"}, ""},
        {{"-p", "-wpw", "1:2/3"}, ""},
        {{"-s", "-kwpw", "1:2/3", "f"}, ""},
        {{"-a", "-w", "pw", "-Q"}, "-w is taken as the argument of -a; nothing was sent"},
        {{"-a", "-Pw", "-Q"}, ""}, // -P takes the w: no password in it
        {{"-a", "-kPw", "-Q"}, ""},
        {{"-w", "-wpw", "-Q"}, ""},        // the password itself may read so
        {{"-p", "-", "1:2/3"}, "- cannot be a node address (an FTN address begins with a digit, "
                               "':', '.' or '/'); nothing was sent"},
        // No -w option in these.
        {{"-r", "1:2/3", "-Pw"}, "-Pw" + refused}, // -P takes the w
        {{"-r", "1:2/3", "-xw"}, "-xw" + refused}, // a node state
        {{"-r", "1:2/3", "-zw"}, ""},      // no option cluster
        {{"-r", "1:2/3", "--w"}, "--w" + refused_r},
        {{"-p", "1:2/3", "--w=pw"}, "--w=..." + refused},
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

// No word reaches the daemon as a node address unless it can be one: a
// flavor that is none, an option word after the first node, a node word
// that no FTN address could be, and a -P text that is no port. One line
// for the first such word in command-line order, by the first rule it
// breaks (flavor, option word, node word), with no password in it.
TEST(options_test, words_that_must_not_be_sent_are_refused)
{
    using V = std::vector<std::string>;
    const std::string flavor =
        ": a flavor is one letter or its word; put a space between the flavor and what "
        "follows; nothing was sent";
    const std::string flavor_apart = ": a flavor is one letter or its word; nothing was sent";
    const std::string option_r = " after the first node: options go before the nodes; to ask for "
                                 "a file of that name, put -- before the node; nothing was sent";
    const std::string password = " may be a password: options go before the nodes; nothing was sent";
    const std::string option = " after the first node: options go before the nodes; nothing was sent";
    const std::string no_node = " cannot be a node address (an FTN address begins with a digit, "
                                "':', '.' or '/'); nothing was sent";
    const std::string port = "can't connect to server: port ";
    struct row {
        V argv;
        std::string diag; // empty: the command line runs
    } rows[] = {
        // Flavors: one letter but w, a flavor's word, or a node address.
        {{"-pcw", "hunter2", "2:5020/1"}, "-pcw" + flavor},
        {{"-pw", "hunter2", "2:5020/1"}, "-pw" + flavor},
        {{"-kpw", "hunter2", "2:5020/1"}, "-pw" + flavor},
        {{"-sw", "hunter2", "2:5020/1", "f"}, "-sw" + flavor},
        {{"-pW", "2:5020/1"}, "-pW" + flavor},
        {{"-p", "w", "2:5020/1"}, "-pw" + flavor_apart},
        {{"-pcwpass-w-ord", "2:5020/1"}, "-pcw" + flavor}, // up to the first w only
        {{"-pcwhunter2", "2:5020/1"}, "-pcw" + flavor},
        {{"-pc2:5020/1", "2:5020/52.1"}, "-pc2:5020/1" + flavor},
        {{"-pzebra", "1:2/3"}, "-pzebra" + flavor},
        {{"-s", "zulu", "1:2/3", "f"}, "-szulu" + flavor_apart},
        {{"-p", "crashed", "1:2/3"}, "-pcrashed" + flavor_apart},
        {{"-p", "c w", "1:2/3"}, "\"-pc w\"" + flavor_apart},
        {{"-pc\td", "1:2/3"}, "\"-pc\td\"" + flavor},
        {{"-p", std::string(70, 'c'), "1:2/3"}, "-p" + std::string(60, 'c') + "..." + flavor_apart},
        {{"-pz", "1:2/3"}, ""},
        {{"-p", "Normal", "1:2/3"}, ""},
        {{"-simm", "1:2/3", "f"}, ""},
        {{"-p?", "1:2/3"}, ""},
        // Option words after the first node, whatever the request, and with none.
        {{"-K", "2:5020/1", "-a", "hub"}, "-a" + option},
        {{"-f", "1:2/3", "-v"}, "-v" + option},
        {{"-R", "1:2/3", "-h"}, "-h" + option},
        {{"-p", "1:2/3", "-P", "1"}, "-P" + option},
        {{"-p1:2/3", "-P60179"}, "-P60179" + option},
        {{"-s", "1:2/3", "f", "-k"}, "-k" + option},
        {{"-r", "1:2/3", "-kR"}, "-kR" + option},
        {{"-Q", "-", "-x"}, "-x" + option},
        {{"1:2/3", "-f"}, "-f" + option},
        {{"1:2/3", "-Qwsecret"}, "-Qw" + option},
        // Any word that begins with "--", shown up to its first '='.
        {{"-r", "2:5020/1", "FILES", "--password=S3cretPW"}, "--password=..." + option_r},
        {{"-r", "1:2/3", "--help"}, "--help" + option_r},
        {{"-r", "1:2/3", "--"}, "--" + option_r},
        {{"-x", "U", "2:5020/1", "--password=S3cretPW"}, "--password=..." + option},
        {{"-Q", "x", "--version"}, "--version" + option},
        {{"-s", "1:2/3", "--x", "f"}, "--x" + option},
        {{"-K", "1:2/3", "--="}, "--=" + option},
        {{"1:2/3", "--token=x=y"}, "--token=..." + option},
        {{"-K", "1:2/3", "--a b=c"}, "\"--a b=...\"" + option},
        {{"-K", "1:2/3", "--" + std::string(70, 'x') + "=v"}, "--" + std::string(58, 'x') + "..." + option},
        {{"-r", "--", "1:2/3", "--password=x"}, ""},
        {{"-p", "--", "1:2/3", "--"}, "--" + no_node},
        // After "--" a word is no option, but a node word must still be one.
        {{"-K", "--", "1:2/3", "-P", "1"}, "-P" + no_node},
        {{"-f", "--", "-P"}, "-P" + no_node},
        {{"-pc", "--", "-wsecret", "1:2/3"}, "-w" + no_node},
        {{"-r", "--", "1:2/3", "-k"}, ""},
        // Node words: each of a poll or kill, the first of the others.
        {{"-p", "", "2:5020/1"}, "\"\"" + no_node},
        // Blanks and tabs show in quotes.
        {{"-pc", " 2:5020/1"}, "\" 2:5020/1\"" + no_node},
        {{"-K", "2:5020/1", "\t2:5020/2"}, "\"\t2:5020/2\"" + no_node},
        {{"-f", "a\tb"}, "\"a\tb\"" + no_node},
        {{"-K", "2:5020/1", "-a mail"}, "\"-a mail\"" + option},
        {{"-pc", " " + std::string(70, 'a')}, "\" " + std::string(59, 'a') + "...\"" + no_node},
        {{"-p", ""}, "\"\"" + no_node},
        {{"-pc", "2:5020/1", "hub"}, "hub" + no_node},
        {{"-K", "2:5020/1", "-"}, "-" + no_node},
        {{"-f", "hub"}, "hub" + no_node},
        {{"-x", "U", "hub"}, "hub" + no_node},
        {{"-r", "hub", "file"}, "hub" + no_node},
        {{"-sc", "hub", "file"}, "hub" + no_node},
        {{"-pc", std::string(70, 'a')}, std::string(60, 'a') + "..." + no_node},
        {{"-pc", std::string(61, 'a')}, std::string(60, 'a') + "..." + no_node},
        {{"-pc", std::string(60, 'a')}, std::string(60, 'a') + no_node},
        // Cut at 60 bytes, but never more than a UTF-8 sequence short of
        // them: a word in CP866 whose capitals read as continuation bytes
        // keeps 57 of them.
        {{"-pc", std::string(70, '\x80')}, std::string(57, '\x80') + "..." + no_node},
        {{"-H", "tty1", "any"}, ""},
        {{"-r", "1:2/3", "any", "-"}, ""},
        // The word after -xw may be the password meant for -w: named by
        // place, and refused when more words follow than the request takes.
        {{"-xw", "hunter2", "2:5020/1"}, "the word after -xw" + password},
        {{"-xw", "1234", "2:5020/1"}, "the word after -xw" + password},
        {{"-xw", ".hunter2", "2:5020/1"}, "the word after -xw" + password},
        {{"-xw", "/hunter2", "2:5020/1"}, "the word after -xw" + password},
        {{"-xw", ":hunter2", "2:5020/1"}, "the word after -xw" + password},
        {{"-xuw", "hunter2", "2:5020/1"}, "the word after -xuw" + password},
        {{"-Hw", "hunter2", "ttyd0"}, "the word after -Hw" + password},
        {{"-Qamailw", "hunter2"}, "the word after -Qamailw" + password},
        {{"-o", "-Pw", "hunter2"}, "the word after -Pw" + password},
        {{"-fPw", "1:2/3", "hunter2"}, "the word after -fPw" + password},
        {{"-xw", "2:5020/1"}, ""},
        {{"-Hw", "hunter2"}, ""},
        {{"-raw", "2:5020/1", "file"}, ""},
        {{"-Kaw", "2:5020/1", "2:5020/2"}, ""}, // any number of nodes
        {{"-kxw", "hunter2"}, "the word after -kxw" + no_node},
        {{"-f", "-amailw", "hunter2"}, "the word after -amailw" + no_node},
        {{"-p2:5020/1w", "hunter2"}, "the word after -p2:5020/1w" + no_node},
        {{"-s2:5020/1w", "-xhunter2", "f"}, "the word after -s2:5020/1w" + option},
        {{"-xwu", "hub", "2:5020/1"}, "hub" + no_node}, // its argument ends in u
        // The first word in command-line order, by the first rule it breaks.
        {{"-K", "hub", "-a", "x"}, "hub" + no_node},
        {{"-K", "2:5020/1", "hub", "-a"}, "hub" + no_node},
        {{"-K", "2:5020/1", "-a", "hub"}, "-a" + option},
        // -P texts that can be no port; a name is looked up when connecting.
        {{"-P", "99999", "-Q"}, port + "99999 is out of range"},
        {{"-P", "0", "-Q"}, port + "0 is out of range"},
        {{"-P", "8080abc", "-Q"}, port + "8080abc is not a number"},
        {{"-P", " 80", "-Q"}, port + "\" 80\" is not a number"},
        {{"-P", "-1", "-Q"}, port + "-1 is not a number"},
        {{"-P", std::string(300, '9'), "-Q"}, port + std::string(103, '9') + "... is out of range"},
        {{"-P", "0", "-P", "1", "-Q"}, ""},
        {{"-P", "no-such-service", "-Q"}, ""},
    };
    for (row &r : rows) {
        SCOPED_TRACE(command_line(r.argv));
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, r.diag.empty() ? parse_action::run : parse_action::refused);
        EXPECT_EQ(p.diag, r.diag);
        EXPECT_EQ(p.diag.find("hunter2"), std::string::npos);
        EXPECT_EQ(p.diag.find("secret"), std::string::npos);
        free_settings(&p.s);
    }
}

// The options that have only a long name: written whole, their argument
// the next word or behind '=', refused where a letter would be.
TEST(options_test, long_options)
{
    using V = std::vector<std::string>;
    const parse_action run = parse_action::run;
    const parse_action mistake = parse_action::mistake;
    const parse_action refused = parse_action::refused;
    const std::string no_name = "option --password-file needs a file name";
    const std::string twice = "-w and --password-file: give one; nothing was sent";
    const std::string after = " after the first node: options go before the nodes; nothing was sent";
    struct row {
        V argv;
        parse_action action;
        std::string diag;
        std::string password_file; // empty: none given
        bool json;
    } rows[] = {
        {{"--password-file", "f", "-Q"}, run, "", "f", false},
        {{"--password-file=f", "-Q"}, run, "", "f", false},
        {{"--password-file", "-", "-Q"}, run, "", "-", false},
        {{"--password-file=-", "-Q"}, run, "", "-", false},
        {{"--password-file=a=b", "-Q"}, run, "", "a=b", false},
        {{"--password-file=a", "--password-file", "b", "-Q"}, run, "", "b", false},
        {{"--password-file", "-Q", "-R"}, run, "", "-Q", false}, // the next word, whatever it is
        {{"-w", "", "--password-file", "f", "-Q"}, run, "", "f", false},
        {{"--json", "-Q"}, run, "", "", true},
        {{"-Q", "--json", "--json"}, run, "", "", true},
        {{"--json", "--password-file=f", "-pc", "1:2/3"}, run, "", "f", true},
        {{"-r", "--", "1:2/3", "--password-file=f", "--json"}, run, "", "", false},
        // A file name that is missing or empty.
        {{"--password-file"}, mistake, no_name, "", false},
        {{"-Q", "--password-file"}, mistake, no_name, "", false},
        {{"--password-file", "", "-Q"}, mistake, no_name, "", false},
        {{"--password-file=", "-Q"}, mistake, no_name, "", false},
        // Written whole or not at all.
        {{"--password", "f", "-Q"}, mistake, "tcmd: unknown option --password", "", false},
        {{"--password-fil=f", "-Q"}, mistake, "tcmd: unknown option --password-fil=f", "", false},
        {{"--js", "-Q"}, mistake, "tcmd: unknown option --js", "", false},
        {{"--JSON", "-Q"}, mistake, "tcmd: unknown option --JSON", "", false},
        {{"--json=1", "-Q"}, mistake, "tcmd: unknown option --json=1", "", false},
        {{"--help=x"}, mistake, "tcmd: unknown option --help=x", "", false},
        {{"--password-file=f", "-h"}, parse_action::help, "", "f", false},
        // The password once, and never where the file name goes.
        {{"--password-file=f", "-w", "pw", "-Q"}, refused, twice, "f", false},
        {{"-w", "-", "--password-file", "f", "-Q"}, refused, twice, "f", false},
        {{"--password-file", "-wsecret", "-Q"},
         refused, "-w is taken as the argument of --password-file; nothing was sent", "", false},
        {{"--password-file", "-kw", "pw", "-Q"},
         refused, "-kw is taken as the argument of --password-file; nothing was sent", "", false},
        // After the first node, shown up to the '='.
        {{"-K", "1:2/3", "--password-file", "f"}, refused, "--password-file" + after, "", false},
        {{"-K", "1:2/3", "--password-file=secret"}, refused, "--password-file=..." + after, "", false},
        {{"-K", "1:2/3", "--password-file="}, refused, "--password-file=" + after, "", false},
        {{"-r", "1:2/3", "--password-file=secret"}, refused,
         "--password-file=... after the first node: options go before the nodes; to ask for a "
         "file of that name, put -- before the node; nothing was sent", "", false},
        {{"-K", "1:2/3", "--json"}, refused, "--json" + after, "", false},
        {{"1:2/3", "--json"}, refused, "--json" + after, "", false},
        {{"-p1:2/3w", "--password-file=secret"}, refused, "the word after -p1:2/3w" + after, "", false},
    };
    for (row &r : rows) {
        SCOPED_TRACE(command_line(r.argv));
        argv_holder a(r.argv);
        parsed p = parse(a);
        EXPECT_EQ(p.action, r.action);
        EXPECT_EQ(p.diag, r.diag);
        if (r.action == run) {
            EXPECT_EQ(text(p.s.password_file), r.password_file.empty() ? "(none)" : r.password_file);
            EXPECT_EQ(p.s.json, r.json);
        }
        EXPECT_EQ(p.diag.find("secret"), std::string::npos);
        free_settings(&p.s);
    }
}

// count times the two bytes of the Cyrillic letter zhe in UTF-8.
std::string cyrillic_zhe(int count)
{
    std::string s;
    for (int i = 0; i < count; i++)
        s += "\xd0\xb6";
    return s;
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
        {{"-K", "--", "1:2/3", "2:3/4"}, {}},
        {{"-r", "--", "1:2/3", "-P"}, {}},
        // A later request option replaces an earlier one.
        {{"-o", "-q"}, {"warning: -q replaces -o;" + replaces}},
        {{"-pd", "-K", "1:2/3"}, {"warning: -K replaces -p;" + replaces}},
        {{"-qQR"}, {"warning: -Q replaces -q;" + replaces, "warning: -R replaces -Q;" + replaces}},
        {{"-H", "ttyABCDEFGHIJKLMNOPQ", "-Q"}, {"warning: -Q replaces -H;" + replaces}},
        {{"-pz", "-o"}, {"warning: -o replaces -p;" + replaces}},
        // Nodes with no request option.
        {{"1:2/3"}, {"node addresses given without a request option"}},
        {{"--", "1:2/3", "-f"}, {"node addresses given without a request option"}},
        {{"-Q", "-", "x"}, {"warning: -Q ignores 2 words, the first: -"}},
        // Words a request does not use: one line for all of them.
        {{"-Q", "extra", "words"}, {"warning: -Q ignores 2 words, the first: extra"}},
        {{"-o", "x"}, {"warning: -o ignores 1 word: x"}},
        {{"-f", "2:5020/1", "2:5020/2"}, {"warning: -f ignores 1 word: 2:5020/2"}},
        {{"-x", "U", "1:2/3", "2:3/4", "3:4/5"}, {"warning: -x ignores 2 words, the first: 2:3/4"}},
        {{"-H", "tty1", "any", "more"}, {"warning: -H ignores 1 word: more"}},
        {{"-R", "--", "-wsecret"}, {"warning: -R ignores 1 word: -w"}},
        // Letters that name no option do not hide a password behind them.
        {{"-R", "--", "-Qzwsecret"}, {"warning: -R ignores 1 word: -Qzw"}},
        // A long word is cut as a refusal cuts it, at 60 bytes, and never
        // inside a character.
        {{"-Q", std::string(60, 'a')}, {"warning: -Q ignores 1 word: " + std::string(60, 'a')}},
        {{"-Q", std::string(61, 'a')},
         {"warning: -Q ignores 1 word: " + std::string(60, 'a') + "..."}},
        {{"-Q", cyrillic_zhe(100)}, {"warning: -Q ignores 1 word: " + cyrillic_zhe(30) + "..."}},
        {{"-R", "--", "-Q" + std::string(70, 'z') + "wsecret"},
         {"warning: -R ignores 1 word: -Q" + std::string(58, 'z') + "..."}},
        {{"1:2/3", "2:3/4"}, {"node addresses given without a request option"}},
        // Letters the daemon does not know; a tty name too long for it.
        {{"-pz", "1:2/3"}, {"warning: unknown flavor 'z'"}},
        {{"-p", "\x01", "1:2/3"}, {"warning: unknown flavor '\\x01'"}},
        {{"-pz", "-K", "1:2/3"}, {"warning: -K replaces -p;" + replaces, "warning: unknown flavor 'z'"}},
        {{"-x", "UzZz", "1:2/3"}, {"warning: unknown node state 'z'", "warning: unknown node state 'Z'"}},
        {{"-H", "ttyABCDEFGHIJKLMN", "any"}, {"warning: tty name cut to 16 characters"}},
        // The room for warnings is bounded.
        {{"-x", "abcdefghj", "1:2/3"},
         {"warning: unknown node state 'a'", "warning: unknown node state 'b'",
          "warning: unknown node state 'c'", "warning: unknown node state 'd'",
          "warning: unknown node state 'e'", "warning: unknown node state 'f'",
          "warning: unknown node state 'g'", "warning: unknown node state 'h'"}},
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
            argv_holder a({word, "1:2/3", "2:3/4"});
            parsed p = parse(a);
            EXPECT_EQ(p.action, parse_action::run);
            EXPECT_EQ(warnings_of(p.s), std::vector<std::string>());
            free_settings(&p.s);
        }
    }
}

// Every other letter is named, whichever it is: a list of known flavors
// that grew by one would otherwise pass unseen. The password letter reads
// as -w and is no flavor.
TEST(options_test, every_other_letter_is_an_unknown_flavor)
{
    for (const char *option : {"-p", "-s"}) {
        for (char c = 'A'; c <= 'z'; c++) {
            if (std::isalpha(static_cast<unsigned char>(c)) == 0 ||
                std::strchr("ncdhiNCDHIwW", c) != nullptr)
                continue;
            std::string word = std::string(option) + c;
            SCOPED_TRACE(word);
            // A poll's words are nodes; an attach's, a node and files.
            argv_holder a({word, "1:2/3", option[1] == 'p' ? "2:3/4" : "f"});
            parsed p = parse(a);
            EXPECT_EQ(p.action, parse_action::run);
            EXPECT_EQ(warnings_of(p.s),
                      std::vector<std::string>{"warning: unknown flavor '" + std::string(1, c) + "'"});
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
    argv_holder a({"-kp1:2/3", "2:3/4", "3:4/5"});
    std::vector<char *> before = a.ptrs;
    std::vector<std::vector<char>> words = a.words;
    parsed p = parse(a);
    ASSERT_EQ(p.action, parse_action::run);
    EXPECT_EQ(p.args, (std::vector<std::string>{"1:2/3", "2:3/4", "3:4/5"}));
    EXPECT_EQ(a.ptrs, before);
    EXPECT_EQ(a.words, words);
    free_settings(&p.s);
}

} // namespace
