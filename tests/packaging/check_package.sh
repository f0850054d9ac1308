#!/usr/bin/env bash
# Checks the Debian package in DIR: its name and Depends, and, extracted into a temporary
# root, that everything lands under /usr, stripped, and that the programs there run.
# Usage: check_package.sh DIR VERSION
set -uo pipefail
dir=$1
version=$2
status=0
fail() { echo "$*"; status=1; }

arch=$(dpkg --print-architecture)
deb=$dir/orvant-graphic_${version}_${arch}.deb
[ -f "$deb" ] || { echo "no package $deb; built:"; ls "$dir"; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = orvant-graphic ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version)"
# Worked out from the shared libraries, so it names the C library and Qt.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6core6 libqt6widgets6 libqt6dbus6; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "Depends lacks $library: '$depends' (is dpkg-dev installed?)"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || { echo "dpkg-deb -x failed"; exit 1; }
outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] && [ -d "$root/usr" ] || fail "not under /usr: ${outside:-nothing at all}"

for file in bin/orvant-graphic bin/orvant-dde \
    share/man/man1/orvant-graphic.1.gz share/man/man1/orvant-dde.1.gz \
    share/bash-completion/completions/orvant-graphic share/bash-completion/completions/orvant-dde \
    share/applications/orvant-graphic.desktop share/metainfo/org.orvant.GraphicTool.metainfo.xml \
    share/icons/hicolor/scalable/apps/orvant-graphic.svg \
    share/orvant-graphic/help/dremlo.qch share/orvant-graphic/help/dremlo.qhc \
    share/doc/orvant-graphic/copyright share/doc/orvant-graphic/changelog.gz; do
    [ -s "$root/usr/$file" ] || fail "missing in the package: /usr/$file"
done
for program in orvant-graphic orvant-dde; do
    file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
# systemd looks for user units only there.
while IFS= read -r unit; do
    [[ $unit == "$root/usr/lib/systemd/user/"* ]] || fail "user unit outside /usr/lib/systemd/user: ${unit#"$root"}"
done < <(find "$root" -name '*.service')
# ... and they start the program the package installs.
"$(dirname "$0")/check_user_units.sh" "$root" /usr || status=1

answer=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvant-graphic" --version)
[ "$answer" = "orvant-graphic $version" ] || fail "extracted orvant-graphic --version: '$answer'"
answer=$("$root/usr/bin/orvant-dde" --version)
[ "$answer" = "orvant-dde $version" ] || fail "extracted orvant-dde --version: '$answer'"
"$root/usr/bin/orvant-dde" --help 2>&1 | grep -q '^Usage: orvant-dde' ||
    fail "extracted orvant-dde --help does not answer"

[ $status -eq 0 ] && echo "package in order: $(basename "$deb")"
exit $status
