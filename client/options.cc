// SPDX-License-Identifier: BSD-2-Clause
#include "client/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channel/channel.h"
#include "client/option_warnings.h"
#include "client/request_table.h"
#include "client/requests.h"
#include "util/alloc.h"
#include "util/wipe.h"

namespace {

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
// flavor rule took the first node address (taken_node), the list starts
// with it: argv's own list when it is the word before "from", else (the
// end of an option's word, -p2:5020/1) a copy with that address in front.
void take_args(settings *s, char **argv, int from, int argc, char *taken_node)
{
    int rest = argc > from ? argc - from : 0;
    if (taken_node == nullptr || taken_node == argv[from - 1]) {
        int start = taken_node == nullptr ? from : from - 1;
        s->args = argv + start;
        s->nargs = argc > start ? argc - start : 0;
        return;
    }
    s->own_args = static_cast<char **>(xcalloc(static_cast<size_t>(rest) + 1, sizeof(char *)));
    s->own_args[0] = taken_node;
    for (int k = 0; k < rest; k++)
        s->own_args[k + 1] = argv[from + k];
    s->args = s->own_args;
    s->nargs = rest + 1;
}

// A request option: its row chooses the request, and its argument is read
// as the row says. The flavor rule may end the options: *taken_node is
// then the first node address. Returns false for a -p or -s argument that
// is no flavor and no node address.
bool take_request(settings *s, const request_info *r, char *arg, char *typed_flavor,
                  char **taken_node)
{
    s->request = r->code;
    switch (r->arg) {
    case option_arg::none: break;
    case option_arg::states: s->states = arg; break;
    case option_arg::tty: set_text(&s->tty, arg); break;
    case option_arg::flavor:
        if (arg[0] == '\0' || std::strchr("0123456789:./", arg[0]) != nullptr) {
            // Not a flavor but the first node address: options end.
            s->flavor = '?';
            *typed_flavor = '\0';
            *taken_node = arg;
            break;
        }
        // One letter, but no w: -pw reads as -p -w, and no flavor is w.
        if (arg[1] == '\0' ? arg[0] == 'w' || arg[0] == 'W' : !is_flavor_word(arg))
            return false;
        s->flavor = upper_ascii(arg[0]);
        *typed_flavor = arg[0];
        break;
    }
    return true;
}

// A word that begins with "--" but is not "--", --help or --version.
void unknown_long_option(const char *name, const char *word, char *diag, size_t diag_size)
{
    char shown[80];
    show_text(shown, sizeof shown, word);
    std::snprintf(diag, diag_size, "%s: unknown option %s", name, shown);
}

// A -P text that can only connect somewhere nobody asked for; whether a
// name is a service is found out when connecting.
bool refuse_port_text(const char *port, char *diag, size_t diag_size)
{
    long number;
    port_refusal why = check_port_number(port, &number);
    if (why == port_refusal::none)
        return false;
    char reason[128];
    port_refusal_text(reason, sizeof reason, why, port);
    std::snprintf(diag, diag_size, "can't connect to server: %s", reason);
    return true;
}

} // namespace

parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size)
{
    std::memset(s, 0, sizeof *s);
    s->program_path = argc > 0 ? argv[0] : "tcmd";
    s->flavor = '?';
    diag[0] = '\0';
    const char *name = last_component(s->program_path);
    scan_notes notes = {'\0', false, nullptr, nullptr};
    char *taken_node = nullptr; // a node address taken by the flavor rule

    int i = 1;
    for (; i < argc && taken_node == nullptr; i++) {
        char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (word[1] == '-') { // "--", and the two long options
            if (word[2] == '\0') {
                i++;
                notes.dashes = true;
                break;
            }
            if (std::strcmp(word, "--help") == 0)
                return parse_action::help;
            if (std::strcmp(word, "--version") == 0)
                return parse_action::version;
            unknown_long_option(name, word, diag, diag_size);
            return parse_action::mistake;
        }
        for (int j = 1; word[j] != '\0'; j++) {
            char c = word[j];
            bool takes_arg = false;
            if (!find_option(c, &takes_arg)) {
                std::snprintf(diag, diag_size, "%s: illegal option -- %c", name, c);
                return parse_action::mistake;
            }
            // An option without an argument sees an empty one: no case can
            // read through a null pointer, whatever the table says.
            static char no_arg[] = "";
            char *arg = no_arg;
            if (takes_arg) {
                if (word[j + 1] != '\0') {
                    arg = word + j + 1;
                    // -xw, -kpw: the next word may be the password meant for -w.
                    if (arg[std::strlen(arg) - 1] == 'w' && i + 1 < argc) {
                        notes.after_w = argv[i + 1];
                        notes.after_w_option = word;
                    }
                } else if (i + 1 < argc) {
                    arg = argv[++i];
                    // "-p -w pw node" would poll the password: an option
                    // that takes -w as its argument leaves the password to
                    // be read as the first node.
                    if (c != 'w' && password_option_at(arg) != 0) {
                        char shown[80];
                        show_word(shown, sizeof shown, arg);
                        std::snprintf(diag, diag_size,
                                      "%s is taken as the argument of -%c; nothing was sent",
                                      shown, c);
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
                if (!take_request(s, r, arg, &notes.typed_flavor, &taken_node)) {
                    refuse_flavor(c, arg, diag, diag_size);
                    return parse_action::refused;
                }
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
    take_args(s, argv, i, argc, taken_node);
    if (refuse_words(s, notes, diag, diag_size))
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
    if (refuse_port_text(s->port, diag, diag_size))
        return parse_action::refused;
    warn_after_parse(s, notes);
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
