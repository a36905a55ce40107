// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CHANNEL_CLOCK_H
#define TCMD_CHANNEL_CLOCK_H

// Inside the channel library only: not part of its interface.

#include <ctime>

// The monotonic clock in milliseconds, for deadlines that a change of the
// wall clock (or a stop and continue) cannot move.
inline long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

#endif
