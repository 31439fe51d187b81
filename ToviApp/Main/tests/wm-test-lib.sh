# Sourced by the app's tests under a window manager, after `app` is set:
# skips (77) without a display or any of the programs named in `tools`,
# makes $work and the app's private folders, ends the app ($app_pid), the
# other window's program ($term_pid) and the window manager ($wm_pid) when
# the test does, and brings app-test-lib.sh's fail, expect and window_of.
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (scripts/test runs the tests under scripts/with-x-display)"
    exit 77
fi
for tool in "${tools[@]}"; do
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
. "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"
# Starts openbox ($wm_pid), which says through a pipe when it has started.
start_window_manager() {
    mkfifo "$work/wm"
    openbox --sm-disable --startup "sh -c 'echo started >\"$work/wm\"'" >"$work/wm.log" 2>&1 &
    wm_pid=$!
    IFS= read -r -t 30 _ <"$work/wm" || fail "openbox did not start: $(cat "$work/wm.log")"
}
