// SPDX-License-Identifier: BSD-2-Clause
#include "tests/failing_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

struct plan {
    // skip and times count down as calls arrive; err is what errno is set to for each failure.
    int skip, times, err;
    long result;
};

constexpr int call_count = 7;
plan plans[call_count];
// Failures not yet handed out: while 0, a stand-in only makes the call.
std::atomic<int> pending{0};

// Whether this call of c fails; if so, errno is set and *result holds what
// it returns.
[[maybe_unused]] bool fails(sys_call c, long *result)
{
    // Acquire, so that a thread which sees fail_call's addition to pending also sees the plan
    // written before it.
    if (pending.load(std::memory_order_acquire) == 0)
        return false;
    plan &p = plans[static_cast<int>(c)];
    // pending may be nonzero because of another call's plan; this call then still goes through for
    // real.
    if (p.times == 0)
        return false;
    // After fail_call(sys_call::write, EINTR, 2, 1), the first write takes skip from 1 to 0 and is
    // made for real, the second and third return -1 and take times from 2 to 0, and the fourth is
    // real again.
    if (p.skip > 0) {
        p.skip--;
        return false;
    }
    // Lowered together with pending, which keeps pending the sum of all times.
    p.times--;
    pending--;
    *result = p.result;
    // Set whatever the result is, so a plan with a result of 0 or more changes errno too.
    errno = p.err;
    return true;
}

// fcntl's third argument is an int or a pointer by the command; the
// commands of the library take none or an int. (The analyser cannot see
// that every caller has started ap.)
using fcntl_fn = int (*)(int, int, ...);
[[maybe_unused]] int forward_fcntl(fcntl_fn real, int fd, int cmd, va_list ap)
{
    // Left unset until fails() returns true; it must not be read otherwise.
    long r;
    if (fails(sys_call::fcntl, &r))
        return static_cast<int>(r);
    // These commands take no third argument, and va_arg on an argument that was not passed is
    // undefined.
    if (cmd == F_GETFD || cmd == F_GETFL)
        return real(fd, cmd);
    // va_arg must name the type the caller passed, so a further command that takes an int belongs
    // in this list.
    if (cmd == F_SETFD || cmd == F_SETFL || cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)
        return real(fd, cmd, va_arg(ap, int)); // NOLINT(clang-analyzer-valist.Uninitialized)
    return real(fd, cmd, va_arg(ap, void *));  // NOLINT(clang-analyzer-valist.Uninitialized)
}

} // namespace

// Settled at compile time: all five base macros must be defined. The alias ones, such as
// TCMD_WRAP_fcntl64, do not count.
bool calls_wrapped()
{
#if defined(TCMD_WRAP_write) && defined(TCMD_WRAP_poll) && defined(TCMD_WRAP_fcntl) &&        \
    defined(TCMD_WRAP_setsockopt) && defined(TCMD_WRAP_getsockopt)
    return true;
#else
    return false;
#endif
}

bool call_wrapped(sys_call call)
{
#ifdef TCMD_WRAP_connect
    const bool connect_wrapped = true;
#else
    const bool connect_wrapped = false;
#endif
#ifdef TCMD_WRAP_close
    const bool close_wrapped = true;
#else
    const bool close_wrapped = false;
#endif
    if (call == sys_call::connect)
        return connect_wrapped;
    if (call == sys_call::close)
        return close_wrapped;
    return calls_wrapped();
}

// Replaces the call's earlier plan instead of queueing behind it. With 3 failures unspent and a
// new times of 1, pending goes from 3 to 0 and then to 1.
void fail_call(sys_call call, int err, int times, int skip, long result)
{
    plan &p = plans[static_cast<int>(call)];
    pending -= p.times;
    p = plan{skip, times, err, result};
    // Added only after the plan is stored, since a nonzero pending is what sends fails() to the
    // plans.
    pending += times;
}

// Includes failures still waiting behind a skip, so 0 means that every planned failure was handed
// out or dropped.
int failures_left()
{
    return pending.load();
}

void clear_failures()
{
    // Unused skips go as well, so nothing carries over into the next plan.
    for (plan &p : plans)
        p = plan{0, 0, 0, 0};
    pending = 0;
}

// The stand-ins, each for a name the linker was told to wrap. The names
// are the linker's; a C library header may give one call several (fcntl64
// with 64-bit file offsets, __setsockopt64 with 64-bit time), which share
// the call's plan.
extern "C" {

#define TCMD_STAND_IN_WRITE(name)                                                                  \
    ssize_t __real_##name(int fd, const void *buf, size_t len);                                    \
    ssize_t __wrap_##name(int fd, const void *buf, size_t len);                                    \
    ssize_t __wrap_##name(int fd, const void *buf, size_t len)                                     \
    {                                                                                              \
        long r;                                                                                    \
        return fails(sys_call::write, &r) ? static_cast<ssize_t>(r) : __real_##name(fd, buf, len); \
    }

#define TCMD_STAND_IN_POLL(name)                                                                   \
    int __real_##name(pollfd *fds, nfds_t n, int timeout);                                         \
    int __wrap_##name(pollfd *fds, nfds_t n, int timeout);                                         \
    int __wrap_##name(pollfd *fds, nfds_t n, int timeout)                                          \
    {                                                                                              \
        long r;                                                                                    \
        return fails(sys_call::poll, &r) ? static_cast<int>(r) : __real_##name(fds, n, timeout);   \
    }

#define TCMD_STAND_IN_FCNTL(name)                                                                  \
    int __real_##name(int fd, int cmd, ...);                                                       \
    int __wrap_##name(int fd, int cmd, ...);                                                       \
    int __wrap_##name(int fd, int cmd, ...)                                                        \
    {                                                                                              \
        va_list ap;                                                                                \
        va_start(ap, cmd);                                                                         \
        int rc = forward_fcntl(__real_##name, fd, cmd, ap);                                        \
        va_end(ap);                                                                                \
        return rc;                                                                                 \
    }

#define TCMD_STAND_IN_SETSOCKOPT(name)                                                             \
    int __real_##name(int fd, int level, int opt, const void *val, socklen_t len);                 \
    int __wrap_##name(int fd, int level, int opt, const void *val, socklen_t len);                 \
    int __wrap_##name(int fd, int level, int opt, const void *val, socklen_t len)                  \
    {                                                                                              \
        long r;                                                                                    \
        return fails(sys_call::setsockopt, &r) ? static_cast<int>(r)                               \
                                               : __real_##name(fd, level, opt, val, len);          \
    }

#define TCMD_STAND_IN_GETSOCKOPT(name)                                                             \
    int __real_##name(int fd, int level, int opt, void *val, socklen_t *len);                      \
    int __wrap_##name(int fd, int level, int opt, void *val, socklen_t *len);                      \
    int __wrap_##name(int fd, int level, int opt, void *val, socklen_t *len)                       \
    {                                                                                              \
        long r;                                                                                    \
        return fails(sys_call::getsockopt, &r) ? static_cast<int>(r)                               \
                                               : __real_##name(fd, level, opt, val, len);          \
    }

#define TCMD_STAND_IN_CONNECT(name)                                                                \
    int __real_##name(int fd, const sockaddr *addr, socklen_t len);                                \
    int __wrap_##name(int fd, const sockaddr *addr, socklen_t len);                                \
    int __wrap_##name(int fd, const sockaddr *addr, socklen_t len)                                 \
    {                                                                                              \
        long r;                                                                                    \
        return fails(sys_call::connect, &r) ? static_cast<int>(r) : __real_##name(fd, addr, len);  \
    }

// A close that fails here still closes, as POSIX allows and Linux does
// after EINTR or EIO, so no descriptor is left open by a test.
#define TCMD_STAND_IN_CLOSE(name)                                                                  \
    int __real_##name(int fd);                                                                     \
    int __wrap_##name(int fd);                                                                     \
    int __wrap_##name(int fd)                                                                      \
    {                                                                                              \
        long r;                                                                                    \
        if (!fails(sys_call::close, &r))                                                           \
            return __real_##name(fd);                                                              \
        int err = errno;                                                                           \
        __real_##name(fd);                                                                         \
        errno = err;                                                                               \
        return static_cast<int>(r);                                                                \
    }

#ifdef TCMD_WRAP_connect
TCMD_STAND_IN_CONNECT(connect)
#endif
#ifdef TCMD_WRAP_close
TCMD_STAND_IN_CLOSE(close)
#endif
#ifdef TCMD_WRAP_write
TCMD_STAND_IN_WRITE(write)
#endif
#ifdef TCMD_WRAP_poll
TCMD_STAND_IN_POLL(poll)
#endif
#ifdef TCMD_WRAP_fcntl
TCMD_STAND_IN_FCNTL(fcntl)
#endif
#ifdef TCMD_WRAP_fcntl64
TCMD_STAND_IN_FCNTL(fcntl64)
#endif
#ifdef TCMD_WRAP___fcntl_time64
TCMD_STAND_IN_FCNTL(__fcntl_time64)
#endif
#ifdef TCMD_WRAP_setsockopt
TCMD_STAND_IN_SETSOCKOPT(setsockopt)
#endif
#ifdef TCMD_WRAP___setsockopt64
TCMD_STAND_IN_SETSOCKOPT(__setsockopt64)
#endif
#ifdef TCMD_WRAP_getsockopt
TCMD_STAND_IN_GETSOCKOPT(getsockopt)
#endif
#ifdef TCMD_WRAP___getsockopt64
TCMD_STAND_IN_GETSOCKOPT(__getsockopt64)
#endif

} // extern "C"
