#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the programs, the help beside
# them, the logo as icon, the desktop entry, the metadata, the manual pages and the shell
# completion land where a desktop, man, bash and the program look.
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
need bin/orvant-dde
need share/metainfo/org.orvant.GraphicTool.metainfo.xml
need share/man/man1/orvant-graphic.1.gz
need share/man/man1/orvant-dde.1.gz
need share/bash-completion/completions/orvant-graphic
need share/bash-completion/completions/orvant-dde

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
