// SPDX-License-Identifier: BSD-2-Clause
#include "channel/read_ahead.h"

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>

#include "channel/frame.h"
#include "util/alloc.h"

namespace {

// A descriptor's slot is found by its number. An entry is touched only by
// the thread that reads that descriptor, so threads reading different
// descriptors need no lock; the atomics keep a number that passes from one
// thread to another (through close and accept) free of data races.
// Numbers past the table, which few programs reach, are kept in a list
// under a lock.
constexpr int table_size = 1024;
std::atomic<read_ahead *> table[table_size];
pthread_mutex_t high_lock = PTHREAD_MUTEX_INITIALIZER;
read_ahead *high_list = nullptr;

// One slot is static, so the client, which reads one descriptor, takes
// nothing from the heap for it.
read_ahead spare;
std::atomic_flag spare_taken = ATOMIC_FLAG_INIT;

} // namespace

read_ahead *find_read_ahead(int fd)
{
    if (fd < table_size)
        return fd < 0 ? nullptr : table[fd].load(std::memory_order_acquire);
    pthread_mutex_lock(&high_lock);
    read_ahead *ra = high_list;
    while (ra != nullptr && ra->fd != fd)
        ra = ra->next;
    pthread_mutex_unlock(&high_lock);
    return ra;
}

read_ahead *read_ahead_of(int fd)
{
    read_ahead *ra = find_read_ahead(fd);
    if (ra != nullptr)
        return ra;
    ra = spare_taken.test_and_set(std::memory_order_acquire)
             ? static_cast<read_ahead *>(xmalloc(sizeof *ra))
             : &spare;
    int type = SOCK_STREAM;
    socklen_t tl = sizeof type;
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl);
    ra->fd = fd;
    ra->datagram = type == SOCK_DGRAM;
    ra->recv_limit_ms = 0;
    ra->start = ra->end = 0;
    ra->next = nullptr;
    if (fd < table_size) {
        table[fd].store(ra, std::memory_order_release);
    } else {
        pthread_mutex_lock(&high_lock);
        ra->next = high_list;
        high_list = ra;
        pthread_mutex_unlock(&high_lock);
    }
    return ra;
}

void forget_read_ahead(int sock)
{
    read_ahead *ra = nullptr;
    if (sock >= 0 && sock < table_size) {
        ra = table[sock].exchange(nullptr, std::memory_order_acq_rel);
    } else if (sock >= table_size) {
        pthread_mutex_lock(&high_lock);
        read_ahead **link = &high_list;
        while (*link != nullptr && (*link)->fd != sock)
            link = &(*link)->next;
        ra = *link;
        if (ra != nullptr)
            *link = ra->next;
        pthread_mutex_unlock(&high_lock);
    }
    if (ra == &spare)
        spare_taken.clear(std::memory_order_release);
    else
        std::free(ra);
}
