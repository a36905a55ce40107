// SPDX-License-Identifier: BSD-2-Clause
#include "channel/channel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/frame.h"
#include "tests/support.h"

namespace {

TEST(channel_test, port_texts)
{
    EXPECT_EQ(channel_port("8080", false), 8080);
    EXPECT_EQ(channel_port("8080abc", false), 8080);
    EXPECT_EQ(channel_port(" +21", false), 21);
    // Every blank of the "C" locale is skipped, the first and the last of
    // the range '\t' to '\r' too.
    EXPECT_EQ(channel_port("\r8080", false), 8080);
    EXPECT_EQ(channel_port("\t\n\v\f\r -21", false), 65515);
    EXPECT_EQ(channel_port("70000", false), 4464);
    EXPECT_EQ(channel_port("-1", false), 65535);
    EXPECT_EQ(channel_port("65535", false), 65535);
    // Any length of digits is read without overflow: 10^20 mod 65536 = 0,
    // but the value is not 0, so it is taken as a number.
    EXPECT_EQ(channel_port("100000000000000000000", false), 0);
    EXPECT_EQ(channel_port("100000000000000000001", false), 1);
}

TEST(channel_test, port_text_that_names_no_service_is_einval)
{
    for (const char *text : {"0", "no-such-service", "", "abc8080"}) {
        SCOPED_TRACE(text);
        errno = 0;
        EXPECT_EQ(channel_port(text, false), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(open_channel(0, text, "127.0.0.1"), -1);
        EXPECT_EQ(errno, EINVAL);
    }
}

// The strict reading, against the rule written out: digits alone are a
// port of 1-65535; a text that begins with a digit, a blank or a sign and is
// more is no number; any other text is a service name, not looked up here.
TEST(channel_test, strict_port_number_check)
{
    struct row {
        const char *text;
        port_refusal want;
        long port;
    } rows[] = {
        {"1", port_refusal::none, 1},
        {"65535", port_refusal::none, 65535},
        {"08080", port_refusal::none, 8080},
        {"0", port_refusal::out_of_range, 0},
        {"65536", port_refusal::out_of_range, 0},
        {"100000000000000000001", port_refusal::out_of_range, 0},
        {"8080abc", port_refusal::not_a_number, 0},
        {" 80", port_refusal::not_a_number, 0},
        {"\t80", port_refusal::not_a_number, 0},
        {"+80", port_refusal::not_a_number, 0},
        {"-1", port_refusal::not_a_number, 0},
        {"-", port_refusal::not_a_number, 0},
        {" ftp", port_refusal::not_a_number, 0},
        {"ftp", port_refusal::none, 0},
        {"abc8080", port_refusal::none, 0},
        {"no-such-service", port_refusal::none, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        long port = -7;
        EXPECT_EQ(check_port_number(r.text, &port), r.want);
        EXPECT_EQ(port, r.port);
    }
    long port = -7;
    EXPECT_EQ(check_port_number(nullptr, &port), port_refusal::none);
    EXPECT_EQ(port, 0);
}

TEST(channel_test, strict_port_looks_up_names_only)
{
    port_refusal why = port_refusal::none;
    EXPECT_EQ(strict_port("5020", false, &why), 5020);
    EXPECT_EQ(why, port_refusal::none);
    EXPECT_EQ(strict_port("5020x", false, &why), -1);
    EXPECT_EQ(why, port_refusal::not_a_number);
    EXPECT_EQ(strict_port("70000", false, &why), -1);
    EXPECT_EQ(why, port_refusal::out_of_range);
    EXPECT_EQ(strict_port("no-such-service", false, &why), -1);
    EXPECT_EQ(why, port_refusal::unknown_service);
    EXPECT_EQ(strict_port(nullptr, false, &why), channel_port(nullptr, false));
    EXPECT_EQ(why, port_refusal::none);
    const servent *se = getservbyname("ftp", "tcp");
    if (se != nullptr) {
        EXPECT_EQ(strict_port("ftp", false, &why), ntohs(static_cast<uint16_t>(se->s_port)));
        EXPECT_EQ(why, port_refusal::none);
    }
}

// The reason keeps its words whole: the port text is cut to make room, and
// never inside a UTF-8 sequence.
TEST(channel_test, port_refusal_texts)
{
    struct row {
        port_refusal why;
        std::string text;
        size_t size;
        std::string want;
    } rows[] = {
        {port_refusal::not_a_number, "80x", 64, "port 80x is not a number"},
        {port_refusal::out_of_range, "99999", 64, "port 99999 is out of range"},
        {port_refusal::unknown_service, "nosuch", 64, "unknown service nosuch"},
        // 32 bytes: 21 of words and 10 of text, or 7 and "..." when cut.
        {port_refusal::out_of_range, std::string(10, '9'), 32, "port " + std::string(10, '9') + " is out of range"},
        {port_refusal::out_of_range, std::string(11, '9'), 32, "port " + std::string(7, '9') + "... is out of range"},
        {port_refusal::unknown_service, std::string(11, 'a') + "\xc3\xa9xxxx", 32,
         "unknown service " + std::string(11, 'a') + "..."},
        // A blank or a tab would not show: the text is quoted, and the
        // quotes take room from it.
        {port_refusal::not_a_number, " 80", 64, "port \" 80\" is not a number"},
        {port_refusal::unknown_service, "no\tsuch", 64, "unknown service \"no\tsuch\""},
        {port_refusal::out_of_range, " " + std::string(9, '9'), 32,
         "port \" " + std::string(4, '9') + "...\" is out of range"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.want);
        std::vector<char> out(r.size, 'x');
        port_refusal_text(out.data(), r.size, r.why, r.text.c_str());
        EXPECT_EQ(std::string(out.data()), r.want);
    }
}

TEST(channel_test, port_from_services_database)
{
    const servent *se = getservbyname("ftp", "tcp");
    if (se == nullptr)
        GTEST_SKIP() << "no services database entry for ftp";
    EXPECT_EQ(channel_port("ftp", false), ntohs(static_cast<uint16_t>(se->s_port)));
}

TEST(channel_test, default_port)
{
    const servent *se = getservbyname("zezuzu", "tcp");
    long expect = se != nullptr ? ntohs(static_cast<uint16_t>(se->s_port)) : 60178;
    EXPECT_EQ(channel_port(nullptr, false), expect);
}

int bound_port(int fd, in_addr *addr)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    *addr = sa.sin_addr;
    return ntohs(sa.sin_port);
}

// Opens a listening channel of the given flags on a port the kernel has
// just found free.
int listen_somewhere(unsigned flags, const char *host, unsigned *port)
{
    int probe = listen_on_free_port(port, flags & channel_datagram ? SOCK_DGRAM : SOCK_STREAM);
    if (probe < 0)
        return -1;
    close(probe);
    return open_channel(flags, std::to_string(*port).c_str(), host);
}

TEST(channel_test, listening_stream_binds_any_address_non_blocking)
{
    unsigned port = 0;
    int fd = listen_somewhere(channel_listen, nullptr, &port);
    ASSERT_GE(fd, 0);
    in_addr a;
    EXPECT_EQ(bound_port(fd, &a), (int)port);
    EXPECT_EQ(a.s_addr, htonl(INADDR_ANY));
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    int reuse = 0;
    socklen_t len = sizeof reuse;
    getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
    EXPECT_NE(reuse, 0);

    // A client gets through to it on the loopback address.
    int c = open_channel(0, std::to_string(port).c_str(), nullptr);
    ASSERT_GE(c, 0);
    EXPECT_EQ(current_sender, &send_frame);
    close_channel(c);
    // A bounded connect waits without blocking, then hands the socket back
    // blocking, as the frame layer's callers expect it.
    c = open_channel(0, std::to_string(port).c_str(), nullptr, nullptr, 5000);
    ASSERT_GE(c, 0);
    EXPECT_FALSE(fcntl(c, F_GETFL) & O_NONBLOCK);
    close_channel(c);
    close_channel(fd);
}

TEST(channel_test, datagram_channel_binds_loopback_and_carries_frames)
{
    unsigned port = 0;
    int fd = listen_somewhere(channel_listen | channel_datagram, nullptr, &port);
    ASSERT_GE(fd, 0);
    in_addr a;
    bound_port(fd, &a);
    EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    int type = 0;
    socklen_t len = sizeof type;
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
    EXPECT_EQ(type, SOCK_DGRAM);

    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(send_frame_to(s, "hello", 5, &to), 7);
    char buf[4];
    // A datagram longer than the buffer is cut and the rest discarded.
    EXPECT_EQ(recv_frame(fd, buf, sizeof buf, 1), 2);
    EXPECT_EQ(std::string(buf, 2), "he");
    errno = 0;
    EXPECT_EQ(recv_frame(fd, buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(s);
    close_channel(fd);
}

TEST(channel_test, connect_failure_keeps_errno)
{
    unsigned port = 0;
    int fd = listen_somewhere(channel_listen, "127.0.0.1", &port);
    ASSERT_GE(fd, 0);
    close_channel(fd);
    errno = 0;
    EXPECT_EQ(open_channel(0, std::to_string(port).c_str(), "127.0.0.1"), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

TEST(channel_test, unresolved_host_reports_the_resolver)
{
    int why = 0;
    errno = 0;
    EXPECT_EQ(open_channel(0, "1", "nonexistent.invalid", &why), -1);
    EXPECT_NE(why, 0);
    EXPECT_NE(errno, 0);
}

// Runs body in a child process that sees hosts as /etc/hosts and
// "hosts: files" as /etc/nsswitch.conf, in a mount namespace of its own, so
// that no other process sees them and no name server is asked. Returns
// body's result (0 to 254), or -1 where such a namespace is not permitted.
int with_hosts_file(const std::string &hosts, const std::function<int()> &body)
{
#ifdef __linux__
    char dir[] = "/tmp/channel_test.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return -1;
    const std::string hosts_path = std::string(dir) + "/hosts";
    const std::string conf_path = std::string(dir) + "/nsswitch.conf";
    for (const auto &file : {std::make_pair(hosts_path, hosts),
                             std::make_pair(conf_path, std::string("hosts: files\n"))}) {
        FILE *f = std::fopen(file.first.c_str(), "w");
        if (f != nullptr) {
            std::fputs(file.second.c_str(), f);
            std::fclose(f);
        }
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(hosts_path.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
            mount(conf_path.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(255);
        _exit(body());
    }
    int status = 0;
    bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
    unlink(hosts_path.c_str());
    unlink(conf_path.c_str());
    rmdir(dir);
    if (!waited || !WIFEXITED(status))
        return 254;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
#else
    (void)hosts;
    (void)body;
    return -1;
#endif
}

// A name with only an IPv6 address has no address for this IPv4 channel:
// it must not be read as 0.0.0.0, which reaches this host.
TEST(channel_test, name_with_only_an_ipv6_address_never_connects)
{
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    ASSERT_GE(lfd, 0);
    const std::string port_text = std::to_string(port);
    int rc = with_hosts_file("2001:db8::1 v6only.test\n", [&] {
        int why = 0;
        int fd = open_channel(0, port_text.c_str(), "v6only.test", &why, 2000);
        if (fd >= 0)
            return 1;
        return why != 0 && errno == EHOSTUNREACH ? 0 : 2;
    });
    pollfd p = {lfd, POLLIN, 0};
    int pending = poll(&p, 1, 0);
    close(lfd);
    if (rc < 0)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(rc, 0) << "1: connected; 2: failed, but not as an unresolved name";
    EXPECT_EQ(pending, 0) << "a connection reached the listener";
}

// Listening sockets on one port at several loopback addresses: one that
// answers, one whose full backlog drops every attempt, and nothing on
// 127.0.0.1, which refuses.
struct address_fixture : testing::Test {
    unsigned port = 0;
    int answers = -1, drops = -1, filler = -1;
    void SetUp() override
    {
        answers = bound_to("127.0.0.2", 0, 4);
        if (answers < 0)
            GTEST_SKIP() << "no 127.0.0.2 here";
        in_addr a;
        port = static_cast<unsigned>(bound_port(answers, &a));
        drops = bound_to("127.0.0.3", port, 0);
        if (drops < 0)
            GTEST_SKIP() << "no 127.0.0.3 here, or its port is taken";
        // A backlog of 0 holds one connection; the ones after it are dropped.
        filler = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = at_port("127.0.0.3");
        ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
        int probe = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // In progress, or refused: poll below tells a dropped attempt.
        (void)connect(probe, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        pollfd p = {probe, POLLOUT, 0};
        int rc = poll(&p, 1, 200);
        close(probe);
        if (rc != 0)
            GTEST_SKIP() << "a full backlog does not drop attempts here";
    }
    void TearDown() override
    {
        for (int fd : {answers, drops, filler})
            if (fd >= 0)
                close(fd);
    }
    static sockaddr_in at(const char *ip, unsigned p = 0)
    {
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(p));
        inet_pton(AF_INET, ip, &sa.sin_addr);
        return sa;
    }
    sockaddr_in at_port(const char *ip) const { return at(ip, port); }
    static int bound_to(const char *ip, unsigned p, int backlog)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = at(ip, p);
        if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
};

TEST_F(address_fixture, each_address_in_turn_within_the_one_bound)
{
    struct row {
        const char *name;
        std::vector<const char *> list; // "v6": an IPv6 entry
        long long timeout_ms;
        int err;           // 0: connects to 127.0.0.2
        double min_s, max_s;
    } rows[] = {
        {"refused, then one that answers", {"127.0.0.1", "127.0.0.2"}, 6000, 0, 0, 0.5},
        {"dropped, then one that answers: half the time each", {"127.0.0.3", "127.0.0.2"}, 2000, 0,
         0.9, 1.9},
        {"three: a third of the time, then half the rest", {"127.0.0.3", "127.0.0.3", "127.0.0.2"},
         3000, 0, 1.9, 2.9},
        // Each share is of the time still left: 0.5 s each, not 0.5, 0.75
        // and 1.5 s, as shares of the whole bound would be.
        {"three dropped: the time spent counts", {"127.0.0.3", "127.0.0.3", "127.0.0.3"}, 1500,
         ETIMEDOUT, 1.4, 1.9},
        {"the last failure is told: refused", {"127.0.0.3", "127.0.0.1"}, 1000, ECONNREFUSED, 0.4, 0.95},
        {"the last failure is told: time out", {"127.0.0.1", "127.0.0.3"}, 1000, ETIMEDOUT, 0.9, 1.9},
        {"IPv6 entries are passed over", {"v6", "127.0.0.2"}, 6000, 0, 0, 0.5},
        {"IPv6 entries take no share of the time", {"v6", "127.0.0.3", "v6", "127.0.0.2"}, 2000,
         0, 0.9, 1.9},
        {"a bound of 0 ms gives up at once", {"127.0.0.3"}, 0, ETIMEDOUT, 0, 0.5},
        {"no IPv4 address", {"v6"}, 6000, EHOSTUNREACH, 0, 0.5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<sockaddr_in> v4(r.list.size());
        std::vector<sockaddr_in6> v6(r.list.size());
        std::vector<addrinfo> list(r.list.size());
        for (size_t i = 0; i < r.list.size(); i++) {
            addrinfo &a = list[i];
            a = addrinfo();
            a.ai_socktype = SOCK_STREAM;
            if (std::string(r.list[i]) == "v6") {
                v6[i] = sockaddr_in6();
                v6[i].sin6_family = AF_INET6;
                v6[i].sin6_port = htons(static_cast<uint16_t>(port));
                inet_pton(AF_INET6, "::1", &v6[i].sin6_addr);
                a.ai_family = AF_INET6;
                a.ai_addr = reinterpret_cast<sockaddr *>(&v6[i]);
                a.ai_addrlen = sizeof v6[i];
            } else {
                v4[i] = at(r.list[i], 9); // the port comes from the call
                a.ai_family = AF_INET;
                a.ai_addr = reinterpret_cast<sockaddr *>(&v4[i]);
                a.ai_addrlen = sizeof v4[i];
            }
            a.ai_next = i + 1 < r.list.size() ? &list[i + 1] : nullptr;
        }
        auto start = std::chrono::steady_clock::now();
        errno = 0;
        int fd = connect_addresses(&list[0], port, SOCK_STREAM, r.timeout_ms);
        int err = errno;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.err == 0) {
            ASSERT_GE(fd, 0) << std::strerror(err);
            sockaddr_in peer = {};
            socklen_t len = sizeof peer;
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len);
            char ip[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
            EXPECT_STREQ(ip, "127.0.0.2");
            EXPECT_EQ(ntohs(peer.sin_port), port);
            close_channel(fd);
            int taken = accept(answers, nullptr, nullptr);
            EXPECT_GE(taken, 0);
            close(taken);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(err, r.err) << std::strerror(err);
        }
        EXPECT_GE(s, r.min_s);
        EXPECT_LE(s, r.max_s);
    }
}

TEST(channel_test, close_ignores_negative_descriptors)
{
    close_channel(-1);
    shutdown_channel(-1);
    errno = 0;
    EXPECT_EQ(accept_channel(-1), -1);
    EXPECT_EQ(errno, EBADF);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // A copy of the descriptor (a forked child's, say) is cut off too: the
    // shutdown ends both directions of the connection, not just this
    // descriptor's hold on it.
    int copy = dup(fds[0]);
    ASSERT_GE(copy, 0);
    shutdown_channel(fds[0]);
    char c;
    EXPECT_EQ(read(fds[1], &c, 1), 0); // the peer sees the end at once
    EXPECT_EQ(recv(copy, &c, 1, MSG_DONTWAIT), 0); // reading ended as well
    close(copy);
    close_channel(fds[1]);
}

} // namespace
