// SPDX-License-Identifier: BSD-2-Clause
#include "channel/channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "channel/clock.h"
#include "channel/frame.h"
#include "util/text.h"

int control_socket = -1;
sender_fn current_sender = nullptr;

long channel_port(const char *port, bool datagram)
{
    const char *proto = datagram ? "udp" : "tcp";
    if (port == nullptr) {
        const servent *se = getservbyname(default_control_service, proto);
        return se != nullptr ? ntohs(static_cast<uint16_t>(se->s_port))
                             : static_cast<long>(default_control_port);
    }
    // Read like atoi, but keep only what matters, the low 16 bits and
    // whether the value is non-zero, so that no length of digits can
    // overflow. The blanks skipped are those of the "C" locale, tested here
    // rather than through the locale's tables.
    const char *p = port;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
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

port_refusal check_port_number(const char *port_text, long *port)
{
    *port = 0;
    if (port_text == nullptr)
        return port_refusal::none;
    char c = port_text[0];
    bool blank = c == ' ' || (c >= '\t' && c <= '\r'); // isspace in the "C" locale
    if (!blank && c != '+' && c != '-' && (c < '0' || c > '9'))
        return port_refusal::none; // a service name
    long value = 0;
    const char *p = port_text;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= 65535)
            value = value * 10 + (*p - '0');
    if (p == port_text || *p != '\0')
        return port_refusal::not_a_number;
    if (value < 1 || value > 65535)
        return port_refusal::out_of_range;
    *port = value;
    return port_refusal::none;
}

long strict_port(const char *port_text, bool datagram, port_refusal *why)
{
    long port = 0;
    *why = check_port_number(port_text, &port);
    if (*why != port_refusal::none)
        return -1;
    if (port != 0)
        return port;
    port = channel_port(port_text, datagram);
    if (port < 0)
        *why = port_refusal::unknown_service;
    return port;
}

void port_refusal_text(char *out, size_t size, port_refusal why, const char *port_text)
{
    const char *before = why == port_refusal::unknown_service ? "unknown service " : "port ";
    const char *after = why == port_refusal::not_a_number   ? " is not a number"
                        : why == port_refusal::out_of_range ? " is out of range"
                                                            : "";
    // The text goes where it stands in the line, cut to the room the words
    // leave it, mark included; in quotes when it holds a blank or a tab,
    // which would not show otherwise (" 80").
    const char *quote = std::strpbrk(port_text, " \t") != nullptr ? "\"" : "";
    size_t quotes = 2 * std::strlen(quote);
    size_t at = std::strlen(before);
    size_t room = size - 1 - at - std::strlen(after) - quotes;
    size_t len = std::strlen(port_text);
    std::memcpy(out, before, at + 1);
    std::memcpy(out + at, quote, quotes / 2);
    at += quotes / 2;
    at += text_cut(out + at, port_text, len, len <= room ? room : room - 3);
    std::memcpy(out + at, quote, quotes / 2);
    at += quotes / 2;
    std::memcpy(out + at, after, std::strlen(after) + 1);
}

namespace {

bool is_ipv4(const addrinfo *a)
{
    return a->ai_family == AF_INET && a->ai_addr != nullptr && a->ai_addrlen >= sizeof(sockaddr_in);
}

int fail_closing(int sock)
{
    int saved = errno;
    close_channel(sock);
    errno = saved;
    return -1;
}

// connect(), given up after timeout_ms (negative: the kernel's own limit).
// Returns 0, or -1 with errno (ETIMEDOUT when the time ran out).
int connect_within(int sock, const sockaddr *addr, socklen_t len, long long timeout_ms)
{
    if (timeout_ms < 0)
        return connect(sock, addr, len);
    int fl = fcntl(sock, F_GETFL);
    if (fl < 0 || fcntl(sock, F_SETFL, fl | O_NONBLOCK) < 0)
        return -1;
    if (connect(sock, addr, len) < 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return -1;
        long long deadline = now_ms() + timeout_ms;
        for (;;) {
            long long left = deadline - now_ms();
            if (left <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            pollfd p = {sock, POLLOUT, 0};
            int rc = poll(&p, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
            if (rc > 0)
                break;
            if (rc < 0 && errno != EINTR)
                return -1;
        }
        int err = 0;
        socklen_t el = sizeof err;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &el) < 0)
            return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
    }
    return fcntl(sock, F_SETFL, fl);
}

// A listening (or bound datagram) socket at the first IPv4 address of list.
int listen_at(const addrinfo *list, int type, unsigned port)
{
    while (list != nullptr && !is_ipv4(list))
        list = list->ai_next;
    if (list == nullptr) {
        errno = EHOSTUNREACH;
        return -1;
    }
    sockaddr_in sa;
    std::memcpy(&sa, list->ai_addr, sizeof sa);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    int sock = socket(AF_INET, type, 0);
    if (sock < 0)
        return sock;
    forget_read_ahead(sock);
    int one = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0)
        return fail_closing(sock);
    int fl = fcntl(sock, F_GETFL);
    if (fl >= 0)
        fcntl(sock, F_SETFL, fl | O_NONBLOCK);
    if (bind(sock, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) < 0)
        return fail_closing(sock);
    if (type == SOCK_STREAM && listen(sock, 4) < 0)
        return fail_closing(sock);
    return sock;
}

// Whether a name that the IPv4 look-up did not find (code rc) has addresses
// of other families: then the name is known, and what it lacks is an IPv4
// address. Asked only after the failure, so a name that resolves costs one
// look-up and no query for addresses the client cannot use.
bool only_other_families(const char *host, int rc)
{
    bool not_found = rc == EAI_NONAME;
#ifdef EAI_NODATA
    not_found = not_found || rc == EAI_NODATA;
#endif
#ifdef EAI_ADDRFAMILY
    not_found = not_found || rc == EAI_ADDRFAMILY;
#endif
    if (!not_found)
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    int saved = errno;
    bool other = getaddrinfo(host, nullptr, &hints, &list) == 0;
    for (const addrinfo *a = list; other && a != nullptr; a = a->ai_next)
        other = a->ai_family != AF_INET;
    if (list != nullptr)
        freeaddrinfo(list);
    errno = saved;
    return other;
}

} // namespace

int connect_addresses(const addrinfo *list, unsigned port, int type, long long timeout_ms)
{
    size_t count = 0;
    for (const addrinfo *a = list; a != nullptr; a = a->ai_next)
        count += is_ipv4(a);
    errno = EHOSTUNREACH;
    long long start = now_ms();
    int sock = -1;
    for (const addrinfo *a = list; a != nullptr && sock < 0; a = a->ai_next) {
        if (!is_ipv4(a))
            continue;
        long long share = -1;
        if (timeout_ms >= 0) {
            long long left = timeout_ms - (now_ms() - start);
            share = left > 0 ? left / static_cast<long long>(count) : 0;
        }
        count--;
        sockaddr_in sa;
        std::memcpy(&sa, a->ai_addr, sizeof sa);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sock = socket(AF_INET, type, 0);
        if (sock < 0)
            return -1;
        // A fresh descriptor may reuse the number of one closed behind our back.
        forget_read_ahead(sock);
        if (connect_within(sock, reinterpret_cast<const sockaddr *>(&sa), sizeof sa, share) < 0) {
            sock = fail_closing(sock);
            // A connection made and then reset was the daemon's answer.
            if (errno == ECONNRESET)
                break;
        }
    }
    return sock;
}

int open_channel(unsigned flags, const char *port, const char *host, int *resolve_error,
                 long long timeout_ms)
{
    bool datagram = (flags & channel_datagram) != 0;
    long p = channel_port(port, datagram);
    if (p < 0)
        return -1;
    int type = datagram ? SOCK_DGRAM : SOCK_STREAM;

    // A host given as an address, or none, is a list of one.
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(p));
    addrinfo one;
    std::memset(&one, 0, sizeof one);
    one.ai_family = AF_INET;
    one.ai_socktype = type;
    one.ai_addrlen = sizeof sa;
    one.ai_addr = reinterpret_cast<sockaddr *>(&sa);
    const addrinfo *list = &one;
    addrinfo *found = nullptr;
    if (host == nullptr) {
        sa.sin_addr.s_addr = (flags & 3u) == channel_listen ? htonl(INADDR_ANY)
                                                            : htonl(INADDR_LOOPBACK);
    } else if (inet_pton(AF_INET, host, &sa.sin_addr) != 1) {
        // Only what inet_pton reads as a dotted quad is taken as an address
        // here. Anything else goes to the resolver, which may read it as an
        // address all the same (127.1 and 0x7f000001 as 127.0.0.1), but
        // never makes one up from a text such as 300.1.1.1.
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = type;
        int rc = getaddrinfo(host, nullptr, &hints, &found);
        if (rc != 0 && only_other_families(host, rc))
            rc = resolve_no_ipv4;
        if (rc != 0) {
            if (resolve_error != nullptr)
                *resolve_error = rc;
            errno = rc == EAI_SYSTEM && errno != 0 ? errno : EHOSTUNREACH;
            return -1;
        }
        list = found;
    }

    int sock;
    if (flags & channel_listen) {
        sock = listen_at(list, type, static_cast<unsigned>(p));
    } else {
        sock = connect_addresses(list, static_cast<unsigned>(p), type, timeout_ms);
    }
    if (found != nullptr) {
        int saved = errno;
        freeaddrinfo(found);
        errno = saved;
    }
    if (sock >= 0)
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
