// SPDX-License-Identifier: BSD-2-Clause
#include "client/refusals.h"

#include <cstdio>
#include <cstring>

#include "channel/channel.h"
#include "client/option_table.h"
#include "client/settings.h"
#include "util/text.h"

namespace {

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool takes_argument(char c)
{
    const option_row *r = option_by_letter(c);
    return r != nullptr && r->arg != option_arg::none;
}

// A word that begins as a long option does, "--" included.
bool is_long_option_word(const char *word)
{
    return word[0] == '-' && word[1] == '-';
}

// Whether a word reads as one of the options: a hyphen, then an option
// letter, or a long option, known or not.
bool looks_like_option(const char *word)
{
    return (word[0] == '-' && option_by_letter(word[1]) != nullptr) || is_long_option_word(word);
}

// Where the first letter of a word after its '-' that names an option
// with an argument stands (letters that name no option are passed over),
// or 0 for none: that argument takes the rest of the word, or the next one.
int argument_option_at(const char *word)
{
    for (int j = 1; word[j] != '\0'; j++)
        if (takes_argument(word[j]))
            return j;
    return 0;
}

// Writes a shown text into out, in double quotes when it holds a blank or
// a tab, which would not show otherwise.
void put_shown(char *out, size_t size, const char *text)
{
    const char *quote = std::strpbrk(text, " \t") != nullptr ? "\"" : "";
    std::snprintf(out, size, "%s%s%s", quote, text, quote);
}

// Writes a long option word into out as a refusal shows it: up to and
// including its first '=', so that the value given after it (a password,
// perhaps) never shows; "..." marks the value left out.
void show_long_option(char *out, size_t size, const char *word)
{
    const char *equals = std::strchr(word, '=');
    size_t len = equals != nullptr ? static_cast<size_t>(equals - word) + 1 : std::strlen(word);
    char cut[word_cut_size];
    size_t n = text_cut(cut, word, len, word_shown_max);
    // Not cut: the mark has the room the cut's would have taken.
    if (len <= word_shown_max && equals != nullptr && equals[1] != '\0')
        std::memcpy(cut + n, "...", sizeof "...");
    put_shown(out, size, cut);
}

// How many positional words a request takes, or -1 for any number.
int words_taken(const option_row *r)
{
    switch (r->words) {
    case words_used::none: return 0;
    case words_used::first:
    case words_used::one_unsent: return 1;
    case words_used::all:
    case words_used::node_files: return -1;
    }
    return -1;
}

// Whether a word begins as every FTN address does: 2:5020/1, 5020/1, .5,
// /1 (the characters the flavor rule takes for a node address).
bool begins_as_node(const char *word)
{
    char c = word[0];
    return (c >= '0' && c <= '9') || c == ':' || c == '.' || c == '/';
}

// How many of the positional words, from the first, the request sends as
// node addresses.
int node_words(const option_row *r, int nargs)
{
    if (r == nullptr)
        return 0;
    switch (r->words) {
    case words_used::all: return nargs;
    case words_used::first:
    case words_used::node_files: return 1;
    case words_used::none:
    case words_used::one_unsent: return 0;
    }
    return 0;
}

// A positional word as a refusal names it: quoted as show_word does, or,
// when it follows an option word whose argument ends in the password
// letter and so may be a password, by its place.
void name_word(char *out, size_t size, const char *word, const scan_notes &notes)
{
    if (word != notes.after_w) {
        show_word(out, size, word);
        return;
    }
    char option[shown_word_size];
    show_word(option, sizeof option, notes.after_w_option);
    std::snprintf(out, size, "the word after %s", option);
}

} // namespace

int password_option_at(const char *word)
{
    if (word[0] != '-')
        return 0;
    char letter = password_row().letter;
    for (int j = 1; word[j] != '\0'; j++) {
        if (word[j] == letter)
            return j;
        const option_row *r = option_by_letter(word[j]);
        if (r == nullptr || r->arg != option_arg::none)
            return 0;
    }
    return 0;
}

int shown_length(const char *word)
{
    int at = word[0] == '-' ? argument_option_at(word) : 0;
    return at != 0 && word[at] == password_row().letter ? at + 1
                                                         : static_cast<int>(std::strlen(word));
}

void show_word(char *out, size_t size, const char *word)
{
    if (word[0] == '\0') {
        std::snprintf(out, size, "\"\"");
        return;
    }
    char cut[word_cut_size];
    text_cut(cut, word, static_cast<size_t>(shown_length(word)), word_shown_max);
    put_shown(out, size, cut);
}

void show_text(char *out, size_t size, const char *text)
{
    char cut[word_cut_size];
    text_cut(cut, text, std::strlen(text), word_shown_max);
    std::snprintf(out, size, "%s", cut);
}

bool is_flavor_word(const char *arg)
{
    static const char *const words[] = {"normal", "crash", "direct", "hold", "imm", "immediate"};
    for (const char *w : words) {
        size_t k = 0;
        while (w[k] != '\0' && (arg[k] == w[k] || arg[k] == w[k] - 'a' + 'A'))
            k++;
        if (w[k] == '\0' && arg[k] == '\0')
            return true;
    }
    return false;
}

bool is_flavor_letter(const char *arg)
{
    // -pw reads as -p -w, and no flavor is that letter.
    return arg[0] != '\0' && arg[1] == '\0' &&
           lower_ascii(arg[0]) != lower_ascii(password_row().letter);
}

void refuse_flavor(char option, const char *arg, bool in_word, char *diag, size_t diag_size)
{
    // "-pcwSECRET" reads as -p c -w SECRET: nothing behind that w is shown.
    const char *w = std::strchr(arg, password_row().letter);
    size_t len = w != nullptr ? static_cast<size_t>(w - arg) + 1 : std::strlen(arg);
    char word[sizeof "-p" + word_cut_size];
    word[0] = '-';
    word[1] = option;
    text_cut(word + 2, arg, len, word_shown_max);
    char shown[sizeof "-p" + shown_word_size];
    put_shown(shown, sizeof shown, word);
    std::snprintf(diag, diag_size, "%s: a flavor is one letter or its word; %snothing was sent",
                  shown, in_word ? "put a space between the flavor and what follows; " : "");
}

void refuse_taken_password(const option_row &row, const char *word, char *diag, size_t diag_size)
{
    char shown[shown_word_size];
    show_word(shown, sizeof shown, word);
    if (row.letter != 0)
        std::snprintf(diag, diag_size, "%s is taken as the argument of -%c; nothing was sent",
                      shown, row.letter);
    else
        std::snprintf(diag, diag_size, "%s is taken as the argument of --%s; nothing was sent",
                      shown, row.long_name);
}

bool refuse_two_passwords(const settings *s, char *diag, size_t diag_size)
{
    if (s->password == nullptr || s->password_file == nullptr)
        return false;
    std::snprintf(diag, diag_size, "-w and --password-file: give one; nothing was sent");
    return true;
}

bool refuse_password_word(const settings *s, const scan_notes &notes, char *diag,
                          size_t diag_size)
{
    const option_row *o = notes.after_w_row;
    if (o == nullptr || o->arg == option_arg::flavor || o->kind == option_kind::password ||
        s->row == nullptr || s->nargs == 0 || s->args[0] != notes.after_w)
        return false;
    int taken = words_taken(s->row);
    if (taken < 0 || s->nargs <= taken)
        return false;
    char option[shown_word_size];
    show_word(option, sizeof option, notes.after_w_option);
    std::snprintf(diag, diag_size,
                  "the word after %s may be a password: options go before the nodes; nothing "
                  "was sent",
                  option);
    return true;
}

bool refuse_words(const settings *s, const scan_notes &notes, char *diag, size_t diag_size)
{
    int nodes = node_words(s->row, s->nargs);
    char shown[sizeof "the word after " + shown_word_size];
    for (int i = 0; i < s->nargs; i++) {
        const char *word = s->args[i];
        if (!notes.dashes && looks_like_option(word)) {
            bool long_word = word != notes.after_w && is_long_option_word(word);
            if (long_word)
                show_long_option(shown, sizeof shown, word);
            else
                name_word(shown, sizeof shown, word, notes);
            // A remote file whose name begins with "--" can only be asked
            // for once "--" has ended the options.
            const char *hint = long_word && s->row != nullptr && s->row->code == code_file_request
                                   ? " to ask for a file of that name, put -- before the node;"
                                   : "";
            std::snprintf(diag, diag_size,
                          "%s after the first node: options go before the nodes;%s nothing was "
                          "sent",
                          shown, hint);
            return true;
        }
        if (i < nodes && !begins_as_node(word)) {
            name_word(shown, sizeof shown, word, notes);
            std::snprintf(diag, diag_size,
                          "%s cannot be a node address (an FTN address begins with a digit, "
                          "':', '.' or '/'); nothing was sent",
                          shown);
            return true;
        }
    }
    return false;
}

bool refuse_port_text(settings *s, char *diag, size_t diag_size)
{
    port_refusal why = check_port_number(s->port, &s->port_number);
    if (why == port_refusal::none)
        return false;
    char reason[port_reason_size];
    port_refusal_text(reason, sizeof reason, why, s->port);
    std::snprintf(diag, diag_size, "can't connect to server: %s", reason);
    return true;
}
