// SPDX-License-Identifier: BSD-2-Clause
#include "client/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/request_table.h"
#include "client/requests.h"
#include "util/alloc.h"
#include "util/wipe.h"

namespace {

const char option_letters[] = "Khqovrp:fkRQH:s:x:P:a:w:";

const char *last_component(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Points *slot at text; an empty text changes nothing.
void set_text(const char **slot, const char *text)
{
    if (text[0] != '\0')
        *slot = text;
}

// Replaces *slot with a copy of text; an empty text changes nothing.
void set_copy(char **slot, const char *text)
{
    if (text[0] == '\0')
        return;
    std::free(*slot);
    *slot = xstrdup(text);
}

char upper_ascii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The positional arguments are argv's own words from "from" on. When the
// flavor rule took the first node address (first), which may be the end of
// an option's word, the list is a copy with that address in front.
void take_args(settings *s, char **argv, int from, int argc, char *first)
{
    int rest = argc > from ? argc - from : 0;
    if (first == nullptr) {
        s->args = argv + from;
        s->nargs = rest;
        return;
    }
    s->own_args = static_cast<char **>(xcalloc(static_cast<size_t>(rest) + 1, sizeof(char *)));
    s->own_args[0] = first;
    for (int k = 0; k < rest; k++)
        s->own_args[k + 1] = argv[from + k];
    s->args = s->own_args;
    s->nargs = rest + 1;
}

// A request option: its row chooses the request, and its argument is read
// as the row says. The flavor rule may end the options: *first is then the
// first node address.
void take_request(settings *s, const request_info *r, char *arg, char *typed_flavor,
                  char **first)
{
    s->request = r->code;
    switch (r->arg) {
    case option_arg::none: break;
    case option_arg::states: s->states = arg; break;
    case option_arg::tty: set_text(&s->tty, arg); break;
    case option_arg::flavor: {
        char up = upper_ascii(arg[0]);
        if (up == '\0' || std::strchr("0123456789:./", up) != nullptr) {
            // Not a flavor but the first node address: options end.
            s->flavor = '?';
            *typed_flavor = '\0';
            *first = arg;
            break;
        }
        s->flavor = up;
        *typed_flavor = arg[0];
        break;
    }
    }
}

__attribute__((format(printf, 2, 3))) void add_warning(settings *s, const char *format, ...)
{
    if (s->nwarnings == max_warnings)
        return;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s->warnings[s->nwarnings++], warning_size, format, ap);
    va_end(ap);
}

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
    const char *entry = c != ':' && c != '\0' ? std::strchr(option_letters, c) : nullptr;
    return entry != nullptr && entry[1] == ':';
}

// Whether a word reads as one of the options: a hyphen, then a letter of
// the option string.
bool looks_like_option(const char *word)
{
    return word[0] == '-' && word[1] != '\0' && word[1] != ':' &&
           std::strchr(option_letters, word[1]) != nullptr;
}

// Where a word written as a cluster of options holds -w: the index of the
// w, or 0 for none. The letters before it must be options without an
// argument, since an argument would take the rest of the word.
int password_option_at(const char *word)
{
    if (word[0] != '-')
        return 0;
    for (int j = 1; word[j] != '\0'; j++) {
        if (word[j] == 'w')
            return j;
        if (word[j] == ':' || std::strchr(option_letters, word[j]) == nullptr ||
            takes_argument(word[j]))
            return 0;
    }
    return 0;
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

// A password written after the first node would go out as a node address
// or a file name: such a word is refused before anything is sent.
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

// The warnings about what will be sent, once the options are all read.
// typed_flavor: the flavor letter of the last -p or -s as typed, or 0.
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

} // namespace

parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size)
{
    std::memset(s, 0, sizeof *s);
    s->program_path = argc > 0 ? argv[0] : "tcmd";
    s->flavor = '?';
    diag[0] = '\0';
    const char *name = last_component(s->program_path);
    char typed_flavor = '\0';
    bool dashes = false;         // options ended by "--"
    char *first = nullptr; // a node address taken by the flavor rule

    int i = 1;
    for (; i < argc && first == nullptr; i++) {
        char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (word[1] == '-') { // "--", and the two long options
            if (word[2] == '\0') {
                i++;
                dashes = true;
                break;
            }
            if (std::strcmp(word, "--help") == 0)
                return parse_action::help;
            if (std::strcmp(word, "--version") == 0)
                return parse_action::version;
        }
        for (int j = 1; word[j] != '\0'; j++) {
            char c = word[j];
            const char *entry = c != ':' ? std::strchr(option_letters, c) : nullptr;
            if (entry == nullptr) {
                std::snprintf(diag, diag_size, "%s: illegal option -- %c", name, c);
                return parse_action::mistake;
            }
            // An option without an argument sees an empty one: no case can
            // read through a null pointer, whatever the table says.
            static char no_arg[] = "";
            bool takes_arg = entry[1] == ':';
            char *arg = no_arg;
            if (takes_arg) {
                if (word[j + 1] != '\0') {
                    arg = word + j + 1;
                } else if (i + 1 < argc) {
                    arg = argv[++i];
                    // "-p -w pw node" would poll the password: an option
                    // that takes -w as its argument leaves the password to
                    // be read as the first node.
                    if (c != 'w' && password_option_at(arg) != 0) {
                        std::snprintf(diag, diag_size,
                                      "%.*s is taken as the argument of -%c; nothing was sent",
                                      shown_length(arg), arg, c);
                        return parse_action::refused;
                    }
                } else {
                    std::snprintf(diag, diag_size, "%s: option requires an argument -- %c",
                                  name, c);
                    return parse_action::mistake;
                }
            }
            const request_info *r = request_by_option(c);
            if (r != nullptr) {
                const request_info *before = request_by_code(s->request);
                take_request(s, r, arg, &typed_flavor, &first);
                if (before != nullptr && before != r)
                    add_warning(s,
                                "warning: -%c replaces -%c; only the last request option is used",
                                c, before->option);
            }
            switch (c) {
            case 'h':
                // Help, unless a host seems to follow: -hmailer, -h mailer.
                if (word[j + 1] == '\0' && (i + 1 == argc || argv[i + 1][0] == '-'))
                    return parse_action::help;
                std::snprintf(diag, diag_size,
                              "option -h shows the help; the daemon's host is given with -a");
                return parse_action::mistake;
            case 'v': return parse_action::version;
            case 'P': set_text(&s->port, arg); break;
            case 'a': set_text(&s->host, arg); break;
            case 'w':
                if (arg[0] != '\0' && s->password != nullptr)
                    wipe(s->password, std::strlen(s->password)); // replaced: no copy left
                set_copy(&s->password, arg);
                wipe(arg, std::strlen(arg));
                break;
            case 'k': s->kill_after = true; break;
            }
            if (takes_arg)
                break; // the argument took the rest of the word
        }
    }
    take_args(s, argv, i, argc, first);
    if (!dashes && refuse_password_among_args(s, diag, diag_size))
        return parse_action::refused;
    const request_info *r = request_by_code(s->request);
    if (r != nullptr && r->arg == option_arg::tty && s->tty == nullptr) {
        std::snprintf(diag, diag_size, "option -%c needs a tty name", r->option);
        return parse_action::mistake;
    }
    if (s->nargs == 0 && (r == nullptr || r->words != words_used::none)) {
        if (r == nullptr)
            std::snprintf(diag, diag_size, "no request option given");
        else if (r->arg == option_arg::tty)
            std::snprintf(diag, diag_size, "option -%c needs a word after the tty name", r->option);
        else
            std::snprintf(diag, diag_size, "option -%c needs a node address", r->option);
        return parse_action::mistake;
    }
    warn_after_parse(s, typed_flavor, dashes);
    return parse_action::run;
}

void free_settings(settings *s)
{
    if (s->password != nullptr)
        wipe(s->password, std::strlen(s->password));
    std::free(s->password);
    std::free(s->own_args);
    std::memset(s, 0, sizeof *s);
}
