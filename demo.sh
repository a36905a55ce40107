#!/bin/sh
# Shows tcmd at work against the bundled demo daemon on a loopback port.
# Builds what it needs first (the release preset).
set -eu
cd "$(dirname "$0")"

cmake --preset release >/dev/null
cmake --build --preset release --target tcmd tcmd-demo-peer >/dev/null
bin=build/release/bin

portfile=$(mktemp)
"$bin/tcmd-demo-peer" >"$portfile" &
peer=$!
trap 'kill $peer 2>/dev/null; rm -f "$portfile"' EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -s "$portfile" ] && break
    sleep 0.1
done
port=$(cat "$portfile")

run() {
    printf '\n$ tcmd %s\n' "$*"
    status=0
    "$bin/tcmd" -a 127.0.0.1 -P "$port" "$@" || status=$?
    printf '(exit status %s)\n' "$status"
}

echo "demo daemon listening on 127.0.0.1 port $port"
run -Q
run -o
run -f 2:5020/1
