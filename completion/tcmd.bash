# SPDX-License-Identifier: BSD-2-Clause
# bash completion for tcmd, the control client of an FTN mailer daemon.
#
# It reads the command line as tcmd does: options end at the first node
# address (the first word that is not an option, or the address right after
# -p or -s), so after it only file names are offered, and only to -s. Help
# and the version banner (-h, -v, --help, --version) take effect at once, so
# nothing is offered after them; --password-file is given a file name. It
# needs nothing but bash itself.

# The options, as tcmd's usage text lists them, and the letters the words
# are read by: those that choose a request, and of them those that need
# words after the options, those that take an argument (the rest of their
# word, or the next word), and those that end the run at once.
_tcmd_options="-h -P -a -w -q -Q -R -K -f -o -p -r -s -k -x -H -v"
_tcmd_long_options="--help --version --password-file --json"
_tcmd_requests=qQRKforpsxH
_tcmd_need_words=KfprsxH
_tcmd_with_argument=PawpsxH
_tcmd_at_once=hv

# _tcmd_words: the words of the line up to the cursor into the array
# _tcmd_w, with the pieces that COMP_WORDBREAKS splits off at ':' (as in
# 2:5020/1) joined again.
_tcmd_words()
{
    local line=${COMP_LINE:0:COMP_POINT} w rest i n
    _tcmd_w=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        rest=${line#"${line%%[![:space:]]*}"}
        n=${#_tcmd_w[@]}
        if ((n > 0)) && [[ ${#rest} -eq ${#line} ]] &&
            [[ $w == :* || ${_tcmd_w[n - 1]} == *: ]]; then
            _tcmd_w[n - 1]+=$w
        else
            _tcmd_w+=("$w")
        fi
        line=${rest#"$w"}
    done
}

# _tcmd_is_node WORD: whether the argument of -p or -s is a node address
# rather than a flavor (empty, or starting with a digit, ':', '.' or '/').
_tcmd_is_node()
{
    [[ -z $1 || $1 == [0-9:./]* ]]
}

# The node-state letters not yet in $1, each appended to it.
_tcmd_states()
{
    local l
    [[ -n $1 ]] && COMPREPLY+=("$1")
    for l in U W I; do
        [[ $1 == *[$l${l,}]* ]] && continue
        COMPREPLY+=("$1$l" "$1${l,}")
    done
}

_tcmd_ttys()
{
    local f names=()
    for f in /dev/tty* /dev/cua*; do
        [[ -e $f ]] && names+=("${f#/dev/}")
    done
    COMPREPLY=($(compgen -W "${names[*]}" -- "$1"))
}

# Service names, their aliases and port numbers of the TCP services.
_tcmd_services()
{
    [[ -r /etc/services ]] || return
    COMPREPLY=($(compgen -W "$(awk '
        /^[ \t]*#/ || $2 !~ /\/tcp$/ { next }
        { sub(/\/tcp$/, "", $2); print $1, $2
          for (i = 3; i <= NF && $i !~ /^#/; i++) print $i }' /etc/services)" -- "$1"))
}

_tcmd()
{
    local _tcmd_w cur w c rest i j
    local options=1 nargs=0 request= pending= at_once=0
    COMPREPLY=()
    _tcmd_words
    cur=${_tcmd_w[${#_tcmd_w[@]} - 1]}

    # Read the words before the cursor as tcmd's option parser does.
    for ((i = 1; i < ${#_tcmd_w[@]} - 1; i++)); do
        w=${_tcmd_w[i]}
        # A word of its own that begins with '-' is no flavor of -p or -s,
        # but read as what it is.
        [[ $pending == [ps] && $w == -* ]] && pending=
        if [[ $pending == password-file && $w == = ]]; then
            continue # --password-file=FILE, which bash splits at the '='
        elif [[ -n $pending ]]; then
            [[ $pending == [ps] ]] && _tcmd_is_node "$w" && options=0 nargs=1
            pending=
        elif ((!options)); then
            ((nargs++))
        elif [[ $w == -- ]]; then
            options=0
        elif [[ $w == --help || $w == --version ]]; then
            at_once=1
        elif [[ $w == --password-file ]]; then
            pending=password-file
        elif [[ $w == --* ]]; then
            : # --json, --password-file=FILE
        elif [[ $w != -?* ]]; then
            options=0 nargs=1
        else
            for ((j = 1; j < ${#w}; j++)); do
                c=${w:j:1}
                [[ $c == [$_tcmd_at_once] ]] && at_once=1
                [[ $c == [$_tcmd_requests] ]] && request=$c
                [[ $c == [$_tcmd_with_argument] ]] || continue
                rest=${w:j+1}
                if [[ -z $rest ]]; then
                    pending=$c
                elif [[ $c == [ps] ]] && _tcmd_is_node "$rest"; then
                    options=0 nargs=1
                fi
                break
            done
        fi
    done

    ((at_once)) && return
    [[ $pending == [ps] && $cur == -* ]] && pending=
    # Right behind --password-file= the word being completed is the '='.
    [[ $pending == password-file && $cur == = ]] && cur=
    case $pending in
    p | s) COMPREPLY=($(compgen -W "n c d h i normal crash direct hold imm immediate" -- "$cur")) ;;
    x) _tcmd_states "$cur" ;;
    H) _tcmd_ttys "$cur" ;;
    P) _tcmd_services "$cur" ;;
    a) COMPREPLY=($(compgen -A hostname -- "$cur")) ;;
    w) ;;
    password-file)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    *)
        if ((options)); then
            # -p or -s at the end of a word of options: a flavor may follow.
            rest=${cur#-}
            rest=${rest%?}
            if [[ $cur == --* ]]; then
                COMPREPLY=($(compgen -W "$_tcmd_long_options" -- "$cur"))
            elif [[ $cur == -*[ps] && $rest != *[$_tcmd_with_argument]* ]]; then
                COMPREPLY=("$cur" "${cur}n" "${cur}c" "${cur}d" "${cur}h" "${cur}i")
            elif [[ $cur == -* || -z $cur && $request != [$_tcmd_need_words] ]]; then
                # A request that needs a node offers options only to a '-'.
                COMPREPLY=($(compgen -W "$_tcmd_options" -- "$cur"))
            fi
        elif [[ $request == s ]] && ((nargs >= 1)); then
            # Local files to attach, behind the node.
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        ;;
    esac
}

complete -F _tcmd tcmd
