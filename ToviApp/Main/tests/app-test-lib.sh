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
expect() {
    local line
    grep -qF -- "$1" "$work/log" 2>/dev/null && return 0
    while IFS= read -r -t 60 line <&3; do
        echo "$line" >>"$work/log"
        [[ "$line" == *"$1"* ]] && return 0
    done
    fail "the app never said: $1"
}
# The visible window of a process whose title is exactly $2, within 30 s.
# Both must hold (--all): xdotool's default matches either, which would
# take any window of the process for one not mapped yet.
window_of() {
    timeout 30 xdotool search --all --sync --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n1
}
