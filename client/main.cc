// SPDX-License-Identifier: BSD-2-Clause
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "client/exit_status.h"
#include "client/options.h"
#include "client/output.h"
#include "client/report.h"
#include "client/run.h"
#include "client/usage.h"
#include "util/log.h"
#include "util/wipe.h"

namespace {

// The settings' copy of the password, wiped by wipe_at_exit when the run
// ends through exit() (the usage text, a lost write before a wait) while it is still
// held; null once free_settings has wiped and freed it.
char *held_password = nullptr;

void wipe_at_exit()
{
    if (held_password != nullptr)
        wipe(held_password, std::strlen(held_password));
}

// Before main the C library looked for the last '/' of argv[0], as the
// option scan did, with vector loads that reach into the words after it,
// the password among them, and left those bytes in registers, where a core
// dump finds them and where the dynamic linker saves them on the stack when
// it binds a function. The same search, now that the password is wiped,
// leaves the wiped words there instead.
void forget_argv_loads(int argc, char **argv)
{
    if (argc > 0) {
        const char *volatile found = std::strrchr(argv[0], '/');
        (void)found;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!open_standard_descriptors()) {
        write_log("can't open /dev/null: %s", std::strerror(errno));
        return status_failed;
    }
    install_output_hooks();
    // A send to a closed socket and a write to a closed standard error are
    // then failed writes like any other; a closed pipe on standard output
    // ends the run by SIGPIPE all the same (output.cc).
    std::signal(SIGPIPE, SIG_IGN);
    // No setlocale: a program starts in the "C" locale, the one that every
    // character class, case map and message here is meant for.

    settings s;
    char diag[diag_size_max];
    parse_action action = parse_options(argc, argv, &s, diag, sizeof diag);
    forget_argv_loads(argc, argv);
    wipe_stack();
    // A -P name that is no service is a command line refused, like a -P
    // text that is no port: nothing is sent.
    if (action == parse_action::run && !find_port(&s, diag, sizeof diag))
        action = parse_action::refused;
    held_password = s.password;
    if (held_password != nullptr)
        std::atexit(wipe_at_exit);
    switch (action) {
    case parse_action::help:
        usage(s.program_path);
    case parse_action::version:
        show_version(program_name);
    case parse_action::mistake:
        write_log("%s", diag);
        usage_mistake(s.program_path);
    case parse_action::refused:
        write_log("%s", diag);
        held_password = nullptr;
        free_settings(&s);
        return finish_output(status_mistake);
    case parse_action::run:
        break;
    }
    report_begin(s);
    for (int i = 0; i < s.nwarnings; i++)
        report_warning(s.warnings[i]);
    int status = finish_output(run_client(s));
    held_password = nullptr;
    free_settings(&s);
    return status;
}
