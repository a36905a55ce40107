// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_SETTINGS_H
#define TCMD_CLIENT_SETTINGS_H

#include <cstddef>

struct option_row;

// Room for the warnings of one command line; further ones are dropped.
constexpr int max_warnings = 8;
constexpr size_t warning_size = 112;

// The command-line settings, filled once per run (options.h); the handlers
// only read it.
struct settings {
    const char *program_path; // argv[0] exactly as invoked, for the usage text
    char request;             // request code; 0 when no request option was given
    const option_row *row;    // the row of that request option, or null
    char flavor;              // upper-cased flavor of -p or -s, '?' when none
    const char *host;         // -a, -P, -H: argv's words, null when not given
    const char *port;
    const char *tty;
    long port_number;         // the -P number; 0 for a name or the default,
                              // until find_port (run.h) has looked it up
    char *password;           // -w: a copy (argv's is wiped); "-" asks
    const char *password_file; // --password-file: argv's word, null when not given
    const char *states;       // -x as typed; null when not given
    bool kill_after;          // -k: the daemon removes attached files once sent
    bool json;                // --json: JSON Lines on standard output
    char *const *args;        // positional arguments, in order: argv's words
    int nargs;
    char **own_args;          // the list args points to when it is not argv's
    // What the command line probably got wrong, though it runs: texts for
    // write_log (no closing full stop), for main to print before connecting.
    char warnings[max_warnings][warning_size];
    int nwarnings;
};

#endif
