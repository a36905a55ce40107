// SPDX-License-Identifier: BSD-2-Clause
// The command line and the control connection, end to end: the real tcmd
// binary against the test peer over loopback.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/harness.h"

namespace {

const std::string noauth = bytes("ts-noauth\0");
// 00 00 'T' 'c', sixteen zero bytes, the client identification text.
const std::string noauth_login_body = bytes("\0\0Tc") + std::string(16, '\0') + "tcmd-" TCMD_VERSION;

// Help and every kind of command-line mistake, decided before any
// connection: help on standard output with status 0; a mistake's one line,
// then the usage text, on standard error with status 2.
TEST(cli_test, help_and_mistakes_without_connecting)
{
    const std::string host_guess =
        "option -h shows the help; the daemon's host is given with -a.\n";
    struct row {
        std::vector<std::string> args;
        std::string diag; // empty: a help request
    } rows[] = {
        {{"-h"}, ""},
        {{"-Q", "-h"}, ""},
        {{"-Qh"}, ""},
        {{"-h", "-Q"}, ""},
        {{"--help"}, ""},
        {{"-h", "-v"}, ""},
        {{"-hmailer"}, host_guess},
        {{"-h", "mailer", "-Q"}, host_guess},
        {{"-z"}, "tcmd: illegal option -- z.\n"},
        {{"-Qz"}, "tcmd: illegal option -- z.\n"},
        {{"--helpme"}, "tcmd: unknown option --helpme.\n"},
        {{"-Q", "--frobnicate"}, "tcmd: unknown option --frobnicate.\n"},
        {{"-P"}, "tcmd: option requires an argument -- P.\n"},
        {{"-Q", "-w"}, "tcmd: option requires an argument -- w.\n"},
        {{"-f"}, "option -f needs a node address.\n"},
        {{"-p"}, "tcmd: option requires an argument -- p.\n"},
        {{"-pc"}, "option -p needs a node address.\n"},
        {{"-x", "UW"}, "option -x needs a node address.\n"},
        {{"-o", "-K"}, "option -K needs a node address.\n"},
        {{"-H", "ttyd0"}, "option -H needs a word after the tty name.\n"},
        {{"-H", "", "1:2/3"}, "option -H needs a tty name.\n"},
        {{"-k"}, "no request option given.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : ""));
        peer p;
        run_result res = run_against(&p, r.args);
        bool help = r.diag.empty();
        EXPECT_EQ(res.out, help ? usage_text() : "");
        EXPECT_EQ(res.err, help ? "" : r.diag + usage_text());
        EXPECT_EQ(res.status, help ? 0 : 2);
        EXPECT_EQ(p.connections, 0);
    }
}

TEST(cli_test, no_arguments_is_a_mistake)
{
    run_result res = run_tcmd({});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "no request option given.\n" + usage_text());
    EXPECT_EQ(res.status, 2);
}

TEST(cli_test, version_banner)
{
    const std::string version = std::regex_replace(TCMD_VERSION, std::regex("\\."), "\\.");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-Q", "-v", "-z"}, {"--version"}, {"-k", "--version", "-h"}}) {
        SCOPED_TRACE(args[0]);
        peer p;
        run_result res = run_against(&p, args);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(p.connections, 0);
        EXPECT_TRUE(std::regex_match(
            res.out, std::regex("tcmd v" + version +
                                " \\[unknown\\]\n(.+ .+ \\(.+\\), )?(gcc|clang): .+\n")))
            << res.out;
    }
}

TEST(cli_test, version_after_a_positional_argument_is_refused)
{
    peer p;
    p.script = noauth_login_accepting(1);
    run_result res = run_against(&p, {"-R", "1:2/3", "-v"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "-v after the first node: options go before the nodes; nothing was sent.\n");
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(p.connections, 0);
    EXPECT_TRUE(p.received.empty());
}

TEST(cli_test, rescan_sends_login_then_request_and_exits_with_status)
{
    for (int status : {0, 5, 133, 255}) {
        SCOPED_TRACE(status);
        peer p;
        p.script = noauth_login();
        p.script.push_back(receive());
        p.script.push_back(send_reply(static_cast<unsigned char>(status), "refused"));
        run_result res = run_against(&p, {"-Q"});
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[0], noauth_login_body);
        EXPECT_EQ(p.received[0].size(), 31u);
        EXPECT_EQ(p.received[1], bytes("\0\0I"));
        EXPECT_EQ(res.status, status);
        EXPECT_EQ(res.err, status == 0 ? "" : "refused.\n");
        EXPECT_EQ(res.out, "");
    }
}

TEST(cli_test, reply_with_own_id_is_accepted)
{
    peer p;
    p.script = {greet(noauth), receive(), reply_own_id(0), receive(), reply_own_id(7, "no")};
    run_result res = run_against(&p, {"-Q"});
    EXPECT_EQ(res.status, 7);
    EXPECT_EQ(res.err, "no.\n");
}

TEST(cli_test, positional_arguments_without_request_log_in_and_close)
{
    peer p;
    p.script = noauth_login();
    run_result res = run_against(&p, {"1:2/3"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "node addresses given without a request option.\n");
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0], noauth_login_body);
}

TEST(cli_test, connection_refused)
{
    int refusing = -1;
    unsigned port = refusing_port(&refusing);
    ASSERT_GE(refusing, 0);
    run_result res = run_tcmd({"-a", "127.0.0.1", "-P", std::to_string(port), "-Q"});
    close(refusing);
    EXPECT_EQ(res.err, "can't connect to server: Connection refused.\n");
    EXPECT_EQ(res.status, 1);
}

// What the resolver says of a name, as tcmd must report it.
std::string resolver_text(const std::string &name)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc == 0) {
        freeaddrinfo(res);
        return "(resolved)";
    }
    return gai_strerror(rc);
}

// Texts that once connected somewhere nobody asked for are refused before
// any connection, or looked up as the names they are.
TEST(cli_test, bad_port_and_host_texts)
{
    const std::string refused = "can't connect to server: ";
    // A port text that is no port, and a name that is no service, are a
    // command line refused (status 2, no usage text).
    struct row {
        std::vector<std::string> args;
        std::string err;
        int status;
    } rows[] = {
        {{"-P", "99999"}, refused + "port 99999 is out of range.\n", 2},
        {{"-P", "65536"}, refused + "port 65536 is out of range.\n", 2},
        // The highest port with a digit more: 655350 would be 65526.
        {{"-P", "655350"}, refused + "port 655350 is out of range.\n", 2},
        {{"-P", "0"}, refused + "port 0 is out of range.\n", 2},
        {{"-P", "100000000000000000001"}, refused + "port 100000000000000000001 is out of range.\n", 2},
        {{"-P", "8080abc"}, refused + "port 8080abc is not a number.\n", 2},
        {{"-P", "-1"}, refused + "port -1 is not a number.\n", 2},
        {{"-P", " 80"}, refused + "port \" 80\" is not a number.\n", 2},
        {{"-P", "no-such-service"}, refused + "unknown service no-such-service.\n", 2},
        {{"-a", "300.1.1.1", "-P", "1"},
         refused + "300.1.1.1: " + resolver_text("300.1.1.1") + ".\n", 1},
        {{"-a", "1.2.3.4.5", "-P", "1"},
         refused + "1.2.3.4.5: " + resolver_text("1.2.3.4.5") + ".\n", 1},
        {{"-a", "nonexistent.invalid", "-P", "1"},
         refused + "nonexistent.invalid: " + resolver_text("nonexistent.invalid") + ".\n", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        std::vector<std::string> args = {"-a", "127.0.0.1"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        args.push_back("-Q");
        run_result res = run_tcmd(args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err.find("(resolved)"), std::string::npos);
    }
    // Ports at both ends of the range are taken as they stand.
    for (const char *port : {"1", "65535", "0000065535"}) {
        SCOPED_TRACE(port);
        run_result res = run_tcmd({"-a", "127.0.0.1", "-P", port, "-Q"});
        EXPECT_EQ(res.err, refused + "Connection refused.\n");
    }
}

// A listener whose accept queue is full drops further connection attempts:
// the connect gives up with the greeting's time instead of the kernel's
// minutes.
TEST(cli_test, connect_that_cannot_complete_times_out)
{
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(lfd, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(lfd, 0), 0);
    ASSERT_EQ(getsockname(lfd, reinterpret_cast<sockaddr *>(&sa), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 8; i++) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        fcntl(c, F_SETFL, O_NONBLOCK);
        // Non-blocking: EINPROGRESS is expected, the attempt fills the queue.
        (void)connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        fillers.push_back(c);
    }
    run_result res =
        run_tcmd({"-a", "127.0.0.1", "-P", std::to_string(ntohs(sa.sin_port)), "-Q"});
    for (int c : fillers)
        close(c);
    close(lfd);
    if (res.err == "can't connect to server: Connection refused.\n")
        GTEST_SKIP() << "this system refuses instead of dropping";
    EXPECT_EQ(res.err, "can't connect to server: " + std::string(std::strerror(ETIMEDOUT)) + ".\n");
    EXPECT_EQ(res.status, 1);
    // The 6 s bound, told from 5 s.
    EXPECT_GE(res.seconds, 5.5);
    EXPECT_LT(res.seconds, 7.0);
}

// How the run ends when the greeting or the login goes wrong.
TEST(cli_test, greeting_and_login_failures)
{
    const std::string long_text(600, 'x');
    struct row {
        const char *name;
        std::vector<peer_step> script;
        std::string err;
        size_t received;
    } rows[] = {
        {"closed before greeting", {close_connection()}, "connection to server broken.\n", 0},
        {"empty greeting frame", {send_raw(bytes("\0\0"))}, "connection to server broken.\n", 0},
        {"half a prefix then close", {send_raw(bytes("\x05")), close_connection()}, "connection to server broken.\n", 0},
        // The reset comes once the client waits: one at the accept would
        // race the connect's own check.
        {"failed greeting receive", {stall(200), reset_connection()},
         "connection to server broken: Connection reset by peer.\n", 0},
        {"login refused", {greet(noauth), receive(), send_reply(1, "bad password")},
         "bad password.\n", 1},
        {"percent in refusal", {greet(noauth), receive(), send_reply(3, "100% %s %n")},
         "100% %s %n.\n", 1},
        {"long refusal", {greet(noauth), receive(), send_reply(3, long_text)},
         std::string(510, 'x') + ".\n", 1},
        {"login reply for another client", {greet(noauth), receive(), reply_own_id(0, "", 1)},
         "reply not for this client.\n", 1},
        {"login reply of 1 byte", {greet(noauth), receive(), send_raw(bytes("\x01\0\0"))},
         "reply too short.\n", 1},
        {"login reply of 2 bytes", {greet(noauth), receive(), send_raw(bytes("\x02\0\0\0"))},
         "reply too short.\n", 1},
        {"reset before login reply", {greet(noauth), receive(), reset_connection()},
         "connection to server broken: Connection reset by peer.\n", 1},
        {"closed before login reply", {greet(noauth), receive(), close_connection()},
         "connection to server broken.\n", 1},
        {"zero-length login reply", {greet(noauth), receive(), send_raw(bytes("\0\0"))},
         "connection to server broken.\n", 1},
        {"challenge without password", {greet("challenge!")},
         "can't connect: password required.\n", 0},
        {"nine-byte greeting is a challenge", {greet("ts-noauth")},
         "can't connect: password required.\n", 0},
        {"ts-noauth without its zero byte", {greet("ts-noauthX")},
         "can't connect: password required.\n", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = r.script;
        run_result res = run_against(&p, {"-Q"});
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(p.received.size(), r.received);
    }
}

// Warnings about a command line that runs but probably not as meant: each
// one line on standard error before the run, with nothing sent changed; and
// none for command lines that are right.
TEST(cli_test, warnings_leave_what_is_sent_as_it_was)
{
    const std::string tty20 = "ttyABCDEFGHIJKLMNOPQ";
    const std::string replaces = "; only the last request option is used.\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
        std::vector<std::string> bodies; // the requests after the login
    } rows[] = {
        {{"-o", "-q"}, "warning: -q replaces -o" + replaces, {bytes("\0\0G")}},
        {{"-pd", "-K", "1:2/3"}, "warning: -K replaces -p" + replaces,
         {bytes("\0\0J1:2/3\0D\0\0\0")}},
        {{"-pz", "1:2/3"}, "warning: unknown flavor 'z'.\n", {bytes("\0\0A1:2/3\0Z\0\0\0")}},
        {{"-x", "Uq", "1:2/3"}, "warning: unknown node state 'q'.\n", {bytes("\0\0E1:2/3\0Uq\0")}},
        {{"-H", tty20, "any"}, "warning: tty name cut to 16 characters.\n",
         {bytes("\0\0N") + tty20.substr(0, 16) + bytes("\0")}},
        // Right as they stand.
        {{"-pc", "1:2/3", "2:3/4"}, "",
         {bytes("\0\0A1:2/3\0C\0\0\0"), bytes("\0\0A2:3/4\0C\0\0\0")}},
        {{"-x", "UwI", "1:2/3"}, "", {bytes("\0\0E1:2/3\0UwI\0")}},
        {{"-H", tty20.substr(0, 16), "any"}, "", {bytes("\0\0N") + tty20.substr(0, 16) + bytes("\0")}},
        {{"-r", "--", "1:2/3", "-k"}, "", {bytes("\0\0B1:2/3\0-k\0\0\0")}},
        {{"-w", "-x", "-q"}, "", {bytes("\0\0G")}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        peer p;
        p.script = noauth_login_accepting(r.bodies.size());
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), r.bodies.size() + 1);
        EXPECT_EQ(p.received[0], noauth_login_body);
        for (size_t i = 0; i < r.bodies.size(); i++)
            EXPECT_EQ(p.received[i + 1], r.bodies[i]);
    }
}

// Options end at the first node, so a password written after it would go
// to the daemon as a node address: the run is refused before it connects.
// After "--" such a word is sent as the command line says.
TEST(cli_test, password_after_the_first_node_is_refused)
{
    const std::string refused =
        " after the first node: options go before the nodes; nothing was sent.\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"-pc", "2:5020/1", "-w", "demo"}, "-w" + refused},
        {{"-Q", "2:5020/1", "-kwdemo"}, "-kw" + refused},
        {{"-r", "2:5020/1", "file", "-wdemo"}, "-w" + refused},
        {{"2:5020/1", "-w", "demo"}, "-w" + refused},
        // Before the nodes, but as the states of -x: the password would be
        // the node whose states are set.
        {{"-x", "-w", "demo", "2:5020/1"}, "-w is taken as the argument of -x; nothing was sent.\n"},
        // The word after -xw, when more follow than -x takes, and a value
        // after a long option.
        {{"-xw", "demo", "2:5020/1"},
         "the word after -xw may be a password: options go before the nodes; nothing was sent.\n"},
        {{"-r", "2:5020/1", "FILES", "--password=demo"},
         "--password=... after the first node: options go before the nodes; to ask for a file of "
         "that name, put -- before the node; nothing was sent.\n"},
        {{"-x", "U", "2:5020/1", "--password=demo"}, "--password=..." + refused},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        peer p;
        p.script = noauth_login_accepting(3);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(p.connections, 0);
        EXPECT_TRUE(p.received.empty());
    }

    // Sent as the command line says: after "--", and -w behind a -p that
    // is given no flavor.
    struct sent {
        std::vector<std::string> args;
        std::string body;
    } runs[] = {
        {{"-r", "--", "2:5020/1", "-wfile", "--name"}, bytes("\0\0B2:5020/1\0-wfile\0--name\0\0\0")},
        {{"-p", "-w", "demo", "2:5020/1"}, bytes("\0\0A2:5020/1\0?\0\0\0")},
        {{"-p", "--", "2:5020/1"}, bytes("\0\0A2:5020/1\0?\0\0\0")},
    };
    for (const sent &r : runs) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        peer p;
        p.script = noauth_login_accepting(1);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[1], r.body);
    }

    // A file whose name begins with '-', attached as the manual page says.
    char dir[] = "/tmp/tcmd-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/-report.zip";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    char *real = realpath(dir, nullptr);
    ASSERT_NE(real, nullptr);
    std::string real_dir = real;
    free(real);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-s", "--", "2:5020/1", "-report.zip"},
          {"-sh", "2:5020/1", "./-report.zip"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        peer p;
        p.script = noauth_login_accepting(1);
        run_options opt;
        opt.cwd = dir;
        run_result res = run_against(&p, args, opt);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        // The name as typed, made absolute with the working directory.
        std::string path = real_dir + "/" + args.back() + '\0';
        EXPECT_NE(p.received[1].find(path), std::string::npos) << to_hex(p.received[1]);
    }
    unlink(file.c_str());
    rmdir(dir);
}

// A word that cannot be what the request sends it as ends the run before
// any connection: one line, status 2, not a byte to the daemon.
TEST(cli_test, words_that_must_not_be_sent_reach_no_daemon)
{
    const std::string flavor = ": a flavor is one letter or its word; put a space between the "
                               "flavor and what follows; nothing was sent.\n";
    const std::string option = " after the first node: options go before the nodes; nothing was sent.\n";
    const std::string no_node = " cannot be a node address (an FTN address begins with a digit, "
                                "':', '.' or '/'); nothing was sent.\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"-pcw", "hunter2", "2:5020/1"}, "-pcw" + flavor},
        {{"-kpw", "hunter2", "2:5020/1"}, "-pw" + flavor},
        {{"-pc2:5020/1", "2:5020/52.1"}, "-pc2:5020/1" + flavor},
        {{"-K", "2:5020/1", "-a", "hub"}, "-a" + option},
        {{"-p", "1:2/3", "-P", "60179"}, "-P" + option},
        {{"-r", "1:2/3", "FILE", "-k"}, "-k" + option},
        {{"-f", "1:2/3", "-a", "host"}, "-a" + option},
        {{"-Q", "-", "-x"}, "-x" + option},
        {{"-p", "", "2:5020/1"}, "\"\"" + no_node},
        {{"-xw", "hunter2", "2:5020/1"},
         "the word after -xw may be a password: options go before the nodes; nothing was sent.\n"},
        {{"-p", "c d", "2:5020/1"}, "\"-pc d\": a flavor is one letter or its word; nothing was sent.\n"},
        {{"-pc", " 2:5020/1"}, "\" 2:5020/1\"" + no_node},
        {{"-P", "99999", "-Q"}, "can't connect to server: port 99999 is out of range.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        peer p;
        p.script = noauth_login_accepting(3);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(p.connections, 0);
        EXPECT_TRUE(p.received.empty());
    }
}

// The long options and the port: a mistake gets its line and the usage
// text, a refusal its one line, and neither sends anything. A -P name that
// is no service is refused before the warnings, as a -P text that is no
// port is.
TEST(cli_test, long_options_and_port_names_before_any_connection)
{
    const std::string refused = " after the first node: options go before the nodes; nothing was sent.\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
        bool usage; // the usage text follows the line
    } rows[] = {
        {{"--password-file"}, "option --password-file needs a file name.\n", true},
        {{"--password-file=", "-Q"}, "option --password-file needs a file name.\n", true},
        {{"--pass", "f", "-Q"}, "tcmd: unknown option --pass.\n", true},
        {{"--json=1", "-Q"}, "tcmd: unknown option --json=1.\n", true},
        {{"-w", "pw", "--password-file", "f", "-Q"},
         "-w and --password-file: give one; nothing was sent.\n", false},
        {{"--password-file", "-wdemo", "-Q"},
         "-w is taken as the argument of --password-file; nothing was sent.\n", false},
        {{"-K", "2:5020/1", "--password-file=demo"}, "--password-file=..." + refused, false},
        {{"-Q", "2:5020/1", "--json"}, "--json" + refused, false},
        {{"-P", "no-such-service", "-o", "-Q", "extra"},
         "can't connect to server: unknown service no-such-service.\n", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        peer p;
        p.script = noauth_login_accepting(1);
        run_result res = run_against(&p, r.args); // a -P of the row's replaces the peer's
        EXPECT_EQ(res.err, r.err + (r.usage ? usage_text() : ""));
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(p.connections, 0);
        EXPECT_TRUE(p.received.empty());
        EXPECT_EQ(res.err.find("demo"), std::string::npos);
    }
}

// The words a request does not use draw one line, naming the first and
// how many; what is sent stays as it was.
TEST(cli_test, ignored_words_get_one_warning)
{
    struct row {
        std::vector<std::string> args;
        std::string err;
        std::string body;
    } rows[] = {
        {{"-Q", "extra", "words"}, "warning: -Q ignores 2 words, the first: extra.\n",
         bytes("\0\0I")},
        {{"-f", "2:5020/1", "2:5020/2"}, "warning: -f ignores 1 word: 2:5020/2.\n",
         bytes("\0\0H2:5020/1\0")},
        {{"-x", "U", "2:5020/1", "2:5020/2", "2:5020/3"},
         "warning: -x ignores 2 words, the first: 2:5020/2.\n", bytes("\0\0E2:5020/1\0U\0")},
        {{"-H", "ttyd0", "any", "more"}, "warning: -H ignores 1 word: more.\n",
         bytes("\0\0Nttyd0\0")},
        {{"-o", "--", "-wsecret"}, "warning: -o ignores 1 word: -w.\n", bytes("\0\0K")},
        {{"-Q", "-", "x"}, "warning: -Q ignores 2 words, the first: -.\n", bytes("\0\0I")},
        // Every word used: no line.
        {{"-H", "ttyd0", "any"}, "", bytes("\0\0Nttyd0\0")},
        {{"-H", "tty1", "-H", "", "any"}, "", bytes("\0\0Ntty1\0")},
        {{"-r", "2:5020/1", "a", "b"}, "", bytes("\0\0B2:5020/1\0a\0b\0\0\0")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        peer p;
        p.script = noauth_login_accepting(1);
        run_result res = run_against(&p, r.args);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 0);
        ASSERT_EQ(p.received.size(), 2u);
        EXPECT_EQ(p.received[0], noauth_login_body);
        EXPECT_EQ(p.received[1], r.body);
    }
}

// The time-outs are the one behaviour tested by time; the margins are wide.
// One case each, so that ctest runs them side by side.
struct timeout_case {
    const char *name;
    std::vector<peer_step> script;
    double limit;
};

void PrintTo(const timeout_case &c, std::ostream *os) { *os << c.name; }

class timeout_test : public testing::TestWithParam<timeout_case> {};

// A login reply whose bytes come one by one, 1.5 s apart, for longer than
// the whole time allowed: a limit that started again with every byte would
// wait for all of them.
std::vector<peer_step> trickled_login_reply()
{
    std::vector<peer_step> s = {greet(noauth), receive(),
                                send_raw(bytes("\x14\0\0\0"))};
    for (int i = 0; i < 8; i++) {
        s.push_back(stall(1500));
        s.push_back(send_raw("x"));
    }
    s.push_back(stall(20000));
    return s;
}

TEST_P(timeout_test, ends_with_got_timeout)
{
    peer p;
    p.script = GetParam().script;
    run_result res = run_against(&p, {"-Q"});
    EXPECT_EQ(res.err, "got timeout.\n");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.status, 1);
    EXPECT_GE(res.seconds, GetParam().limit - 0.5);
    EXPECT_LT(res.seconds, GetParam().limit + 8);
}

INSTANTIATE_TEST_SUITE_P(
    cli_test, timeout_test,
    testing::Values(
        timeout_case{"no_greeting", {stall(20000)}, 6},
        timeout_case{"half_a_greeting_prefix", {send_raw(bytes("\x0a")), stall(20000)}, 6},
        timeout_case{"greeting_in_part", {send_raw(bytes("\x0a\0ts-no")), stall(20000)}, 6},
        timeout_case{"no_login_reply", {greet(noauth), receive(), stall(20000)}, 5},
        timeout_case{"login_reply_in_part",
                     {greet(noauth), receive(), send_raw(bytes("\x05\0\0\0")), stall(20000)},
                     5},
        timeout_case{"no_request_reply",
                     {greet(noauth), receive(), send_reply(0), receive(), stall(20000)}, 5},
        timeout_case{"login_reply_trickles", trickled_login_reply(), 5}),
    [](const testing::TestParamInfo<timeout_case> &c) { return std::string(c.param.name); });

} // namespace
