#!/usr/bin/env bash
# The command-line program on a scene with the scripted model: what it
# prints, the pictures and the report, and clear refusals of bad input.
set -uo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
umask 022
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out" 2>/dev/null; exit 1; }
# Runs a command at a terminal (script(1) gives it one) with its output in
# $work/out, and answers its confirmations in turn: each answer is typed once
# its question shows and the half second in which a yes is not taken is past,
# since a confirmation takes only what is typed after it shows. An answer ^C
# is the Ctrl-C key, which the terminal turns into SIGINT.
atTerminal() {
    local answers="$1"
    shift
    local input="$work/input"
    rm -f "$input" "$work/out"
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
            if [ "$answer" = "^C" ]; then printf '\003'; else printf '%s\n' "$answer"; fi
        done
    ) >"$input" &
    local writer=$!
    script -qec "$(printf '%q ' "$@")" /dev/null <"$input" >"$work/out" 2>&1
    local status=$?
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f "$input"
    tr -d '\r' <"$work/out" >"$work/out.lines" && mv "$work/out.lines" "$work/out"
    return $status
}

# With no script for the request the scripted model is no model: the task
# fails with the sentence that says so, its look still pictured and reported.
"$program" "what does the document say" --scene editor --model scripted --shots "$work/shots" \
    --report "$work/report.jsonl" </dev/null >"$work/out" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "a request with no model to ask exits with 1, not $code"
grep -q '^Model: the scripted model' "$work/out" || fail "the model is named first"
grep -q '^Scene: editor' "$work/out" || fail "the scene is named"
grep -q '^You: what does the document say' "$work/out" || fail "the request is shown"
grep -q '^· observing' "$work/out" || fail "the phases are shown"
grep -q '^Lanternfly: I have no language model' "$work/out" || fail "the reply is shown with the assistant's name"
grep -q '^failed — 0 steps, .* 0 model calls$' "$work/out" ||
    fail "the closing line counts steps and model calls, once, and the task failed"
[ -s "$work/shots/shot-001.png" ] || fail "a picture of the screen is kept"
head -c 8 "$work/shots/shot-001.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "the picture is a PNG"
[ "$(wc -l <"$work/report.jsonl")" -eq 1 ] || fail "one report line per task"
grep -q '"text":"what does the document say"' "$work/report.jsonl" || fail "the report holds the request"
grep -q '"state":"failed"' "$work/report.jsonl" || fail "the report holds the outcome"
[ -s "$HOME/.local/share/Tovi/history.json" ] || fail "the history keeps the task"
# Only the person may read what the program keeps, whatever the umask.
for folder in "$HOME/.local/share/Tovi" "$HOME/.local/share/Tovi/Simulated home" \
    "$HOME/.local/share/Tovi/Simulated home/Documents"; do
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is made 0700, not $(stat -c %a "$folder")"
done
[ "$(stat -c %a "$HOME/.local/share/Tovi/history.json")" = 600 ] || fail "the history is made 0600"

# A history that cannot be kept is told to the person; the task's own result stays.
mkdir -p "$work/unkept/.local/share/Tovi/history.json"
HOME="$work/unkept" "$program" "volume up" --scene editor --model scripted </dev/null >"$work/out" 2>&1 ||
    fail "a task whose history is not kept exits with $?"
grep -q '^Lanternfly: this task is not kept in the history (history.json exists but cannot be read' "$work/out" ||
    fail "the person is told the history was not kept"
grep -q '^done — ' "$work/out" || fail "the task itself is still done"

# A script of the library: the model acts, each step is shown, pictured and reported.
"$program" "set the output volume to 80" --scene settings --model scripted --shots "$work/steps" --report "$work/steps.jsonl" \
    </dev/null >"$work/out" 2>&1 || fail "a scripted task exits with $?"
grep -q '^→ step 1: Set element 99 to "80"' "$work/out" || fail "each step is shown as it starts"
grep -q '^  failed (gate: allow): ' "$work/out" || fail "a failed step is shown with the gate's verdict"
grep -q '^  done (gate: allow): set “Output volume” (slider) to 80' "$work/out" || fail "the model's second try is shown"
grep -q '^done — 2 steps, .* 3 model calls' "$work/out" || fail "the closing line counts the steps"
grep -q '"firstLook":{"pictureBytes":[1-9][0-9]*,"screenTextBytes":[1-9]' "$work/steps.jsonl" ||
    fail "the report counts the first look's picture and screen text"
[ "$(find "$work/steps" -name 'shot-*.png' | wc -l)" -eq 3 ] || fail "a picture before the task and after each step"
for field in lookMS gateMS actMS settleMS modelMS screenTextBytes pictureBytes verdict result; do
    [ "$(grep -o "\"$field\":" "$work/steps.jsonl" | wc -l)" -ge 2 ] || fail "each step of the report has $field"
done
grep -q '"verdict":"allow"' "$work/steps.jsonl" || fail "the report holds the gate's verdicts"
grep -q '"result":"set “Output volume” (slider) to 80.0"' "$work/steps.jsonl" || fail "the report holds the results"
grep -q '"screenTextBytes":[1-9]' "$work/steps.jsonl" || fail "the screen text sent after a step is counted"

# Review puts every acting step to the person first (no terminal: each is
# declined); Guide does nothing and only explains.
mailRequest="write an email to ana@example.com saying the report is ready"
"$program" "$mailRequest" --scene mail --model scripted --autonomy review </dev/null >"$work/out" 2>&1 ||
    fail "a reviewed task exits with $?"
steps="$(grep -c '^→ step ' "$work/out")"
[ "$steps" -ge 4 ] || fail "the reviewed task tries its steps"
[ "$(grep -c '^? ' "$work/out")" -eq "$steps" ] || fail "Review asks once for each acting step"
[ "$(grep -c 'failed (gate: declined)' "$work/out")" -eq "$steps" ] || fail "each declined step is not done"
"$program" "$mailRequest" --scene mail --model scripted --autonomy guide </dev/null >"$work/out" 2>&1 ||
    fail "a guided task exits with $?"
grep -q 'failed (gate: denied): Guide is on. Nothing was performed.' "$work/out" || fail "Guide refuses acting"
! grep -q '^? ' "$work/out" || fail "Guide asks nothing"
# A payment declined (no terminal: taken as no) is never shown as made: the
# one reply shown is the sealed one, which says it did not pay.
"$program" "pay for my order with the card 4242 4242 4242 4242, expiring 12/29" --scene checkout --model scripted \
    --report "$work/pay.jsonl" </dev/null >"$work/out" 2>&1 || fail "a declined payment exits with $?"
grep -q 'failed (gate: declined)' "$work/out" || fail "the payment is declined"
[ "$(grep -c '^Lanternfly: ' "$work/out")" -eq 1 ] || fail "one reply is shown for the declined payment"
grep -q '^Lanternfly: .*did not pay: you did not say yes\.$' "$work/out" || fail "the reply owns up to the refusal"
! grep -q '^Lanternfly: I paid' "$work/out" || fail "the model's claim of the payment is shown as done"
grep -q '^done — 3 steps, 1 declined, ' "$work/out" || fail "the declined payment ends done, its no named"
# What the program keeps of it (the history, the audit log, the report) holds the card's last four digits only.
grep -q 'with the card •••• 4242, expiring 12/29' "$HOME/.local/share/Tovi/history.json" ||
    fail "the history keeps the request with the card's last four digits"
grep -q '"text":"pay for my order with the card •••• 4242, expiring 12/29"' "$work/pay.jsonl" ||
    fail "the report keeps the request with the card's last four digits"
! grep -rqE '4242[ -]?4242' "$HOME/.local/share/Tovi" "$work/pay.jsonl" || fail "a card number is kept whole"
# The same at a terminal, where the person answers no.
atTerminal "n" "$program" "pay for my order with the card 4242 4242 4242 4242, expiring 12/29" --scene checkout \
    --model scripted || fail "a payment declined at the terminal exits with $?"
[ "$(grep -c '^Lanternfly: ' "$work/out")" -eq 1 ] || fail "one reply is shown for the payment declined at the terminal"
grep -q '^Lanternfly: .*did not pay: you did not say yes\.$' "$work/out" || fail "the terminal's reply owns up to the no"
! grep -q '^Lanternfly: I paid' "$work/out" || fail "the terminal shows the model's claim of the payment"
[ "$(grep -o '\[y/N\]' "$work/out" | wc -l)" -eq 1 ] || fail "the payment's one question shows its cue once"
# Ctrl-C at that question: its closing words come before the task's closing
# line, and nothing after the question shows the cue again.
atTerminal "^C" "$program" "pay for my order with the card 4242 4242 4242 4242, expiring 12/29" --scene checkout \
    --model scripted
grep -q '^Stopping…$' "$work/out" || fail "Ctrl-C at a question stops the task"
noAnswer="$(grep -n '^  No answer: taken as no\.$' "$work/out" | cut -d: -f1)"
closing="$(grep -n '^stopped — ' "$work/out" | cut -d: -f1)"
[ -n "$noAnswer" ] && [ -n "$closing" ] && [ "$noAnswer" -lt "$closing" ] ||
    fail "the question's \"No answer: taken as no.\" comes before the closing line"
[ "$(grep -o '\[y/N\]' "$work/out" | wc -l)" -eq 1 ] || fail "a bare cue follows the lines after the question"
# The history keeps what was done, never what was typed.
"$program" "$mailRequest" --scene mail --model scripted </dev/null >"$work/out" 2>&1 || fail "the mail task exits with $?"
grep -q '^→ step 3: Type "The report is ready." into Message body' "$work/out" || fail "the task types the message"
grep -q "$mailRequest" "$HOME/.local/share/Tovi/history.json" || fail "the history keeps the request"
! grep -q 'The report is ready' "$HOME/.local/share/Tovi/history.json" || fail "the history keeps no typed text"

# A relative HOME is the working folder's: the report is saved to its file, and the reply says so only then.
mkdir -p "$work/relative-home"
(cd "$work" && HOME=relative-home "$program" "open TextEdit, add a line to the report and save it" --scene desktop \
    --model scripted </dev/null >"$work/out" 2>&1) || fail "the report task with a relative HOME exits with $?"
grep -q 'Signed off by Sam\.$' "$work/relative-home/.local/share/Tovi/Simulated home/Documents/Quarterly report.txt" ||
    fail "the report is saved under the relative HOME"
grep -q '^Lanternfly: .*and saved it\.$' "$work/out" || fail "the reply says the report is saved"

# A script given as a file must fit the scene.
printf 'scene: mail\nrequest: send it\nreply: Sent.\n' >"$work/mail.script"
"$program" --script "$work/mail.script" --scene mail </dev/null >"$work/out" 2>&1 || fail "a script file exits with $?"
grep -q '^Lanternfly: Sent.' "$work/out" || fail "the script's reply is shown"
grep -q '^You: send it' "$work/out" || fail "the script's request is the request"

printf 'scene: mail\nrequest: x\ncomputer:\n  {not json\n' >"$work/bad.script"
for bad in "--bogus" "--scene nowhere x" "--autonomy reckless x" "--model gpt9 x" "--scene" \
    "--script $work/mail.script" "--script $work/bad.script --scene mail" "--script $work/none --scene mail"; do
    # shellcheck disable=SC2086
    "$program" $bad </dev/null >"$work/out" 2>&1
    code=$?
    [ "$code" -eq 2 ] || fail "'$bad' exits with 2, not $code"
    grep -q '^lanternfly: ' "$work/out" || fail "'$bad' is answered with a sentence"
    ! grep -qi 'terminate\|exception\|Sanitizer' "$work/out" || fail "'$bad' ends cleanly"
done
grep -q 'line 4: an action is one JSON object' <("$program" --script "$work/bad.script" --scene mail 2>&1) ||
    fail "a script's bad line is named"

printf 'volume up\nvolume down\n' | "$program" --model scripted >"$work/out" 2>&1 ||
    fail "requests read from standard input exit with $?"
[ "$(grep -c '^You: ' "$work/out")" -eq 2 ] || fail "each line read is one task"
# Bytes of no character, given or typed, are shown as U+FFFD, never raw.
# (With no model to ask each task fails, exiting 1.)
"$program" $'what is \xff\xfe here' --model scripted </dev/null >"$work/out" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "a request of ill-formed bytes exits with $code"
printf 'hello \xc3 there\n' | "$program" --model scripted >>"$work/out" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "a typed line of ill-formed bytes exits with $code"
grep -q '^You: what is �� here$' "$work/out" || fail "the request's bytes are shown as U+FFFD"
grep -q '^You: hello � there$' "$work/out" || fail "the typed line's byte is shown as U+FFFD"
! LC_ALL=C grep -q $'[\xfe\xff]\|\xc3 ' "$work/out" || fail "an ill-formed byte reaches the terminal"

# Quick commands are answered by the reflex router, without the model.
"$program" "open safari" --scene browser --model scripted </dev/null >"$work/out" 2>&1 ||
    fail "a quick command exits with $?"
grep -q '^  done (gate: allow): switched to Safari' "$work/out" || fail "the quick command acts"
grep -q '^done — 1 step, .* 0 model calls$' "$work/out" || fail "a quick command asks no model"
# An app the desktop does not have is said to be missing, not a model.
"$program" "open safari" --scene editor --model scripted </dev/null >"$work/out" 2>&1 ||
    fail "opening a missing app exits with $?"
grep -q 'There is no app called “safari” on this desktop' "$work/out" || fail "a missing app is not said to be missing"
! grep -q 'ANTHROPIC_API_KEY' "$work/out" || fail "a missing app is told as a missing model"
# Typing in an app named last opens it first, and types only the text.
"$program" "type hello in TextEdit" --scene editor --model scripted </dev/null >"$work/out" 2>&1 ||
    fail "typing in a named app exits with $?"
grep -q '^→ step 1: Open TextEdit' "$work/out" || fail "the named app is not opened first"
grep -q '^  done (gate: allow): typed 5 characters' "$work/out" || fail "not only the text was typed"
grep -q '^done — 2 steps, .* 0 model calls$' "$work/out" || fail "typing in a named app asks a model"
"$program" "volume up" --scene editor --model scripted </dev/null >"$work/out" 2>&1 ||
    fail "a quick command exits with $?"
grep -q '^done — 1 step, .* 0 model calls$' "$work/out" || fail "the volume asks no model"
"$program" "Physician review: the chart" --scene chart --model scripted </dev/null >"$work/out" 2>&1 &&
    fail "a refused request exits with 0"
grep -q '^Lanternfly: Use Physician review followed by the condition, | and a supported review request.$' \
  "$work/out" || fail "a refusal is said"
# The review itself: each of its four chart steps is put to the person at a
# terminal (script(1) gives it one), who says yes.
review="Physician review: type 2 diabetes | Compare serial labs and prepare a results review task"
atTerminal "y y y y" "$program" "$review" --scene chart --model scripted ||
  fail "the physician review exits with $?"
grep -q '^Lanternfly: Verified two unsigned drafts. Review both before use. Nothing was sent or signed.$' "$work/out" ||
  fail "the physician review leaves two verified drafts"
# A research recipe reads the shipped literature index named by TOVI_PUBMED_INDEX, dated today in a copy.
index="$(dirname "$0")/../../../share/lanternfly/pubmed-demo.json"
sed "s/\"asOf\": \"[0-9-]*\"/\"asOf\": \"$(date -u +%F)\"/" "$index" >"$work/pubmed.json"
research="Find the latest research for this disease from PubMed and draft an EHR update"
TOVI_PUBMED_INDEX="$work/pubmed.json" atTerminal "y y y y" "$program" "$research" --scene chart-research \
  --model scripted || fail "the research review exits with $?"
# A step may follow its question's "[y/N] " on that line.
grep -q '\(^\|\[y/N\] \)→ step 4: Type [0-9]* chars into Handoff draft' "$work/out" ||
  fail "the research review types the handoff"
grep -q '^Lanternfly: Verified two unsigned drafts. Review both before use. Nothing was sent or signed.$' "$work/out" ||
  fail "the research review leaves two verified drafts"

# Chart drafting: the scripted model plans, the chart gets both drafts. In
# Review each of the six chart steps is put to the person, who declines the
# second draft.
drafting="Please draft an unsigned chart note and a patient email, do not sign or send"
"$program" "$drafting" --scene chart-drafting --model scripted </dev/null >"$work/out" 2>&1 ||
  fail "chart drafting exits with $?"
grep -q '^Lanternfly: Both drafts are in the chart. Review the facts and wording before use. Nothing was signed or sent.$' \
  "$work/out" || fail "chart drafting leaves both drafts"
grep -q '^done — 6 steps, .* 4 model calls$' "$work/out" || fail "four sections opened, two drafts typed, four questions"
atTerminal "y y y y y n" "$program" "$drafting" --scene chart-drafting --model scripted --autonomy review
grep -q '^Lanternfly: Drafting stopped. Inspect the partial drafts before retrying.$' "$work/out" ||
  fail "a declined second draft names the partial drafts"

# The stored settings' model, named as the factory names it.
"$program" "hello" --model settings </dev/null >"$work/out" 2>&1 || true
grep -q '^Model: Your server · qwen4-35b-a3b$' "$work/out" || fail "no stored settings give the default model"
mkdir -p "$HOME/.config/lanternfly"
printf '{"provider": {"string": "demo"}}\n' >"$HOME/.config/lanternfly/com.lanternfly.app.json"
"$program" "hello" --model settings </dev/null >"$work/out" 2>&1 || fail "the demo model of the settings exits with $?"
grep -q '^Model: Demo model$' "$work/out" || fail "the stored provider is the model used"
grep -q '^Lanternfly: This is the demo model' "$work/out" || fail "the demo model answers"
# Ctrl-C while that model's task waits stops the task, which is kept: the
# threads started while the model is picked leave SIGINT to the watcher.
rm -f "$HOME/.local/share/Tovi/history.json"
"$program" "hello" --model settings </dev/null >"$work/out" 2>&1 &
running=$!
for _ in $(seq 1000); do
    grep -q '^→ step 1: Wait' "$work/out" && break
    kill -0 "$running" 2>/dev/null || break
    sleep 0.01
done
kill -INT "$running" 2>/dev/null
wait "$running"
code=$?
[ "$code" -eq 1 ] || fail "a task stopped by Ctrl-C exits with 1, not $code"
grep -q '^Stopping…$' "$work/out" || fail "Ctrl-C under the settings' model stops the task"
grep -q '^stopped — ' "$work/out" || fail "the stopped task is reported"
grep -q '"state": *"stopped"' "$HOME/.local/share/Tovi/history.json" || fail "the history keeps the stopped task"

# The tour's scratch folder is a new one of its own: a link planted at the
# name a tour could once be given (its pid) is never followed.
mkdir -p "$work/tmp" "$work/elsewhere"
(
    ln -s "$work/elsewhere" "$work/tmp/lanternfly-tour-$BASHPID"
    TMPDIR="$work/tmp" exec "$program" --tour
) >"$work/out" 2>&1 || fail "the tour exits with $?"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the tour wrote through a link it found"
[ "$(find "$work/tmp" -mindepth 1 -not -type l | wc -l)" -eq 0 ] || fail "the tour leaves no scratch folder"
[ "$(grep -c '^── [0-9] of ' "$work/out")" -ge 4 ] || fail "the tour says what each stop shows"
grep -q 'the tour answers: y' "$work/out" || fail "the tour answers the confirmation"
grep -q 'gate: denied' "$work/out" || fail "the tour shows the never-list's refusal"
! grep -q '^failed —' "$work/out" || fail "every stop of the tour ends"

"$program" --help | grep -q -- '--list-scenes' || fail "--help names every option"
"$program" --help | grep -q -- '--script FILE' || fail "--help names the script option"
"$program" --list-scenes | grep -qx 'editor' || fail "--list-scenes lists the scenes"
"$program" --list-scenes | grep -qx '  "copy the whole report"' || fail "--list-scenes lists the scripted requests"
"$program" --help | grep -q -- '--desktop D' || fail "--help names the desktop option"

# This machine's own desktop, or one sentence of what it lacks and exit 2:
# never the practice desktop in its place.
code=0
env -u DISPLAY "$program" "hello" --desktop this --model scripted </dev/null >"$work/out" 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "--desktop this without a display exits with 2, not $code"
grep -qx 'lanternfly: There is no X display to work on (DISPLAY is not set): run this from a terminal on your desktop, or start a display first and set DISPLAY to it.' \
    "$work/out" || fail "--desktop this without a display says what is missing and how to start it"
! grep -q '^Scene:\|^Model:' "$work/out" || fail "--desktop this without a display starts nothing"
code=0
DISPLAY=:65000 "$program" "hello" --desktop this </dev/null >"$work/out" 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "--desktop this on a display that cannot be reached exits with 2, not $code"
grep -q '^lanternfly: The X display :65000 cannot be reached' "$work/out" || fail "the display is named"
for bad in "--desktop mac" "--desktop this --scene editor" "--desktop this --tour"; do
    code=0
    # shellcheck disable=SC2086
    "$program" $bad </dev/null >"$work/out" 2>&1 || code=$?
    [ "$code" -eq 2 ] || fail "$bad exits with 2, not $code"
done
printf 'desktop: this\nrequest: hello\nreply: Hi.\n' >"$work/here.script"
code=0
"$program" --script "$work/here.script" </dev/null >"$work/out" 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "a script for this desktop on the practice desktop exits with 2, not $code"
grep -q "^lanternfly: the script is for this machine's desktop (give --desktop this)" "$work/out" ||
    fail "a script for this desktop is refused on the practice desktop"
echo "lanternfly program: all checks passed"
