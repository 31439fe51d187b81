#!/usr/bin/env bash
# The built window app's floating panels on a whole X screen, under a
# window manager (openbox, which keeps windows marked stay-on-top above the
# others, as a desktop does): a request clicking on the calculator scene
# runs while another window (a green xterm) is in front of the main window;
# a capture of the root window shows the floating bar over the xterm, the
# bar's step, and the click marker pulsing over the viewer of the
# simulated desktop, centred where the agent clicked last; then, with
# --no-viewer, the same request makes no click marker at all. Every wait
# is bounded; 77 (skipped) without a display or the programs it needs.
set -uo pipefail
app="$1"
tools=(xdotool jq xterm import convert xwininfo openbox)
. "$(dirname "${BASH_SOURCE[0]}")/wm-test-lib.sh"
# "x y width height" of a window's inside, on the root window.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print x, y, w, h}'
}
# The share (0 to 1) of the pixels of the capture's box W x H at X, Y that
# are within 12 % of the colour.
share() {
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -fuzz 12% -fill black +opaque "$5" \
        -fill white -opaque "$5" -format '%[fx:mean]' info:
}
# The mean brightness (0 to 1) of the capture's box W x H at X, Y.
brightness() {
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
# Starts the app on the calculator scene with the store $1 and the further
# arguments, passes the first run and types the request into the main
# window ($window), not sent yet.
start_and_type() {
    local store="$1"
    shift
    start_app --scene calculator --store "$store" "$@"
    window="$(window_of "$app_pid" Lanternfly)"
    [ -n "$window" ] || fail "the main window is not on the display"
    xdotool windowactivate --sync "$window" || fail "the main window cannot take the keyboard"
    expect "the main window has the keyboard"
    xdotool key Return
    xdotool key Return
    xdotool key Return
    xdotool type --delay 2 "what is 12 times 7"
}
# The last point the agent clicked in the store's first task, as "x y".
last_click() {
    jq -r '[.[0].steps[] | select(.point != null) | .point] | last | "\(.x) \(.y)"' "$1/history.json"
}
start_window_manager

start_and_type "$work/store"
viewer="$(window_of "$app_pid" 'Simulated desktop: calculator')"
[ -n "$viewer" ] || fail "the viewer is not on the display"

# Another application's window over the main window: a green xterm over
# the bottom of the screen, where the bar stands.
xterm -bg '#22aa44' -fg '#22aa44' -geometry 200x40+0+340 -title 'Another app' &
term_pid=$!
other="$(window_of "$term_pid" 'Another app')"
[ -n "$other" ] || fail "the other window did not show"
xdotool windowactivate --sync "$window"
xdotool key Return
xdotool windowactivate --sync "$other" || fail "the other window cannot come in front"

bar="$(window_of "$app_pid" 'Lanternfly bar')"
[ -n "$bar" ] || fail "the bar did not show while another window is in front"
marker="$(window_of "$app_pid" 'Click marker')"
[ -n "$marker" ] || fail "the click marker never showed"
read -r vx vy vw vh <<<"$(geometry "$viewer")"
read -r ox oy ow oh <<<"$(geometry "$other")"
# A window that has just been mapped shows what was under it until its app
# has drawn it: the screen is captured again, for 30 s at most, until the
# bar and the marker are drawn over the other windows.
problem="no capture"
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    import -window root "$work/shot.png" || fail "the screen could not be captured"
    read -r bx by bw bh <<<"$(geometry "$bar")"
    read -r mx my mw mh <<<"$(geometry "$marker")"
    # The bar's strip, inside its margin, is not the other window's green.
    green="$(share $((bx + 12)) $((by + 12)) $((bw - 24)) $((bh - 24)) '#22aa44')"
    # The marker's orange centre dot.
    dot="$(share $((mx + mw / 2 - 4)) $((my + mh / 2 - 4)) 8 8 '#e0702c')"
    if ! at_least 0.02 "$green"; then
        problem="the bar at $bx,$by ${bw}x$bh is under the other window ($green of it is green)"
    elif ! at_least "$dot" 0.5; then
        problem="the click marker is not drawn on top ($dot of its dot is orange)"
    else
        problem=""
        break
    fi
done
[ -n "${TOVI_KEEP_SHOT:-}" ] && cp "$work/shot.png" "$TOVI_KEEP_SHOT"
[ -z "$problem" ] || fail "$problem"
# No compositing manager runs here, so a clear background would draw black:
# the panels are cut to their shapes, and what is under their corners shows.
at_least "$(brightness "$bx" "$by" 6 6)" 0.1 || fail "the bar's corner is black: it is not cut to its strip"
at_least "$(brightness "$mx" "$my" 6 6)" 0.1 || fail "the click marker's corner is black: it is not cut to its ring"
at_least "$(share "$ox" "$oy" 40 40 '#22aa44')" 0.9 || fail "the other window is not on the screen"
[ "$by" -ge "$oy" ] && [ $((by + bh)) -le $((oy + oh)) ] || fail "the bar ($bx $by) is not over the other window"
[ "$mx" -ge "$vx" ] && [ $((mx + mw)) -le $((vx + vw)) ] && [ "$my" -ge "$vy" ] && [ $((my + mh)) -le $((vy + vh)) ] ||
    fail "the click marker ($mx $my) is not over the viewer ($vx $vy ${vw}x$vh)"

expect "a task ended (done)"
read -r mx my mw mh <<<"$(geometry "$marker")"
# The history is on disk once the app has quit (it is written after the task
# has ended, and flushed at the quit).
stop_app
# Where the agent clicked last, through the viewer: its 1440 x 900 points
# drawn at the viewer's width.
read -r px py <<<"$(last_click "$work/store")"
[ -n "$px" ] && [ "$px" != "null" ] || fail "the task kept no click point"
want_x="$(awk -v v="$vx" -v w="$vw" -v p="$px" 'BEGIN { printf "%d", v + p * w / 1440 }')"
want_y="$(awk -v v="$vy" -v w="$vw" -v h="$vh" -v p="$py" 'BEGIN { s = w / 1440; printf "%d", v + (h - 900 * s) / 2 + p * s }')"
got_x=$((mx + mw / 2))
got_y=$((my + mh / 2))
[ $((got_x - want_x)) -le 2 ] && [ $((want_x - got_x)) -le 2 ] && [ $((got_y - want_y)) -le 2 ] &&
    [ $((want_y - got_y)) -le 2 ] || fail "the marker is centred at $got_x,$got_y, the click was at $want_x,$want_y"

# Without the viewer the agent's clicks have no place on this screen: the
# same request runs to its end, clicking, and no click marker is made (a
# marker window shown once is still there, mapped or not).
kill "$term_pid" 2>/dev/null
wait "$term_pid" 2>/dev/null
term_pid=""
start_and_type "$work/store-no-viewer" --no-viewer
xdotool key Return
expect "a task ended (done)"
marker="$(xdotool search --all --pid "$app_pid" --name '^Click marker$' 2>/dev/null)"
[ -z "$marker" ] || fail "with --no-viewer a click marker was made (window $marker)"
stop_app
read -r px py <<<"$(last_click "$work/store-no-viewer")"
[ -n "$px" ] && [ "$px" != "null" ] || fail "without the viewer the task kept no click point"
echo "PASS"
