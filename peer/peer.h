// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_PEER_PEER_H
#define TCMD_PEER_PEER_H

// A small scriptable stand-in for the mailer daemon, for tests and the demo:
// it listens on a loopback port, takes one connection, plays its script
// (greeting, replies, faults), records every frame body it receives, and
// then answers further frames through an optional responder until the
// client closes.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peer/wire.h"

enum class step_kind {
    send_frame,      // bytes as the body of one frame
    send_raw,        // bytes as they stand: faults such as half a prefix
    reply_to_client, // a reply with the client's id plus id_delta: status, then bytes
    reset,           // abort the connection: the client's receive fails
    receive,         // wait for one frame from the client and record it
    stall,           // send nothing for ms milliseconds (or until stopped)
    expect_quiet,    // for ms milliseconds the client must send nothing
    close,           // close the connection now
};

struct peer_step {
    step_kind kind;
    std::string bytes;        // what goes out; for reply_to_client, the payload
    int ms = 0;               // stall, expect_quiet
    unsigned char status = 0; // reply_to_client
    int id_delta = 0;         // reply_to_client
};

// A reply body: id, status byte, payload.
std::string reply_body(unsigned id, unsigned char status, const std::string &payload = "");

peer_step greet(const std::string &body);
peer_step send_reply(unsigned char status, const std::string &payload = "", unsigned id = 0);
peer_step send_raw(const std::string &bytes);
// A reply with the client's own id; id_delta 1 makes it another client's.
peer_step reply_own_id(unsigned char status, const std::string &payload = "", int id_delta = 0);
peer_step reset_connection();
peer_step receive();
peer_step stall(int ms);
// A frame that arrives all the same is recorded and counted in early.
peer_step expect_quiet(int ms);
peer_step close_connection();

// The greeting of a daemon that needs no password, and a login it accepts.
std::vector<peer_step> noauth_login();
// That login, then the steps after it.
std::vector<peer_step> login_then(const std::vector<peer_step> &after);
// That login, then each of count requests received and answered with success.
std::vector<peer_step> noauth_login_accepting(size_t count);

// Given a received frame body, the frame bodies to answer with (whole
// frames, when the peer's framed_answers is set). They go out in one send.
using responder = std::function<std::vector<std::string>(const std::string &body)>;

struct peer {
    int listen_fd = -1;
    unsigned port = 0;
    std::vector<peer_step> script;
    responder answer;         // after the script; null: just record
    bool framed_answers = false; // the answers are framed already
    // When set, called for each connection: its result goes out as the first
    // frame, before the script (a fresh challenge per login).
    std::function<std::string()> greeting;
    bool serve_forever = false; // demo: take connection after connection
    int trickle_us = 0;         // non-zero: everything goes out a byte at a
                                // time, this many microseconds apart
    std::atomic<int> client_pid{0};
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::atomic<int> early{0}; // frames that came during an expect_quiet
    std::atomic<size_t> sent{0}; // bytes the client's end took, all connections
    std::vector<std::string> received; // read once the peer has finished
    std::thread thread;
};

// Opens the listening socket on 127.0.0.1 (port 0: a free one is chosen),
// unless listen_fd already holds one (non-blocking), and starts serving.
// Returns false, with errno saying why, when no port could be had.
bool start_peer(peer *p, unsigned port = 0);
// Stops serving and waits for the peer; then received is complete.
void finish_peer(peer *p);

#endif
