#ifndef TCMD_CLIENT_OPTIONS_H
#define TCMD_CLIENT_OPTIONS_H

#include <cstddef>

// The command-line settings, filled once per run; the handlers only read it.
struct settings {
    const char *program_path; // argv[0] exactly as invoked, for the usage text
    char request;             // request code; 0 when no request option was given
    char flavor;              // upper-cased flavor of -p or -s, '?' when none
    char *host;               // -a, -P, -w, -H: copies, null when not given
    char *port;
    char *password;           // "-" asks at the terminal
    char *tty;
    const char *states;       // -x as typed; null when not given
    bool kill_after;          // -k: the daemon removes attached files once sent
    const char **args;        // positional arguments, in order
    int nargs;
};

enum class parse_action {
    run,     // settings complete: connect
    usage,   // show the usage text (after diag, when diag is not empty)
    version, // show the version banner
};

// Parses argv in the POSIX manner, never reordering: options end at the
// first word that does not start with '-', at a lone "-", after "--", and
// where the -p/-s flavor rule takes a node address. On usage, diag holds the
// parser's diagnostic (empty for -h and for missing positional arguments).
// The characters of a -w argument are overwritten in argv once copied, so
// that the password does not show in the process list.
// Release the settings with free_settings.
parse_action parse_options(int argc, char **argv, settings *s, char *diag, size_t diag_size);

void free_settings(settings *s);

#endif
