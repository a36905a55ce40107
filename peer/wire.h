// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_PEER_WIRE_H
#define TCMD_PEER_WIRE_H

// The daemon's side of the wire, written apart from the channel library so
// that the peer can check it: payload texts, frames, and a listening socket
// on a port the kernel picks.

#include <sys/socket.h>

#include <string>
#include <vector>

// Texts one after another, each with its zero byte, as payloads carry them.
std::string texts(const std::vector<std::string> &list);

// A body framed as on the wire: its 16-bit little-endian length, then it.
std::string frame_of(const std::string &body);

// A socket of type (SOCK_STREAM: listening, SOCK_DGRAM: bound) on
// 127.0.0.1 at port 0, so the kernel picks a free port: *port receives it.
// Returns the descriptor, or -1 with errno.
int listen_on_free_port(unsigned *port, int type = SOCK_STREAM);

#endif
