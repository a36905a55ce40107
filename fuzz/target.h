// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_FUZZ_TARGET_H
#define TCMD_FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The entry point of a fuzz target: libFuzzer's, or replay_main's. Runs one
// input; returns 0. A fault found aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A property every input must keep: its failure aborts, which both
// libFuzzer and the replay report as a crash with the input.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

#endif
