#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# demo.sh leaves nothing behind, however it ends: run with its output cut
# short (| head -5), it must end quietly, and stopped by HUP, INT and TERM
# while a daemon runs, it must leave no temporary folder and no demo
# daemon; killed outright (KILL, which no script can catch), its daemon
# must still end by itself, even when the kill comes before the daemon
# has got going. A demo daemon that cannot listen says on which port and
# why.
#
#   demo/demo_test.sh DEMO_SH BIN_DIR
# Each run gets a TMPDIR of its own: it holds the script's folder, and the
# daemons carry it in their environment, which is how they are found.
set -u
demo=$1
export TCMD_DEMO_BIN=$2
fails=0
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT

# processes_of DIR: the pids of the processes started with TMPDIR=DIR.
processes_of() {
    local p
    for p in /proc/[0-9]*; do
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "TMPDIR=$1" && echo "${p#/proc/}"
    done
}

# check NAME DIR [folder]: nothing of the run is left within 3 s; with
# "folder", its temporary folder must be gone too.
check() {
    local left i
    for i in $(seq 30); do
        left=$(processes_of "$2")
        [ -z "$left" ] && break
        sleep 0.1
    done
    if [ -n "$left" ]; then
        echo "FAIL $1: processes left: $left"
        ps -o pid,args -p "$(echo $left | tr ' ' ',')"
        kill $left 2>/dev/null
        fails=$((fails + 1))
    elif [ "${3:-}" = folder ] && [ -n "$(ls -A "$2")" ]; then
        echo "FAIL $1: left in the temporary folder: $(ls -A "$2")"
        fails=$((fails + 1))
    else
        echo "ok   $1"
    fi
}

# fresh NAME: a new TMPDIR for the run NAME.
fresh() {
    mkdir "$base/$1" && echo "$base/$1"
}

[ -r /proc/self/environ ] || { echo "no /proc: skipped"; exit 77; }

# started NAME FILE: the run NAME got as far as a daemon listening, by what
# it wrote to FILE; a run whose daemon never started proves nothing.
started() {
    grep -q "listening on" "$2" && return
    echo "FAIL $1: no demo daemon started:"
    cat "$2"
    fails=$((fails + 1))
    return 1
}

t=$(fresh head)
TMPDIR=$t "$demo" 2>"$base/head.err" | head -5 >"$base/head.out"
started "output cut short by head" "$base/head.out" ||
    cat "$base/head.err"
check "output cut short by head" "$t" folder
# It ends quietly: standard error holds the daemon's lines alone.
if grep -qv '^  \[daemon got ' "$base/head.err"; then
    echo "FAIL output cut short by head: standard error holds more than the daemon's lines:"
    cat "$base/head.err"
    fails=$((fails + 1))
else
    echo "ok   output cut short by head: nothing said of the closed pipe"
fi

# A demo daemon that cannot listen names the port and why, status 1.
"$TCMD_DEMO_BIN/tcmd-demo-peer" -e $$ >"$base/holder.port" &
holder=$!
for i in $(seq 50); do
    [ -s "$base/holder.port" ] && break
    sleep 0.1
done
port=$(cat "$base/holder.port")
"$TCMD_DEMO_BIN/tcmd-demo-peer" -p "$port" >"$base/held.out" 2>"$base/held.err"
status=$?
kill "$holder"
wait "$holder" 2>/dev/null
want="tcmd-demo-peer: cannot listen on 127.0.0.1 port $port: Address already in use"
if [ -n "$port" ] && [ "$status" -eq 1 ] && [ "$(cat "$base/held.err")" = "$want" ] &&
    [ ! -s "$base/held.out" ]; then
    echo "ok   a port another daemon holds is named, with the reason"
else
    echo "FAIL a port another daemon holds (${port:-none}): status $status, standard error:"
    cat "$base/held.err"
    echo "     wanted: $want"
    fails=$((fails + 1))
fi

# Job control: the script's own process group, with INT not ignored, as
# for a script started at a terminal.
set -m
for sig in HUP INT TERM KILL; do
    t=$(fresh "$sig")
    TMPDIR=$t "$demo" >"$base/$sig.out" 2>&1 &
    script=$!
    for i in $(seq 100); do
        grep -q "listening on" "$base/$sig.out" && break
        sleep 0.1
    done
    started "stopped by $sig" "$base/$sig.out"
    kill -s "$sig" "$script"
    wait "$script" 2>/dev/null
    if [ "$sig" = KILL ]; then
        check "killed by $sig: the daemon ends by itself" "$t"
    else
        check "stopped by $sig" "$t" folder
    fi
done
set +m

# A starter killed at once, before its daemon can have looked at who
# started it.
t=$(fresh early)
{ TMPDIR=$t bash -c '"$1/tcmd-demo-peer" -e $$ >/dev/null & kill -s KILL $$' - "$TCMD_DEMO_BIN"; } 2>/dev/null
check "starter killed before its daemon got going: the daemon ends by itself" "$t"

[ "$fails" -eq 0 ]
