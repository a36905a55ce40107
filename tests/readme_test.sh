#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's examples run as written. The demo daemons are started with
# the README's own lines, in an empty folder that holds the files the
# examples name; then each example ("$ command", then the lines it shows)
# is run there with this build's tcmd first on PATH, and what it prints,
# standard output and standard error together, must be what the README
# shows. "..." as the last line shown stands for the rest; the folder's
# path is shown as /home/sysop. Each must exit 0, unless a comment on its
# line says otherwise ("# status 2"); a command line that ends in a
# backslash goes on in the next one. An example that runs jq is skipped
# where jq is not installed. Every example of tcmd names its port
# first (-P), and that port is a demo daemon's or names no port at all, so
# that none can reach a daemon the reader did not start. To change an output,
# change the README.
#
#   tests/readme_test.sh README.md BIN_DIR
#
# The examples use fixed ports: the test runs in a network namespace of its
# own when it can have one, and otherwise alone (ctest's RUN_SERIAL).
set -u
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$2

# The README's commands that this test does not run, and why; each must
# still be in the README, word for word.
not_run=(
    "tcmd -P 60189 -w - -Q|a password typed at the terminal"
    "*/10 * * * * /usr/local/bin/tcmd|a cron line, run by cron after an install"
    "cmake -B build -DCMAKE_BUILD_TYPE=Release|the plain build and its install: .ci/run"
    "cmake --install build --strip|the install, into a scratch folder: .ci/run"
    "xargs rm < build/install_manifest.txt|the uninstall, of that folder: .ci/run"
    "dpkg -i build/package/tcmd_|the package's install and removal: packaging/check-deb.sh"
    "apt-get install cmake g++|.ci/run installs these and more"
    "cmake -B build -DBUILD_TESTING=OFF|the plain build without the tests: .ci/run"
    "cmake --workflow --preset package|the Debian package: .ci/run, with packaging/check-deb.sh"
    "./demo.sh|.ci/run, and the demo_script test"
    "cmake --workflow --preset release|.ci/run, as its first step"
    "fuzz/run.sh 60|.ci/run"
    "bench/compare.sh|measurements take minutes: run by hand"
)

# TCMD_README_INSIDE: yes inside the namespace; "no" asks for none.
if [ -z "${TCMD_README_INSIDE:-}" ] && unshare -rn true 2>/dev/null &&
    command -v ip >/dev/null 2>&1; then
    TCMD_README_INSIDE=yes exec unshare -rn bash "$0" "$@"
fi
if [ "${TCMD_README_INSIDE:-}" = yes ]; then
    ip link set lo up || exit 1
    echo "in a network namespace of its own"
fi

fails=0
for entry in "${not_run[@]}"; do
    line=${entry%%|*}
    if ! grep -qF -- "$line" "$readme"; then
        echo "FAIL the list of examples not run names one the README lacks: $line"
        fails=$((fails + 1))
    fi
done

work=$(mktemp -d)
daemons=()
trap 'kill "${daemons[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/out"
echo "weekly report" >"$work/out/report.zip"
cd "$work" || exit 1
export PATH=$bin:$PATH

# The README's demo daemon lines, with this build's daemon.
i=0
ports=()
while IFS= read -r line; do
    i=$((i + 1))
    line=${line#    }
    # A port can stay taken for a minute after a connection from it has
    # closed (TIME_WAIT): outside a namespace of its own, try again.
    for _ in $(seq 70); do
        eval "${line//build\/bin\//$bin/}" >"$work/port.$i" 2>>"$work/daemons.log"
        daemon=$!
        for _ in $(seq 50); do
            [ -s "$work/port.$i" ] && break
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$work/port.$i" ] && break
        sleep 1
    done
    daemons+=("$daemon")
    ports+=("$(cat "$work/port.$i")")
    if [ ! -s "$work/port.$i" ]; then
        echo "FAIL the demo daemon did not start: $line"
        cat "$work/daemons.log"
        exit 1
    fi
    echo "started: $line"
done < <(grep -E '^    build/bin/tcmd-demo-peer ' "$readme")
[ "$i" -gt 0 ] || { echo "FAIL no demo daemon line in the README"; exit 1; }

# names_its_port COMMAND: whether an example of tcmd gives as its first
# option (-P) a demo daemon's port, or a text that names no port at all: a
# number out of range, or a name the services database does not know.
names_its_port() {
    local p entry
    [[ $1 =~ ^([A-Z_]+=[^\ ]*\ )*tcmd\  ]] || return 0
    [[ $1 =~ ^([A-Z_]+=[^\ ]*\ )*tcmd\ -P\ ([^\ ]+)\  ]] || return 1
    p=${BASH_REMATCH[2]}
    if [[ $p != *[!0-9]* ]]; then
        ((10#$p < 1 || 10#$p > 65535)) && return 0
        for entry in "${ports[@]}"; do
            [ "$entry" = "$p" ] && return 0
        done
        return 1
    fi
    ! getent services "$p/tcp" >/dev/null 2>&1
}

# check COMMAND EXPECTED: runs one example and compares.
check() {
    local cmd=$1 want=$2 got entry
    if ! names_its_port "$cmd"; then
        echo "FAIL $cmd"
        echo "     names no demo daemon's port (${ports[*]}) as its first option, -P"
        fails=$((fails + 1))
        return
    fi
    for entry in "${not_run[@]}"; do
        if [[ $cmd == "${entry%%|*}"* ]]; then
            echo "not run: $cmd (${entry#*|})"
            return
        fi
    done
    if [[ $cmd == *"jq "* ]] && ! command -v jq >/dev/null 2>&1; then
        echo "skipped: $cmd (jq is not installed)"
        return
    fi
    local want_status=0 status
    if [[ $cmd =~ \#.*status\ ([0-9]+) ]]; then
        want_status=${BASH_REMATCH[1]}
    fi
    got=$(sh -c "$cmd" 2>&1 </dev/null)
    status=$?
    got=${got//$work//home/sysop}
    if [[ $want == *... ]] && [[ $want == ... || $want == *$'\n'... ]]; then
        want=${want%...}
        want=${want%$'\n'}
        got=$(printf '%s\n' "$got" | head -n "$(printf '%s\n' "$want" | wc -l)")
        [ -n "$want" ] || got=
    fi
    if [ "$got" = "$want" ] && [ "$status" -eq "$want_status" ]; then
        echo "ok   $cmd"
    else
        echo "FAIL $cmd"
        [ "$status" -eq "$want_status" ] ||
            echo "     exit status $status, not $want_status"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/     /'
        fails=$((fails + 1))
    fi
}

# Each "    $ " line and the indented lines under it, up to the next
# example or the end of the block.
cmd=
want=
examples=0
while IFS= read -r line; do
    if [[ $line == '    $ '* ]]; then
        [ -z "$cmd" ] || check "$cmd" "$want"
        cmd=${line#    \$ }
        want=
        examples=$((examples + 1))
    elif [ -n "$cmd" ] && [ -z "$want" ] && [[ $cmd == *\\ && $line == '    '* ]]; then
        # A command line ending in a backslash goes on in the next one.
        cmd+=$'\n'${line#    }
    elif [ -n "$cmd" ] && [[ $line == '    '* ]]; then
        want+=${want:+$'\n'}${line#    }
    elif [ -n "$cmd" ]; then
        check "$cmd" "$want"
        cmd=
    fi
done <"$readme"
[ -z "$cmd" ] || check "$cmd" "$want"
[ "$examples" -gt 0 ] || { echo "FAIL no example found in $readme"; exit 1; }

[ "$fails" -eq 0 ]
