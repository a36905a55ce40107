#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# .ci/check-layers holds the tree to ARCHITECTURE.md's table of folders,
# neither more nor less: the tree as it is passes, and in a copy of it,
# given one planted include of every folder into every other one (in
# quotes and in angle brackets, from a header and from a unit test), it
# refuses exactly the includes that the table's "may use" column leaves
# out, with the unit tests' exception the table's *_test.cc row states.
# An include that names no folder and a folder the table lacks are refused
# too.
#
#   tests/layers_test.sh SOURCE_DIR
set -u
src=$(cd "$1" && pwd)
fails=0
fail() {
    echo "FAIL $*"
    fails=$((fails + 1))
}

# The table: the rows between "## Layers" and the next heading whose first
# cell is a folder (`client/`) or the unit tests' pattern; the folders
# named in the last cell are what that row may use.
declare -A may
folders=()
unit_tests=
while IFS= read -r row; do
    name=${row#| \`}
    name=${name%%\`*}
    last=${row%|}
    last=${last##*|}
    # shellcheck disable=SC2016
    uses=$(grep -oE '`[a-z_]+/`' <<<"$last" | tr -d '`/' | tr '\n' ' ')
    if [[ $name == '*_test.cc' ]]; then
        unit_tests=$uses
    elif [[ $name == */ ]]; then
        name=${name%/}
        folders+=("$name")
        may[$name]=" $uses"
    fi
done < <(awk '/^## / { on = $0 == "## Layers"; next } on && /^\| `/' "$src/ARCHITECTURE.md")
[ "${#folders[@]}" -ge 5 ] || { echo "FAIL no table of folders in ARCHITECTURE.md"; exit 1; }
[ -n "$unit_tests" ] || fail "the table has no *_test.cc row"
echo "table: ${folders[*]}; a unit test may also use: $unit_tests"

out=$("$src/.ci/check-layers" "$src" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the tree itself: status $status:"$'\n'"$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$src" && find "${folders[@]}" -type f \( -name '*.cc' -o -name '*.h' \)) |
    while IFS= read -r f; do
        mkdir -p "$work/${f%/*}" && cp "$src/$f" "$work/$f"
    done

# plant FILE LINE refused|allowed: a file holding one include line.
expected=()
plant() {
    mkdir -p "$(dirname "$work/$1")"
    printf '// planted\n%s\n' "$2" >"$work/$1"
    [ "$3" = allowed ] || expected+=("$1")
}
for from in "${folders[@]}"; do
    for to in "${folders[@]}"; do
        [ "$from" != "$to" ] || continue
        verdict=refused
        [[ ${may[$from]} == *" $to "* ]] && verdict=allowed
        plant "$from/zz_${to}_quoted.h" "#include \"$to/x.h\"" "$verdict"
        plant "$from/zz_${to}_angle.cc" "#  include <$to/x.h>" "$verdict"
        [[ " $unit_tests" == *" $to "* ]] && verdict=allowed
        plant "$from/zz_${to}_test.cc" "#include \"$to/x.h\"" "$verdict"
    done
    plant "$from/zz_own.h" "#include \"$from/x.h\"" allowed
    plant "$from/zz_system.h" "#include <sys/socket.h>" allowed
    plant "$from/zz_bare.h" "#include \"x.h\"" refused
done
plant "${folders[0]}/zz_up.h" "#include \"../${folders[1]}/x.h\"" refused
plant "${folders[0]}/zz_macro.h" "#include HEADER" refused
plant "zz_extra/x.cc" "int x;" refused
plant "zz_top.cc" "int y;" refused

out=$("$src/.ci/check-layers" "$work" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "the planted copy: status $status, not 1"
[ "${out##*$'\n'}" = "check-layers: includes against the layers of ARCHITECTURE.md" ] ||
    fail "the planted copy: the last line is not the summary"
got=$(grep -v '^check-layers:' <<<"$out" | sed -E 's/[: ].*//' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$got" != "$want" ]; then
    fail "the planted copy: refused against the table (<), or let through against it (>):"
    diff <(echo "$got") <(echo "$want") | grep '^[<>]'
fi
# A refusal names the include and what its folder may use, as the table
# does.
for from in "${folders[@]}"; do
    for to in "${folders[@]}"; do
        [[ $from != "$to" && ${may[$from]} != *" $to "* ]] && break
    done
    line=$(grep -F "$from/zz_${to}_quoted.h:2:#include \"$to/x.h\"   (" <<<"$out")
    said=${line##*"($from/ may include "}
    said=${said%)}
    if [[ $said == "no other folder" ]]; then
        said=
    else
        said=${said#only }
    fi
    said=$(tr -d ',/' <<<"$said" | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
    table=$(tr ' ' '\n' <<<"${may[$from]}" | grep . | sort | tr '\n' ' ')
    if [ -z "$line" ] || [ "$said" != "$table" ]; then
        fail "the refusal of $to/ in $from/ does not say what the table does: ${line:-none}"
    fi
done

[ "$fails" -eq 0 ] && echo "check-layers follows ARCHITECTURE.md's table"
[ "$fails" -eq 0 ]
