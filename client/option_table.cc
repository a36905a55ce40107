// SPDX-License-Identifier: BSD-2-Clause
#include "client/option_table.h"

#include <cstring>

#include "client/handlers.h"

namespace {

using k = option_kind;
using a = option_arg;
using w = words_used;

// Adding an option means one row here, and for a request its handler.
// The usage text is these rows' lines in this order, so it stays in step.
constexpr option_row rows[] = {
    {'h', "help", k::help, a::none,
     "-h             this help screen\n",
     0, nullptr, w::none, false, nullptr},
    {'P', nullptr, k::port, a::text,
     "-P port        connect to <port> (default: zezuzu or 60178)\n",
     0, nullptr, w::none, false, nullptr},
    {'a', nullptr, k::host, a::text,
     "-a host        connect to <host> (default: localhost)\n",
     0, nullptr, w::none, false, nullptr},
    {'w', nullptr, k::password, a::text,
     "-w password    set <password> for connect.\n",
     0, nullptr, w::none, false, nullptr},
    {'q', nullptr, k::request, a::none,
     "-q             stop daemon\n",
     code_stop, "stop", w::none, false, handle_plain},
    {'Q', nullptr, k::request, a::none,
     "-Q             force queue rescan\n",
     code_rescan, "rescan", w::none, false, handle_plain},
    {'R', nullptr, k::request, a::none,
     "-R             reread config\n",
     code_reread, "reread", w::none, false, handle_plain},
    {'K', nullptr, k::request, a::none,
     "-K             kill outbound of <node> [<node2> <nodeN>]\n",
     code_kill_outbound, "kill outbound", w::all, true, handle_poll},
    {'f', nullptr, k::request, a::none,
     "-f             query info about <node>\n",
     code_node_info, "node information", w::first, false, handle_node_info},
    {'o', nullptr, k::request, a::none,
     "-o             query queue (outbound)\n",
     code_queue, "queue listing", w::none, false, handle_queue},
    {'p', nullptr, k::request, a::flavor,
     "-p[n|c|d|h|i]  poll <node1> [<node2> <nodeN>] with specified flavor\n"
     "               flavors: <n>ormal, <c>rash, <d>irect, <h>old, <i>mm\n",
     code_poll, "poll", w::all, true, handle_poll},
    {'r', nullptr, k::request, a::none,
     "-r             freq from <node> files <files>\n",
     code_file_request, "file request", w::node_files, false, handle_file_request},
    {'s', nullptr, k::request, a::flavor,
     "-s[n|c|d|h|i]  attach files <files> to <node> with specified flavor\n"
     "               flavors: <n>ormal, <c>rash, <d>irect, <h>old, <i>mm\n",
     code_attach, "attach", w::node_files, true, handle_attach},
    {'k', nullptr, k::kill_after, a::none,
     "-k             kill attached files after transmission (for -s)\n",
     0, nullptr, w::none, false, nullptr},
    {'x', nullptr, k::request, a::states,
     "-x[UuWwIi]     set[UWI]/reset[uwi] <node> state(s)\n"
     "               <u>ndialable, <i>mmediate, <w>ait\n",
     code_states, "node states", w::first, false, handle_states},
    {'H', nullptr, k::request, a::tty,
     "-H tty         hangup modem session on <tty>\n",
     code_hangup, "hang-up", w::one_unsent, false, handle_hangup},
    {'v', "version", k::version, a::none,
     "-v             show version\n",
     0, nullptr, w::none, false, nullptr},
    {0, "password-file", k::password_file, a::text,
     "--password-file FILE  read the password from FILE\n",
     0, nullptr, w::none, false, nullptr},
    {0, "json", k::json, a::none,
     "--json         write JSON Lines for programs\n",
     0, nullptr, w::none, false, nullptr},
};

constexpr int nrows = static_cast<int>(sizeof rows / sizeof rows[0]);

constexpr int row_of(option_kind kind)
{
    for (int i = 0; i < nrows; i++)
        if (rows[i].kind == kind)
            return i;
    return -1;
}

constexpr int password_at = row_of(option_kind::password);
static_assert(password_at >= 0 && rows[password_at].letter != 0,
              "the password rules need a password option with a letter");

} // namespace

const option_row *option_rows(int *count)
{
    *count = nrows;
    return rows;
}

const option_row *option_by_letter(char letter)
{
    if (letter == 0)
        return nullptr;
    for (const option_row &r : rows)
        if (r.letter == letter)
            return &r;
    return nullptr;
}

const option_row *option_by_long_name(const char *name, const char **arg)
{
    *arg = nullptr;
    for (const option_row &r : rows) {
        if (r.long_name == nullptr)
            continue;
        size_t len = std::strlen(r.long_name);
        if (std::strncmp(name, r.long_name, len) != 0)
            continue;
        if (name[len] == '\0')
            return &r;
        if (name[len] == '=' && r.arg != option_arg::none) {
            *arg = name + len + 1;
            return &r;
        }
    }
    return nullptr;
}

const option_row &password_row()
{
    return rows[password_at];
}
