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

// Options end at the first node, so an option written after it is a node
// address, a file name or an ignored word. Each such word is named; a
// password in it (-w, then the rest of the word or the next word) is not.
void warn_options_among_args(settings *s, const request_info *r)
{
    for (int i = 1; i < s->nargs; i++) {
        const char *word = s->args[i];
        if (!looks_like_option(word))
            continue;
        int at = argument_option_at(word);
        bool skip_next = at != 0 && word[at + 1] == '\0';
        // With no request option every word is a node address that
        // nobody asked for.
        words_used words = r != nullptr ? r->words : words_used::all;
        const char *role = "ignored, not taken as an option";
        if (words == words_used::all)
            role = "taken as a node address, not an option";
        else if (words == words_used::node_files)
            role = "taken as a file name, not an option";
        add_warning(s, "warning: %.*s after the first node is %s", shown_length(word), word, role);
        if (skip_next)
            i++; // the option's argument, as meant: no option itself
    }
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

int shown_length(const char *word)
{
    int at = word[0] == '-' ? argument_option_at(word) : 0;
    return at != 0 && word[at] == 'w' ? at + 1 : static_cast<int>(std::strlen(word));
}

bool refuse_password_among_args(const settings *s, char *diag, size_t diag_size)
{
    for (int i = 1; i < s->nargs; i++) {
        const char *word = s->args[i];
        if (password_option_at(word) == 0)
            continue;
        std::snprintf(diag, diag_size,
                      "%.*s after the first node: options go before the nodes; nothing was sent",
                      shown_length(word), word);
        return true;
    }
    return false;
}

void warn_after_parse(settings *s, char typed_flavor, bool dashes)
{
    char shown[8];
    const request_info *r = request_by_code(s->request);
    if (r == nullptr && s->nargs > 0)
        add_warning(s, "node addresses given without a request option");
    if (!dashes)
        warn_options_among_args(s, r);
    if (r == nullptr)
        return;
    // The words a request leaves unused: one line for all of them.
    int used = r->words == words_used::none ? 0 : r->words == words_used::first ? 1 : s->nargs;
    if (s->nargs > used) {
        const char *word = s->args[used];
        int count = s->nargs - used;
        add_warning(s, "warning: -%c ignores %d word%s: %.*s", r->option, count,
                    count == 1 ? "" : "s, the first", shown_length(word), word);
    }
    // '?' is what goes out when no flavor is given: the daemon knows it.
    if (r->flavored && typed_flavor != '\0' && std::strchr("NCDHI?", s->flavor) == nullptr) {
        show_char(typed_flavor, shown);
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
