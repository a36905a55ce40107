// SPDX-License-Identifier: BSD-2-Clause
#include "client/run.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/exit_status.h"
#include "client/option_table.h"
#include "client/password.h"
#include "client/password_file.h"
#include "client/report.h"
#include "client/requests.h"
#include "client/settings.h"
#include "util/log.h"
#include "util/text.h"
#include "util/wipe.h"

namespace {

constexpr size_t greeting_digested = 10;

// Whether a greeting of len bytes says that no password is needed: its
// first ten bytes are "ts-noauth" and a zero byte.
bool is_noauth_greeting(const unsigned char *greeting, int len)
{
    return len >= 10 && std::memcmp(greeting, "ts-noauth", 10) == 0;
}

// The connect, shared among a host's addresses, is bounded by the greeting's
// time: a daemon sends its greeting as soon as it accepts, so a host that
// takes longer than that to accept is as good as one that never greets, and
// a script waits no longer for a host that drops the attempt than for a
// daemon that stays silent.
constexpr long long connect_timeout_ms = greeting_timeout_ms;

int dispatch(const settings &s)
{
    if (s.row != nullptr)
        return s.row->handler(s);
    // The warning about the nodes, when there were any, is the last line.
    report_failure(run_outcome::no_request, status_no_request);
    return status_no_request;
}

// Receives the greeting; returns its length, or -1 after the run failed.
int receive_greeting()
{
    int n = recv_frame_within(control_socket, message_buffer, reply_capacity,
                              greeting_timeout_ms);
    if (n <= 0) {
        reply_outcome o = {reply_kind::broken, status_failed, n < 0 ? errno : 0, nullptr, 0};
        if (o.error == ETIMEDOUT)
            o.kind = reply_kind::timeout;
        report_reply(o, answering::greeting);
        return -1;
    }
    // The login digest covers ten bytes: behind a shorter greeting they are
    // zero, so the digest is well defined.
    if (static_cast<size_t>(n) < greeting_digested)
        std::memset(message_buffer + n, 0, greeting_digested - static_cast<size_t>(n));
    return n;
}

// Says which host name did not resolve, and why: the name cut where the
// line would not hold it, so the reason always shows.
void report_unresolved(const char *host, int resolve_error)
{
    const char *why = resolve_error == resolve_no_ipv4 ? "no IPv4 address"
                      : resolve_error == EAI_SYSTEM    ? std::strerror(errno)
                                                       : gai_strerror(resolve_error);
    const char before[] = "can't connect to server: ";
    size_t len = std::strlen(host);
    size_t room = log_text_max - (sizeof before - 1) - std::strlen(": ") - std::strlen(why);
    char shown[log_text_max + 1];
    text_cut(shown, host, len, len <= room ? room : room - 3);
    write_log("%s%s: %s", before, shown, why);
}

// Writes port (1 to 65535) into out as decimal digits and a zero byte. By
// hand: the first printf of a run pulls in its machinery, which a rescan
// pays in instructions and in pages of the C library it touches.
void port_text(char out[8], long port)
{
    char digits[8];
    int n = 0;
    unsigned long v = static_cast<unsigned long>(port);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 7);
    for (int i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

} // namespace

int run_session(const settings &s, secret_file *file)
{
    int n = receive_greeting();
    if (n < 0) {
        if (file != nullptr)
            close_password_file(file);
        return status_failed;
    }

    unsigned char digest[login_digest_size] = {0};
    if (is_noauth_greeting(message_buffer, n)) {
        // Not needed: no copy of it stays for the rest of the run.
        if (s.password != nullptr)
            wipe(s.password, std::strlen(s.password));
        if (file != nullptr)
            close_password_file(file);
    } else if (password_login(s.password, file, message_buffer, greeting_digested, digest) != 0) {
        report_failure(run_outcome::login, status_failed);
        return status_failed;
    }
    size_t len = build_login(message_buffer, digest);
    send_frame(control_socket, message_buffer, len);
    // The password's copies are wiped; what registers saved of them below
    // this frame goes before the wait.
    wipe_stack();
    if (report_reply(receive_reply(), answering::login) != 0)
        return status_failed;
    // Functions first called in that wait saved registers below this
    // frame, which may have held the password's bytes: none stays for the
    // requests' waits.
    wipe_stack();
    return dispatch(s);
}

bool find_port(settings *s, char *diag, size_t diag_size)
{
    if (s->port_number != 0)
        return true; // a number, used as it stands
    const char *name = s->port != nullptr ? s->port : default_control_service;
    const servent *se = getservbyname(name, "tcp");
    if (se != nullptr) {
        s->port_number = ntohs(static_cast<uint16_t>(se->s_port));
        return true;
    }
    if (s->port == nullptr) {
        s->port_number = default_control_port;
        return true;
    }
    char reason[port_reason_size];
    port_refusal_text(reason, sizeof reason, port_refusal::unknown_service, s->port);
    std::snprintf(diag, diag_size, "can't connect to server: %s", reason);
    return false;
}

namespace {

int connect_and_run(const settings &s)
{
    // Judged before connecting, so that a file others could read or plant
    // is refused with nothing sent; read only once a challenge asks.
    secret_file file = {s.password_file, -1};
    if (s.password_file != nullptr &&
        open_password_file(&file) == password_file_status::refused) {
        report_failure(run_outcome::login, status_failed);
        return status_failed;
    }
    // The channel takes a port text: the number found, as decimal digits,
    // which it reads without a look-up.
    char port[8];
    port_text(port, s.port_number);
    int resolve_error = 0;
    // A host that drops the attempt must not hold a cron job for minutes.
    control_socket = open_channel(0, port, s.host, &resolve_error, connect_timeout_ms);
    if (control_socket < 0) {
        int connect_errno = errno;
        close_password_file(&file);
        errno = connect_errno;
        // The bounded connect learns its outcome after the fact: a reset
        // means the connection was made and then broken, which is what the
        // greeting's receive would have said, had it come first.
        if (errno == ECONNRESET && resolve_error == 0) {
            write_log("connection to server broken: %s", std::strerror(errno));
            report_failure(run_outcome::greeting, status_failed);
            return status_failed;
        }
        if (resolve_error != 0)
            report_unresolved(s.host, resolve_error);
        else
            write_log("can't connect to server: %s", std::strerror(errno));
        report_failure(run_outcome::connect, status_failed);
        return status_failed;
    }
    int status = run_session(s, &file);
    close_channel(control_socket);
    return status;
}

} // namespace

int run_client(const settings &s)
{
    int status = connect_and_run(s);
    report_end(status);
    return status;
}
