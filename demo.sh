#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Shows every kind of tcmd request against the bundled demo daemon: one
# daemon that needs no password, then one that demands the password "demo",
# each on a free loopback port. Each command is shown as typed (tcmd is
# found on PATH), followed by what it printed and its exit status; the
# daemon says in brackets what each request carried. Builds what it needs
# first (the demo preset, which needs no GoogleTest, with JOBS build jobs,
# else one per core), unless TCMD_DEMO_BIN names a folder that holds tcmd
# and tcmd-demo-peer already.
#
# It leaves nothing behind, however it ends: the daemons and the temporary
# folder go at its exit, also on a hang-up, an interrupt, a termination or
# a closed output (./demo.sh | head); and each daemon ends by itself once
# the script is gone, should the script be killed outright.
set -eu
cd "$(dirname "$0")"

if [ -n "${TCMD_DEMO_BIN:-}" ]; then
    bin=$TCMD_DEMO_BIN
else
    cmake --preset demo >/dev/null
    cmake --build --preset demo --target tcmd tcmd-demo-peer \
        -j "${JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}" >/dev/null
    bin=$PWD/build/demo/bin
fi
PATH=$bin:$PATH
export PATH

peer=
peer2=
files=
trap 'kill $peer $peer2 2>/dev/null || :; [ -z "$files" ] || rm -rf "$files"' EXIT
trap 'exit 1' HUP INT TERM PIPE
files=$(mktemp -d)

# start FILE [-w PASSWORD]: starts a demo daemon whose port goes to FILE.
start() {
    out=$1
    shift
    tcmd-demo-peer -e $$ "$@" >"$out" &
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        [ -s "$out" ] && return
        sleep 0.1
    done
    echo "demo.sh: the demo daemon did not start" >&2
    exit 1
}

# say FORMAT [ARGUMENT...]: printf to standard output. A reader that has
# gone (./demo.sh | head) ends the script quietly, as it ends a filter,
# rather than with the shell's word on the failed write.
say() {
    # shellcheck disable=SC2059
    printf "$@" 2>/dev/null || exit 1
}

# run COMMAND...: shows the command as typed, runs it and shows its status.
run() {
    say '\n$ %s\n' "$*"
    status=0
    "$@" || status=$?
    say '(exit status %s)\n' "$status"
}

# stopped PID: waits for a daemon that was asked to stop.
stopped() {
    wait "$1" 2>/dev/null || :
}

mkdir "$files/out"
echo "weekly report" >"$files/out/report.zip"

start "$files/port"
peer=$!
port=$(cat "$files/port")
say 'demo daemon without a password listening on 127.0.0.1 port %s\n' "$port"
run tcmd -P "$port" -Q
run tcmd -P "$port" -R
run tcmd -P "$port" -pc 2:5020/1 2:5020/52.1
run tcmd -P "$port" -K 1:234/567
run tcmd -P "$port" -r 2:5020/1 FILES NEWS.ZIP
(cd "$files" && run tcmd -P "$port" -sh -k 2:5020/1 out/report.zip out/missing.zip)
run tcmd -P "$port" -x Uw 2:5020/1
run tcmd -P "$port" -H ttyd0 any
run env TZ=MSK-3 tcmd -P "$port" -f 2:5020/1
run tcmd -P "$port" -o
# Options end at the first node: a -P after it is refused, nothing is sent.
run tcmd -P "$port" -p 2:5020/1 -P "$port"
run tcmd -P "$port" -q
stopped "$peer"

start "$files/port2" -w demo
peer2=$!
port2=$(cat "$files/port2")
say '\ndemo daemon with the password "demo" listening on 127.0.0.1 port %s\n' "$port2"
run tcmd -P "$port2" -Q
run tcmd -P "$port2" -w wrong -Q
run tcmd -P "$port2" -w demo -Q
run tcmd -P "$port2" -w demo -q
stopped "$peer2"
