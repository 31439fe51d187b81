#!/usr/bin/env bash
# lanternfly-settings apps on an X display of the test's own: the apps
# installed here, an entry of the test's folder among them, by name and id;
# without a display it says so.
set -uo pipefail
program="$1"
if [ ! -x /usr/bin/Xvfb ]; then
    echo "SKIP: /usr/bin/Xvfb is not installed (Debian's xvfb, which scripts/setup installs)"
    exit 77
fi
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out" 2>/dev/null; exit 1; }
mkdir -p "$work/home" "$work/config" "$work/data/applications" "$work/runtime"
chmod 700 "$work/runtime"
printf '[Desktop Entry]\nType=Application\nName=Tovi Check\nExec=/bin/true\n' \
    >"$work/data/applications/org.lanternfly.check.desktop"
printf '[Desktop Entry]\nType=Application\nName=Tovi Hidden\nExec=/bin/true\nNoDisplay=true\n' \
    >"$work/data/applications/org.lanternfly.hidden.desktop"
# The server writes its display's number once it takes clients.
exec 3<> <(:)
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
number=""
read -r -t 30 number <&3 || fail "Xvfb did not start"
exec 3<&-
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
DISPLAY=":$number" "$program" apps >"$work/out" 2>&1 || fail "apps failed"
grep -qxF "$(printf 'Tovi Check\torg.lanternfly.check')" "$work/out" || fail "the test's entry is not listed"
grep -q "Tovi Hidden" "$work/out" && fail "a NoDisplay entry is listed"
env -u DISPLAY "$program" apps >"$work/out" 2>&1 && fail "apps without a display succeeded"
grep -q "no desktop here tells its installed apps" "$work/out" || fail "no display, no sentence"
echo "ok"
