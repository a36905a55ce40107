#ifndef TCMD_TESTS_SUPPORT_H
#define TCMD_TESTS_SUPPORT_H

// Small helpers shared by every test: literal bytes, frames as on the wire,
// hex, and a listening socket on a port the kernel picks.

#include <sys/socket.h>

#include <cstddef>
#include <string>

// The bytes of a literal, zero bytes included, without its own terminator.
template <size_t N> std::string bytes(const char (&s)[N]) { return std::string(s, N - 1); }

// A body framed as on the wire: its 16-bit little-endian length, then it.
std::string frame_of(const std::string &body);

// Bytes as lower-case hex, written apart from the digest library's own
// encoder so that it can check it.
std::string to_hex(const unsigned char *data, size_t count);
std::string to_hex(const std::string &data);

// A socket of type (SOCK_STREAM: listening, SOCK_DGRAM: bound) on
// 127.0.0.1 at port 0, so the kernel picks a free port: *port receives it.
// Returns the descriptor, or -1 with errno.
int listen_on_free_port(unsigned *port, int type = SOCK_STREAM);

#endif
