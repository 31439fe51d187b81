# Sourced by the tests of this machine's own desktop: a desktop of the
# test's own on the X display it is given (scripts/with-x-display): a
# D-Bus session, openbox and the session's accessibility bus with
# accessibility on, in a scratch home, all ended with the test by the
# process groups it started. Skips (77) without the display or a program
# named in `tools`. Then `run_task` runs lanternfly --desktop this with a
# script at a terminal, answering its questions, and `report_line` tells
# the task's wall time and step count.
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (scripts/test runs this stage under scripts/with-x-display)"
    exit 77
fi
for tool in dbus-daemon dbus-send openbox /usr/libexec/at-spi-bus-launcher xdotool jq script setsid "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is needed (scripts/setup installs it)"
        exit 77
    fi
done
work="$(mktemp -d)"
groups=()
cleanup() {
    local group
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
    for group in "${groups[@]}"; do
        for _ in $(seq 100); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.05; done
        kill -KILL -- "-$group" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log "$work/out"; do
        [ -s "$log" ] && { echo "--- $log"; tail -40 "$log"; }
    done
    exit 1
}
umask 022
mkdir -m 700 "$work/runtime"
mkdir -p "$work/home" "$work/cache" "$work/config" "$work/data"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" GSETTINGS_BACKEND=memory GIO_USE_VFS=local LANG=C.UTF-8 NO_AT_BRIDGE=0
unset AT_SPI_BUS_ADDRESS
export QT_QUICK_BACKEND=software QT_QUICK_CONTROLS_STYLE=Basic OMP_THREAD_LIMIT=1

# Starts a program in a process group of its own, ended with the test; $started is its pid.
start() {
    local log="$1"
    shift
    setsid "$@" >"$work/$log.log" 2>&1 </dev/null &
    started=$!
    groups+=("$started")
}
# Whether the condition holds within 30 s (asked every 50 ms).
within() {
    local _
    for _ in $(seq 600); do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
# The session bus, openbox (none when $1 is "no-window-manager") and the
# accessibility bus with accessibility on.
start_desktop() {
    # Held open both ways first, so that neither end waits for the other to open.
    mkfifo "$work/bus"
    exec 6<>"$work/bus"
    start bus dbus-daemon --session --nofork --nopidfile --print-address=3 3>&6
    IFS= read -r -t 30 DBUS_SESSION_BUS_ADDRESS <&6 || fail "the session bus did not start"
    exec 6>&-
    export DBUS_SESSION_BUS_ADDRESS
    if [ "${1:-}" != no-window-manager ]; then
        mkfifo "$work/wm"
        exec 7<>"$work/wm"
        start openbox openbox --sm-disable --startup "sh -c 'echo started >\"$work/wm\"'"
        IFS= read -r -t 30 _ <&7 || fail "openbox did not start"
        exec 7>&-
    fi
    start atspi /usr/libexec/at-spi-bus-launcher --launch-immediately
    within "owned org.a11y.Bus" || fail "the accessibility bus did not start"
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
        fail "accessibility could not be turned on"
}
# The visible window of a process whose title matches, within 30 s.
# xdotool's search ends at once when a window it reads goes away mid-search
# (the app's overlays come and go), so it is asked again until 30 s are past.
window_of() {
    local found _
    for _ in $(seq 300); do
        found="$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1)"
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}
# Runs lanternfly --desktop this with the script $2 at a terminal (script(1)
# gives it one), its output in $work/out and its report in $work/report.jsonl;
# each word of $1 is typed as the answer to the next question once it shows
# and the half second in which a yes is not taken is past. $status is its exit.
run_task() {
    local answers="$1" given="$2"
    shift 2
    local input="$work/input"
    rm -f "$input" "$work/out" "$work/report.jsonl"
    mkfifo "$input"
    (
        n=0
        for answer in $answers; do
            n=$((n + 1))
            for _ in $(seq 1200); do
                [ "$(grep -o '\[y/N\]' "$work/out" 2>/dev/null | wc -l)" -ge "$n" ] && break
                sleep 0.05
            done
            sleep 0.6
            printf '%s\n' "$answer"
        done
        sleep 600
    ) >"$input" &
    local writer=$!
    status=0
    script -qec "$(printf '%q ' "$program" --desktop this --script "$given" --report "$work/report.jsonl" "$@")" \
        /dev/null <"$input" >"$work/out" 2>&1 || status=$?
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f "$input"
    tr -d '\r' <"$work/out" >"$work/out.lines" && mv "$work/out.lines" "$work/out"
}
# The task's wall time and step count, from its report.
report_line() {
    [ -s "$work/report.jsonl" ] || fail "the task wrote no report"
    jq -r --arg task "$1" '"\($task): \(.steps | length) steps, \(.totals.ms / 1000 * 100 | round / 100) s, \(.state)"' \
        "$work/report.jsonl"
}
