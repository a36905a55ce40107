# SPDX-License-Identifier: BSD-2-Clause
# Drives the bash completion of tcmd for a few command lines, as bash would
# call it, and checks what it offers.
# usage: bash completion_test.bash path/to/tcmd.bash

set -u
source "$1" || exit 1

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/sub"
: >"$work/files/a.zip"
: >"$work/files/b.txt"
: >"$work/files/a file"
printf '127.0.0.1 localhost mailer.example\n' >"$work/hosts"
export HOSTFILE=$work/hosts
cd "$work/files" || exit 1

failed=0
passed=0

# offers LINE: what the completion offers at the end of LINE, sorted, one
# line each. The line is split into words as bash splits it, at blanks and
# around the COMP_WORDBREAKS characters ':' and '='.
offers()
{
    local line=$1 part
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for part in $line; do
        while [[ $part == *[:=]* ]]; do
            [[ -n ${part%%[:=]*} ]] && COMP_WORDS+=("${part%%[:=]*}")
            part=${part#"${part%%[:=]*}"}
            COMP_WORDS+=("${part:0:1}")
            part=${part:1}
        done
        [[ -n $part ]] && COMP_WORDS+=("$part")
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tcmd
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect LINE WORD...: the completion offers exactly these words.
expect()
{
    local line=$1 got want
    shift
    got=$(offers "$line")
    want=$( (($#)) && printf '%s\n' "$@" | LC_ALL=C sort)
    if [[ $got == "$want" ]]; then
        ((passed++))
    else
        ((failed++))
        printf 'FAIL: "%s"\n  offered: %s\n  wanted:  %s\n' "$line" "${got//$'\n'/ }" \
            "${want//$'\n'/ }"
    fi
}

# expect_some LINE WORD: the completion offers WORD among others.
expect_some()
{
    if offers "$1" | grep -qxF -- "$2"; then
        ((passed++))
    else
        ((failed++))
        printf 'FAIL: "%s" does not offer %s\n' "$1" "$2"
    fi
}

all_options=(-h -v -P -a -w -q -Q -R -K -f -o -p -r -s -k -x -H)
long_options=(--help --version --password-file --json)

# Every option, at the start and after other options.
expect "tcmd " "${all_options[@]}"
expect "tcmd -" "${all_options[@]}"
expect "tcmd -a host -k " "${all_options[@]}"
expect "tcmd -Q" -Q
# Flavor letters after -p and -s, in the same word or the next; their
# words in the next.
expect "tcmd -p" -p -pn -pc -pd -ph -pi
expect "tcmd -ks" -ks -ksn -ksc -ksd -ksh -ksi
expect "tcmd -p " n c d h i normal crash direct hold imm immediate
expect "tcmd -s c" c crash
expect "tcmd -ks im" imm immediate
expect "tcmd -p h" h hold
# A word of its own beginning with '-' is no flavor, but an option, or --.
expect "tcmd -p -" "${all_options[@]}"
expect "tcmd -s -k "
expect "tcmd -s -- 2:5020/1 " "a file" a.zip b.txt sub
expect "tcmd -p -w pw -" "${all_options[@]}"
expect "tcmd -Pp"
# Node-state letters after -x, each state once.
expect "tcmd -x " U u W w I i
expect "tcmd -x U" U UW Uw UI Ui
expect "tcmd -x Uwi" Uwi
# Nothing for a node, nor for a password; options only to a '-'.
expect "tcmd -f "
expect "tcmd -f -" "${all_options[@]}"
expect "tcmd -Q " "${all_options[@]}"
expect "tcmd -f 2:5020/1 "
expect "tcmd -s 2:50"
expect "tcmd -w "
# Options end at the first node: none is offered after it.
expect "tcmd -p 2:5020/1 -"
expect "tcmd 2:5020/1 -"
# Files after the node for -s, and only there.
expect "tcmd -s 2:5020/1 " "a file" a.zip b.txt sub
expect "tcmd -sc -k 2:5020/1 a" "a file" a.zip
expect "tcmd -s2:5020/1 b" b.txt
expect "tcmd -s 2:5020/1 a.zip " "a file" a.zip b.txt sub
expect "tcmd -s crash 2:5020/1.7 b" b.txt
expect "tcmd -r 2:5020/1 "
expect "tcmd -p 2:5020/1 "
expect "tcmd -- -s 2:5020/1 "
# The long options; nothing after help or the banner, which end the run.
expect "tcmd --" "${long_options[@]}"
expect "tcmd --v" --version
expect "tcmd --p" --password-file
expect "tcmd --json " "${all_options[@]}"
expect "tcmd -Q --json -" "${all_options[@]}"
# A file name for --password-file; the options go on behind it.
expect "tcmd --password-file " "a file" a.zip b.txt sub
expect "tcmd --password-file b" b.txt
expect "tcmd --password-file a.zip " "${all_options[@]}"
expect "tcmd --password-file=a.zip -" "${all_options[@]}"
expect "tcmd --password-file=b" b.txt
expect "tcmd --password-file=" "a file" a.zip b.txt sub
expect "tcmd --password-file a.zip -p " n c d h i normal crash direct hold imm immediate
expect "tcmd -h "
expect "tcmd -Qh "
expect "tcmd --help -"
expect "tcmd -v "
expect "tcmd -P8v " "${all_options[@]}"  # -P took the v
# Host names for -a; service names and numbers for -P; tty names for -H.
expect "tcmd -a mail" mailer.example
expect "tcmd -amail" 
if grep -q '^http[[:space:]]*80/tcp' /etc/services 2>/dev/null; then
    expect_some "tcmd -P htt" http
    expect_some "tcmd -Q -P 8" 80
fi
if [[ -e /dev/tty ]]; then
    expect_some "tcmd -H tt" tty
fi

echo "$passed passed, $failed failed"
((failed == 0))
