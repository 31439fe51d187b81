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
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (scripts/test runs the tests under scripts/with-x-display)"
    exit 77
fi
for tool in xdotool xterm xprop openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is needed (scripts/setup installs it)"
        exit 77
    fi
done
work="$(mktemp -d)"
app_pid=""
wm_pid=""
term_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QUICK_BACKEND=software QT_QUICK_CONTROLS_STYLE=Basic
mkdir -p "$HOME"
mkdir -p -m 700 "$XDG_CONFIG_HOME/lanternfly"
printf '{"summonShortcut": {"string": "⌃⌥Space"}}\n' >"$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
chmod 600 "$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
. "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"
# The visible window of a process whose title is exactly $2, within 30 s.
window_of() {
    timeout 30 xdotool search --all --sync --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n1
}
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

mkfifo "$work/wm"
openbox --sm-disable --startup "sh -c 'echo started >\"$work/wm\"'" >"$work/wm.log" 2>&1 &
wm_pid=$!
IFS= read -r -t 30 _ <"$work/wm" || fail "openbox did not start: $(cat "$work/wm.log")"

mkfifo "$work/out"
"$app" --scene calculator --store "$work/store" >"$work/out" 2>"$work/err" &
app_pid=$!
exec 3<"$work/out"
expect "Lanternfly is running"
grep -q "the shortcuts are not set" "$work/err" && fail "the shortcuts were not set on the display"

xterm -title 'Another app' &
term_pid=$!
other="$(timeout 30 xdotool search --all --sync --onlyvisible --pid "$term_pid" --name '^Another app$' | head -n1)"
[ -n "$other" ] || fail "the other window did not show"
xdotool windowactivate --sync "$other" || fail "the other window cannot come in front"

xdotool key ctrl+alt+space
bar="$(window_of "$app_pid" 'Lanternfly bar')"
[ -n "$bar" ] || fail "the summon shortcut did not show the bar"
comes_in_front "$bar" || fail "the summoned bar never had the keyboard (in front: $(xdotool getactivewindow))"
xdotool key Escape
comes_in_front "$other" || fail "the focus was not given back to the other window (in front: $(xdotool getactivewindow))"

kill -TERM "$app_pid"
expect "Lanternfly stopped."
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM ends the app with $status, not 0"
echo "PASS"
