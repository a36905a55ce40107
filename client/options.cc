// SPDX-License-Identifier: BSD-2-Clause
#include "client/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/option_table.h"
#include "client/option_warnings.h"
#include "client/refusals.h"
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

// Where an option's argument was: the rest of the option's own word, the
// next word, or nowhere (an option that takes none, or a flavor option
// that the next word gave none).
enum class arg_place { in_word, next_word, none };

// A request option: its row chooses the request, and its argument is read
// as the row says. The flavor rule may end the options: *taken_node is
// then the first node address. Returns false for a -p or -s argument that
// is no flavor and no node address.
bool take_request(settings *s, const option_row *r, char *arg, arg_place place,
                  char *typed_flavor, char **taken_node)
{
    s->request = r->code;
    s->row = r;
    switch (r->arg) {
    case option_arg::none:
    case option_arg::text: break;
    case option_arg::states: s->states = arg; break;
    case option_arg::tty: set_text(&s->tty, arg); break;
    case option_arg::flavor:
        if (place == arg_place::none) {
            s->flavor = '?';
            *typed_flavor = '\0';
            break;
        }
        if (arg[0] == '\0' || std::strchr("0123456789:./", arg[0]) != nullptr) {
            // Not a flavor but the first node address: options end.
            s->flavor = '?';
            *typed_flavor = '\0';
            *taken_node = arg;
            break;
        }
        if (arg[1] == '\0' ? !is_flavor_letter(arg) : !is_flavor_word(arg))
            return false;
        s->flavor = upper_ascii(arg[0]);
        *typed_flavor = arg[0];
        break;
    }
    return true;
}

// A word that begins with "--" but names no option of the table.
void unknown_long_option(const char *name, const char *word, char *diag, size_t diag_size)
{
    char shown[word_cut_size];
    show_text(shown, sizeof shown, word);
    std::snprintf(diag, diag_size, "%s: unknown option %s", name, shown);
}

// Takes one option with its argument, from where place says (an empty one
// when there is none). Returns run to go on reading, or what ends the
// reading.
parse_action take_option(settings *s, const option_row *r, char *arg, arg_place place,
                         scan_notes *notes, char **taken_node, char *diag, size_t diag_size)
{
    switch (r->kind) {
    case option_kind::request: {
        const option_row *before = s->row;
        if (!take_request(s, r, arg, place, &notes->typed_flavor, taken_node)) {
            refuse_flavor(r->letter, arg, place == arg_place::in_word, diag, diag_size);
            return parse_action::refused;
        }
        if (before != nullptr && before != r)
            add_warning(s, "warning: -%c replaces -%c; only the last request option is used",
                        r->letter, before->letter);
        break;
    }
    case option_kind::help: return parse_action::help;
    case option_kind::version: return parse_action::version;
    case option_kind::port: set_text(&s->port, arg); break;
    case option_kind::host: set_text(&s->host, arg); break;
    case option_kind::password:
        if (arg[0] != '\0' && s->password != nullptr)
            wipe(s->password, std::strlen(s->password)); // replaced: no copy left
        set_copy(&s->password, arg);
        wipe(arg, std::strlen(arg));
        break;
    case option_kind::kill_after: s->kill_after = true; break;
    case option_kind::password_file:
        // An empty name would be no file at all, not "no change".
        if (arg[0] == '\0') {
            std::snprintf(diag, diag_size, "option --%s needs a file name", r->long_name);
            return parse_action::mistake;
        }
        s->password_file = arg;
        break;
    case option_kind::json: s->json = true; break;
    }
    return parse_action::run;
}

} // namespace

parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size)
{
    std::memset(s, 0, sizeof *s);
    s->program_path = argc > 0 ? argv[0] : "tcmd";
    s->flavor = '?';
    diag[0] = '\0';
    const char *name = last_component(s->program_path);
    scan_notes notes = {'\0', false, nullptr, nullptr, nullptr};
    char *taken_node = nullptr; // a node address taken by the flavor rule
    const char password_letter = password_row().letter;
    // An option without an argument sees an empty one: no case can read
    // through a null pointer, whatever the table says.
    static char no_arg[] = "";

    int i = 1;
    for (; i < argc && taken_node == nullptr; i++) {
        char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (word[1] == '-') { // "--", or a long option
            if (word[2] == '\0') {
                i++;
                notes.dashes = true;
                break;
            }
            const char *inline_arg;
            const option_row *r = option_by_long_name(word + 2, &inline_arg);
            if (r == nullptr) {
                unknown_long_option(name, word, diag, diag_size);
                return parse_action::mistake;
            }
            char *arg = no_arg;
            arg_place place = arg_place::none;
            if (inline_arg != nullptr) {
                arg = word + (inline_arg - word);
                place = arg_place::in_word;
            } else if (r->arg != option_arg::none && i + 1 < argc) {
                arg = argv[++i];
                place = arg_place::next_word;
                if (r->kind != option_kind::password && password_option_at(arg) != 0) {
                    refuse_taken_password(*r, arg, diag, diag_size);
                    return parse_action::refused;
                }
            }
            parse_action action =
                take_option(s, r, arg, place, &notes, &taken_node, diag, diag_size);
            if (action != parse_action::run)
                return action;
            continue;
        }
        for (int j = 1; word[j] != '\0'; j++) {
            char c = word[j];
            const option_row *r = option_by_letter(c);
            if (r == nullptr) {
                std::snprintf(diag, diag_size, "%s: illegal option -- %c", name, c);
                return parse_action::mistake;
            }
            bool takes_arg = r->arg != option_arg::none;
            char *arg = no_arg;
            arg_place place = arg_place::none;
            if (takes_arg) {
                if (word[j + 1] != '\0') {
                    arg = word + j + 1;
                    place = arg_place::in_word;
                    // -xw, -kpw: the next word may be the password meant for -w.
                    if (arg[std::strlen(arg) - 1] == password_letter && i + 1 < argc) {
                        notes.after_w = argv[i + 1];
                        notes.after_w_option = word;
                        notes.after_w_row = r;
                    }
                } else if (r->arg == option_arg::flavor && i + 1 < argc && argv[i + 1][0] == '-') {
                    // "-s -- 2:5020/1 -report.zip", "-p -k": a word of its
                    // own that begins with '-' is no flavor, but read as
                    // what it is, and the option takes none.
                } else if (i + 1 < argc) {
                    arg = argv[++i];
                    place = arg_place::next_word;
                    // "-x -w pw node" would set states of the password: an
                    // option that takes -w as its argument leaves the
                    // password to be read as the first node.
                    if (r->kind != option_kind::password && password_option_at(arg) != 0) {
                        refuse_taken_password(*r, arg, diag, diag_size);
                        return parse_action::refused;
                    }
                } else {
                    std::snprintf(diag, diag_size, "%s: option requires an argument -- %c",
                                  name, c);
                    return parse_action::mistake;
                }
            }
            // Help, unless a host seems to follow: -hmailer, -h mailer.
            if (r->kind == option_kind::help &&
                (word[j + 1] != '\0' || (i + 1 < argc && argv[i + 1][0] != '-'))) {
                std::snprintf(diag, diag_size,
                              "option -h shows the help; the daemon's host is given with -a");
                return parse_action::mistake;
            }
            parse_action action =
                take_option(s, r, arg, place, &notes, &taken_node, diag, diag_size);
            if (action != parse_action::run)
                return action;
            if (takes_arg)
                break; // the argument took the rest of the word
        }
    }
    take_args(s, argv, i, argc, taken_node);
    if (refuse_two_passwords(s, diag, diag_size) || refuse_password_word(s, notes, diag, diag_size) ||
        refuse_words(s, notes, diag, diag_size))
        return parse_action::refused;
    const option_row *r = s->row;
    if (r != nullptr && r->arg == option_arg::tty && s->tty == nullptr) {
        std::snprintf(diag, diag_size, "option -%c needs a tty name", r->letter);
        return parse_action::mistake;
    }
    if (s->nargs == 0 && (r == nullptr || r->words != words_used::none)) {
        if (r == nullptr)
            std::snprintf(diag, diag_size, "no request option given");
        else if (r->arg == option_arg::tty)
            std::snprintf(diag, diag_size, "option -%c needs a word after the tty name", r->letter);
        else
            std::snprintf(diag, diag_size, "option -%c needs a node address", r->letter);
        return parse_action::mistake;
    }
    if (refuse_port_text(s, diag, diag_size))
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
