#!/usr/bin/env bash
# End to end: the real window on a real X server (Xvfb) against a server holding known
# constant values, with a settings file of known scales. Each curve must lie on the pixel
# row that the layout numbers give for its value.
# Usage: e2e_window.sh BIN_DIR OUT_DIR
set -euo pipefail
bin=$1
out=$2
mkdir -p "$out"

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
serve=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$serve" ] && { kill "$serve" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT

# Item, value, lower and upper limit, line colour (settings decimal and as ImageMagick
# reads it). Untiled, not bipolar, and every lower limit 0, so no zero line shares a
# colour with a curve; the saved connection matches the command line, so the scales are
# taken as saved and warm-up leaves them alone.
curves=(
    "A 75 0 100 12582912 rgb(0,0,192)"
    "B 50 0 400 65535 rgb(255,255,0)"
    "C 9 0 10 16711935 rgb(255,0,255)"
    "D 100 0 250 255 rgb(255,0,0)"
)
mkdir -p "$work/Orvant"
{
    printf '[Colors]\nBColor=12632256\n'
    n=0
    for c in "${curves[@]}"; do
        read -r _ _ _ _ colour _ <<<"$c"
        n=$((n + 1))
        printf 'GCol%d=%s\n' "$n" "$colour"
    done
    printf '[Graph]\nInterval=200\nPoints=100\nGrid=FALSE\nBipolar=FALSE\nTiled=FALSE\n'
    printf '[LastCon]\nTopic=LINE1\n'
    n=0
    for c in "${curves[@]}"; do
        read -r item _ <<<"$c"
        n=$((n + 1))
        printf 'Item%d=%s\n' "$n" "$item"
    done
    printf '[Scaling]\n'
    n=0
    for c in "${curves[@]}"; do
        read -r _ _ low high _ <<<"$c"
        n=$((n + 1))
        printf 'Min%d=%s\nMax%d=%s\n' "$n" "$low" "$n" "$high"
    done
} >"$work/Orvant/GraphicTool.ini"
export XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work
# Layout numbers are in twips; 96 dpi makes 15 of them one pixel.
export QT_FONT_DPI=96 QT_ENABLE_HIGHDPI_SCALING=0

service="E2E$$"
items=()
values=()
for c in "${curves[@]}"; do
    read -r item value _ <<<"$c"
    items+=("$item")
    values+=("$item=$value")
done
# The server keeps serving while its standard input stays open.
mkfifo "$work/serve.in"
"$bin/orvant-dde" serve "$service" LINE1 "${values[@]}" Handshake= <"$work/serve.in" >"$out/serve.log" 2>&1 &
serve=$!
exec 3>"$work/serve.in"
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
    bin=$1 out=$2
    shift 2
    "$bin/orvant-graphic" -- "$@" &
    tool=$!
    for _ in $(seq 100); do
        wid=$(xwininfo -root -tree | awk "/\"Orvant Graphic Tool - \\(/ {print \$1; exit}")
        [ -n "$wid" ] && break
        sleep 0.1
    done
    # Twenty samples or more at 200 ms.
    sleep 5
    [ -n "$wid" ] && xwininfo -id "$wid" >"$out/window.txt"
    import -window root "$out/screen.png"
    kill $tool
    wait $tool || true
' _ "$bin" "$out" "$service" LINE1 "${items[@]}" || true
[ -s "$out/window.txt" ] && break
echo "attempt $attempt: no window, trying again"
done

[ -s "$out/window.txt" ] || { echo "the main window never appeared"; exit 1; }
[ -s "$out/screen.png" ] || { echo "no screenshot"; exit 1; }

read -r x y w h < <(awk -F: '/Absolute upper-left X/ {x=$2} /Absolute upper-left Y/ {y=$2}
    /Width/ {w=$2} /Height/ {h=$2} END {print x+0, y+0, w+0, h+0}' "$out/window.txt")

# Bounding box "WxH+X+Y" of the pixels of one colour in a crop of the screenshot.
box_of() {
    local colour=$1 crop=$2
    convert "$out/screen.png" -crop "$crop" +repage \
        -fill black +opaque "$colour" -fill white -opaque "$colour" -format '%@' info:
}

# The client area (light grey) starts below the menu bar; the strip between the first
# two variable frames (8 to 108 and 116 px) shows it from its first row.
menu=$(box_of 'rgb(192,192,192)' "3x60+$((x + 111))+$y" | awk -F'[x+]' '{print $4}')
echo "window ${w}x${h}+${x}+${y}, menu bar ${menu} px"
if [ "${menu:-0}" -lt 10 ] || [ "${menu:-0}" -gt 40 ]; then
    echo "no menu bar of a sensible height"
    exit 1
fi
client_h=$((h - menu))

# The chart by the resize rule, in twips: width = client - 1335 - 300; height = client -
# 972 - 375 - 100, snapped to a multiple of 120. Its corner stays at (1560, 990).
read -r sw sh < <(awk -v cw="$w" -v ch="$client_h" 'BEGIN {
    h = ch * 15 - 972 - 375 - 100; q = h / 120; r = int(q + 0.5)
    if (q + 0.5 == r && r % 2 == 1) r -= 1
    print cw * 15 - 1335 - 300, 120 * r }')
chart_x=$((x + 104))
chart_y=$((y + menu + 66))
# The plot, right of the value axis (600 twips) and its labels, and inside the chart.
plot_x=$((chart_x + 45))
plot_w=$(((sw - 240) / 15 - 45))
plot_h=$((sh / 15))
echo "chart ${sw}x${sh} twips at ${chart_x},${chart_y}; plot ${plot_w}x${plot_h}+${plot_x}+${chart_y}"

status=0
for c in "${curves[@]}"; do
    read -r item value low high _ colour <<<"$c"
    # Top 240 and bottom SH - 240: y = 240 + (high - value) * (SH - 480) / (high - low).
    want=$(awk -v v="$value" -v lo="$low" -v hi="$high" -v sh="$sh" \
        'BEGIN { y = 240 + (hi - v) * (sh - 480) / (hi - lo); printf "%d", y / 15 + 0.5 }')
    box=$(box_of "$colour" "${plot_w}x${plot_h}+${plot_x}+${chart_y}")
    read -r bw bh _ by < <(awk -F'[x+]' '{print $1, $2, $3, $4}' <<<"$box")
    bw=${bw:-0} bh=${bh:-0} by=${by:--99}
    echo "$item=$value on $low..$high in $colour: row $by (height $bh, width $bw), expected row $want"
    if [ "$bw" -lt 40 ] || [ "$bh" -gt 2 ] || [ $((by - want)) -gt 2 ] || [ $((want - by)) -gt 2 ]; then
        echo "curve $item is not a line at row $want"
        status=1
    fi
done
exit $status
