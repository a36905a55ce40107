#!/bin/sh
# Shows tcmd at work against the bundled demo daemon on loopback ports: one
# daemon that needs no password, and one that demands the password "demo".
# Builds what it needs first (the release preset).
set -eu
cd "$(dirname "$0")"

cmake --preset release >/dev/null
cmake --build --preset release --target tcmd tcmd-demo-peer >/dev/null
bin=build/release/bin

portfile=$(mktemp)
portfile2=$(mktemp)
"$bin/tcmd-demo-peer" >"$portfile" &
peer=$!
"$bin/tcmd-demo-peer" -w demo >"$portfile2" &
peer2=$!
trap 'kill $peer $peer2 2>/dev/null; rm -f "$portfile" "$portfile2"' EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -s "$portfile" ] && [ -s "$portfile2" ] && break
    sleep 0.1
done
port=$(cat "$portfile")
port2=$(cat "$portfile2")

# run PORT ARGS...: one tcmd run against the daemon on PORT.
run() {
    p=$1
    shift
    printf '\n$ tcmd %s\n' "$*"
    status=0
    "$bin/tcmd" -a 127.0.0.1 -P "$p" "$@" || status=$?
    printf '(exit status %s)\n' "$status"
}

echo "demo daemon listening on 127.0.0.1 port $port"
run "$port" -Q
run "$port" -o
run "$port" -f 2:5020/1
run "$port" -pc 2:5020/1 2:5020/52.1
run "$port" -s 2:5020/1 README.md /tmp no-such-file

printf '\ndemo daemon with the password "demo" listening on 127.0.0.1 port %s\n' "$port2"
run "$port2" -Q
run "$port2" -w demo -Q
run "$port2" -w wrong -Q
