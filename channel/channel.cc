#include "channel/channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "channel/frame.h"

int control_socket = -1;
sender_fn current_sender = nullptr;

long channel_port(const char *port, bool datagram)
{
    const char *proto = datagram ? "udp" : "tcp";
    if (port == nullptr) {
        const servent *se = getservbyname("zezuzu", proto);
        return se != nullptr ? ntohs(static_cast<uint16_t>(se->s_port))
                             : static_cast<long>(default_control_port);
    }
    // Read like atoi, but keep only what matters, the low 16 bits and
    // whether the value is non-zero, so that no length of digits can
    // overflow.
    const char *p = port;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    unsigned long low = 0;
    bool nonzero = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        low = (low * 10 + static_cast<unsigned long>(*p - '0')) & 0xffffu;
        nonzero = nonzero || *p != '0';
    }
    if (nonzero)
        return static_cast<long>(negative ? (0x10000u - low) & 0xffffu : low);
    const servent *se = getservbyname(port, proto);
    if (se == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ntohs(static_cast<uint16_t>(se->s_port));
}

namespace {

// Fills *addr from a host text; returns 0, or a getaddrinfo error code.
int resolve(const char *host, unsigned flags, in_addr *addr)
{
    if (host == nullptr) {
        addr->s_addr = (flags & 3u) == channel_listen ? htonl(INADDR_ANY)
                                                      : htonl(INADDR_LOOPBACK);
        return 0;
    }
    int a, b, c, d;
    if (std::sscanf(host, "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        addr->s_addr = inet_addr(host);
        return 0;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = (flags & channel_datagram) ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    addr->s_addr = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return 0;
}

int fail_closing(int sock)
{
    int saved = errno;
    close_channel(sock);
    errno = saved;
    return -1;
}

} // namespace

int open_channel(unsigned flags, const char *port, const char *host, int *resolve_error)
{
    bool datagram = (flags & channel_datagram) != 0;
    long p = channel_port(port, datagram);
    if (p < 0)
        return -1;

    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(p));
    int rc = resolve(host, flags, &sa.sin_addr);
    if (rc != 0) {
        if (resolve_error != nullptr)
            *resolve_error = rc;
        errno = rc == EAI_SYSTEM && errno != 0 ? errno : EHOSTUNREACH;
        return -1;
    }

    int sock = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (sock < 0)
        return sock;
    // A fresh descriptor may reuse the number of one closed behind our back.
    forget_read_ahead(sock);

    const sockaddr *addr = reinterpret_cast<const sockaddr *>(&sa);
    if (flags & channel_listen) {
        int one = 1;
        if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0)
            return fail_closing(sock);
        int fl = fcntl(sock, F_GETFL);
        if (fl >= 0)
            fcntl(sock, F_SETFL, fl | O_NONBLOCK);
        if (bind(sock, addr, sizeof sa) < 0)
            return fail_closing(sock);
        if (!datagram && listen(sock, 4) < 0)
            return fail_closing(sock);
    } else if (connect(sock, addr, sizeof sa) < 0) {
        return fail_closing(sock);
    }
    current_sender = send_frame;
    return sock;
}

int accept_channel(int listen_sock)
{
    if (listen_sock < 0) {
        errno = EBADF;
        return -1;
    }
    int fd;
    do
        fd = accept(listen_sock, nullptr, nullptr);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        forget_read_ahead(fd);
    return fd;
}

void close_channel(int sock)
{
    if (sock < 0)
        return;
    forget_read_ahead(sock);
    close(sock);
}

void shutdown_channel(int sock)
{
    if (sock < 0)
        return;
    shutdown(sock, SHUT_RDWR);
    close_channel(sock);
}
