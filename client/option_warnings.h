// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_OPTION_WARNINGS_H
#define TCMD_CLIENT_OPTION_WARNINGS_H

#include <cstddef>

struct settings;

// What the option scanner (options.h) asks about the words it reads: the
// words a command line must not send, the lines that refuse them, and the
// warnings it leaves in the settings, judged by the option tables of
// request_table.h.

// What the scanner saw that the rules for the positional words need.
struct scan_notes {
    char typed_flavor;          // the flavor of the last -p or -s as typed, or 0
    bool dashes;                // "--" ended the options
    const char *after_w;        // the word after an option word whose argument
                                // ends in w, which may be a password, or null
    const char *after_w_option; // that option word
};

// Adds a warning to s->warnings; once they are full, further ones are
// dropped.
__attribute__((format(printf, 2, 3))) void add_warning(settings *s, const char *format, ...);

// Where a word written as a cluster of options holds -w: the index of the
// w, or 0 for none. The letters before it must be options without an
// argument, since an argument would take the rest of the word.
int password_option_at(const char *word);

// Writes a word into out (size bytes) as a message shows it: when it reads
// as -w with its argument, only what comes before the password; cut to 60
// characters with "..." behind them. An empty word shows as "" in quotes.
void show_word(char *out, size_t size, const char *word);

// Writes a text into out as show_word does, but whole up to the cut: for a
// word that is no option of tcmd's (an unknown long option).
void show_text(char *out, size_t size, const char *text);

// The refusal of a -p or -s argument that is neither one flavor letter,
// nor a flavor's word, nor a node address: option is the letter.
void refuse_flavor(char option, const char *arg, char *diag, size_t diag_size);

// Whether the argument of -p or -s is a flavor's word (normal, crash,
// direct, hold, imm, immediate), in any case.
bool is_flavor_word(const char *arg);

// The first positional word, in command-line order, that must not be sent:
// one that reads as an option (a '-' and an option letter) unless "--"
// ended the options, or one the request sends as a node address that does
// not begin as an FTN address does (a digit, ':', '.' or '/'). Writes its
// refusal into diag and returns true, or returns false.
bool refuse_words(const settings *s, const scan_notes &notes, char *diag, size_t diag_size);

// The warnings about what will be sent, once the options are all read:
// nodes without a request option, words the request ignores, an unknown
// flavor or node state letter, a tty name to be cut.
void warn_after_parse(settings *s, const scan_notes &notes);

#endif
