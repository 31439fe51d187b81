#!/usr/bin/env bash
# lanternfly-voice --desktop: spoken requests on a desktop, run by
# lanternfly --listen beside it. Without a display this machine's desktop
# is refused with the sentence that says what is missing (exit 2), never
# the practice desktop in its place; the practice desktop's requests go to
# lanternfly's listening path.
#   desktop-test.sh LANTERNFLY-VOICE
set -uo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    [ -s "$work/out" ] && cat "$work/out"
    exit 1
}
env -u DISPLAY "$program" --desktop this >"$work/out" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "--desktop this without a display exits with 2, not $code"
grep -q '^lanternfly-voice: There is no X display to work on (DISPLAY is not set)' "$work/out" ||
    fail "the missing display is not said"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "more than the one sentence is said"
DISPLAY=:9999 "$program" --desktop this >"$work/out" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "--desktop this on a display that cannot be reached exits with 2, not $code"
"$program" --desktop elsewhere >"$work/out" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "an unknown desktop exits with 2, not $code"
grep -q '^lanternfly-voice: --desktop takes this or practice.$' "$work/out" || fail "an unknown desktop is not said"
# The practice desktop's spoken requests are lanternfly --listen's, which
# takes no typed request.
"$program" --desktop practice "open safari" >"$work/out" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "a typed request with --desktop exits with 2, not $code"
grep -q '^lanternfly: --listen takes its requests from the microphone' "$work/out" ||
    fail "the requests do not go to lanternfly --listen"
echo PASS
