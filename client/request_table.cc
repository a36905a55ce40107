// SPDX-License-Identifier: BSD-2-Clause
#include "client/request_table.h"

#include "client/handlers.h"

namespace {

using a = option_arg;
using w = words_used;

// Adding a request means one row here and its handler.
const request_info rows[] = {
    // opt  code                name               arg        words          flavored  handler
    {'q', code_stop,           "stop",            a::none,   w::none,       false, handle_plain},
    {'Q', code_rescan,         "rescan",          a::none,   w::none,       false, handle_plain},
    {'R', code_reread,         "reread",          a::none,   w::none,       false, handle_plain},
    {'K', code_kill_outbound,  "kill outbound",   a::none,   w::all,        true,  handle_poll},
    {'f', code_node_info,      "node information", a::none,  w::first,      false, handle_node_info},
    {'o', code_queue,          "queue listing",   a::none,   w::none,       false, handle_queue},
    {'p', code_poll,           "poll",            a::flavor, w::all,        true,  handle_poll},
    {'r', code_file_request,   "file request",    a::none,   w::node_files, false, handle_file_request},
    {'s', code_attach,         "attach",          a::flavor, w::node_files, true,  handle_attach},
    {'x', code_states,         "node states",     a::states, w::first,      false, handle_states},
    {'H', code_hangup,         "hang-up",         a::tty,    w::one_unsent, false, handle_hangup},
};

// Computed from the array, so a new row is counted with no other edit.
constexpr int nrows = static_cast<int>(sizeof rows / sizeof rows[0]);

// No letter here may also stand in rows: find_option looks there first, so the entry here would
// never be reached and its takes_arg would be ignored.
const other_option others[] = {
    {'h', false}, // help
    {'v', false}, // version
    {'P', true},  // port
    {'a', true},  // host
    {'w', true},  // password
    {'k', false}, // remove attached files once sent
};

constexpr int nothers = static_cast<int>(sizeof others / sizeof others[0]);

} // namespace

// The pointer leads into the static table itself, so it stays valid for the whole run and is never
// freed.
const request_info *request_by_option(char option)
{
    for (const request_info &r : rows)
        if (r.option == option)
            return &r;
    return nullptr;
}

// The first match wins, so each row needs a code of its own: "kill outbound" and "poll" share
// handle_poll and differ by code.
const request_info *request_by_code(char code)
{
    for (const request_info &r : rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The table has no end marker, so a caller must stop at *count.
const request_info *request_rows(int *count)
{
    *count = nrows;
    return rows;
}

const other_option *other_options(int *count)
{
    *count = nothers;
    return others;
}

// *takes_arg is written only when the letter is found; after false it still holds what the caller
// put there.
bool find_option(char c, bool *takes_arg)
{
    // Any kind but none counts as taking an argument: 'p' gives true and 'K' false, though both
    // requests carry the flavor byte.
    if (const request_info *r = request_by_option(c)) {
        *takes_arg = r->arg != option_arg::none;
        return true;
    }
    for (const other_option &o : others) {
        if (o.option == c) {
            *takes_arg = o.takes_arg;
            return true;
        }
    }
    return false;
}
