#!/usr/bin/env bash
# The built window app under an X display: it starts, a second copy brings
# it forward and exits, a request typed with xdotool runs a scripted task on
# the simulated desktop to its end, and SIGTERM quits in order, leaving the
# task in the history. Every wait reads the app's output through a pipe,
# bounded; 77 (skipped) without a display or xdotool.
set -uo pipefail
app="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (scripts/test runs the tests under scripts/with-x-display)"
    exit 77
fi
if ! command -v xdotool >/dev/null || ! command -v jq >/dev/null; then
    echo "SKIP: xdotool and jq are needed (scripts/setup installs them)"
    exit 77
fi
work="$(mktemp -d)"
app_pid=""
trap '[ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" QT_QUICK_BACKEND=software QT_QUICK_CONTROLS_STYLE=Basic
mkdir -p "$HOME"
fail() {
    echo "FAIL: $*"
    echo "--- output"; cat "$work/log" 2>/dev/null
    echo "--- errors"; cat "$work/err" 2>/dev/null
    exit 1
}
# The next line of the app's output holding the text, within a minute.
expect() {
    local line
    while IFS= read -r -t 60 line <&3; do
        echo "$line" >>"$work/log"
        [[ "$line" == *"$1"* ]] && return 0
    done
    fail "the app never said: $1"
}

mkfifo "$work/out"
"$app" --scene desktop --store "$work/store" --no-viewer >"$work/out" 2>"$work/err" &
app_pid=$!
exec 3<"$work/out"
expect "Lanternfly is running"

"$app" --store "$work/store" >"$work/second" 2>&1 || fail "a second copy exits with $?"
grep -q 'already running' "$work/second" || fail "a second copy says the first runs: $(cat "$work/second")"
expect "another copy was started"

window="$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Lanternfly$' | head -n1)"
[ -n "$window" ] || fail "the main window is not on the display"
xdotool windowfocus --sync "$window" || fail "the main window cannot take the keyboard"
# The first run's placeholder, then the request into the focused composer.
xdotool key space
xdotool type --delay 2 "open TextEdit, add a line to the report and save it"
xdotool key Return
expect "a task ended (done)"

kill -TERM "$app_pid"
expect "Terminated, quitting."
expect "Lanternfly stopped."
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM ends the app with $status, not 0"
[ "$(jq length "$work/store/history.json")" -eq 1 ] || fail "the history keeps the one task"
jq -e '.[0].state == "done"' "$work/store/history.json" >/dev/null || fail "the task is kept as done"
echo "PASS"
