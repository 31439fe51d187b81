#!/usr/bin/env bash
# scripts/check-view-colours against planted views: each spelt colour is
# found (and named by file and line), the theme's names and "transparent"
# pass, comments are not read; a faint text or a faint control's edge in a
# planted golden is found, a dark one passes; and the views and goldens as
# they stand pass.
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

# A 40 x 20 golden on white with, in grey INK, a line of text across its
# middle (`text`) or the 1 px edge of the box 8,4 24 x 12 (`edge`).
picture() {  # picture PATH text|edge INK_GREY
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, kind, ink = sys.argv[1], sys.argv[2], int(sys.argv[3])
def inked(x, y):
    if kind == "text":
        return 8 <= y <= 11 and 4 <= x < 36
    return 8 <= x < 32 and 4 <= y < 16 and (x in (8, 31) or y in (4, 15))
rows = b""
for y in range(20):
    row = b"".join(bytes((ink, ink, ink, 255) if inked(x, y) else (255, 255, 255, 255)) for x in range(40))
    rows += b"\0" + row
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 40, 20, 8, 6, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
}
# A dark and a faint text (the faint one measured below 4.5:1, and passing
# where 3:1 is asked), a field's dark and faint edge (below 3:1).
golden() {  # golden NAME INK_GREY NEEDS
  mkdir -p "$work/$1"
  picture "$work/$1/$1.png" text "$2"
  printf '# boxes\n0\t0\t40\t20\t%s\tSome words\n' "$3" >"$work/$1/$1.texts"
}
edged() {  # edged NAME INK_GREY
  mkdir -p "$work/$1"
  picture "$work/$1/$1.png" edge "$2"
  printf '# edges\n8\t4\t24\t12\tfield\tSome words\n' >"$work/$1/$1.controls"
}
expect_golden() {  # expect_golden pass|fail NAME LIST
  local rc=0 out
  out="$("$check" --goldens "$work/$2" 2>&1)" || rc=$?
  if [ "$1" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL golden $2: a clear one was refused: $out" >&2
    failures=$((failures + 1))
  elif [ "$1" = fail ] && { [ "$rc" -eq 0 ] || ! grep -q "$2.$3:2: .*Some words" <<<"$out"; }; then
    echo "FAIL golden $2: a faint one passed (rc $rc): $out" >&2
    failures=$((failures + 1))
  fi
}
golden dark 40 4.5
golden faint 130 4.5
golden faint-large 130 3
edged dark-edge 110
edged faint-edge 190
expect_golden pass dark texts
expect_golden fail faint texts
expect_golden pass faint-large texts
expect_golden pass dark-edge controls
expect_golden fail faint-edge controls

if ! "$check" >/dev/null 2>&1; then
  echo "FAIL the views as they stand: $("$check" 2>&1)" >&2
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "check-view-colours-test: $failures failed" >&2
  exit 1
fi
echo "check-view-colours-test: passed"
