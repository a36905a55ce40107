// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Test helpers that turn bytes into hex, interrupt the calling thread with repeated signals and
// write data one byte at a time. A storm runs from start_signal_storm to stop_signal_storm on one
// struct, which must stay alive in between because the sending thread reads it through a pointer.
// The count of caught signals is shared by the whole process and starts again from zero with each
// storm.
std::string to_hex(const unsigned char *data, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string to_hex(const std::string &data)
{
    return to_hex(reinterpret_cast<const unsigned char *>(data.data()), data.size());
}

namespace {

std::atomic<long> signals_caught{0};

extern "C" void count_signal(int) { signals_caught++; }

} // namespace

void start_signal_storm(signal_storm *s, int period_us)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = count_signal;
    sa.sa_flags = 0; // no SA_RESTART: a waiting call returns EINTR
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &s->old);
    signals_caught = 0;
    s->target = pthread_self();
    s->period_us = period_us;
    s->stop = false;
    s->thread = std::thread([s] {
        while (!s->stop) {
            pthread_kill(s->target, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(s->period_us));
        }
    });
}

long stop_signal_storm(signal_storm *s)
{
    s->stop = true;
    if (s->thread.joinable())
        s->thread.join();
    // The sender has to be joined first: a SIGUSR1 sent after the old action is back would meet
    // that action, and the default one ends the process.
    sigaction(SIGUSR1, &s->old, nullptr);
    return signals_caught;
}

bool write_slowly(int fd, const std::string &bytes, int pause_ms)
{
    for (char c : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        ssize_t n;
        // A signal that arrives before the byte is written is no failure, so the same byte is
        // tried again.
        do
            n = write(fd, &c, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1)
            return false;
    }
    return true;
}

child_end in_child(const std::function<int()> &body)
{
    int err_pipe[2], out_pipe[2];
    if (pipe(err_pipe) != 0)
        return {-1, "no pipe"};
    if (pipe(out_pipe) != 0) {
        close(err_pipe[0]);
        close(err_pipe[1]);
        return {-1, "no pipe"};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        _exit(body());
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    child_end e{-1, ""};
    char buf[256];
    ssize_t n;
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0)
        e.err.append(buf, static_cast<size_t>(n));
    close(err_pipe[0]);
    close(out_pipe[0]);
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
        e.status = WEXITSTATUS(ws);
    return e;
}
