#!/usr/bin/env bash
# The built window app's shortcuts on the X display it runs on, under a
# window manager (openbox): with another program's window (an xterm) in
# front, the summon shortcut pressed on the keyboard (xdotool, through
# XTest) brings the floating bar forward with the keyboard; Escape ends the
# summon and the xterm has the keyboard again. The summon is set to ⌃⌥Space
# in the settings, since openbox holds ⌥Space itself. Every wait is
# bounded; 77 (skipped) without a display or the programs it needs.
set -uo pipefail
app="$1"
tools=(xdotool xterm xprop openbox)
. "$(dirname "${BASH_SOURCE[0]}")/wm-test-lib.sh"
mkdir -p -m 700 "$XDG_CONFIG_HOME/lanternfly"
printf '{"summonShortcut": {"string": "⌃⌥Space"}}\n' >"$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
chmod 600 "$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
# Whether the window $1 has the keyboard within 30 s, from the window
# manager's word of the window in front (xprop tells it, then each change).
comes_in_front() {
    local want line found=1
    want="$(printf '0x%x' "$1")"
    coproc spy { exec timeout 30 xprop -spy -root _NET_ACTIVE_WINDOW; }
    while IFS= read -r line <&"${spy[0]}"; do
        if [[ "$line" == *"# $want" ]]; then
            found=0
            break
        fi
    done
    kill "$spy_PID" 2>/dev/null
    wait "$spy_PID" 2>/dev/null
    return "$found"
}

start_window_manager

start_app --scene calculator --store "$work/store"
grep -q "the shortcuts are not set" "$work/err" && fail "the shortcuts were not set on the display"

xterm -title 'Another app' &
term_pid=$!
other="$(window_of "$term_pid" 'Another app')"
[ -n "$other" ] || fail "the other window did not show"
xdotool windowactivate --sync "$other" || fail "the other window cannot come in front"

xdotool key ctrl+alt+space
bar="$(window_of "$app_pid" 'Lanternfly bar')"
[ -n "$bar" ] || fail "the summon shortcut did not show the bar"
comes_in_front "$bar" || fail "the summoned bar never had the keyboard (in front: $(xdotool getactivewindow))"
xdotool key Escape
comes_in_front "$other" || fail "the focus was not given back to the other window (in front: $(xdotool getactivewindow))"

stop_app
echo "PASS"
