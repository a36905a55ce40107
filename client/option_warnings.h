// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTION_WARNINGS_H
#define TCMD_CLIENT_OPTION_WARNINGS_H

#include <cstddef>

struct settings;

// What the option scanner (options.h) asks about the words it reads, and
// the warnings it leaves in the settings, judged by the option tables of
// request_table.h.

// Adds a warning to s->warnings; once they are full, further ones are
// dropped.
__attribute__((format(printf, 2, 3))) void add_warning(settings *s, const char *format, ...);

// Where a word written as a cluster of options holds -w: the index of the
// w, or 0 for none. The letters before it must be options without an
// argument, since an argument would take the rest of the word.
int password_option_at(const char *word);

// How much of a word a message may show: all of it, or, when it reads as
// -w with its argument, what comes before the password.
int shown_length(const char *word);

// A word after the first node that holds -w would send the password as a
// node address or a file name: writes why into diag and returns true for
// the first such word.
bool refuse_password_among_args(const settings *s, char *diag, size_t diag_size);

// The warnings about what will be sent, once the options are all read:
// nodes without a request option, words after the first node that look
// like options (unless "--" ended the options: dashes), words the request
// ignores, an unknown flavor or node state letter, a tty name to be cut.
// typed_flavor: the flavor letter of the last -p or -s as typed, or 0.
void warn_after_parse(settings *s, char typed_flavor, bool dashes);

#endif
