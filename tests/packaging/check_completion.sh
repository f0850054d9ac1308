#!/usr/bin/env bash
# Drives the bash completion of orvant-dde and orvant-graphic in a real bash, against an
# `orvant-dde serve` on the bus of the test run, and checks the words it offers.
# Usage: check_completion.sh BIN_DIR COMPLETION_FILE
set -uo pipefail
bin=$1
completion=$2
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "bash-completion is not installed ($library)"; exit 1; }

work=$(mktemp -d)
serve=
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$serve" ] && { kill "$serve" 2>/dev/null; wait "$serve" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT

# A name of its own: tests beside this one run servers on the same bus.
server=TABTEST$$
mkfifo "$work/input"
"$bin/orvant-dde" serve "$server" LINE1 TEMP=20 PRESSURE=1 <"$work/input" >/dev/null &
serve=$!
exec 3>"$work/input"
for _ in $(seq 100); do
    "$bin/orvant-dde" topics "$server" >/dev/null 2>&1 && break
    sleep 0.1
done

# The words offered for a command line whose last word is being completed, one a line,
# sorted, the words given as readline splits them. The program is looked up on
# $search_path.
search_path=$bin:$PATH
offered() {
    PATH=$search_path bash --norc --noprofile -c '
        source "$1"
        source "$2"
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        # The line as typed: readline splits "--opt=value" into three words.
        COMP_LINE=
        for word in "$@"; do
            if [[ $word == = || ${COMP_LINE: -1} == = ]]; then
                COMP_LINE+=$word
            else
                COMP_LINE+=${COMP_LINE:+ }$word
            fi
        done
        COMP_POINT=${#COMP_LINE}
        case ${1##*/} in
            orvant-dde) complete_words=_orvant_dde ;;
            *) complete_words=_orvant_graphic ;;
        esac
        "$complete_words" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort' _ "$library" "$completion" "$@"
}

status=0
# expect "WORDS" COMMAND-LINE...: exactly WORDS (sorted, blank-separated) are offered.
expect() {
    local want=$1 got
    shift
    got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
        echo "for '$*': offered '$got', expected '$want'"
        status=1
    fi
}
# offers "WORDS" COMMAND-LINE...: at least WORDS are offered.
offers() {
    local want=$1 got word
    shift
    got=" $(offered "$@" | tr '\n' ' ') "
    for word in $want; do
        [[ $got == *" $word "* ]] || { echo "for '$*': '$word' not offered (offered:$got)"; status=1; }
    done
}
long_options() { grep -oE '(^|[^a-z-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u; }

# Commands and options as the programs list them, so that one added without its
# completion fails here.
commands=$("$bin/orvant-dde" --help | sed -nE 's/^ +orvant-dde ([a-z][a-z-]*).*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "orvant-dde --help lists no commands"; status=1; }
offers "$commands" orvant-dde ''
expect "request" orvant-dde req
offered orvant-dde '' | grep -qx complete && { echo "the hidden command complete is offered"; status=1; }
for command in $commands; do
    offers "$("$bin/orvant-dde" "$command" --help | long_options | grep -vx -- --help)" \
        orvant-dde "$command" --
done
offers "$("$bin/orvant-graphic" --help | long_options)" orvant-graphic -
offers "--help --version" orvant-dde --

# SERVER, TOPIC and ITEM from what runs on the bus; names match without regard to case.
expect "$server" orvant-dde topics tabtest
expect "LINE1" orvant-dde items "$server" ''
expect "PRESSURE TEMP" orvant-dde request "$server" LINE1 ''
expect "PRESSURE" orvant-dde poke "$server" line1 pr
expect "PRESSURE TEMP" orvant-dde advise "$server" LINE1 TEMP ''
expect "TEMP" orvant-dde advise "$server" LINE1 PRESSURE T
# What is not a server, topic or item offers none: a VALUE, a word too many, a server
# that is not there.
expect "" orvant-dde poke "$server" LINE1 TEMP ''
expect "" orvant-dde topics "$server" ''
expect "" orvant-dde items "NOSUCH$$" ''
expect "" orvant-dde serve ''
# Option values are passed over, in either form.
expect "$server" orvant-dde record --interval 500 tabtest
expect "LINE1" orvant-dde record --interval = 500 "$server" ''
expect "0 1" orvant-dde mqtt --qos ''
expect "" orvant-dde demo --period ''
# orvant-graphic: options first, then SERVER TOPIC and at most six items.
expect "$server" orvant-graphic tabtest
expect "LINE1" orvant-graphic --link-timeout 500 "$server" ''
expect "PRESSURE TEMP" orvant-graphic -- "$server" LINE1 ''
expect "" orvant-graphic "$server" LINE1 A B C D E F ''
# The hidden lists themselves: a wrong request is a usage error, not an empty list.
for request in '' 'bogus' 'items' "topics $server extra"; do
    # shellcheck disable=SC2086
    "$bin/orvant-dde" complete $request >/dev/null 2>&1
    code=$?
    [ $code -eq 2 ] || { echo "orvant-dde complete $request: status $code, expected 2"; status=1; }
done
# A program named by its path asks the orvant-dde beside it.
search_path=/usr/bin:/bin
expect "$server" "$bin/orvant-dde" advise tabtest

[ $status -eq 0 ] && echo "completion offers the commands, options and running names"
exit $status
