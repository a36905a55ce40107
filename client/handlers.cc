// SPDX-License-Identifier: BSD-2-Clause
#include "client/handlers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/display.h"
#include "client/exit_status.h"
#include "client/join_path.h"
#include "client/output.h"
#include "client/requests.h"
#include "client/settings.h"
#include "util/log.h"

namespace {

// How much of an overlong file name a message shows, so that the message
// stays whole within what write_log prints.
constexpr int name_shown = 100;

int send_and_wait(size_t len)
{
    send_frame(control_socket, message_buffer, len);
    return wait_reply();
}

int refuse_request()
{
    write_log("request too long for the message buffer");
    return status_failed;
}

// Builds and checks the full path of one file to attach, printing why it
// is skipped. Returns false for a file to leave out; otherwise path holds
// its full path and *kill whether it may be marked for removal (asked by
// kill_after and allowed by write access, else a warning is printed).
bool check_attach_file(const char *name, bool kill_after, char *path, bool *kill)
{
    *kill = false;
    char cwd[path_size];
    bool relative = name[0] != '/';
    if (relative && getcwd(cwd, sizeof cwd) == nullptr) {
        write_log("can't get current directory for %s: %s. skipped", name, std::strerror(errno));
        return false;
    }
    // A cut path could name another file, which -k would have removed.
    if (!join_path(path, relative ? cwd : nullptr, name)) {
        bool cut = std::strlen(name) > static_cast<size_t>(name_shown);
        write_log("path of %.*s%s is too long. skipped", name_shown, name, cut ? "..." : "");
        return false;
    }
    if (access(path, R_OK) != 0) {
        write_log("can't access to %s: %s. skipped", path, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        write_log("can't stat file %s: %s. skipped", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        write_log("file %s is not regular file. skipped", path);
        return false;
    }
    if (kill_after) {
        if (access(path, W_OK) == 0)
            *kill = true;
        else
            write_log("have no write access to %s. file wouldn't be removed", path);
    }
    return true;
}

} // namespace

int handle_plain(const settings &s)
{
    return send_and_wait(build_plain(message_buffer, s.request));
}

int handle_poll(const settings &s)
{
    // Every node is tried; the run fails when any node failed, so that a
    // good last node does not hide an earlier failure from the caller.
    int result = 0;
    for (int i = 0; i < s.nargs; i++) {
        // Built anew each time: the previous reply has overwritten the buffer.
        size_t len = build_poll(message_buffer, s.request, s.args[i], s.flavor);
        int r = len != 0 ? send_and_wait(len) : refuse_request();
        if (r != 0)
            result = r;
    }
    return result;
}

int handle_file_request(const settings &s)
{
    size_t len = build_file_request(message_buffer, s.args, s.nargs);
    return len != 0 ? send_and_wait(len) : refuse_request();
}

int handle_attach(const settings &s)
{
    size_t pos = begin_attach(message_buffer, s.args[0], s.flavor);
    if (pos == 0)
        return refuse_request();
    int count = 0;
    for (int i = 1; i < s.nargs; i++) {
        char path[path_size];
        bool kill;
        if (!check_attach_file(s.args[i], s.kill_after, path, &kill))
            continue;
        pos = add_attach_entry(message_buffer, pos, path, kill);
        if (pos == 0)
            return refuse_request();
        count++;
    }
    if (count == 0) {
        write_log("no files to send");
        return status_failed;
    }
    size_t len = end_attach(message_buffer, pos);
    return len != 0 ? send_and_wait(len) : refuse_request();
}

int handle_states(const settings &s)
{
    size_t len = build_states(message_buffer, s.args[0], s.states);
    return len != 0 ? send_and_wait(len) : refuse_request();
}

// The parser has made sure of the tty name.
int handle_hangup(const settings &s)
{
    return send_and_wait(build_hangup(message_buffer, s.tty));
}

int handle_node_info(const settings &s)
{
    size_t len = build_node_info(message_buffer, s.args[0]);
    if (len == 0)
        return refuse_request();
    send_frame(control_socket, message_buffer, len);
    size_t body = 0;
    int status = wait_reply(&body);
    if (status != 0)
        return status;
    char *out = output_room(display_max);
    output_commit(format_node_info(out, message_buffer + payload_at, body - payload_at, output_is_terminal()));
    return status_success;
}

static_assert(display_max <= output_room_max, "a formatted reply fits in the output block");

// A failed write ends the listing at once: rows nobody can read are not
// worth asking for. finish_output says why.
int handle_queue(const settings &s)
{
    send_frame(control_socket, message_buffer, build_plain(message_buffer, s.request));
    bool mask = output_is_terminal();
    std::memcpy(output_room(queue_header_len), queue_header, queue_header_len);
    if (!output_commit(queue_header_len))
        return status_failed;
    for (;;) {
        size_t len = 0;
        int status = wait_reply(&len);
        if (status != 0)
            return status;
        // A 3-byte end reply reads 0 here too: a zero byte follows every body.
        if (message_buffer[queue_more_at] == 0)
            return status_success;
        char *out = output_room(display_max);
        if (!output_commit(format_queue_row(out, message_buffer + queue_entry_at,
                                            len - queue_entry_at, mask)))
            return status_failed;
    }
}
