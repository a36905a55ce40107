#include "client/requests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/channel.h"
#include "channel/frame.h"
#include "channel/reply.h"
#include "client/handlers.h"
#include "client/options.h"
#include "client/usage.h"
#include "util/bounded.h"
#include "util/log.h"

namespace {

// How much of an overlong file name a message shows, so that the message
// stays whole within what write_log prints.
constexpr int name_shown = 100;

size_t put_header(unsigned char *buf, char code)
{
    buf[0] = 0;
    buf[1] = 0;
    buf[2] = static_cast<unsigned char>(code);
    return 3;
}

// Puts text with its zero byte at pos. Returns the offset behind it, or 0
// when pos is 0 (an earlier field did not fit) or the text would be cut.
size_t put_text(unsigned char *buf, size_t pos, const char *text)
{
    if (pos == 0 || pos >= message_size)
        return 0;
    size_t room = message_size - pos;
    size_t len = std::strlen(text);
    if (len >= room)
        return 0;
    xstrlcpy(reinterpret_cast<char *>(buf + pos), text, room);
    return pos + len + 1;
}

// The closing empty text of a string list and the byte after it.
size_t end_list(unsigned char *buf, size_t pos)
{
    if (pos == 0 || message_size - pos < 2)
        return 0;
    buf[pos] = 0;
    buf[pos + 1] = 0;
    return pos + 2;
}

int send_and_wait(size_t len)
{
    send_frame(control_socket, message_buffer, len);
    return wait_reply();
}

int refuse_request()
{
    write_log("request too long for the message buffer");
    return 1;
}

} // namespace

size_t build_plain(unsigned char *buf, char code) { return put_header(buf, code); }

size_t build_poll(unsigned char *buf, char code, const char *node, char flavor)
{
    size_t pos = put_text(buf, put_header(buf, code), node);
    if (pos == 0 || message_size - pos < 4)
        return 0;
    buf[pos] = static_cast<unsigned char>(flavor);
    std::memset(buf + pos + 1, 0, 3);
    return pos + 4;
}

size_t build_file_request(unsigned char *buf, const char *const *args, int nargs)
{
    size_t pos = put_header(buf, 'B');
    for (int i = 0; i < nargs; i++)
        pos = put_text(buf, pos, args[i]);
    return end_list(buf, pos);
}

size_t build_states(unsigned char *buf, const char *node, const char *states)
{
    return put_text(buf, put_text(buf, put_header(buf, 'E'), node), states);
}

size_t build_hangup(unsigned char *buf, const char *tty)
{
    size_t pos = put_header(buf, 'N');
    xstrlcpy(reinterpret_cast<char *>(buf + pos), tty, tty_max + 1);
    return pos + std::strlen(reinterpret_cast<char *>(buf + pos)) + 1;
}

size_t begin_attach(unsigned char *buf, char code, const char *node, char flavor)
{
    size_t pos = put_text(buf, put_header(buf, code), node);
    if (pos == 0 || message_size - pos < 2)
        return 0;
    buf[pos] = static_cast<unsigned char>(flavor);
    buf[pos + 1] = 0;
    return pos + 2;
}

size_t add_attach_entry(unsigned char *buf, size_t pos, const char *path, bool kill)
{
    if (pos == 0 || pos >= message_size)
        return 0;
    if (kill)
        buf[pos++] = '^';
    return put_text(buf, pos, path);
}

size_t end_attach(unsigned char *buf, size_t pos) { return end_list(buf, pos); }

bool join_path(char *path, const char *cwd, const char *name)
{
    path[0] = 0;
    bool relative = name[0] != '/';
    size_t need = std::strlen(name) + (relative ? std::strlen(cwd) + 1 : 0);
    if (need >= path_size)
        return false;
    if (relative) {
        xstrlcpy(path, cwd, path_size);
        xstrlcat(path, "/", path_size);
    }
    xstrlcat(path, name, path_size);
    return true;
}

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
    size_t pos = begin_attach(message_buffer, s.request, s.args[0], s.flavor);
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
        return 1;
    }
    size_t len = end_attach(message_buffer, pos);
    return len != 0 ? send_and_wait(len) : refuse_request();
}

int handle_states(const settings &s)
{
    size_t len = build_states(message_buffer, s.args[0], s.states);
    return len != 0 ? send_and_wait(len) : refuse_request();
}

int handle_hangup(const settings &s)
{
    if (s.tty == nullptr)
        usage(s.program_path);
    return send_and_wait(build_hangup(message_buffer, s.tty));
}
