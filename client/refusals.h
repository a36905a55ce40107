// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_REFUSALS_H
#define TCMD_CLIENT_REFUSALS_H

#include <cstddef>

struct option_row;
struct settings;

// The words a command line must not send, and the lines that refuse them,
// judged by the option table (option_table.h) for the option scanner
// (options.h). A refusal's line shows no password: words are shown as
// show_word does.

// What the scanner saw that the rules for the positional words need.
struct scan_notes {
    char typed_flavor;          // the flavor of the last -p or -s as typed, or 0
    bool dashes;                // "--" ended the options
    const char *after_w;        // the word after an option word whose argument
                                // ends in the password letter, which may be a
                                // password, or null
    const char *after_w_option; // that option word
    const option_row *after_w_row; // the option whose argument that is
};

// Where a word written as a cluster of options holds the password option:
// the index of its letter, or 0 for none. The letters before it must be
// options without an argument, since an argument would take the rest of
// the word.
int password_option_at(const char *word);

// How much of a word a message may show: all of it, or, when it reads as
// the password option with its argument, what comes before the password.
int shown_length(const char *word);

// The most bytes of a word that a refusal or a warning quotes, so that its
// reason always fits; a longer one is cut (text_cut) and marked "...".
constexpr size_t word_shown_max = 60;
// Room for such a cut word and its terminator, and for one in quotes.
constexpr size_t word_cut_size = word_shown_max + sizeof "...";
constexpr size_t shown_word_size = word_cut_size + 2;

// Writes a word into out (size bytes, shown_word_size will do) as a
// message shows it: shown_length of it, cut to word_shown_max bytes, in
// double quotes when what is shown holds a blank or a tab, so that they
// show. An empty word shows as "" in quotes.
void show_word(char *out, size_t size, const char *word);

// Writes a text into out (word_cut_size will do) as show_word does, but
// whole up to the cut and never in quotes: for a word that is no option of
// tcmd's (an unknown long option).
void show_text(char *out, size_t size, const char *text);

// Whether the argument of -p or -s is a flavor's word (normal, crash,
// direct, hold, imm, immediate), in any case.
bool is_flavor_word(const char *arg);

// Whether the argument of -p or -s is one letter that may be a flavor: any
// but the password letter, in either case, which reads as that option.
bool is_flavor_letter(const char *arg);

// The refusal of a -p or -s argument that is neither one flavor letter,
// nor a flavor's word, nor a node address: option is the letter, in_word
// whether the argument was the rest of the option's word (the refusal then
// says to put a space behind the flavor). Nothing from the first password
// letter on is shown.
void refuse_flavor(char option, const char *arg, bool in_word, char *diag, size_t diag_size);

// The refusal of a word that reads as the password option, taken as the
// separate argument of the option of row: the password would be read as
// what that option takes, and the option's own argument as the first node.
void refuse_taken_password(const option_row &row, const char *word, char *diag,
                           size_t diag_size);

// Whether the password is given twice, with -w and --password-file: writes
// the refusal into diag and returns true, or returns false.
bool refuse_two_passwords(const settings *s, char *diag, size_t diag_size);

// Whether the word after an option word whose argument ends in the
// password letter (-xw, -Hw, -amailw, -Pw: not -p or -s, which take any
// number of words) is the first positional word, and more words follow
// the options than the request takes (one for -x, -f and -H, none for -q,
// -Q, -R and -o): that word may then be a password meant for -w, to be
// sent or shown as a word. Writes the refusal into diag and returns true,
// or returns false.
bool refuse_password_word(const settings *s, const scan_notes &notes, char *diag,
                          size_t diag_size);

// The first positional word, in command-line order, that must not be sent:
// one that reads as an option (a '-' and an option letter, or any word
// beginning with "--", shown up to its first '=') unless "--" ended the
// options, or one the request sends as a node address that does not begin
// as an FTN address does (a digit, ':', '.' or '/'). Writes its refusal
// into diag and returns true, or returns false.
bool refuse_words(const settings *s, const scan_notes &notes, char *diag, size_t diag_size);

// A -P text that can only connect somewhere nobody asked for: digits that
// are no port, or a text that begins as a number and is none. Writes its
// refusal into diag and returns true, or puts the port number (0 for a
// name, or when no text was given) into s->port_number and returns false.
// Whether a name is a service is for find_port (run.h).
bool refuse_port_text(settings *s, char *diag, size_t diag_size);

#endif
