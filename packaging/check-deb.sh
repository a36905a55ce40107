#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Installs a tcmd Debian package, checks that the command and its manual
# page answer, and removes it again, checking that nothing of it is left.
# It changes the system, so it is for a scratch machine (CI), as root.
# usage: check-deb.sh tcmd_VERSION_ARCH.deb
set -eu
deb=$1

if dpkg-query -W -f='${db:Status-Status}' tcmd 2>/dev/null | grep -qx installed; then
    echo "check-deb: tcmd is installed already; not touching it" >&2
    exit 1
fi
if command -v lintian >/dev/null 2>&1; then
    lintian --info "$deb" || true
fi

dpkg -i "$deb"
files=$(dpkg-query -L tcmd | while read -r f; do [ -d "$f" ] || echo "$f"; done)
echo "installed:"
echo "$files" | sed 's/^/  /'
/usr/bin/tcmd -v
page=$(man -w tcmd)
[ "$page" = /usr/share/man/man1/tcmd.1.gz ] || { echo "check-deb: man -w tcmd gave $page" >&2; exit 1; }
man tcmd 2>/dev/null | grep -q 'tcmd' || { echo "check-deb: man tcmd shows nothing" >&2; exit 1; }

dpkg -r tcmd
status=$(dpkg-query -W -f='${db:Status-Status}' tcmd 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] ||
    { echo "check-deb: tcmd is still $status" >&2; exit 1; }
left=$(echo "$files" /usr/share/doc/tcmd | while read -r f; do [ ! -e "$f" ] || echo "$f"; done)
[ -z "$left" ] || { echo "check-deb: left behind: $left" >&2; exit 1; }
echo "check-deb: $deb installs, answers and removes cleanly"
