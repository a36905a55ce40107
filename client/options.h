// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTIONS_H
#define TCMD_CLIENT_OPTIONS_H

#include <cstddef>

// Room for the warnings of one command line; further ones are dropped.
constexpr int max_warnings = 8;
constexpr size_t warning_size = 112;

// The command-line settings, filled once per run; the handlers only read it.
struct settings {
    const char *program_path; // argv[0] exactly as invoked, for the usage text
    char request;             // request code; 0 when no request option was given
    char flavor;              // upper-cased flavor of -p or -s, '?' when none
    const char *host;         // -a, -P, -H: argv's words, null when not given
    const char *port;
    char *password;           // -w: a copy (argv's is wiped); "-" asks
    const char *tty;
    const char *states;       // -x as typed; null when not given
    bool kill_after;          // -k: the daemon removes attached files once sent
    char *const *args;        // positional arguments, in order: argv's words
    int nargs;
    char **own_args;          // the list args points to when it is not argv's
    // What the command line probably got wrong, though it runs: texts for
    // write_log (no closing full stop), for main to print before connecting.
    char warnings[max_warnings][warning_size];
    int nwarnings;
};

enum class parse_action {
    run,     // settings complete: connect
    help,    // -h or --help: the usage text on standard output
    version, // -v or --version: the version banner
    mistake, // diag says what is wrong; the usage text follows it
    refused, // diag says why the command line is refused; nothing more
};

// Parses argv in the POSIX manner, never reordering: options end at the
// first word that does not start with '-', at a lone "-", after "--", and
// where the -p/-s flavor rule takes a node address. -h, -v, --help and
// --version take effect at once; -h followed by more letters in its word or
// by a word not starting with '-' is a mistake (a host meant for -a).
// Every mistake is found here, before any connection: an unknown option, an
// option without its argument, no request option and no node, a request
// without the node it needs, a hang-up without a tty name or without the
// word after it. A word after the first node that holds -w is refused, as
// a password would be sent as a node address, unless "--" ended the options.
// On run, s->warnings holds what the command line probably got wrong: a
// replaced request option, a flavor or node state letter the daemon does
// not know, a tty name that will be cut, words after the first node that
// look like options, words the request ignores, nodes without a request
// option.
// The characters of a -w argument are overwritten in argv once copied, so
// that the password does not show in the process list; nothing else in argv
// is changed. The settings point into argv, which must outlive them.
// Release the settings with free_settings.
parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size);

void free_settings(settings *s);

#endif
