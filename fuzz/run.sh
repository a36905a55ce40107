#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan, UBSan)
# and runs each for a bounded time, seconds each (default 60), starting
# from its seed corpus. New inputs and any crash go to build/fuzz/runs/,
# never into the tree. Fails on the first crash, leak or sanitizer report.
#
#   fuzz/run.sh [seconds] [target...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_session fuzz_command_line fuzz_frame fuzz_parsers fuzz_terminal fuzz_json}

cmake --preset fuzz >/dev/null
# The presets fix no number of jobs: JOBS, else one per core.
cmake --build --preset fuzz -j "${JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}"

for t in $targets; do
    work=build/fuzz/runs/$t
    mkdir -p "$work/corpus"
    dict=
    [ -f "fuzz/$t.dict" ] && dict=-dict=fuzz/$t.dict
    echo "== $t: $seconds s"
    # -close_fd_mask=3 keeps the client's own output and diagnostics out of
    # the log; libFuzzer's and the sanitizers' reports still come through.
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build/fuzz/bin/$t" $dict -max_total_time="$seconds" -close_fd_mask=3 \
        -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$t" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "$t failed: see $work/ for the input" >&2
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$work/log" || true
done
