// SPDX-License-Identifier: BSD-2-Clause
#include "tests/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>

// Runs the binary under test as a child process and collects its output, exit status and running
// time. spawn_tcmd prepares the arguments, forks and returns the pipe ends; finish_tcmd drains
// them, enforces a time cap and reaps the process. A child from the first must go to the second,
// or its descriptors and process entry stay behind. run_tcmd joins the two, and run_against puts a
// scripted peer on the loopback address around them.
const char *const tcmd_path = TCMD_BINARY;

// From the steady clock, so setting the system time cannot distort a measured run; only
// differences between two values mean anything.
double harness_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// The words of TCMD_TEST_WRAPPER, a command put in front of tcmd in every
// run of the binary under test (valgrind, say); its first word is found on
// PATH here, since only execv is safe in the child.
const std::vector<std::string> &wrapper()
{
    // Built once, on first use; later changes to the environment are not seen.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        const char *env = std::getenv("TCMD_TEST_WRAPPER");
        std::string word;
        // The terminating null is handled as a separator too, so the last word is stored before
        // the loop ends. "valgrind  -q" gives two words, as the empty one between the spaces is
        // dropped; an unset variable gives none.
        for (const char *c = env != nullptr ? env : ""; ; c++) {
            if (*c == ' ' || *c == '\0') {
                if (!word.empty())
                    w.push_back(word);
                word.clear();
                if (*c == '\0')
                    break;
            } else {
                word += *c;
            }
        }
        // A first word containing a slash is already a path and is used as it stands. If no
        // directory has the command, the bare word stays, which execv looks up in the current
        // directory only.
        if (!w.empty() && w[0].find('/') == std::string::npos) {
            const char *path = std::getenv("PATH");
            std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
            size_t start = 0;
            for (;;) {
                size_t colon = dirs.find(':', start);
                std::string dir = dirs.substr(start, colon - start);
                // An empty PATH entry means the current directory.
                std::string full = (dir.empty() ? "." : dir) + "/" + w[0];
                if (access(full.c_str(), X_OK) == 0) {
                    w[0] = full;
                    break;
                }
                if (colon == std::string::npos)
                    break;
                start = colon + 1;
            }
        }
        return w;
    }();
    return words;
}

} // namespace

// Binds a loopback port without listening on it, so connections to it are refused. The caller must
// keep *fd open for as long as the port has to stay reserved, then close it. On failure *fd is -1
// and the result 0.
unsigned refusing_port(int *fd)
{
    *fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname then tells which.
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    sockaddr *addr = reinterpret_cast<sockaddr *>(&sa);
    if (*fd < 0 || bind(*fd, addr, sizeof sa) < 0 || getsockname(*fd, addr, &len) < 0) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
        return 0;
    }
    return ntohs(sa.sin_port);
}

std::vector<std::string> tcmd_command(const std::vector<std::string> &args)
{
    std::vector<std::string> words = wrapper();
    words.push_back(tcmd_path);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::vector<char *> exec_argv(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    // execv takes char *const[] for old C callers; it changes no word.
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    return argv;
}

child spawn_tcmd(const std::vector<std::string> &args, peer *p, const run_options &opt)
{
    int out[2], err[2];
    if (pipe(out) < 0 || pipe(err) < 0)
        std::abort();
    // Everything the child needs is made before the fork: between fork and
    // exec in a process with threads (the peer's) only async-signal-safe
    // calls are sound.
    std::vector<std::string> words;
    // Only the binary under test (or a copy of it) runs wrapped, not the
    // stand-ins some tests run in its place.
    if (opt.program.empty() || opt.program_is_tcmd)
        words = wrapper();
    words.push_back(opt.program.empty() ? tcmd_path : opt.program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = exec_argv(words);
    const char *exec_path = argv[0];
    if (!opt.argv0.empty())
        argv[0] = const_cast<char *>(opt.argv0.c_str());
    const char *cwd = opt.cwd.empty() ? nullptr : opt.cwd.c_str();

    child c;
    c.started = harness_seconds();
    c.pid = fork();
    if (c.pid == 0) {
        if (opt.new_session)
            setsid();
        int in = opt.stdin_fd >= 0 ? opt.stdin_fd : open("/dev/null", O_RDONLY);
        int terminal = opt.terminal_fd == -1 ? in : opt.terminal_fd;
        if (opt.new_session && terminal >= 0 && isatty(terminal))
            ioctl(terminal, TIOCSCTTY, 0);
        dup2(in, 0);
        dup2(opt.stdout_fd >= 0 ? opt.stdout_fd : out[1], 1);
        dup2(opt.stderr_fd >= 0 ? opt.stderr_fd : err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (opt.stdin_fd == closed_fd)
            close(0);
        if (opt.stdout_fd == closed_fd)
            close(1);
        if (opt.stderr_fd == closed_fd)
            close(2);
        if (cwd != nullptr && chdir(cwd) < 0)
            _exit(126);
        if (opt.uid != 0 &&
            (setgroups(0, nullptr) < 0 || setgid(opt.gid) < 0 || setuid(opt.uid) < 0))
            _exit(126);
        execv(exec_path, argv.data());
        _exit(127);
    }
    if (p != nullptr)
        p->client_pid = c.pid & 0xffff;
    close(out[1]);
    close(err[1]);
    c.out_fd = out[0];
    c.err_fd = err[0];
    return c;
}

run_result finish_tcmd(child c)
{
    run_result r;
    pollfd fds[2] = {{c.out_fd, POLLIN, 0}, {c.err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        // Both pipes are watched together, since a child blocked on one full pipe would never
        // finish the other. The 1000 ms timeout lets the time check below run even when nothing
        // arrives.
        int rc = poll(fds, 2, 1000);
        if (rc < 0 && errno != EINTR)
            break;
        // After 60 seconds the child is killed, once; the loop goes on until both pipes end, so
        // output already written is kept.
        if (!killed && harness_seconds() - c.started > 60) {
            kill(c.pid, SIGKILL);
            killed = true;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can be drained alone.
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    int ws = 0;
    while (waitpid(c.pid, &ws, 0) < 0 && errno == EINTR) {
    }
    r.seconds = harness_seconds() - c.started;
    // A child ended by a signal has status -1 and the signal's number; one that exited has signal
    // 0.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    return r;
}

run_result run_tcmd(const std::vector<std::string> &args, peer *p, const run_options &opt)
{
    run_result r = finish_tcmd(spawn_tcmd(args, p, opt));
    // A run ended by a signal may stop inside a line.
    bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    if (json && r.signal == 0 && opt.stdout_fd == -1) {
        std::string problem = json_lines_problem(r.out);
        if (!problem.empty())
            ADD_FAILURE() << "standard output is no strict JSON Lines: " << problem;
    }
    return r;
}

namespace {

// A file of the test's own, removed when it goes.
struct temp_file {
    std::string path;
    explicit temp_file(const std::string &data)
    {
        const char *dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/tcmd-json-XXXXXX";
        int fd = mkstemp(&path[0]);
        if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            std::abort();
        close(fd);
    }
    ~temp_file() { unlink(path.c_str()); }
};

} // namespace

std::string json_lines_problem(const std::string &out, const std::string &want)
{
    temp_file got(out);
    // Isolated from the user's site and PYTHON* variables: the standard
    // library's json alone.
    std::vector<std::string> args = {"python3", "-I", "-S", TCMD_JSON_LINES, got.path};
    std::unique_ptr<temp_file> wanted;
    if (!want.empty()) {
        wanted.reset(new temp_file(want));
        args.push_back(wanted->path);
    }
    run_options opt;
    opt.program = "/usr/bin/env";
    run_result r = finish_tcmd(spawn_tcmd(args, nullptr, opt));
    if (r.status == 0)
        return "";
    if (r.status == 127 && r.out.empty())
        return "python3 could not be run: the JSON checks need it\n" + r.err;
    return r.out + r.err;
}

run_result run_against(peer *p, const std::vector<std::string> &args, const run_options &opt)
{
    // The peer must be listening before the client starts, and p->port is used in its arguments
    // below. On failure the test is marked failed and an empty result returned, without
    // finish_peer.
    if (!start_peer(p)) {
        ADD_FAILURE() << "the test peer could not listen: " << std::strerror(errno);
        return run_result();
    }
    std::vector<std::string> full = {"-a", "127.0.0.1", "-P", std::to_string(p->port)};
    full.insert(full.end(), args.begin(), args.end());
    run_result r = run_tcmd(full, p, opt);
    finish_peer(p);
    return r;
}

std::string usage_text()
{
    return std::string("usage: ") + tcmd_path +
           " [<options>] [<nodes>] [<files>]\n"
           "<nodes>        must be in ftn-style (i.e. zone:net/node[.point])\n"
           "-h             this help screen\n"
           "-P port        connect to <port> (default: zezuzu or 60178)\n"
           "-a host        connect to <host> (default: localhost)\n"
           "-w password    set <password> for connect.\n"
           "-q             stop daemon\n"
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
           "--password-file FILE  read the password from FILE\n"
           "--json         write JSON Lines for programs\n"
           "\n";
}
