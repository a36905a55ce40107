// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTIONS_H
#define TCMD_CLIENT_OPTIONS_H

#include <cstddef>

#include "client/settings.h"

// Room for the line of a mistake or a refusal: the longest, a word named by
// its place after another, takes about 240 bytes.
constexpr size_t diag_size_max = 256;

enum class parse_action {
    run,     // settings complete: connect
    help,    // -h or --help: the usage text on standard output
    version, // -v or --version: the version banner
    mistake, // diag says what is wrong; the usage text follows it
    refused, // diag says why the command line is refused; nothing more
};

// Parses argv in the POSIX manner, never reordering, by the rows of the
// option table (option_table.h): options end at the first word that does
// not start with '-', at a lone "-", after "--", and where the -p/-s flavor
// rule takes a node address. A long option is written whole, its argument
// the next word or behind '='. -h, -v, --help and --version take effect at
// once; -h followed by more letters in its word or by a word not starting
// with '-' is a mistake (a host meant for -a).
// Every mistake is found here, before any connection: an unknown option or
// long option, an option without its argument, an empty --password-file,
// no request option and no node, a request without the node it needs, a
// hang-up without a tty name or without the word after it. So is every
// word that must not be sent, refused with one line for the first of them
// in command-line order: a -p or -s argument that is no flavor letter (nor
// w), no flavor's word and no node address; a -w taken as another option's
// argument; -w given with --password-file; the word after -xw (and the
// like) when more words follow than the request takes; a word after the
// first node that reads as an option, or begins with "--", unless "--"
// ended the options; a word sent as a node address that does not begin as
// one; a -P text that is no port and
// no name (refusals.h says how words are shown). Whether a name is a
// service is for find_port (run.h), once this has returned.
// On run, s->warnings holds what the command line probably got wrong: a
// replaced request option, a flavor or node state letter the daemon does
// not know, a tty name that will be cut, words the request ignores, nodes
// without a request option.
// The characters of a -w argument are overwritten in argv once copied, so
// that the password does not show in the process list; nothing else in argv
// is changed. The settings point into argv, which must outlive them.
// Release the settings with free_settings.
parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size);

void free_settings(settings *s);

#endif
