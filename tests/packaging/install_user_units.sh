#!/usr/bin/env bash
# Installs the build as a user does, `cmake --install BUILD --prefix ~/.local`, into a
# temporary home (with a blank in its name), then checks the systemd user units there
# as the user's systemd would find and run them.
# Usage: install_user_units.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
home="$work/op home"
mkdir -p "$home"
cmake --install "$build" --prefix "$home/.local" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
status=0
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_DIRS HOME="$home" \
    "$source/tests/packaging/check_user_units.sh" "" "$home/.local" || status=1
# systemd itself reads them: the quoted program must exist and every key must be known.
mapfile -t units < <(find "$home/.local" -name 'orvant-dde-*@.service')
sh "$source/tests/tools/verify_systemd_units.sh" "${units[@]}" || status=1
exit $status
