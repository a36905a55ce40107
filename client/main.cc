// SPDX-License-Identifier: BSD-2-Clause
#include <cerrno>
#include <csignal>
#include <cstring>

#include "client/options.h"
#include "client/output.h"
#include "client/run.h"
#include "client/usage.h"
#include "util/log.h"

int main(int argc, char **argv)
{
    if (!open_standard_descriptors()) {
        write_log("can't open /dev/null: %s", std::strerror(errno));
        return 1;
    }
    // A closed pipe is then a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    // No setlocale: a program starts in the "C" locale, the one that every
    // character class, case map and message here is meant for.

    settings s;
    char diag[128];
    switch (parse_options(argc, argv, &s, diag, sizeof diag)) {
    case parse_action::help:
        usage(s.program_path);
    case parse_action::version:
        show_version(program_name);
    case parse_action::mistake:
        write_log("%s", diag);
        usage_mistake(s.program_path);
    case parse_action::refused:
        write_log("%s", diag);
        free_settings(&s);
        return status_mistake;
    case parse_action::run:
        break;
    }
    for (int i = 0; i < s.nwarnings; i++)
        write_log("%s", s.warnings[i]);
    int status = finish_output(run_client(s));
    free_settings(&s);
    return status;
}
