#!/usr/bin/env bash
# Checks the systemd user units installed for PREFIX under ROOT (a DESTDIR or an extracted
# package; empty for the file system itself): all three are there, each in a folder that
# `systemctl --user` searches (as `systemd-analyze --user unit-paths` lists them for the
# caller's HOME and XDG variables), and each starts the orvant-dde installed beside it.
# Usage: check_user_units.sh ROOT PREFIX
set -uo pipefail
root=$1
prefix=$2
status=0
fail() { echo "$*"; status=1; }

searched=$(systemd-analyze --user unit-paths) || { echo "systemd-analyze --user unit-paths failed"; exit 1; }
count=0
while IFS= read -r unit; do
    count=$((count + 1))
    name=${unit#"$root"}
    grep -qxF "$(dirname "$name")" <<<"$searched" ||
        fail "$name: systemctl --user does not look in $(dirname "$name")"
    # The first word of ExecStart=, quoted when the prefix holds a blank.
    line=$(grep -m1 '^ExecStart=' "$unit")
    line=${line#ExecStart=}
    if [[ $line == \"* ]]; then
        program=${line#\"}
        program=${program%%\"*}
    else
        program=${line%% *}
    fi
    [ "$program" = "$prefix/bin/orvant-dde" ] ||
        fail "$name: ExecStart starts '$program', not $prefix/bin/orvant-dde"
    [ -x "$root$program" ] || fail "$name: $program is not installed"
done < <(find "$root$prefix" -name 'orvant-dde-*@.service')
[ "$count" -eq 3 ] || fail "$count user units under $root$prefix, not 3"
[ $status -eq 0 ] && echo "user units in order for $prefix"
exit $status
