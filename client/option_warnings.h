// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTION_WARNINGS_H
#define TCMD_CLIENT_OPTION_WARNINGS_H

struct scan_notes;
struct settings;

// The warnings the option scanner (options.h) leaves in the settings: what
// a command line that runs probably got wrong, judged by the option table
// (option_table.h).

// Adds a warning to s->warnings; once they are full, further ones are
// dropped.
__attribute__((format(printf, 2, 3))) void add_warning(settings *s, const char *format, ...);

// The warnings about what will be sent, once the options are all read:
// nodes without a request option, words the request ignores, an unknown
// flavor or node state letter, a tty name to be cut.
void warn_after_parse(settings *s, const scan_notes &notes);

#endif
