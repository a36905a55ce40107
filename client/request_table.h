// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REQUEST_TABLE_H
#define TCMD_CLIENT_REQUEST_TABLE_H

struct settings;

// The request codes: the byte after the id in each request the client
// sends. The rows below and the builders of requests.h use these names.
constexpr char code_poll = 'A';
constexpr char code_file_request = 'B';
constexpr char code_attach = 'D';
constexpr char code_states = 'E';
constexpr char code_reread = 'F';
constexpr char code_stop = 'G';
constexpr char code_node_info = 'H';
constexpr char code_rescan = 'I';
constexpr char code_kill_outbound = 'J';
constexpr char code_queue = 'K';
constexpr char code_hangup = 'N';
constexpr char code_login = 'T'; // sent by every run; no option chooses it

// What the argument of a request option is.
enum class option_arg {
    none,
    flavor, // -p, -s: a flavor letter, or the first node address
    states, // -x: the node states text
    tty,    // -H: the tty name; the request then needs a word after it
};

// Which positional words a request uses. A request that uses any needs at
// least one; the words it does not use are ignored.
enum class words_used {
    none,       // no word: the request carries no node
    first,      // the first word only (-H: required, though not sent)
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

#endif
