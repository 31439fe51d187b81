# Sourced by the app's test scripts, which set $work (a folder of their
# own holding the app's output in "log" and its errors in "err") and read
# the app's output on descriptor 3; the window tests find windows with window_of.

# Says what failed with the app's output and errors, and ends the test.
fail() {
    echo "FAIL: $*"
    echo "--- output"; cat "$work/log" 2>/dev/null
    echo "--- errors"; cat "$work/err" 2>/dev/null
    exit 1
}
# A line of the app's output holding the text, within a minute; one the app
# said earlier, while the script waited for another, counts too (the app
# tells its windows' readiness whenever they get there).
expect() { expect_times "$1" 1; }
# $2 lines of this launch's output holding the text $1, each within a minute.
expect_times() {
    local line count
    for (( ; ; )); do
        count="$(grep -cF -- "$1" "$work/log" 2>/dev/null)"
        [ "${count:-0}" -ge "$2" ] && return 0
        IFS= read -r -t 60 line <&3 || fail "the app never said: $1"
        echo "$line" >>"$work/log"
    done
}
# The visible window of a process whose title is exactly $2, within 30 s.
# Both must hold (--all): xdotool's default matches either, which would
# take any window of the process for one not mapped yet.
window_of() {
    timeout 30 xdotool search --all --sync --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n1
}
# Starts the app with the arguments ($app_pid), its output read afresh on
# descriptor 3 (an earlier run's log kept as log.1, log.2, ...), and waits
# until it runs.
launches=0
start_app() {
    exec 3<&-
    if [ -f "$work/log" ]; then
        launches=$((launches + 1))
        mv "$work/log" "$work/log.$launches"
    fi
    rm -f "$work/out"
    mkfifo "$work/out"
    "$app" "$@" >"$work/out" 2>>"$work/err" &
    app_pid=$!
    exec 3<"$work/out"
    expect "Lanternfly is running"
}
# Waits for the app to end after it was asked to quit: it says it stopped
# and ends with 0 ($1 names how it was asked).
ended_app() {
    expect "Lanternfly stopped."
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "$1 ends the app with $status, not 0"
}
# Ends the app with SIGTERM, an orderly quit that ends it with 0.
stop_app() {
    kill -TERM "$app_pid"
    ended_app SIGTERM
}
# Quits the app with Ctrl+Q (its Quit), sent to the window with the keyboard.
quit_app() {
    xdotool key ctrl+q
    ended_app "Ctrl+Q"
}
# The names of the applications on the session's accessibility bus, one a
# line: the registry's children, each asked for its name.
accessible_apps() {
    local bus child
    bus="$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')"
    [ -n "$bus" ] || return 0
    for child in $(dbus-send --bus="$bus" --print-reply --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren 2>/dev/null |
        sed -n 's/^ *string "\(:[0-9.]*\)"$/\1/p'); do
        dbus-send --bus="$bus" --print-reply=literal --dest="$child" /org/a11y/atspi/accessible/root \
            org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible string:Name 2>/dev/null |
            sed 's/^ *variant *//'
    done
}
# Whether an application named $1 is on the accessibility bus: once the app
# said its accessibility is on, it embeds itself in the registry with a
# call of its own, answered within 10 s.
on_accessibility_bus() {
    local deadline=$((SECONDS + 10))
    until accessible_apps | grep -qxF -- "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
# Makes the program $1 (given the address) the browser of web addresses for
# the desktop's URL opener, xdg-open, which takes a registered handler
# before $BROWSER: both are $1 in the test's own XDG folders, and no desktop
# is named, so no real browser can be opened.
use_browser() {
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
    export BROWSER="$1"
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
    cat >"$XDG_DATA_HOME/applications/lanternfly-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=The test's browser
Exec=$1 %u
NoDisplay=true
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=lanternfly-test-browser.desktop
x-scheme-handler/https=lanternfly-test-browser.desktop
MIME
}
# Starts the demo account service $1 ($service_pid; the caller ends it) and
# sets $origin to its address once it serves.
start_account_service() {
    local line
    mkfifo "$work/service"
    "$1" >"$work/service" 2>&1 &
    service_pid=$!
    exec 4<"$work/service"
    IFS= read -r -t 30 line <&4 || fail "the demo account service did not start"
    origin="${line##* }"
}
