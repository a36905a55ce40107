// SPDX-License-Identifier: BSD-2-Clause
#include "client/requests.h"

#include <cstring>

#include "channel/reply.h"
#include "util/bounded.h"

namespace {

// Lays out request messages in a caller's buffer, which must hold message_size bytes. Most
// builders start with put_header and append fields behind it, handing on the offset of the next
// free byte, which at the end is the message length. An offset of 0 means that a field did not
// fit, and later steps pass it on, so one check after the last step is enough. An attach message
// takes several calls: begin_attach, add_attach_entry for each file, then end_attach.
constexpr char client_ident[] = "tcmd-" TCMD_VERSION;

size_t put_header(unsigned char *buf, char code)
{
    buf[0] = 0;
    buf[1] = 0;
    buf[2] = static_cast<unsigned char>(code);
    return payload_at;
}

// Appends text with its zero byte at pos. Returns the offset behind it, or 0
// when pos is 0 (an earlier field did not fit) or the text would be cut.
size_t append_text(unsigned char *buf, size_t pos, const char *text)
{
    if (pos == 0 || pos >= message_size)
        return 0;
    size_t room = message_size - pos;
    size_t len = std::strlen(text);
    // Equal is refused too, as the zero byte needs a place: with room 5, a text of 4 fits and one
    // of 5 does not.
    if (len >= room)
        return 0;
    std::memcpy(buf + pos, text, len + 1);
    return pos + len + 1;
}

// The closing empty text of a string list and the byte after it.
size_t end_list(unsigned char *buf, size_t pos)
{
    // append_text returns at most message_size, so the unsigned subtraction does not wrap for its
    // offsets; a full buffer gives 0 and fails.
    if (pos == 0 || message_size - pos < 2)
        return 0;
    buf[pos] = 0;
    buf[pos + 1] = 0;
    return pos + 2;
}

} // namespace

size_t build_plain(unsigned char *buf, char code) { return put_header(buf, code); }

size_t build_poll(unsigned char *buf, char code, const char *node, char flavor)
{
    size_t pos = append_text(buf, put_header(buf, code), node);
    if (pos == 0 || message_size - pos < 4)
        return 0;
    buf[pos] = static_cast<unsigned char>(flavor);
    std::memset(buf + pos + 1, 0, 3);
    return pos + 4;
}

size_t build_file_request(unsigned char *buf, const char *const *args, int nargs)
{
    size_t pos = put_header(buf, code_file_request);
    for (int i = 0; i < nargs; i++)
        pos = append_text(buf, pos, args[i]);
    return end_list(buf, pos);
}

size_t build_states(unsigned char *buf, const char *node, const char *states)
{
    return append_text(buf, append_text(buf, put_header(buf, code_states), node), states);
}

size_t build_hangup(unsigned char *buf, const char *tty)
{
    size_t pos = put_header(buf, code_hangup);
    xstrlcpy(reinterpret_cast<char *>(buf + pos), tty, tty_max + 1);
    // Measured on the copy, not on tty, because xstrlcpy cuts a name longer than tty_max.
    return pos + std::strlen(reinterpret_cast<char *>(buf + pos)) + 1;
}

size_t build_node_info(unsigned char *buf, const char *node)
{
    return append_text(buf, put_header(buf, code_node_info), node);
}

size_t build_login(unsigned char *buf, const unsigned char digest[login_digest_size])
{
    put_header(buf, code_login);
    buf[login_method_at] = 'c';
    std::memcpy(buf + login_digest_at, digest, login_digest_size);
    size_t len = sizeof client_ident - 1;
    std::memcpy(buf + login_ident_at, client_ident, len);
    return login_ident_at + len;
}

size_t begin_attach(unsigned char *buf, const char *node, char flavor)
{
    size_t pos = append_text(buf, put_header(buf, code_attach), node);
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
    // Needs no room check of its own: pos is below message_size here, and if the mark takes the
    // last byte, append_text returns 0.
    if (kill)
        buf[pos++] = '^';
    return append_text(buf, pos, path);
}

size_t end_attach(unsigned char *buf, size_t pos) { return end_list(buf, pos); }
