#include "client/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/alloc.h"

namespace {

const char option_letters[] = "Khqovrp:fkRQH:s:x:P:a:w:";

const char *last_component(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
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

void take_args(settings *s, char **argv, int from, int argc, const char *first)
{
    int n = 0;
    if (first != nullptr)
        s->args[n++] = first;
    for (int i = from; i < argc; i++)
        s->args[n++] = argv[i];
    s->nargs = n;
}

// Whether the request needs at least one positional argument.
bool needs_args(char request)
{
    return std::strchr("IKFG", request) == nullptr || request == '\0';
}

} // namespace

parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size)
{
    std::memset(s, 0, sizeof *s);
    s->program_path = argc > 0 ? argv[0] : "tcmd";
    s->flavor = '?';
    s->args = static_cast<const char **>(xcalloc(static_cast<size_t>(argc) + 1, sizeof *s->args));
    diag[0] = '\0';
    const char *name = last_component(s->program_path);

    int i = 1;
    for (; i < argc; i++) {
        char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (std::strcmp(word, "--") == 0) {
            i++;
            break;
        }
        for (int j = 1; word[j] != '\0'; j++) {
            char c = word[j];
            const char *entry = c != ':' ? std::strchr(option_letters, c) : nullptr;
            if (entry == nullptr) {
                std::snprintf(diag, diag_size, "%s: illegal option -- %c", name, c);
                return parse_action::usage;
            }
            char *arg = nullptr;
            if (entry[1] == ':') {
                if (word[j + 1] != '\0') {
                    arg = word + j + 1;
                } else if (i + 1 < argc) {
                    arg = argv[++i];
                } else {
                    std::snprintf(diag, diag_size, "%s: option requires an argument -- %c",
                                  name, c);
                    return parse_action::usage;
                }
            }
            switch (c) {
            case 'h': return parse_action::usage;
            case 'v': return parse_action::version;
            case 'P': set_copy(&s->port, arg); break;
            case 'a': set_copy(&s->host, arg); break;
            case 'w':
                if (arg[0] != '\0' && s->password != nullptr)
                    wipe(s->password, std::strlen(s->password)); // replaced: no copy left
                set_copy(&s->password, arg);
                wipe(arg, std::strlen(arg));
                break;
            case 'q': s->request = 'G'; break;
            case 'Q': s->request = 'I'; break;
            case 'R': s->request = 'F'; break;
            case 'K': s->request = 'J'; break;
            case 'f': s->request = 'H'; break;
            case 'o': s->request = 'K'; break;
            case 'r': s->request = 'B'; break;
            case 'k': s->kill_after = true; break;
            case 'x': s->request = 'E'; s->states = arg; break;
            case 'H': s->request = 'N'; set_copy(&s->tty, arg); break;
            case 'p':
            case 's': {
                s->request = c == 'p' ? 'A' : 'D';
                char up = upper_ascii(arg[0]);
                if (up == '\0' || std::strchr("0123456789:./", up) != nullptr) {
                    // Not a flavor but the first node address: options end.
                    s->flavor = '?';
                    take_args(s, argv, i + 1, argc, arg);
                    return parse_action::run;
                }
                s->flavor = up;
                break;
            }
            }
            if (arg != nullptr)
                break; // the argument took the rest of the word
        }
    }
    take_args(s, argv, i, argc, nullptr);
    if (needs_args(s->request) && s->nargs == 0)
        return parse_action::usage;
    return parse_action::run;
}

void free_settings(settings *s)
{
    std::free(s->host);
    std::free(s->port);
    if (s->password != nullptr)
        wipe(s->password, std::strlen(s->password));
    std::free(s->password);
    std::free(s->tty);
    std::free(s->args);
    std::memset(s, 0, sizeof *s);
}
