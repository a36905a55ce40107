// SPDX-License-Identifier: BSD-2-Clause
#include "client/option_warnings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/request_table.h"
#include "client/settings.h"

namespace {

// A letter as a warning shows it: itself when printable, else in hex.
void show_char(char c, char out[8])
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7f)
        std::snprintf(out, 8, "%c", c);
    else
        std::snprintf(out, 8, "\\x%02x", u);
}

bool takes_argument(char c)
{
    bool takes_arg = false;
    return find_option(c, &takes_arg) && takes_arg;
}

// Whether a word reads as one of the options: a hyphen, then an option
// letter.
bool looks_like_option(const char *word)
{
    bool takes_arg = false;
    return word[0] == '-' && word[1] != '\0' && find_option(word[1], &takes_arg);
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

// How much of a word a message may show: all of it, or, when it reads as
// -w with its argument, what comes before the password.
int shown_length(const char *word)
{
    int at = word[0] == '-' ? argument_option_at(word) : 0;
    return at != 0 && word[at] == 'w' ? at + 1 : static_cast<int>(std::strlen(word));
}

// The longest part of a word a refusal quotes, so that its reason always fits.
constexpr int word_shown_max = 60;

// How much of len bytes of text a refusal quotes: at most word_shown_max,
// never ending inside a UTF-8 sequence; *more is then "...", else "".
int quoted_length(const char *text, int len, const char **more)
{
    *more = "";
    if (len <= word_shown_max)
        return len;
    *more = "...";
    len = word_shown_max;
    while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xc0) == 0x80)
        len--;
    return len;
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
int node_words(const request_info *r, int nargs)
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
// when it follows an option word whose argument ends in w and so may be a
// password, by its place.
void name_word(char *out, size_t size, const char *word, const scan_notes &notes)
{
    if (word != notes.after_w) {
        show_word(out, size, word);
        return;
    }
    char option[word_shown_max + 8];
    show_word(option, sizeof option, notes.after_w_option);
    std::snprintf(out, size, "the word after %s", option);
}

} // namespace

void add_warning(settings *s, const char *format, ...)
{
    if (s->nwarnings == max_warnings)
        return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s->warnings[s->nwarnings++], warning_size, format, ap);
    va_end(ap);
}

int password_option_at(const char *word)
{
    if (word[0] != '-')
        return 0;
    for (int j = 1; word[j] != '\0'; j++) {
        if (word[j] == 'w')
            return j;
        bool takes_arg = false;
        if (!find_option(word[j], &takes_arg) || takes_arg)
            return 0;
    }
    return 0;
}

void show_word(char *out, size_t size, const char *word)
{
    if (word[0] == '\0') {
        std::snprintf(out, size, "\"\"");
        return;
    }
    const char *more;
    int len = quoted_length(word, shown_length(word), &more);
    std::snprintf(out, size, "%.*s%s", len, word, more);
}

void show_text(char *out, size_t size, const char *text)
{
    const char *more;
    int len = quoted_length(text, static_cast<int>(std::strlen(text)), &more);
    std::snprintf(out, size, "%.*s%s", len, text, more);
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

void refuse_flavor(char option, const char *arg, char *diag, size_t diag_size)
{
    // "-pcwSECRET" reads as -p c -w SECRET: nothing behind that w is shown.
    const char *w = std::strchr(arg, 'w');
    const char *more;
    int len = quoted_length(
        arg, w != nullptr ? static_cast<int>(w - arg) + 1 : static_cast<int>(std::strlen(arg)), &more);
    std::snprintf(diag, diag_size,
                  "-%c%.*s%s: a flavor is one letter or its word; put a space between the flavor "
                  "and what follows; nothing was sent",
                  option, len, arg, more);
}

bool refuse_words(const settings *s, const scan_notes &notes, char *diag, size_t diag_size)
{
    int nodes = node_words(request_by_code(s->request), s->nargs);
    char shown[word_shown_max + 32];
    for (int i = 0; i < s->nargs; i++) {
        const char *word = s->args[i];
        if (!notes.dashes && looks_like_option(word)) {
            name_word(shown, sizeof shown, word, notes);
            std::snprintf(diag, diag_size,
                          "%s after the first node: options go before the nodes; nothing was sent",
                          shown);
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

void warn_after_parse(settings *s, const scan_notes &notes)
{
    char shown[8];
    const request_info *r = request_by_code(s->request);
    if (r == nullptr && s->nargs > 0)
        add_warning(s, "node addresses given without a request option");
    if (r == nullptr)
        return;
    // The words a request leaves unused: one line for all of them.
    int used = r->words == words_used::none ? 0
               : r->words == words_used::all || r->words == words_used::node_files ? s->nargs
                                                                                    : 1;
    if (s->nargs > used) {
        const char *word = s->args[used];
        int count = s->nargs - used;
        add_warning(s, "warning: -%c ignores %d word%s: %.*s", r->option, count,
                    count == 1 ? "" : "s, the first", shown_length(word), word);
    }
    // '?' is what goes out when no flavor is given: the daemon knows it.
    if (r->flavored && notes.typed_flavor != '\0' && std::strchr("NCDHI?", s->flavor) == nullptr) {
        show_char(notes.typed_flavor, shown);
        add_warning(s, "warning: unknown flavor '%s'", shown);
    }
    if (r->arg == option_arg::states) {
        for (const char *c = s->states; *c != '\0'; c++) {
            // Each unknown letter once.
            if (std::strchr("UuWwIi", *c) != nullptr || std::strchr(s->states, *c) != c)
                continue;
            show_char(*c, shown);
            add_warning(s, "warning: unknown node state '%s'", shown);
        }
    }
    if (r->arg == option_arg::tty && s->tty != nullptr && std::strlen(s->tty) > tty_max)
        add_warning(s, "warning: tty name cut to %zu characters", tty_max);
}
