// SPDX-License-Identifier: BSD-2-Clause
// The port found before connecting, and what run_client says of a connect
// that fails in a way only the seam's stand-in for connect can make happen
// on the loopback address.
#include "client/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "client/options.h"
#include "client/output.h"
#include "client/requests.h"
#include "client/settings.h"
#include "peer/peer.h"
#include "tests/failing_calls.h"
#include "tests/support.h"

namespace {

// Runs run_client with standard error into a pipe: its status and lines.
std::string run_reporting(const settings &s, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    int saved = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    *status = run_client(s);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string err;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return err;
}

// A reset while connecting is the daemon taking the connection and
// dropping it: the run says the connection broke, as it would had the
// greeting's receive met the reset; any other failure is a connect that
// did not happen.
TEST(run_test, a_reset_connect_reads_as_a_broken_connection)
{
    if (!call_wrapped(sys_call::connect))
        GTEST_SKIP() << "the linker cannot wrap connect here";
    unsigned port = 0;
    int lfd = listen_on_free_port(&port);
    ASSERT_GE(lfd, 0);
    const std::string port_text = std::to_string(port);
    struct row {
        int err;
        std::string expect;
    } rows[] = {
        {ECONNRESET, "connection to server broken: Connection reset by peer.\n"},
        {ECONNREFUSED, "can't connect to server: Connection refused.\n"},
        {ETIMEDOUT, "can't connect to server: Connection timed out.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expect);
        settings s{};
        s.host = "127.0.0.1";
        s.port = port_text.c_str();
        s.port_number = port; // as find_port leaves it
        fail_call(sys_call::connect, r.err);
        int status = -1;
        std::string err = run_reporting(s, &status);
        EXPECT_EQ(failures_left(), 0) << "the told failure was not reached";
        clear_failures();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, r.expect);
    }
    close(lfd);
}

// The TCP port /etc/services gives a name (or an alias), read here apart
// from the C library; 0 when it names none.
long services_port(const std::string &name)
{
    std::ifstream in("/etc/services");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string service, port_proto, alias;
        if (!(words >> service >> port_proto))
            continue;
        size_t slash = port_proto.find('/');
        if (slash == std::string::npos || port_proto.substr(slash) != "/tcp")
            continue;
        bool named = service == name;
        while (!named && words >> alias)
            named = alias == name;
        if (named)
            return std::stol(port_proto.substr(0, slash));
    }
    return 0;
}

// The port is found once the options are read: a number as it stands, a
// name or the default service looked up, and a name that is no service
// refused.
TEST(run_test, port_found_once_the_options_are_read)
{
    long zezuzu = services_port(default_control_service);
    long ssh = services_port("ssh");
    struct row {
        std::vector<std::string> argv;
        long number; // what parse_options leaves
        long port;   // what find_port finds; -1: refused
    } rows[] = {
        {{"-P", "60179", "-Q"}, 60179, 60179},
        {{"-P", "0000065535", "-Q"}, 65535, 65535},
        {{"-P", "1", "-Q"}, 1, 1},
        {{"-Q"}, 0, zezuzu != 0 ? zezuzu : static_cast<long>(default_control_port)},
        {{"-P", "", "-Q"}, 0, zezuzu != 0 ? zezuzu : static_cast<long>(default_control_port)},
        {{"-P", "no-such-service", "-Q"}, 0, -1},
        {{"-P", "ssh", "-Q"}, 0, ssh != 0 ? ssh : -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.argv));
        argv_copy a(r.argv);
        settings s;
        char diag[diag_size_max] = "";
        ASSERT_EQ(parse_options(a.argc(), a.argv(), &s, diag, sizeof diag), parse_action::run)
            << diag;
        EXPECT_EQ(s.port_number, r.number);
        bool found = find_port(&s, diag, sizeof diag);
        EXPECT_EQ(found, r.port >= 0);
        if (found)
            EXPECT_EQ(s.port_number, r.port);
        else
            EXPECT_EQ(std::string(diag),
                      "can't connect to server: unknown service " + r.argv[1]);
        free_settings(&s);
    }
}

// A time-out ends the run in the ordinary flow, through the checked end
// of standard output: a close that fails there is still told, after the
// time-out's own line, and the status stays a failure.
TEST(run_test, a_time_out_ends_through_the_checked_close)
{
    if (!call_wrapped(sys_call::close))
        GTEST_SKIP() << "the linker cannot wrap close here";
    peer p;
    p.script = {greet(std::string("ts-noauth\0", 10)), receive(), stall(8000)};
    ASSERT_TRUE(start_peer(&p));
    const std::string port_text = std::to_string(p.port);
    child_end e = in_child([&] {
        settings s{};
        s.host = "127.0.0.1";
        s.port = port_text.c_str();
        s.port_number = p.port; // as find_port leaves it
        s.request = code_rescan;
        int status = run_client(s);
        fail_call(sys_call::close, EIO); // standard output's, not the socket's
        return finish_output(status);
    });
    p.stop = true;
    finish_peer(&p);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "got timeout.\ncan't write output: Input/output error.\n");
}

} // namespace
