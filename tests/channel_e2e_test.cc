// SPDX-License-Identifier: BSD-2-Clause
// The connection end to end: names with several addresses, refusals that
// give no reason, port texts too long to echo whole.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/harness.h"

namespace {

// Runs tcmd with args in a mount namespace of its own in which /etc/hosts
// holds hosts and /etc/nsswitch.conf says "hosts: files", so no name server
// is asked and no other process sees the names. skipped is set where such a
// namespace cannot be had (no unshare(1), or not permitted).
struct private_hosts {
    std::string dir;
    bool skipped = false;
    explicit private_hosts(const std::string &hosts)
    {
        char name[] = "/tmp/tcmd_hosts.XXXXXX";
        if (mkdtemp(name) == nullptr) {
            skipped = true;
            return;
        }
        dir = name;
        write(dir + "/hosts", hosts);
        write(dir + "/nsswitch.conf", "hosts: files\n");
        skipped = run({"/bin/true"}, nullptr).status != 0;
    }
    ~private_hosts()
    {
        if (dir.empty())
            return;
        std::remove((dir + "/hosts").c_str());
        std::remove((dir + "/nsswitch.conf").c_str());
        rmdir(dir.c_str());
    }
    static void write(const std::string &path, const std::string &text)
    {
        FILE *f = std::fopen(path.c_str(), "w");
        if (f != nullptr) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    // argv[0] is the program to run in the namespace, the rest its words.
    run_result run(const std::vector<std::string> &argv, peer *p) const
    {
        std::vector<std::string> words = {
            "-m", "/bin/sh", "-c",
            "mount --bind " + dir + "/hosts /etc/hosts && mount --bind " + dir +
                "/nsswitch.conf /etc/nsswitch.conf && exec \"$0\" \"$@\""};
        words.insert(words.end(), argv.begin(), argv.end());
        run_options opt;
        opt.program = "/usr/bin/unshare";
        if (access(opt.program.c_str(), X_OK) != 0)
            return run_result();
        return run_tcmd(words, p, opt);
    }
    // tcmd with args in the namespace, through TCMD_TEST_WRAPPER too.
    run_result tcmd(const std::vector<std::string> &args, peer *p) const
    {
        return run(tcmd_command(args), p);
    }
};

// A listening socket at 127.0.0.2, non-blocking as the peer wants it, on
// a port that *hold keeps bound at 127.0.0.1 (not listening) for the
// case: the run must find nothing there, and a peer of a case running
// beside could otherwise be given that port at 127.0.0.1. -1 where the
// addresses cannot be had.
int listen_on_second_loopback(unsigned *port, int *hold)
{
    *port = refusing_port(hold);
    if (*hold < 0)
        return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(*port));
    inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
    sockaddr *addr = reinterpret_cast<sockaddr *>(&sa);
    if (fd < 0 || bind(fd, addr, sizeof sa) < 0 || listen(fd, 16) < 0) {
        if (fd >= 0)
            close(fd);
        close(*hold);
        *hold = -1;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The resolver puts 127.0.0.1 first; nothing listens there on this port, so
// the run reaches the daemon only by trying the second address.
TEST(channel_e2e_test, a_name_with_two_addresses_reaches_the_one_that_answers)
{
    private_hosts hosts("127.0.0.2 two.test\n127.0.0.1 two.test\n");
    if (hosts.skipped)
        GTEST_SKIP() << "no private mount namespace here";
    peer p;
    int hold = -1;
    p.listen_fd = listen_on_second_loopback(&p.port, &hold);
    if (p.listen_fd < 0)
        GTEST_SKIP() << "no 127.0.0.2 here";
    p.script = noauth_login_accepting(1);
    ASSERT_TRUE(start_peer(&p, p.port));
    run_result res = hosts.tcmd({"-a", "two.test", "-P", std::to_string(p.port), "-Q"}, &p);
    finish_peer(&p);
    close(hold);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(p.connections, 1);
    ASSERT_EQ(p.received.size(), 2u);
    EXPECT_EQ(p.received[1], bytes("\0\0I"));
}

// A name that gives no IPv4 address is named, with why: not found, or found
// with addresses of other families only. A name too long for the line is
// cut, not the reason.
TEST(channel_e2e_test, a_name_that_does_not_resolve_is_named)
{
    const std::string long_name = std::string(300, 'a') + "." + std::string(299, 'b');
    const std::string not_known = gai_strerror(EAI_NONAME);
    const std::string before = "can't connect to server: ";
    const size_t room = 510 - before.size() - 2 - not_known.size();
    private_hosts hosts("2001:db8::1 six.test\n2001:db8::2 both.test\n127.0.0.1 both.test\n");
    if (hosts.skipped)
        GTEST_SKIP() << "no private mount namespace here";
    int refusing = -1;
    const std::string port = std::to_string(refusing_port(&refusing));
    ASSERT_GE(refusing, 0);
    struct row {
        std::string host;
        std::string err;
    } rows[] = {
        {"mailer.example", before + "mailer.example: " + not_known + ".\n"},
        {"six.test", before + "six.test: no IPv4 address.\n"},
        // Its IPv4 address is tried, and refuses.
        {"both.test", before + std::strerror(ECONNREFUSED) + ".\n"},
        {long_name, before + long_name.substr(0, room - 3) + "...: " + not_known + ".\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.host.substr(0, 20));
        run_result res = hosts.tcmd({"-a", r.host, "-P", port, "-Q"}, nullptr);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.out, "");
    }
    close(refusing);
}

TEST(channel_e2e_test, a_refusal_without_a_reason_says_which_status)
{
    struct row {
        const char *name;
        std::vector<peer_step> script;
        std::string err;
        int status;
    } rows[] = {
        {"login", {greet(bytes("ts-noauth\0")), receive(), send_reply(5)},
         "login refused with status 5, no reason given.\n", 1},
        {"login, status 255", {greet(bytes("ts-noauth\0")), receive(), send_reply(255, bytes("\0x"))},
         "login refused with status 255, no reason given.\n", 1},
        {"request", {greet(bytes("ts-noauth\0")), receive(), send_reply(0), receive(), send_reply(7)},
         "request refused with status 7, no reason given.\n", 7},
        {"request, status 128, an empty text",
         {greet(bytes("ts-noauth\0")), receive(), send_reply(0), receive(), send_reply(128, bytes("\0"))},
         "request refused with status 128, no reason given.\n", 128},
        {"request with a reason: as it is",
         {greet(bytes("ts-noauth\0")), receive(), send_reply(0), receive(), send_reply(7, "busy")},
         "busy.\n", 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = r.script;
        run_result res = run_against(&p, {"-Q"});
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
    }
}

// The refusal is one line of at most 127 characters after "can't connect
// to server: "; a long port text is cut short, never the reason.
TEST(channel_e2e_test, a_long_port_text_is_cut_before_the_reason)
{
    const std::string e_acute = "\xc3\xa9";
    std::string accents = "x";
    for (int i = 0; i < 100; i++)
        accents += e_acute;
    std::string accents_cut = "x";
    for (int i = 0; i < 53; i++)
        accents_cut += e_acute;
    // No port and no service are both a command line refused (2).
    struct row {
        std::string port;
        std::string why;
        int status;
    } rows[] = {
        {std::string(300, '9'), "port " + std::string(103, '9') + "... is out of range", 2},
        {std::string(106, '9'), "port " + std::string(106, '9') + " is out of range", 2},
        {std::string(107, '9'), "port " + std::string(103, '9') + "... is out of range", 2},
        {"1" + std::string(300, 'x'), "port 1" + std::string(102, 'x') + "... is not a number", 2},
        {std::string(300, 'z'), "unknown service " + std::string(108, 'z') + "...", 2},
        // Cut between characters, never inside one.
        {accents, "unknown service " + accents_cut + "...", 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.port.size());
        run_result res = run_tcmd({"-a", "127.0.0.1", "-P", r.port, "-Q"});
        EXPECT_EQ(res.err, "can't connect to server: " + r.why + ".\n");
        EXPECT_EQ(res.status, r.status);
    }
}

// Each reply is awaited 5 s, timed from when its request reached the
// daemon to the end of the run: told from 6 s.
TEST(timing_test, a_reply_is_awaited_five_seconds_from_its_request)
{
    using clock = std::chrono::steady_clock;
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::vector<peer_step> lead; // the frame after these goes unanswered
        std::string err;
    } rows[] = {
        {"login", {"-Q"}, {greet(bytes("ts-noauth\0"))}, "got timeout.\n"},
        {"request", {"-Q"}, noauth_login(), "got timeout.\n"},
        {"second node of a poll", {"-p", "1:2/3", "1:2/4"},
         login_then({receive(), send_reply(0)}), "1:2/4: got timeout.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        peer p;
        p.script = r.lead;
        std::atomic<bool> came{false};
        std::atomic<clock::rep> came_at{0};
        p.answer = [&](const std::string &) {
            if (!came.exchange(true))
                came_at = clock::now().time_since_epoch().count();
            return std::vector<std::string>();
        };
        ASSERT_TRUE(start_peer(&p));
        std::vector<std::string> args = {"-a", "127.0.0.1", "-P", std::to_string(p.port)};
        args.insert(args.end(), r.args.begin(), r.args.end());
        run_result res = finish_tcmd(spawn_tcmd(args, &p));
        clock::time_point ended = clock::now();
        finish_peer(&p);
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.status, 1);
        ASSERT_TRUE(came) << "the unanswered frame never came";
        double waited =
            std::chrono::duration<double>(ended - clock::time_point(clock::duration(came_at)))
                .count();
        EXPECT_GE(waited, 4.9);
        EXPECT_LE(waited, 5.8);
    }
}

} // namespace
