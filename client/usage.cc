// SPDX-License-Identifier: BSD-2-Clause
#include "client/usage.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

#include "channel/channel.h"
#include "client/output.h"

namespace {

void print_usage(FILE *out, const char *program_path)
{
    std::fprintf(out,
                 "usage: %s [<options>] [<nodes>] [<files>]\n"
                 "<nodes>        must be in ftn-style (i.e. zone:net/node[.point])\n"
                 "-h             this help screen\n"
                 "-P port        connect to <port> (default: zezuzu or %u)\n"
                 "-a host        connect to <host> (default: localhost)\n"
                 "-w password    set <password> for connect.\n",
                 program_path, default_control_port);
    std::fputs("-q             stop daemon\n"
               "-Q             force queue rescan\n"
               "-R             reread config\n"
               "-K             kill outbound of <node> [<node2> <nodeN>]\n"
               "-f             query info about <node>\n"
               "-o             query queue (outbound)\n"
               "-p[n|c|d|h|i]  poll <node1> [<node2> <nodeN>] with specified flavor\n"
               "               flavors: <n>ormal, <c>rash, <d>irect, <h>old, <i>mm\n"
               "-r             freq from <node> files <files>\n"
               "-s[n|c|d|h|i]  attach files <files> to <node> with specified flavor\n"
               "               flavors: <n>ormal, <c>rash, <d>irect, <h>old, <i>mm\n"
               "-k             kill attached files after transmission (for -s)\n"
               "-x[UuWwIi]     set[UWI]/reset[uwi] <node> state(s)\n"
               "               <u>ndialable, <i>mmediate, <w>ait\n"
               "-H tty         hangup modem session on <tty>\n"
               "-v             show version\n"
               "\n",
               out);
}

void print_version(FILE *out, const char *name)
{
    std::fprintf(out, "%s v%s [%s]\n", name, program_version, build_label);
    utsname u;
    if (uname(&u) >= 0)
        std::fprintf(out, "%s %s (%s), ", u.sysname, u.release, u.machine);
#if defined(__clang__)
    std::fputs("clang: " __clang_version__ "\n", out);
#elif defined(__GNUC__)
    std::fputs("gcc: " __VERSION__ "\n", out);
#else
    std::fputs("compiler: unknown\n", out);
#endif
}

} // namespace

void usage(const char *program_path)
{
    print_usage(stdout, program_path);
    std::exit(finish_output(0, true));
}

void usage_mistake(const char *program_path)
{
    print_usage(stderr, program_path);
    std::exit(status_mistake);
}

void show_version(const char *name)
{
    print_version(stdout, name);
    std::exit(finish_output(0, true));
}
