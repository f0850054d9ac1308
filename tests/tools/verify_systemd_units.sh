#!/bin/sh
# Checks the systemd user units with systemd-analyze. It prints some mistakes (an unknown
# key, a bad specifier) without failing, so any output on standard error fails the check.
# Usage: verify_systemd_units.sh UNIT...
set -u
analyze=$(command -v systemd-analyze) || { echo "systemd-analyze is missing" >&2; exit 1; }
runtime=$(mktemp -d) || exit 1
trap 'rm -rf "$runtime"' EXIT
errors="$runtime/errors"
status=0
for unit in "$@"; do
    if ! XDG_RUNTIME_DIR="$runtime" "$analyze" --user verify --man=no "$unit" 2>"$errors"; then
        status=1
    fi
    if [ -s "$errors" ]; then
        echo "$unit:" >&2
        cat "$errors" >&2
        status=1
    fi
    # A configuration the program refused must not be restarted for ever.
    if ! grep -q '^RestartPreventExitStatus=.*\b78\b' "$unit"; then
        echo "$unit: exit status 78 is not in RestartPreventExitStatus=" >&2
        status=1
    fi
done
exit $status
