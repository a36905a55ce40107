// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

std::string texts(const std::vector<std::string> &list)
{
    std::string s;
    for (const std::string &x : list)
        s += x + '\0';
    return s;
}

std::string frame_of(const std::string &body)
{
    std::string f;
    f += static_cast<char>(body.size() & 0xff);
    f += static_cast<char>((body.size() >> 8) & 0xff);
    return f + body;
}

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

int listen_on_free_port(unsigned *port, int type)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    sockaddr *addr = reinterpret_cast<sockaddr *>(&sa);
    if (bind(fd, addr, sizeof sa) < 0 || (type == SOCK_STREAM && listen(fd, 16) < 0) ||
        getsockname(fd, addr, &len) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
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
    sigaction(SIGUSR1, &s->old, nullptr);
    return signals_caught;
}

bool write_slowly(int fd, const std::string &bytes, int pause_ms)
{
    for (char c : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        ssize_t n;
        do
            n = write(fd, &c, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1)
            return false;
    }
    return true;
}
