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
#include "client/report.h"
#include "client/requests.h"
#include "client/settings.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// How many bytes of an overlong file name a message shows, so that the
// message stays whole within what write_log prints.
constexpr size_t name_shown = 100;

// Sends the request built in message_buffer and says what came of it.
int send_and_wait(size_t len)
{
    send_frame(control_socket, message_buffer, len);
    return report_reply(receive_reply(), answering::request);
}

// Prints "<before><path><after>" as one diagnostic: the path whole when the
// line fits, else cut where the room ends and marked "...", so the reason
// and "skipped" after it always show.
void log_path(const char *before, const char *path, const char *after)
{
    size_t len = std::strlen(path);
    size_t room = log_text_max - std::strlen(before) - std::strlen(after);
    char shown[log_text_max + 1];
    text_cut(shown, path, len, len <= room ? room : room - 3);
    write_log("%s%s%s", before, shown, after);
}

// log_path with the system's text for errno in the reason: "<before><path>:
// <text>. skipped".
void log_path_skipped(const char *before, const char *path)
{
    char after[160];
    std::snprintf(after, sizeof after, ": %s. skipped", std::strerror(errno));
    log_path(before, path, after);
}

// Builds and checks the full path of one file to attach, printing why it
// is skipped. Returns false for a file to leave out; otherwise path holds
// its full path and *kill whether it may be marked for removal (asked by
// kill_after and allowed by write access, else a warning is printed).
// Either way the file's object says so.
bool check_attach_file(const char *name, bool kill_after, char *path, bool *kill)
{
    *kill = false;
    char cwd[path_size];
    bool relative = name[0] != '/';
    if (relative && getcwd(cwd, sizeof cwd) == nullptr) {
        log_path_skipped("can't get current directory for ", name);
        report_file_skipped(name, nullptr);
        return false;
    }
    // A cut path could name another file, which -k would have removed.
    if (!join_path(path, relative ? cwd : nullptr, name)) {
        char shown[name_shown + cut_mark_room];
        text_cut(shown, name, std::strlen(name), name_shown);
        write_log("path of %s is too long. skipped", shown);
        report_file_skipped(name, nullptr);
        return false;
    }
    if (access(path, R_OK) != 0) {
        log_path_skipped("can't access to ", path);
        report_file_skipped(name, path);
        return false;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        log_path_skipped("can't stat file ", path);
        report_file_skipped(name, path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        log_path("file ", path, " is not regular file. skipped");
        report_file_skipped(name, path);
        return false;
    }
    bool noted = false;
    if (kill_after) {
        *kill = access(path, W_OK) == 0;
        noted = !*kill;
        if (noted)
            log_path("have no write access to ", path, ". file wouldn't be removed");
    }
    report_file_taken(name, path, *kill, noted);
    return true;
}

} // namespace

int handle_plain(const settings &s)
{
    return send_and_wait(build_plain(message_buffer, s.request));
}

int handle_poll(const settings &s)
{
    // Each node in turn, until a reply times out; the run fails when any
    // node failed, so that a good last node does not hide an earlier
    // failure from the caller.
    int result = 0;
    // One node keeps the plain lines; with several, each says whose.
    bool named = s.nargs > 1;
    for (int i = 0; i < s.nargs; i++) {
        // Built anew each time: the previous reply has overwritten the buffer.
        size_t len = build_poll(message_buffer, s.request, s.args[i], s.flavor);
        if (len == 0) {
            result = report_too_long(s.args[i], named);
            continue;
        }
        send_frame(control_socket, message_buffer, len);
        reply_outcome o = receive_reply();
        int r = report_node(o, s.args[i], named);
        if (r != 0)
            result = r;
        // A reply that came late could be taken for the next node's: the
        // run ends here, and says which nodes it left.
        if (o.kind == reply_kind::timeout) {
            report_not_tried(s.args + i + 1, s.nargs - i - 1);
            break;
        }
    }
    return result;
}

int handle_file_request(const settings &s)
{
    size_t len = build_file_request(message_buffer, s.args, s.nargs);
    return len != 0 ? send_and_wait(len) : report_too_long();
}

int handle_attach(const settings &s)
{
    size_t pos = begin_attach(message_buffer, s.args[0], s.flavor);
    if (pos == 0)
        return report_too_long();
    int count = 0;
    for (int i = 1; i < s.nargs; i++) {
        char path[path_size];
        bool kill;
        if (!check_attach_file(s.args[i], s.kill_after, path, &kill))
            continue;
        pos = add_attach_entry(message_buffer, pos, path, kill);
        if (pos == 0)
            return report_too_long();
        count++;
    }
    if (count == 0)
        return report_no_files();
    size_t len = end_attach(message_buffer, pos);
    return len != 0 ? send_and_wait(len) : report_too_long();
}

int handle_states(const settings &s)
{
    size_t len = build_states(message_buffer, s.args[0], s.states);
    return len != 0 ? send_and_wait(len) : report_too_long();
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
        return report_too_long();
    send_frame(control_socket, message_buffer, len);
    reply_outcome o = receive_reply();
    if (o.kind != reply_kind::ok)
        return report_reply(o, answering::display);
    report_node_info(message_buffer + payload_at, o.len - payload_at);
    return status_success;
}

// A failed write ends the listing at once: rows nobody can read are not
// worth asking for. finish_output says why.
int handle_queue(const settings &s)
{
    send_frame(control_socket, message_buffer, build_plain(message_buffer, s.request));
    if (!report_queue_header())
        return status_failed;
    bool mask = output_is_terminal();
    for (;;) {
        reply_outcome o = receive_reply();
        if (o.kind != reply_kind::ok)
            return report_reply(o, answering::display);
        // A 3-byte end reply reads 0 here too: a zero byte follows every body.
        if (message_buffer[queue_more_at] == 0) {
            report_queue_end();
            return status_success;
        }
        if (!report_queue_entry(message_buffer + queue_entry_at, o.len - queue_entry_at, mask))
            return status_failed;
    }
}
