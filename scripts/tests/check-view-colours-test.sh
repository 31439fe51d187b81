#!/usr/bin/env bash
# scripts/check-view-colours against planted views: each spelt colour is
# found (and named by file and line), the theme's names and "transparent"
# pass, comments are not read; a faint text in a planted golden is found,
# a dark one passes; and the views and goldens as they stand pass.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$root/scripts/check-view-colours"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect pass|fail NAME LINE…
  local want="$1" name="$2"
  shift 2
  mkdir -p "$work/$name"
  printf '%s\n' "import QtQuick" "Rectangle {" "$@" "}" >"$work/$name/View.qml"
  local out rc=0
  out="$("$check" "$work/$name" 2>&1)" || rc=$?
  if [ "$want" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL $name: the check refused a clean view: $out" >&2
    failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ "$rc" -eq 0 ] || ! grep -q "View.qml:3:" <<<"$out"; }; then
    echo "FAIL $name: the check let a spelt colour pass (rc $rc): $out" >&2
    failures=$((failures + 1))
  fi
}

expect fail hex '    color: "#c2571a"'
expect fail hex-alpha '    border.color: "#40808080"'
expect fail rgba '    color: Qt.rgba(0, 0, 0, 0.05)'
expect fail darker '    color: Qt.darker(theme.text, 1.2)'
expect fail named '    color: "red"'
expect fail named-in-choice '    color: failed ? theme.fail : "green"'
expect fail canvas-style '    property var s: ctx.strokeStyle = "teal"'
expect fail after-a-comment '    color: "#fff" // white'
expect pass theme '    color: theme.cardFill; border.color: theme.cardBorder'
expect pass transparent '    color: hovered ? theme.hoverFill : "transparent"'
expect pass faded '    color: theme.faded(theme.ember, 0.18)'
expect pass comment '    // once "#c2571a", now the theme''s ember'
expect pass block-comment '    /* color: "red" */ color: theme.fail'
expect pass text-beside-colour '    text: busy ? "Stop" : "Go"; color: theme.text'
expect pass compared '    color: state === "ok" ? theme.okText : theme.text'
expect fail compared-then-named '    color: state === "ok" ? "green" : theme.text'

# A golden of a dark and a faint text on white (a line of ink in each box):
# the faint one is measured below 4.5:1, and passes where 3:1 is asked.
golden() {  # golden NAME INK_GREY NEEDS
  mkdir -p "$work/$1"
  python3 - "$work/$1/$1.png" "$2" <<'PY'
import struct, sys, zlib
path, ink = sys.argv[1], int(sys.argv[2])
rows = b""
for y in range(20):
    row = b"".join(bytes((ink, ink, ink, 255) if 8 <= y <= 11 and 4 <= x < 36 else (255, 255, 255, 255)) for x in range(40))
    rows += b"\0" + row
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 40, 20, 8, 6, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
  printf '# boxes\n0\t0\t40\t20\t%s\tSome words\n' "$3" >"$work/$1/$1.texts"
}
expect_golden() {  # expect_golden pass|fail NAME
  local rc=0 out
  out="$("$check" --goldens "$work/$2" 2>&1)" || rc=$?
  if [ "$1" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL golden $2: a readable text was refused: $out" >&2
    failures=$((failures + 1))
  elif [ "$1" = fail ] && { [ "$rc" -eq 0 ] || ! grep -q "$2.texts:2: .*Some words" <<<"$out"; }; then
    echo "FAIL golden $2: a faint text passed (rc $rc): $out" >&2
    failures=$((failures + 1))
  fi
}
golden dark 40 4.5
golden faint 130 4.5
golden faint-large 130 3
expect_golden pass dark
expect_golden fail faint
expect_golden pass faint-large

if ! "$check" >/dev/null 2>&1; then
  echo "FAIL the views as they stand: $("$check" 2>&1)" >&2
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "check-view-colours-test: $failures failed" >&2
  exit 1
fi
echo "check-view-colours-test: passed"
