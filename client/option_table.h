// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTION_TABLE_H
#define TCMD_CLIENT_OPTION_TABLE_H

#include "client/requests.h"

struct settings;

// What an option does.
enum class option_kind {
    request,       // chooses the request of its row
    help,          // the usage text
    version,       // the version banner
    port,          // the daemon's port
    host,          // the daemon's host
    password,      // the password, or "-" to ask for it
    kill_after,    // the daemon removes attached files once sent
    password_file, // the file the password is read from
    json,          // JSON Lines on standard output
};

// What the argument of an option is.
enum class option_arg {
    none,
    text,   // a text taken as it stands
    flavor, // -p, -s: a flavor letter, or the first node address
    states, // -x: the node states text
    tty,    // -H: the tty name; the request then needs a word after it
};

// Which positional words a request uses. A request that uses any needs at
// least one; the words it does not use are ignored. The words it sends as
// node addresses must read as one (refusals.h).
enum class words_used {
    none,       // no word: the request carries no node
    first,      // the first word only, a node address
    one_unsent, // the first word only, required though not sent (-H)
    all,        // every word is a node address, one request each
    node_files, // a node address, then file names
};

// One option: how it is written, what it does, its lines of the usage text
// and, for a request option, what the request sends and needs and the
// handler that sends it once logged in (handlers.h).
struct option_row {
    char letter;           // the option letter; 0 for a long name alone
    const char *long_name; // the name after "--", or null
    option_kind kind;
    option_arg arg;        // an argument: the rest of the word, or the next word
    const char *usage;     // its lines of the usage text, each ending in '\n'
    // A request option's; zero for the others.
    char code;             // the request code
    const char *name;      // what it does, in a few words
    words_used words;
    bool flavored;         // the request carries the flavor byte
    int (*handler)(const settings &s);
};

// Every option, in the order of the usage text; count gets their number.
// These rows are the only list of options.
const option_row *option_rows(int *count);

// The row of an option letter, or null for a letter that names none.
const option_row *option_by_letter(char letter);

// The row whose long name a word after its "--" is: the name alone, or,
// for an option with an argument, the name, '=' and the argument, which
// *arg then points to (else null). Null for any other word: no name is
// taken from a part of it.
const option_row *option_by_long_name(const char *name, const char **arg);

// The row of the password option, whose letter the rules about a password
// written where it does not belong read.
const option_row &password_row();

#endif
