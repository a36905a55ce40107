#include <clocale>

#include "client/options.h"
#include "client/run.h"
#include "client/usage.h"
#include "util/log.h"

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "C");

    settings s;
    char diag[128];
    switch (parse_options(argc, argv, &s, diag, sizeof diag)) {
    case parse_action::usage:
        if (diag[0] != '\0')
            write_log("%s", diag);
        usage(s.program_path);
    case parse_action::version:
        show_version(program_name);
    case parse_action::run:
        break;
    }
    for (int i = 0; i < s.nwarnings; i++)
        write_log("%s", s.warnings[i]);
    int status = run_client(s);
    free_settings(&s);
    return status;
}
