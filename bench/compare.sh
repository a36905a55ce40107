#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# bench/compare.sh [all|kit|growth|json|micro] - measure the release build.
#
# Builds the release preset, then:
#   kit     runs the measuring kit's run.sh on build/release/bin/tcmd: tcmd
#           against the least work a correct client can do, as ratios;
#   growth  tcmd at 1,000 to 1,000,000 queue entries and 1 to 1,000 polled
#           nodes, with the cost per entry and per node fitted over the
#           whole series: through the kit, beside its limit, when the kit
#           is at hand; else against the project's own demo daemon
#           (tcmd-demo-peer -n);
#   json    tcmd -o and tcmd --json -o at 1,000 to 1,000,000 entries of the
#           demo daemon (tcmd-demo-peer -n): wall times and, with valgrind,
#           instructions (callgrind), their ratio at each size, and the cost
#           per entry fitted over the series;
#   micro   the Google Benchmark programs, built here (TCMD_BENCH) when
#           Google Benchmark is installed.
# all (the default) does the four, or, without the kit, the last three. The
# exit status is 1 when a run reports a problem (a failed run, output that
# differs), 2 when something cannot be built or the kit asked for is not
# there; a timing alone never fails.
#
# The kit is outside the project: TCMD_BENCH_KIT names its folder, else it
# is looked for beside the project, in ../shared/bench. The kit's own knobs
# (ROUNDS, N, NODES, ...) apply to the kit run; the growth runs set their
# own.
set -u

ROOT=$(cd "$(dirname "$0")/.." && pwd)
KIT=${TCMD_BENCH_KIT:-$ROOT/../shared/bench}
WHAT=${1:-all}
case $WHAT in
all | kit | growth | json | micro) ;;
*) echo "usage: bench/compare.sh [all|kit|growth|json|micro]" >&2; exit 2 ;;
esac
HAVE_KIT=0
[[ -f $KIT/run.sh ]] && HAVE_KIT=1
if [[ $HAVE_KIT == 0 && ( -n ${TCMD_BENCH_KIT:-} || $WHAT == kit ) ]]; then
    echo "compare.sh: no run.sh in $KIT (set TCMD_BENCH_KIT to the kit's folder)" >&2
    exit 2
fi
if [[ $HAVE_KIT == 0 && $WHAT != micro && $WHAT != json ]]; then
    echo "compare.sh: no measuring kit (TCMD_BENCH_KIT): the comparisons with the least work a client can do are left out"
fi

cd "$ROOT" || exit 2
# The benchmarks are built only when asked for.
cmake --preset release -DTCMD_BENCH=ON >/dev/null || exit 2
cmake --build --preset release -j "${JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}" \
    >/dev/null || exit 2
BIN=$ROOT/build/release/bin
TCMD=$BIN/tcmd
STATUS=0

echo "machine: $(uname -srm), $(getconf _NPROCESSORS_ONLN) processors, $(date -u '+%Y-%m-%d %H:%M UTC')"

if [[ $HAVE_KIT == 1 && ( $WHAT == all || $WHAT == kit ) ]]; then
    echo
    bash "$KIT/run.sh" "$TCMD" || STATUS=1
fi

# figure LINE_PREFIX FILE: the limit's median, tcmd's and their ratio.
figure() {
    awk -v p="$1" 'index($0, p) == 1 { print $(NF-6), $(NF-5), $(NF-4); exit }' "$2"
}

# growth SCALE UNIT X1 MS1 X2 MS2 ...: the cost of one more X, the slope of
# the least-squares line through the whole series, in UNIT (SCALE of them
# to a millisecond). One point's difference from the start-up is mostly
# noise at the small sizes; the line is led by the large ones. A slope
# within twice its standard error of zero is below what the run resolves,
# and is said to be.
growth() {
    awk -v scale="$1" -v unit="$2" 'BEGIN {
        n = 0
        for (i = 3; i + 1 < ARGC; i += 2) { x[n] = ARGV[i] + 0; y[n] = ARGV[i + 1] + 0; n++ }
        for (i = 0; i < n; i++) { mx += x[i] / n; my += y[i] / n }
        for (i = 0; i < n; i++) { sxx += (x[i] - mx) ^ 2; sxy += (x[i] - mx) * (y[i] - my) }
        if (n < 3 || sxx == 0) { print "not enough points"; exit }
        b = sxy / sxx
        for (i = 0; i < n; i++) ss += (y[i] - my - b * (x[i] - mx)) ^ 2
        se = sqrt(ss / (n - 2) / sxx)
        if (b <= 2 * se)
            printf "below what this run resolves (under %.2f %s)\n", ((b > 0 ? b : 0) + 2 * se) * scale, unit
        else
            printf "%.2f %s (+- %.2f)\n", b * scale, unit, se * scale
    }' "$@"
}

if [[ $HAVE_KIT == 1 && ( $WHAT == all || $WHAT == growth ) ]]; then
    OUT=$(mktemp -t tcmd-growth.XXXXXX) || exit 2
    trap 'rm -f "$OUT"' EXIT
    LIST_ROWS=() POLL_ROWS=() LIST_LIMIT=() LIST_TCMD=() POLL_LIMIT=() POLL_TCMD=()
    for point in "1000 1" "10000 10" "100000 100" "1000000 1000"; do
        set -- $point
        N=$1 NODES=$2 ROUNDS=5 QRUNS=50 ORUNS=3 PRUNS=3 RSS_ROUNDS=1 MD5_RUNS="" \
            bash "$KIT/run.sh" "$TCMD" >"$OUT" 2>&1
        if [[ $? != 0 ]]; then
            STATUS=1
            echo "growth point N=$1 NODES=$2: the kit reported a problem:"
            grep -E 'PROBLEM|note:' "$OUT"
        fi
        read -r o_limit o_tcmd o_ratio < <(figure "-o N=$1 wall" "$OUT")
        read -r p_limit p_tcmd p_ratio < <(figure "-pc $2 nodes wall" "$OUT")
        LIST_ROWS+=("$(printf '%9d %12s %12s %8s' "$1" "$o_limit" "$o_tcmd" "$o_ratio")")
        POLL_ROWS+=("$(printf '%9d %12s %12s %8s' "$2" "$p_limit" "$p_tcmd" "$p_ratio")")
        LIST_LIMIT+=("$1" "$o_limit") LIST_TCMD+=("$1" "$o_tcmd")
        POLL_LIMIT+=("$2" "$p_limit") POLL_TCMD+=("$2" "$p_tcmd")
    done
    echo
    echo "growth series (medians of 5 interleaved rounds; per entry and per node fitted over the series)"
    printf '%9s %12s %12s %8s\n' entries "limit -o ms" "tcmd -o ms" ratio
    printf '%s\n' "${LIST_ROWS[@]}"
    echo "per entry: limit $(growth 1e6 ns "${LIST_LIMIT[@]}"); tcmd $(growth 1e6 ns "${LIST_TCMD[@]}")"
    printf '%9s %12s %12s %8s\n' nodes "limit -pc ms" "tcmd -pc ms" ratio
    printf '%s\n' "${POLL_ROWS[@]}"
    echo "per node: limit $(growth 1e3 us "${POLL_LIMIT[@]}"); tcmd $(growth 1e3 us "${POLL_TCMD[@]}")"
fi

# now_us: the wall clock in microseconds.
now_us() {
    if [[ -n ${EPOCHREALTIME:-} ]]; then
        local t=${EPOCHREALTIME/[.,]/}
        echo "${t#0}"
    else
        echo $(($(date +%s%N) / 1000))
    fi
}

# median_ms RUNS COMMAND...: the median wall time of RUNS runs, in ms; a
# run that fails, or whose output has not EXPECT_LINES lines (when set),
# is a problem.
median_ms() {
    local runs=$1 i t0 t1 lines
    shift
    for ((i = 0; i < runs; i++)); do
        t0=$(now_us)
        lines=$("$@" | wc -l)
        [[ ${PIPESTATUS[0]} == 0 ]] || { echo "problem: $* failed" >&2; STATUS=1; }
        t1=$(now_us)
        [[ -z ${EXPECT_LINES:-} || $lines == "$EXPECT_LINES" ]] ||
            { echo "problem: $* printed $lines lines, not $EXPECT_LINES" >&2; STATUS=1; }
        echo $((t1 - t0))
    done | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'
}

if [[ $HAVE_KIT == 0 && ( $WHAT == all || $WHAT == growth ) ]]; then
    echo
    echo "growth series against the demo daemon (medians; per entry and per node fitted over the series, the daemon's own work included)"
    printf '%9s %12s   %6s %12s\n' entries "tcmd -o ms" nodes "tcmd -pc ms"
    LIST=() POLL=()
    PORTFILE=$(mktemp -t tcmd-growth.XXXXXX) || exit 2
    DAEMON=
    trap 'kill $DAEMON 2>/dev/null; rm -f "$PORTFILE"' EXIT
    for point in "1000 1" "10000 10" "100000 100" "1000000 1000"; do
        set -- $point
        : >"$PORTFILE"
        "$BIN/tcmd-demo-peer" -e $$ -n "$1" >"$PORTFILE" 2>/dev/null &
        DAEMON=$!
        for _ in $(seq 100); do
            [[ -s $PORTFILE ]] && break
            sleep 0.1
        done
        PORT=$(cat "$PORTFILE")
        NODES=()
        for ((i = 0; i < $2; i++)); do NODES+=("2:5020/$i"); done
        o=$(EXPECT_LINES=$(($1 + 2)) median_ms 5 "$TCMD" -a 127.0.0.1 -P "$PORT" -o)
        p=$(median_ms 5 "$TCMD" -a 127.0.0.1 -P "$PORT" -pc "${NODES[@]}")
        "$TCMD" -a 127.0.0.1 -P "$PORT" -q >/dev/null 2>&1
        wait "$DAEMON" 2>/dev/null
        printf '%9d %12.3f   %6d %12.3f\n' "$1" "$o" "$2" "$p"
        LIST+=("$1" "$o") POLL+=("$2" "$p")
    done
    echo "per entry: $(growth 1e6 ns "${LIST[@]}")"
    echo "per node: $(growth 1e3 us "${POLL[@]}")"
fi

# start_demo ENTRIES: the demo daemon with a queue of ENTRIES, its port in
# PORT and its process in DAEMON.
start_demo() {
    : >"$PORTFILE"
    "$BIN/tcmd-demo-peer" -e $$ -n "$1" >"$PORTFILE" 2>/dev/null &
    DAEMON=$!
    for _ in $(seq 100); do
        [[ -s $PORTFILE ]] && break
        sleep 0.1
    done
    PORT=$(cat "$PORTFILE")
}

# instructions COMMAND...: the user-space instructions of one run, by
# callgrind; empty without valgrind.
instructions() {
    command -v valgrind >/dev/null || return 0
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

if [[ $WHAT == all || $WHAT == json ]]; then
    echo
    echo "--json -o against -o, the demo daemon's queue (wall: medians of 5; instructions: callgrind, one run)"
    printf '%9s %11s %11s %6s %14s %14s %6s\n' entries "-o ms" "--json ms" ratio "-o instr" "--json instr" ratio
    PLAIN=() JSON=() PLAIN_IR=() JSON_IR=()
    PORTFILE=$(mktemp -t tcmd-json.XXXXXX) || exit 2
    DAEMON=
    trap 'kill $DAEMON 2>/dev/null; rm -f "$PORTFILE"' EXIT
    for n in 1000 10000 100000 1000000; do
        start_demo "$n"
        o=$(EXPECT_LINES=$((n + 2)) median_ms 5 "$TCMD" -a 127.0.0.1 -P "$PORT" -o)
        j=$(EXPECT_LINES=$((n + 1)) median_ms 5 "$TCMD" --json -a 127.0.0.1 -P "$PORT" -o)
        oi=$(instructions "$TCMD" -a 127.0.0.1 -P "$PORT" -o)
        ji=$(instructions "$TCMD" --json -a 127.0.0.1 -P "$PORT" -o)
        "$TCMD" -a 127.0.0.1 -P "$PORT" -q >/dev/null 2>&1
        wait "$DAEMON" 2>/dev/null
        printf '%9d %11.3f %11.3f %6.2f %14s %14s %6s\n' "$n" "$o" "$j" \
            "$(awk -v a="$j" -v b="$o" 'BEGIN { print (b > 0 ? a / b : 0) }')" "${oi:--}" "${ji:--}" \
            "$( [[ -n $oi && -n $ji ]] && awk -v a="$ji" -v b="$oi" 'BEGIN { printf "%.3f", a / b }' || echo -)"
        PLAIN+=("$n" "$o") JSON+=("$n" "$j")
        [[ -n $oi && -n $ji ]] && PLAIN_IR+=("$n" "$oi") JSON_IR+=("$n" "$ji")
    done
    echo "per entry, wall: -o $(growth 1e6 ns "${PLAIN[@]}"); --json -o $(growth 1e6 ns "${JSON[@]}")"
    if ((${#JSON_IR[@]} > 0)); then
        echo "per entry, instructions: -o $(growth 1 instr "${PLAIN_IR[@]}"); --json -o $(growth 1 instr "${JSON_IR[@]}")"
    fi
fi

if [[ $WHAT == all || $WHAT == micro ]]; then
    echo
    if [[ -x $BIN/md5_bench && -x $BIN/client_bench ]]; then
        "$BIN/md5_bench" --benchmark_min_time=0.2
        "$BIN/client_bench" --benchmark_min_time=0.2
    else
        echo "micro benchmarks not built: Google Benchmark (libbenchmark-dev) was not found"
    fi
fi
exit $STATUS
