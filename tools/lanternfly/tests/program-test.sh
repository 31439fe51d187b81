#!/usr/bin/env bash
# The command-line program on a scene with the scripted model: what it
# prints, the pictures and the report, and clear refusals of bad input.
set -uo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out" 2>/dev/null; exit 1; }

"$program" "what does the document say" --scene editor --model scripted --shots "$work/shots" \
    --report "$work/report.jsonl" </dev/null >"$work/out" 2>&1 || fail "a scripted request exits with $?"
grep -q '^Model: the scripted model' "$work/out" || fail "the model is named first"
grep -q '^Scene: editor' "$work/out" || fail "the scene is named"
grep -q '^You: what does the document say' "$work/out" || fail "the request is shown"
grep -q '^· observing' "$work/out" || fail "the phases are shown"
grep -q '^Lanternfly: I have no language model' "$work/out" || fail "the reply is shown with the assistant's name"
grep -q '^done — 0 steps, .* 1 model calls' "$work/out" || fail "the closing line counts steps and model calls"
[ -s "$work/shots/shot-001.png" ] || fail "a picture of the screen is kept"
head -c 8 "$work/shots/shot-001.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "the picture is a PNG"
[ "$(wc -l <"$work/report.jsonl")" -eq 1 ] || fail "one report line per task"
grep -q '"text":"what does the document say"' "$work/report.jsonl" || fail "the report holds the request"
grep -q '"state":"done"' "$work/report.jsonl" || fail "the report holds the outcome"
[ -s "$HOME/.local/share/Tovi/history.json" ] || fail "the history keeps the task"

printf 'first question\nsecond question\n' | "$program" --model scripted >"$work/out" 2>&1 ||
    fail "requests read from standard input exit with $?"
[ "$(grep -c '^You: ' "$work/out")" -eq 2 ] || fail "each line read is one task"

for bad in "--bogus" "--scene nowhere x" "--autonomy reckless x" "--model gpt9 x" "--scene"; do
    # shellcheck disable=SC2086
    "$program" $bad </dev/null >"$work/out" 2>&1
    code=$?
    [ "$code" -eq 2 ] || fail "'$bad' exits with 2, not $code"
    grep -q '^lanternfly: ' "$work/out" || fail "'$bad' is answered with a sentence"
    ! grep -qi 'terminate\|exception\|Sanitizer' "$work/out" || fail "'$bad' ends cleanly"
done
"$program" --help | grep -q -- '--list-scenes' || fail "--help names every option"
"$program" --list-scenes | grep -qx 'editor' || fail "--list-scenes lists the scenes"
echo "lanternfly program: all checks passed"
