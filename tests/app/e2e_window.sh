#!/usr/bin/env bash
# End to end: the real window on a real X server (Xvfb) against the demo server, a
# screenshot of the screen, and the curves found in their colours in the chart area.
# Usage: e2e_window.sh BIN_DIR OUT_DIR
set -euo pipefail
bin=$1
out=$2
mkdir -p "$out"

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/Orvant"
# A short interval so the chart fills in seconds; untiled so every curve shares the plot.
printf '[Graph]\nInterval=200\nTiled=FALSE\n' >"$config/Orvant/GraphicTool.ini"
export XDG_CONFIG_HOME=$config

service="E2E$$"
"$bin/orvant-dde" demo --service "$service" --period 50 >"$out/demo.log" 2>&1 &
demo=$!
trap 'kill $demo 2>/dev/null || true; rm -rf "$config"' EXIT
for _ in $(seq 100); do
    "$bin/orvant-dde" topics "$service" >/dev/null 2>&1 && break
    sleep 0.1
done

# xvfb-run -a can lose the race for a display number to another X server starting at
# the same moment; the tool then finds no display. Try again in that case.
for attempt in 1 2 3; do
rm -f "$out/screen.png" "$out/window.txt"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -u
    "$1/orvant-graphic" -- "$2" PID1 PID1.PV PID1.SP PID1.OUT PID1.ERR &
    tool=$!
    for _ in $(seq 100); do
        wid=$(xwininfo -root -tree | awk "/\"Orvant Graphic Tool - \\(/ {print \$1; exit}")
        [ -n "$wid" ] && break
        sleep 0.1
    done
    # A new setpoint moves the process value, so the curves part from one another.
    sleep 3
    "$1/orvant-dde" poke "$2" PID1 PID1.SP 90
    sleep 4
    [ -n "$wid" ] && xwininfo -id "$wid" >"$3/window.txt"
    import -window root "$3/screen.png"
    kill $tool
    wait $tool || true
' _ "$bin" "$service" "$out" || true
[ -s "$out/window.txt" ] && break
echo "attempt $attempt: no window, trying again"
done

[ -s "$out/window.txt" ] || { echo "the main window never appeared"; exit 1; }
[ -s "$out/screen.png" ] || { echo "no screenshot"; exit 1; }

read -r x y w h < <(awk -F: '/Absolute upper-left X/ {x=$2} /Absolute upper-left Y/ {y=$2}
    /Width/ {w=$2} /Height/ {h=$2} END {print x+0, y+0, w+0, h+0}' "$out/window.txt")
# The chart area: right of the left column, below the variable strip, above the status bar.
cx=$((x + 115)); cy=$((y + 110)); cw=$((w - 135)); ch=$((h - 160))
echo "window ${w}x${h}+${x}+${y}, chart area ${cw}x${ch}+${cx}+${cy}"

count() {
    convert "$out/screen.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage \
        -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:round(mean*w*h)]' info:
}

status=0
# The first-run line colours of PV, SP, OUT and ERR.
for colour in 'rgb(0,0,192)' 'rgb(255,255,0)' 'rgb(255,0,255)' 'rgb(255,0,0)'; do
    n=$(count "$colour")
    echo "$colour: $n pixels"
    [ "$n" -ge 15 ] || { echo "curve in $colour not found in the chart area"; status=1; }
done
exit $status
