#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Checks a tcmd Debian package with lintian, which must find no error and
# no warning (none is overridden), then installs it, checks that the
# command and its manual page answer, and removes it again, checking that
# nothing of it is left. It changes the system, so it is for a scratch
# machine (CI), as root.
# usage: check-deb.sh tcmd_VERSION_ARCH.deb
set -eu
deb=$1

if dpkg-query -W -f='${db:Status-Status}' tcmd 2>/dev/null | grep -qx installed; then
    echo "check-deb: tcmd is installed already; not touching it" >&2
    exit 1
fi
command -v lintian >/dev/null 2>&1 ||
    { echo "check-deb: lintian is needed (Debian: apt-get install lintian)" >&2; exit 1; }
# The informational tags are shown too, but only an error or a warning fails.
lintian --info --display-info --fail-on error,warning "$deb" ||
    { echo "check-deb: lintian finds fault with $deb" >&2; exit 1; }

# Every file in its place: the zsh completion where Debian's zsh looks for
# packaged ones (a source install puts it in site-functions instead).
want="/usr/bin/tcmd
/usr/share/bash-completion/completions/tcmd
/usr/share/doc/tcmd/changelog.gz
/usr/share/doc/tcmd/copyright
/usr/share/man/man1/tcmd.1.gz
/usr/share/zsh/vendor-completions/_tcmd"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $NF); print $NF }' | sort)
[ "$got" = "$want" ] || {
    printf 'check-deb: the package holds\n%s\ninstead of\n%s\n' "$got" "$want" >&2
    exit 1
}

dpkg -i "$deb"
files=$(dpkg-query -L tcmd | while read -r f; do [ -d "$f" ] || echo "$f"; done)
echo "installed:"
echo "$files" | sed 's/^/  /'
if command -v zsh >/dev/null 2>&1; then
    zsh -fc 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions ||
        { echo "check-deb: zsh does not look in /usr/share/zsh/vendor-completions" >&2; exit 1; }
fi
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
