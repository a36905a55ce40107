// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CHANNEL_CHANNEL_H
#define TCMD_CHANNEL_CHANNEL_H

#include <netdb.h>
#include <netinet/in.h>

#include <climits>
#include <cstddef>

// Flags of open_channel.
enum : unsigned {
    channel_datagram = 1u, // SOCK_DGRAM, services looked up as "udp"
    channel_listen = 2u,   // bind (and listen, for a stream socket)
};

// The service whose port is used when no port text is given, and the port
// used when no such service exists.
constexpr char default_control_service[] = "zezuzu";
constexpr unsigned default_control_port = 60178;

// *resolve_error of open_channel for a name that has addresses, none of
// them IPv4. No getaddrinfo code has this value.
constexpr int resolve_no_ipv4 = INT_MIN;

// The descriptor of the run's one control connection; -1 until opened.
extern int control_socket;

// The send routine that goes with the open channel; null until open_channel
// first succeeds.
using sender_fn = int (*)(int sock, const void *data, size_t len);
extern sender_fn current_sender;

// Opens an IPv4 socket: connecting unless channel_listen is set; a
// listening socket is non-blocking, has SO_REUSEADDR and, for a stream,
// a backlog of 4. port: a number (read like atoi, low 16 bits) or a service
// name; null means "zezuzu" or 60178. host: null means the any-address for
// a listening stream, else 127.0.0.1; a text that inet_pton reads as a
// dotted quad is that address; any other text goes to the resolver, for
// its IPv4 addresses, which takes forms such as 127.1 and 0x7f000001 for
// addresses too. A connecting channel tries the addresses as
// connect_addresses does, within timeout_ms; a listening one binds
// the first.
// Returns the descriptor, or -1 with errno set (EINVAL: the port text names
// no service; EHOSTUNREACH: the host name did not resolve, and then
// *resolve_error, when given, holds the getaddrinfo code, or
// resolve_no_ipv4 when the name has addresses of other families only).
// Prints nothing.
int open_channel(unsigned flags, const char *port, const char *host,
                 int *resolve_error = nullptr, long long timeout_ms = -1);

// Connects a new socket of type (SOCK_STREAM or SOCK_DGRAM) to port (host
// byte order) at each IPv4 address of list in turn, skipping any other
// family, until one connects. All of it takes at most timeout_ms, each
// address given an equal share of the time still left, so an address that
// drops the attempt leaves time for the next; a negative time leaves each
// attempt to the kernel. A connection that was made and then reset ends
// the attempts: it was the answer. Returns the descriptor, or -1 with the
// errno of the last attempt (ETIMEDOUT when its share ran out; EHOSTUNREACH
// when the list holds no IPv4 address). Prints nothing.
int connect_addresses(const addrinfo *list, unsigned port, int type, long long timeout_ms);

// The port a port text names, in host byte order, or -1 with EINVAL. A
// number is read leniently, like atoi, keeping the low 16 bits.
long channel_port(const char *port, bool datagram);

// Why a port text is refused when read strictly.
enum class port_refusal {
    none,
    not_a_number,   // begins with a digit, a blank or a sign, but is not digits alone
    out_of_range,   // digits alone, but not 1-65535
    unknown_service // a name that names no service
};

// The strict reading without a look-up, pure: digits alone are a port,
// 1-65535, put in *port; any text that does not begin with a digit, a blank
// or a sign is a service name, left for strict_port to look up (*port 0),
// as is a null text, the default. Returns the refusal, none for both.
port_refusal check_port_number(const char *port_text, long *port);

// The strict reading: the port a text names, in host byte order, the
// service looked up; or -1 with *why. A null text is the default port.
long strict_port(const char *port_text, bool datagram, port_refusal *why);

// Writes the refusal's reason into out: "port T is not a number", "port T
// is out of range" or "unknown service T", the port text T in double quotes
// when it holds a blank or a tab, and cut (text_cut: ended in "...", never
// inside a UTF-8 sequence) where the whole would not fit in size bytes, so
// that the reason always does. size must leave room for the words, the
// quotes and the "..." (32 bytes are enough).
void port_refusal_text(char *out, size_t size, port_refusal why, const char *port_text);

// A buffer for the reason a command-line refusal gives, which holds a port
// text of some hundred bytes (the words take the rest), then cuts it.
constexpr size_t port_reason_size = 128;

// Accepts a connection on a listening stream channel, retrying when a
// signal interrupts the wait. The new descriptor starts with no read-ahead,
// whatever a closed descriptor of the same number left behind. Returns it,
// or -1 with errno (EAGAIN when a non-blocking listener has none waiting).
int accept_channel(int listen_sock);

// Close; a negative descriptor is ignored. shutdown_channel shuts down both
// directions first. Descriptors read with recv_frame must be closed by one
// of these, so their read-ahead is dropped with them.
void close_channel(int sock);
void shutdown_channel(int sock);

#endif
