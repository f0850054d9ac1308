#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the program, its help beside it,
# the logo as icon and the desktop entry land where a desktop and the program look.
# Usage: install_check.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
need() { [ -s "$prefix/$1" ] || { echo "missing after install: $1"; status=1; }; }
need bin/orvant-graphic
need share/orvant-graphic/help/dremlo.qch
need share/orvant-graphic/help/dremlo.qhc
need share/icons/hicolor/scalable/apps/orvant-graphic.svg
need share/applications/orvant-graphic.desktop

entry=$prefix/share/applications/orvant-graphic.desktop
if [ -f "$entry" ]; then
    for line in '[Desktop Entry]' 'Type=Application' 'Name=Orvant Graphic Tool' \
                'Exec=orvant-graphic' 'Icon=orvant-graphic'; do
        grep -qxF "$line" "$entry" || { echo "desktop entry lacks: $line"; status=1; }
    done
fi
[ -x "$prefix/bin/orvant-graphic" ] && "$prefix/bin/orvant-graphic" --version >/dev/null ||
    { echo "the installed program does not run"; status=1; }
[ $status -eq 0 ] && echo "installed in order"
exit $status
