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
#include <cstdio>
#include <functional>
#include <string>

#include "channel/frame.h"
#include "tests/support.h"

namespace {

TEST(channel_test, port_texts)
{
    EXPECT_EQ(channel_port("8080", false), 8080);
    EXPECT_EQ(channel_port("8080abc", false), 8080);
    EXPECT_EQ(channel_port(" +21", false), 21);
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

TEST(channel_test, close_ignores_negative_descriptors)
{
    close_channel(-1);
    shutdown_channel(-1);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    shutdown_channel(fds[0]);
    char c;
    EXPECT_EQ(read(fds[1], &c, 1), 0); // the peer sees the end at once
    close_channel(fds[1]);
}

} // namespace
