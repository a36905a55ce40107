// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REQUEST_TABLE_H
#define TCMD_CLIENT_REQUEST_TABLE_H

#include "client/requests.h"

struct settings;

// What the argument of a request option is.
enum class option_arg {
    none,
    flavor, // -p, -s: a flavor letter, or the first node address
    states, // -x: the node states text
    tty,    // -H: the tty name; the request then needs a word after it
};

// Which positional words a request uses. A request that uses any needs at
// least one; the words it does not use are ignored. The words it sends as
// node addresses must read as one (option_warnings.h).
enum class words_used {
    none,       // no word: the request carries no node
    first,      // the first word only, a node address
    one_unsent, // the first word only, required though not sent (-H)
    all,        // every word is a node address, one request each
    node_files, // a node address, then file names
};

// One request: the option that chooses it, what it sends and needs, and
// the handler that sends it once logged in (handlers.h).
struct request_info {
    char option;      // the option letter
    char code;        // the request code
    const char *name; // what it does, in a few words
    option_arg arg;
    words_used words;
    bool flavored;    // the request carries the flavor byte
    int (*handler)(const settings &s);
};

// The row of a request option letter, or null for any other letter.
const request_info *request_by_option(char option);

// The row of a request code, or null (no request option was given: 0).
const request_info *request_by_code(char code);

// Every row, in the order of the usage text; count gets their number.
const request_info *request_rows(int *count);

// An option that chooses no request: help, version, port, host, password,
// remove once sent.
struct other_option {
    char option;    // the option letter
    bool takes_arg; // the rest of the word, or the next word, is its argument
};

// Every such option; count gets their number.
const other_option *other_options(int *count);

// Whether c is an option letter, of a request row or of the other options;
// *takes_arg then says whether it reads an argument. These two tables are
// the only list of option letters.
bool find_option(char c, bool *takes_arg);

#endif
