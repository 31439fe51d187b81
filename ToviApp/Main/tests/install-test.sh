#!/usr/bin/env bash
# The window app's desktop entry and icon installed into a scratch prefix
# (a prefix with a space in it): the entry passes desktop-file-validate,
# names the app as the menu shows it and starts the program installed
# under that prefix; the icon is in the hicolor theme. Then everything
# installed there: every program, and the resources found from where the
# programs are. 77 (skipped) without desktop-file-validate.
set -uo pipefail
build="$1"
if ! command -v desktop-file-validate >/dev/null; then
    echo "SKIP: desktop-file-validate is needed (scripts/setup installs desktop-file-utils)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
prefix="$work/a prefix"
cmake --install "$build" --prefix "$prefix" --strip --component desktop >"$work/log" 2>&1 || fail "the install failed: $(cat "$work/log")"
entry="$prefix/share/applications/com.lanternfly.app.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry: $(cat "$entry")"
grep -qx "Name=Lanternfly" "$entry" || fail "the entry is not named Lanternfly"
grep -qx "Categories=Utility;Accessibility;" "$entry" || fail "the entry's categories are not Utility and Accessibility"
grep -qxF "Exec=\"$prefix/bin/lanternfly-app\"" "$entry" || fail "the entry does not start the installed app: $(grep ^Exec "$entry")"
grep -qx "Icon=com.lanternfly.app" "$entry" || fail "the entry names no icon of the theme"
[ -s "$prefix/share/icons/hicolor/scalable/apps/com.lanternfly.app.svg" ] || fail "no icon in the hicolor theme"
# Everything, into the same prefix: every program, and the resources the
# installed programs find beside their bin folder, not under the prefix
# the build was configured with. Stripped: the debug build's programs are
# gigabytes, more than a scratch folder can count on.
cmake --install "$build" --prefix "$prefix" --strip >"$work/log" 2>&1 || fail "the full install failed: $(cat "$work/log")"
for program in lanternfly lanternfly-app lanternfly-voice lanternfly-settings lanternfly-server lanternfly-account; do
    [ -x "$prefix/bin/$program" ] || fail "$program is not installed in $prefix/bin"
done
[ -x "$prefix/share/lanternfly/models.sh" ] || fail "the models script is not installed"
said="$(env -u TOVI_RESOURCES "$prefix/bin/lanternfly-server" tunnel --script "$work/none" 2>&1)"
[[ "$said" == *"no shared-server credentials in $prefix/share/lanternfly/shared "* ]] ||
    fail "the installed program does not look for its resources in $prefix/share/lanternfly: $said"
# A prefix the Exec line would have to escape is refused.
if cmake --install "$build" --prefix "$work/100%" --component desktop >"$work/log" 2>&1; then
    fail "a prefix with a percent sign was installed: $(cat "$work/100%/share/applications/com.lanternfly.app.desktop")"
fi
echo PASS
