#!/usr/bin/env bash
# The built window app under an X display: it starts, a second copy brings
# it forward and exits, a fresh profile goes through the first run, a request
# typed with xdotool runs a scripted task on the simulated desktop to its
# end, the talk key held talks until it is let go, an edit in the settings
# window is stored by the time the app has quit, and SIGTERM quits in
# order, leaving the task in the history. With the demo account service
# (the third argument), the app signs in first: Return on the sign-in
# screen opens the service's page in a browser that signs in and comes
# back, the account's hosted model (the service's) answers a typed request,
# and a later launch finds the stored session still good and quits on
# Ctrl+Q. The first argument is the session's accessibility: "on", an
# accessibility bus with accessibility on (scripts/with-accessibility-bus),
# as on a person's desktop, where the app must show on the bus; "off", no
# accessibility bus before, during or after the runs. Every quit must end
# the app with 0, its leak check passed. Every wait reads the app's output
# through a pipe, bounded; 77 (skipped) without a display, xdotool, the
# accessibility asked for, or, for the sign-in, without curl or a Secret
# Service.
set -uo pipefail
accessibility="$1"
app="$2"
account="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (scripts/test runs the tests under scripts/with-x-display)"
    exit 77
fi
if ! command -v xdotool >/dev/null || ! command -v jq >/dev/null; then
    echo "SKIP: xdotool and jq are needed (scripts/setup installs them)"
    exit 77
fi
# Whether the session bus has an owner for the name.
session_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
case "$accessibility" in
on)
    if ! command -v dbus-send >/dev/null || ! session_has org.a11y.Bus; then
        echo "SKIP: no accessibility bus on the session (ctest runs this test under scripts/with-accessibility-bus, and scripts/setup installs at-spi2-core)"
        exit 77
    fi
    ;;
off)
    if command -v dbus-send >/dev/null && session_has org.a11y.Bus; then
        echo "SKIP: the session has an accessibility bus (ctest runs this test in a session of its own without one, under scripts/with-secret-service)"
        exit 77
    fi
    ;;
*)
    echo "usage: app-test.sh on|off APP [ACCOUNT]" >&2
    exit 2
    ;;
esac
# The sign-in keeps its session in the keychain: a Secret Service on the
# session bus.
if [ -n "$account" ]; then
    if ! command -v curl >/dev/null; then
        echo "SKIP: the sign-in needs curl (scripts/setup installs it)"
        exit 77
    fi
    if ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
        echo "SKIP: the sign-in needs a Secret Service (scripts/test runs the tests under scripts/with-secret-service)"
        exit 77
    fi
fi
work="$(mktemp -d)"
app_pid=""
service_pid=""
trap '[ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null; [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    QT_QUICK_BACKEND=software QT_QUICK_CONTROLS_STYLE=Basic
mkdir -p "$HOME"
. "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"
use_browser "$here/fake-browser.sh"

start_app --scene desktop --store "$work/store" --no-viewer

"$app" --store "$work/store" >"$work/second" 2>&1 || fail "a second copy exits with $?"
grep -q 'already running' "$work/second" || fail "a second copy says the first runs: $(cat "$work/second")"
expect "another copy was started"

window="$(window_of "$app_pid" Lanternfly)"
[ -n "$window" ] || fail "the main window is not on the display"
xdotool windowfocus --sync "$window" || fail "the main window cannot take the keyboard"
expect "the main window has the keyboard"
if [ "$accessibility" = on ]; then
    expect "accessibility is on."
    on_accessibility_bus Lanternfly || fail "the app is not on the accessibility bus: $(accessible_apps)"
fi
# A fresh profile: the first run's three steps (Return is Continue, then
# "Start using Lanternfly"), then the request into the focused composer.
xdotool key Return
xdotool key Return
xdotool key Return
xdotool type --delay 2 "open TextEdit, add a line to the report and save it"
xdotool key Return
expect "a task ended (done)"

# The talk key (Ctrl+Space) held talks until it is let go.
xdotool keydown ctrl+space
expect "push-to-talk is held"
xdotool keyup space ctrl
expect "push-to-talk was let go"

# The settings window (Ctrl+,): the pane list has the keyboard; down to
# Advanced, Tab to its second switch ("Show floating bar"), Space turns it
# off, and Ctrl+W closes the window, which saves the edit at once.
xdotool key ctrl+comma
settings="$(window_of "$app_pid" Settings)"
[ -n "$settings" ] || fail "the settings window is not on the display"
xdotool windowfocus --sync "$settings" || fail "the settings window cannot take the keyboard"
# Keys sent before a control of it has the keyboard would be lost.
expect "the settings window has the keyboard"
xdotool key Down Down Down Down Down Tab Tab space ctrl+w
expect "the settings window closed"
stop_app
expect "Terminated, quitting."
[ "$(jq length "$work/store/history.json")" -eq 1 ] || fail "the history keeps the one task"
jq -e '.[0].state == "done"' "$work/store/history.json" >/dev/null || fail "the task is kept as done"
prefs="$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
[ -f "$prefs" ] || fail "the settings were not stored in $prefs"
jq -e '.onboardingDone.bool == true' "$prefs" >/dev/null || fail "the finished first run is not stored: $(cat "$prefs")"
jq -e '.showBar.bool == false' "$prefs" >/dev/null || fail "the settings window's edit is not stored: $(cat "$prefs")"

# Off: nothing turned it on, in the app or on the session.
if [ "$accessibility" = off ]; then
    ! grep -qF "accessibility is on" "$work"/log* || fail "the app's accessibility came on"
    ! session_has org.a11y.Bus || fail "an accessibility bus came up in the session"
fi
if [ -z "$account" ]; then
    echo "PASS (no demo account service given: the sign-in was not tried)"
    exit 0
fi
start_account_service "$account"
# One launch of the app signing in to the service.
launch() {
    start_app --scene desktop --store "$work/store" --no-viewer --account "$origin"
}
launch
window="$(window_of "$app_pid" Lanternfly)"
[ -n "$window" ] || fail "the sign-in window is not on the display"
xdotool windowfocus --sync "$window" || fail "the sign-in window cannot take the keyboard"
expect "the main window has the keyboard"
xdotool key Return
expect "signed in."
# The account's model is in effect: a request no script covers is answered
# through the service's hosted model, which answers as the demo model does.
xdotool windowfocus --sync "$window" || fail "the signed-in window cannot take the keyboard"
xdotool type --delay 2 "think of a number for me"
xdotool key Return
expect "a task ended ("
stop_app
jq -e '.[0].state == "done"' "$work/store/history.json" >/dev/null ||
    fail "the request through the account's model did not end done: $(jq '.[0]' "$work/store/history.json")"
jq -e --arg url "${origin}api/model/v1" '.baseURL.string == $url and .model.string == "lanternfly-fast"' \
    "$prefs" >/dev/null || fail "the account's hosted model is not the one chosen: $(cat "$prefs")"
jq -e '.accountModelConfigured.bool == true' "$prefs" >/dev/null || fail "the account's model is not marked set up"
jq -e '.[0].reply | startswith("This is the demo model")' "$work/store/history.json" >/dev/null ||
    fail "the hosted model did not answer the request: $(jq '.[0]' "$work/store/history.json")"
launch
expect "signed in."
window="$(window_of "$app_pid" Lanternfly)"
[ -n "$window" ] || fail "the signed-in window is not on the display"
xdotool windowfocus --sync "$window" || fail "the signed-in window cannot take the keyboard"
quit_app
if [ "$accessibility" = off ]; then
    ! grep -qF "accessibility is on" "$work"/log* || fail "the app's accessibility came on"
    ! session_has org.a11y.Bus || fail "an accessibility bus came up in the session"
fi
echo "PASS"
