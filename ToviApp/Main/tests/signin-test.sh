#!/usr/bin/env bash
# The built app's sign-in screen under a window manager, with the demo
# account service and a browser that cannot start (the test registers one
# that says why and fails): the sign-in window opens centred on the screen,
# its frame on it, though another window holds the top; Ctrl+Q quits a
# fresh sign-in screen; closing
# the window quits one that waits on its page; the waiting screen shows the
# page's link and the browser's reason, Escape cancels back to the two ways
# in, the link opened in the test's own browser signs in, and Ctrl+Q quits
# the first run that follows. Every wait reads the app's output through a
# pipe, bounded; 77 (skipped) without a display, xdotool, xterm, xwininfo,
# xprop, openbox, curl or a Secret Service.
set -uo pipefail
app="$1"
account="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tools=(xdotool xterm xwininfo xprop openbox curl)
. "$here/wm-test-lib.sh"
# The sign-in keeps its session in the keychain: a Secret Service on the
# session bus.
if ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    echo "SKIP: the sign-in needs a Secret Service (scripts/test runs the tests under scripts/with-secret-service)"
    exit 77
fi
service_pid=""
trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; cleanup' EXIT
# The desktop's URL opener finds only the broken browser.
export XDG_DATA_HOME="$work/data"
use_browser "$here/broken-browser.sh"

# The sign-in window of a launch, with the keyboard.
sign_in_window() {
    start_app --scene desktop --store "$work/store" --no-viewer --account "$origin"
    window="$(window_of "$app_pid" Lanternfly)"
    [ -n "$window" ] || fail "the sign-in window is not on the display"
    xdotool windowactivate --sync "$window" || fail "the sign-in window cannot take the keyboard"
    expect "the main window has the keyboard"
    expect "the sign-in screen offers its two ways in"
}

start_window_manager
# Another window across the top of the screen, which the window manager
# would place a new window below, running off the screen's bottom.
xterm -geometry 240x14+0+0 -title 'Another app' &
term_pid=$!
[ -n "$(timeout 30 xdotool search --sync --onlyvisible --name '^Another app$' | head -n1)" ] ||
    fail "the other window is not on the display"
start_account_service "$account"

# A fresh sign-in screen: centred, its frame on the screen; Ctrl+Q quits.
sign_in_window
read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                                /^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print x, y, w, h}')
read -r sw sh < <(xwininfo -root | awk '/^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print w, h}')
IFS=", " read -r _ _ _ top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d '=')
# Centred on the free area below room for a title bar of 32.
[ "$x" -eq $(((sw - w) / 2)) ] && [ "$y" -eq $((32 + (sh - 32 - h) / 2)) ] ||
    fail "the sign-in window is at $x,$y ($w x $h), not centred on the $sw x $sh screen"
[ $((y - top)) -ge 0 ] && [ $((y + h + bottom)) -le "$sh" ] ||
    fail "the sign-in window's frame ($top above, $bottom below) runs off the $sh-pixel screen at $y"
xdotool key ctrl+q
ended_app "Ctrl+Q on the sign-in screen"

# Waiting on its page, the window closed: nothing of the app runs, so it quits.
sign_in_window
xdotool key Return
expect "the browser did not open: Error: cannot open display"
# The window manager's close (its Alt+F4), as the title bar's close button does.
xdotool windowactivate --sync "$window" || fail "the waiting window cannot take the keyboard"
xdotool key alt+F4
ended_app "closing the sign-in window"

# The link and the reason, Cancel, and the link opened in another browser.
sign_in_window
xdotool key Return
expect "the sign-in link: ${origin}oauth2/authorize?"
expect "the browser did not open: Error: cannot open display"
xdotool key Escape
expect_times "the sign-in screen offers its two ways in" 2
xdotool key Return
expect_times "the sign-in link: " 2
expect_times "the browser did not open: " 2
link="$(grep -F "the sign-in link: " "$work/log" | tail -n1)"
link="${link#*the sign-in link: }"
"$here/fake-browser.sh" "$link" || fail "the sign-in link does not sign in: $link"
expect "signed in."
# The first run that follows: Ctrl+Q quits it too.
xdotool windowactivate --sync "$window" || fail "the first run's window cannot take the keyboard"
xdotool key ctrl+q
ended_app "Ctrl+Q on the first run"
echo "PASS"
