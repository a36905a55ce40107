// SPDX-License-Identifier: BSD-2-Clause
// The daemon's side of a whole run. The first byte picks the command line
// (the request, and whether a password is given); the rest is the byte
// stream the daemon sends: greeting, login reply, replies. It goes through
// a socket pair into run_session, the client's own greeting, login, reply
// wait, handlers and displays, once plain and once with --json.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/frame.h"
#include "client/options.h"
#include "client/output.h"
#include "client/report.h"
#include "client/run.h"
#include "fuzz/argv_copy.h"
#include "fuzz/feed.h"
#include "fuzz/target.h"

namespace {

// The longest stream taken; more adds no path, only time.
constexpr size_t max_stream = size_t{48} * 1024;

std::string attach_file;

void remove_attach_file() { unlink(attach_file.c_str()); }

// Once per process: output goes nowhere through the hooks main installs, a
// send to the closed end fails instead of killing the run (as main
// arranges), and -s has a real file to attach.
bool setup()
{
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        std::fflush(stdout);
        dup2(null_fd, 1);
        close(null_fd);
    }
    install_output_hooks();
    std::signal(SIGPIPE, SIG_IGN);
    const char *dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                       "/tcmd-fuzz-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        close(fd);
        attach_file = name.data();
        std::atexit(remove_attach_file);
    }
    return true;
}

// Every handler, and the run without a request. -H always has its tty,
// as an empty one ends in the usage text's exit.
std::vector<std::string> command_line(uint8_t pick)
{
    static const std::vector<std::string> lines[] = {
        {"-o"},
        {"-f", "2:5020/1"},
        {"-pc", "1:2/3", "2:3/4", "3:4/5"},
        {"-K", "1:2/3", "2:3/4"},
        {"-Q"},
        {"-R"},
        {"-q"},
        {"-r", "1:2/3", "FILES", "*.ZIP"},
        {"-x", "Uw", "1:2/3"},
        {"-H", "ttyd0", "1:2/3"},
        {"-sh", "-k", "1:2/3", "@"}, // @: the attach file
        {"1:2/3"},
    };
    constexpr size_t count = sizeof lines / sizeof lines[0];
    std::vector<std::string> args;
    if (pick & 0x80) {
        args.push_back("-w");
        args.push_back("secret");
    }
    for (const std::string &a : lines[(pick & 0x7f) % count])
        args.push_back(a == "@" ? attach_file : a);
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setup();
    (void)ready;
    if (size < 1 || size - 1 > max_stream)
        return 0;

    // Each stream is met by the plain run and by the JSON one: the same
    // replies reach every formatter of both.
    for (bool json : {false, true}) {
        std::vector<std::string> words = command_line(data[0]);
        if (json)
            words.insert(words.begin(), "--json");
        // parse_options wipes the -w text in place: give it copies.
        argv_copy a(words);
        settings s;
        char diag[128];
        if (parse_options(a.argc(), a.argv(), &s, diag, sizeof diag) != parse_action::run)
            std::abort(); // the table holds only good command lines

        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            std::abort();
        forget_read_ahead(fds[0]);
        if (feed_stream(fds[1], data + 1, size - 1)) {
            control_socket = fds[0];
            report_begin(s);
            report_end(run_session(s));
            flush_output();
        }
        close_channel(fds[0]);
        close(fds[1]);
        control_socket = -1;
        free_settings(&s);
    }
    return 0;
}
