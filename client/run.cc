#include "client/run.h"

#include <netdb.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/handlers.h"
#include "client/options.h"
#include "client/password.h"
#include "client/requests.h"
#include "util/log.h"

namespace {

constexpr size_t greeting_digested = 10;

// Whether a greeting of len bytes says that no password is needed: its
// first ten bytes are "ts-noauth" and a zero byte.
bool is_noauth_greeting(const unsigned char *greeting, int len)
{
    return len >= 10 && std::memcmp(greeting, "ts-noauth", 10) == 0;
}

int dispatch(const settings &s)
{
    switch (s.request) {
    case 'A':
    case 'J': return handle_poll(s);
    case 'B': return handle_file_request(s);
    case 'D': return handle_attach(s);
    case 'E': return handle_states(s);
    case 'F':
    case 'G':
    case 'I': return handle_plain(s);
    case 'N': return handle_hangup(s);
    case 'H': return handle_node_info(s);
    case 'K': return handle_queue(s);
    default: return status_no_request;
    }
}

// Receives the greeting; returns its length, or -1 after the run failed.
int receive_greeting()
{
    int n = recv_frame_within(control_socket, message_buffer, reply_capacity,
                              greeting_timeout_ms);
    if (n < 0 && errno == ETIMEDOUT)
        on_alarm(SIGALRM);
    if (n == 0)
        write_log("connection to server broken");
    else if (n < 0)
        write_log("connection to server broken: %s", std::strerror(errno));
    if (n <= 0)
        return -1;
    // The login digest covers ten bytes: behind a shorter greeting they are
    // zero, so the digest is well defined.
    if (static_cast<size_t>(n) < greeting_digested)
        std::memset(message_buffer + n, 0, greeting_digested - static_cast<size_t>(n));
    return n;
}

} // namespace

int run_client(const settings &s)
{
    int resolve_error = 0;
    control_socket = open_channel(0, s.port, s.host, &resolve_error);
    if (control_socket < 0) {
        write_log("can't connect to server: %s",
                  resolve_error != 0 && resolve_error != EAI_SYSTEM ? gai_strerror(resolve_error)
                                                                     : std::strerror(errno));
        return 1;
    }
    int n = receive_greeting();
    if (n < 0)
        return 1;

    unsigned char digest[login_digest_size] = {0};
    if (!is_noauth_greeting(message_buffer, n) &&
        password_login(s.password, message_buffer, greeting_digested, digest) != 0) {
        close_channel(control_socket);
        return 1;
    }
    size_t len = build_login(message_buffer, digest);
    send_frame(control_socket, message_buffer, len);
    if (wait_reply() != 0) {
        close_channel(control_socket);
        return 1;
    }

    int status = dispatch(s);
    close_channel(control_socket);
    return status;
}
