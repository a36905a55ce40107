// SPDX-License-Identifier: BSD-2-Clause
#include "peer/peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "channel/channel.h"
#include "channel/frame.h"

// Builds script steps and plays them from a background thread that acts as the server end of a
// connection. start_peer opens or adopts a listening socket and starts serve, which accepts a
// client, sends the optional greeting, has play run the script, then records and answers further
// frames until the connection ends. Outgoing bytes pass through write_all, which counts them. The
// thread reads the script, hooks and trickle setting without a lock, so set them before
// start_peer, and read received only after finish_peer has joined it.
std::string reply_body(unsigned id, unsigned char status, const std::string &payload)
{
    std::string b;
    // Low byte first, and only 16 bits of id survive: id 0x1234 with status 5 begins 34 12 05.
    b += static_cast<char>(id & 0xff);
    b += static_cast<char>((id >> 8) & 0xff);
    b += static_cast<char>(status);
    return b + payload;
}

peer_step greet(const std::string &body) { return {step_kind::send_frame, body}; }
peer_step send_reply(unsigned char status, const std::string &payload, unsigned id)
{
    return {step_kind::send_frame, reply_body(id, status, payload)};
}
peer_step send_raw(const std::string &bytes) { return {step_kind::send_raw, bytes}; }
// The client's id is not known while a script is being written, so the step carries the bare
// payload and play builds the body when it gets there.
peer_step reply_own_id(unsigned char status, const std::string &payload, int id_delta)
{
    peer_step st = {step_kind::reply_to_client, payload};
    st.status = status;
    st.id_delta = id_delta;
    return st;
}
peer_step reset_connection() { return {step_kind::reset, ""}; }
peer_step receive() { return {step_kind::receive, ""}; }
peer_step stall(int ms) { return {step_kind::stall, "", ms}; }
peer_step expect_quiet(int ms) { return {step_kind::expect_quiet, "", ms}; }
peer_step close_connection() { return {step_kind::close, ""}; }

std::vector<peer_step> noauth_login()
{
    // The length 10 keeps the zero byte after the nine letters; without it the string would stop
    // short of that byte.
    return {greet(std::string("ts-noauth\0", 10)), receive(), send_reply(0)};
}

std::vector<peer_step> login_then(const std::vector<peer_step> &after)
{
    std::vector<peer_step> s = noauth_login();
    s.insert(s.end(), after.begin(), after.end());
    return s;
}

std::vector<peer_step> noauth_login_accepting(size_t count)
{
    // The login is recorded too, so after a full run received[0] is the login and the requests
    // start at received[1].
    std::vector<peer_step> s = noauth_login();
    for (size_t i = 0; i < count; i++) {
        s.push_back(receive());
        s.push_back(send_reply(0));
    }
    return s;
}

namespace {

constexpr size_t receive_capacity = frame_max_body + 2;

// A client that has gone must fail the send, not kill the test with SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_NOSIGNAL;
#else
constexpr int send_flags = 0;
#endif

// Sends bytes whole, or, when the peer trickles, one byte per send with a
// pause between, so that the client's every read is short.
bool write_all(peer *p, int fd, const std::string &bytes)
{
    // An empty string gives step 0 but skips the loop, so it counts as sent.
    size_t step = p->trickle_us > 0 ? 1 : bytes.size();
    size_t off = 0;
    while (off < bytes.size()) {
        if (p->trickle_us > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(p->trickle_us));
        size_t len = bytes.size() - off < step ? bytes.size() - off : step;
        ssize_t n = send(fd, bytes.data() + off, len, send_flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
        // Added per send, so bytes taken before a later failure stay counted.
        p->sent += static_cast<size_t>(n);
    }
    return true;
}

bool send_body(peer *p, int fd, const std::string &body)
{
    return write_all(p, fd, frame_of(body));
}

void pause(peer *p, int ms)
{
    // Sleeps in 10 ms slices so that a long stall still notices stop soon after finish_peer sets
    // it.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!p->stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits for a connection; -1 when stopped first.
int accept_client(peer *p)
{
    for (;;) {
        // Looked at before the poll, so that a client which came and went
        // before the stop is still counted.
        bool last = p->stop;
        pollfd pf = {p->listen_fd, POLLIN, 0};
        // Once stop is seen the poll only looks, without waiting; before that, 20 ms bounds how
        // long a stop goes unnoticed. A failed accept just goes round again.
        if (poll(&pf, 1, last ? 0 : 20) > 0) {
            int fd = accept_channel(p->listen_fd);
            if (fd >= 0)
                return fd;
        }
        if (last)
            return -1;
    }
}

// Plays the script on one connection; false once the connection is gone.
bool play(peer *p, int fd, std::vector<unsigned char> &buf)
{
    for (const peer_step &st : p->script) {
        switch (st.kind) {
        case step_kind::send_frame:
            if (!send_body(p, fd, st.bytes))
                return false;
            break;
        case step_kind::send_raw:
            if (!write_all(p, fd, st.bytes))
                return false;
            break;
        case step_kind::reply_to_client: {
            // Waits up to 500 times 10 ms, about 5 s, for client_pid to be filled in from outside
            // this thread. If it is still 0 the reply goes out with id_delta alone as its id.
            for (int i = 0; i < 500 && p->client_pid == 0 && !p->stop; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Cut to the 16 bits the reply carries: pid 70000 with id_delta 1 gives 70001, sent as
            // 4465.
            unsigned id = static_cast<unsigned>(p->client_pid.load() + st.id_delta) & 0xffffu;
            if (!send_body(p, fd, reply_body(id, st.status, st.bytes)))
                return false;
            break;
        }
        case step_kind::receive: {
            int n = recv_frame(fd, buf.data(), buf.size(), 1);
            if (n <= 0)
                return false;
            // Copied by length, since bodies may hold zero bytes and buf is reused for the next
            // frame.
            p->received.emplace_back(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(n));
            break;
        }
        case step_kind::stall:
            pause(p, st.ms);
            break;
        case step_kind::expect_quiet: {
            int n = recv_frame_within(fd, buf.data(), buf.size(), st.ms);
            if (n > 0) {
                // One early frame ends the step at once; the rest of the quiet time is not waited
                // out.
                p->early++;
                p->received.emplace_back(reinterpret_cast<char *>(buf.data()),
                                         static_cast<size_t>(n));
            } else if (n == 0 || errno != ETIMEDOUT) {
                // Only a timeout counts as quiet; a closed connection or another error ends the
                // script.
                return false;
            }
            break;
        }
        case step_kind::close:
            return false;
        case step_kind::reset: {
            // Linger on with a zero time makes the close drop unsent data and send a reset. serve
            // does that close after the false return.
            linger hard = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return false;
        }
        }
    }
    return true;
}

void serve(peer *p)
{
    std::vector<unsigned char> buf(receive_capacity);
    do {
        int fd = accept_client(p);
        // No client before the stop; with serve_forever set, this is the way out of the loop.
        if (fd < 0)
            return;
        p->connections++;
        if (p->trickle_us > 0) {
            // Each byte its own segment, not gathered by the sender.
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        bool greeted = !p->greeting || send_body(p, fd, p->greeting());
        if (greeted && play(p, fd, buf)) {
            // Record (and answer) whatever else comes until the client closes.
            for (;;) {
                int n = recv_frame(fd, buf.data(), buf.size(), 1);
                if (n <= 0)
                    break;
                std::string body(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(n));
                p->received.push_back(body);
                if (!p->answer)
                    continue;
                std::string out;
                // No answers leave out empty: nothing is sent and the connection stays open, which
                // lets a test watch the client time out.
                for (const std::string &r : p->answer(body))
                    out += p->framed_answers ? r : frame_of(r);
                if (!write_all(p, fd, out))
                    break;
            }
        }
        close_channel(fd);
    } while (p->serve_forever);
}

} // namespace

bool start_peer(peer *p, unsigned port)
{
    // Here the port argument is ignored and p->port stays as the caller set it.
    if (p->listen_fd >= 0) {
        // The caller's own listening socket (at another address, say).
    } else if (port == 0) {
        // Non-blocking like a listening channel: a client that came and went
        // between the poll and the accept must not hang the peer.
        p->listen_fd = listen_on_free_port(&p->port);
        if (p->listen_fd >= 0)
            fcntl(p->listen_fd, F_SETFL, fcntl(p->listen_fd, F_GETFL) | O_NONBLOCK);
    } else {
        p->listen_fd = open_channel(channel_listen, std::to_string(port).c_str(), "127.0.0.1");
        p->port = port;
    }
    if (p->listen_fd < 0)
        return false;
    // The thread keeps the pointer, so the peer must not move or be destroyed before finish_peer.
    p->thread = std::thread(serve, p);
    return true;
}

void finish_peer(peer *p)
{
    // Set before the join, or serve could wait for a client forever.
    p->stop = true;
    if (p->thread.joinable())
        p->thread.join();
    // Closed only after the join, because the thread polls this descriptor.
    close_channel(p->listen_fd);
    p->listen_fd = -1;
}
