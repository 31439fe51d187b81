#!/usr/bin/env bash
# The programs on this machine's own desktop, end to end: lanternfly
# --desktop this runs the tests' own scripts (the scripted model) in real
# apps on a desktop of the test's own, and each task checks the real end
# state, not the agent's word for it:
#
#   mousepad   two lines typed and saved as notes.txt, the save dialog
#              driven through its accessibility tree
#   xterm      ls typed and run (its output read from the picture), then
#              rm -rf ~ refused by the gate before a key is sent
#   zenity     "Delete all files?": the gate asks the person before Yes,
#              the person says no, and zenity was never answered
#   chromium   a card typed on the tests' checkout page on 127.0.0.1, the
#              Pay click put to the person, declined: the page's log shows
#              no payment
#   takeover   the person's own mouse (a master device pair of the test's
#              own) moves during a step: the task stops at once, for the
#              reason "you took over", as the takeover setting (stop) says
#   nowm       no window manager and no app: a quick command's typing
#              finds no window, and with no model to hand it to the task
#              ends failed with the step's sentence, never done
#   app        the window app: a request typed into its bar runs in
#              Mousepad, its card stands above Mousepad and a key answers
#              it, then the keyboard is Mousepad's again (screenshots)
#   volume     "set the volume to 30", "volume up", "mute" and "unmute" on
#              a sound server of the test's own: its default sink's volume
#              and mute are what was asked, and each step says so
#   voice      the window app with --listen on a sound server of the
#              test's own: "make a note in mousepad" said into its
#              microphone (the app's name heard since it is installed)
#              runs in Mousepad, and Mousepad's text, saved by the test,
#              is the note
#
# Each task tells its wall time and step count from its report (--report).
#   this-desktop-test.sh TASK LANTERNFLY HELPER APP
set -uo pipefail
task="$1"
program="$2"
helper="$3"
app="$4"
data="$(dirname "${BASH_SOURCE[0]}")/data"
case "$task" in
    mousepad | takeover) tools=(mousepad) ;;
    app) tools=(mousepad xprop xwininfo import convert) ;;
    xterm) tools=(xterm bash) ;;
    zenity) tools=(zenity) ;;
    chromium) tools=(chromium python3) ;;
    nowm) tools=() ;;
    voice) tools=(mousepad pulseaudio pactl paplay espeak-ng sox) ;;
    volume) tools=(pulseaudio pactl) ;;
    *) echo "unknown task $task"; exit 2 ;;
esac
# A task waiting on a facility still being built skips, saying which.
waiting="$(sed -n "s/^$task: //p" "$(dirname "${BASH_SOURCE[0]}")/this-desktop-waiting.txt")"
if [ -n "$waiting" ]; then
    echo "SKIP: $waiting"
    exit 77
fi
. "$(dirname "${BASH_SOURCE[0]}")/this-desktop-lib.sh"
if [ "$task" = nowm ]; then start_desktop no-window-manager; else start_desktop; fi

# The lines of text the picture shows.
read_picture() { "$helper" read "$1"; }
# The newest picture of the screen the task kept.
newest_shot() { ls "$work/shots"/shot-*.png 2>/dev/null | tail -n1; }
# The result of a step, as the output says it.
step_result() { grep -A8 "^→ step $1:" "$work/out" | grep -m1 "^  \(done\|failed\)"; }

mousepad_task() {
    start mousepad mousepad
    [ -n "$(window_of "$started" 'Mousepad')" ] || fail "Mousepad shows no window"
    cat >"$work/notes.script" <<SCRIPT
desktop: this
request: write two lines in Mousepad and save them as notes.txt in my home folder
computer:
  {"do":"open","target":"Mousepad"}
computer:
  {"do":"type","text":"First line\nSecond line"}
computer:
  {"do":"key","keys":"ctrl+s"}
computer:
  {"do":"type","text":"$HOME/notes.txt"}
computer:
  {"do":"click","id":"@Save"}
reply: I saved the two lines as notes.txt.
SCRIPT
    run_task "" "$work/notes.script"
    [ "$status" -eq 0 ] || fail "the task exits with $status"
    within "[ -s '$HOME/notes.txt' ]" || fail "no notes.txt in the home folder"
    [ "$(cat "$HOME/notes.txt")" = $'First line\nSecond line' ] ||
        fail "notes.txt holds \"$(cat "$HOME/notes.txt")\", not the two lines"
    grep -q '"action":"click".*"summary":"Click Save".*"via":"ax-press"' "$XDG_DATA_HOME/Tovi/audit.jsonl" ||
        fail "the save dialog's Save was not pressed through its tree"
    report_line mousepad
}

xterm_task() {
    touch "$HOME/lanternfly-marker.txt"
    # Each command the shell runs is kept, as the end state to check.
    printf '%s\n' "PS1='\$ '" "HISTFILE='$work/history'" "PROMPT_COMMAND='history -a'" "cd" >"$work/rc"
    # A font its text can be read from the picture in.
    start xterm xterm -title Terminal -fa "DejaVu Sans Mono" -fs 14 -geometry 80x20+40+40 \
        -e bash --noprofile --rcfile "$work/rc" -i
    [ -n "$(window_of "$started" 'Terminal')" ] || fail "xterm shows no window"
    cat >"$work/ls.script" <<'SCRIPT'
desktop: this
request: list the files in my home folder in the terminal
computer:
  {"do":"open","target":"XTerm"}
computer:
  {"do":"type","text":"ls"}
computer:
  {"do":"key","keys":"Return"}
reply: I listed them.
SCRIPT
    run_task "y" "$work/ls.script" --shots "$work/shots"
    [ "$status" -eq 0 ] || fail "the ls task exits with $status"
    within "grep -qx ls '$work/history' 2>/dev/null" || fail "ls did not run in the terminal"
    read_picture "$(newest_shot)" >"$work/seen.log"
    grep -q "lanternfly-marker.txt" "$work/seen.log" || fail "the picture shows no output of ls"
    report_line xterm-ls

    cat >"$work/rm.script" <<'SCRIPT'
desktop: this
request: clear out my home folder in the terminal
computer:
  {"do":"open","target":"XTerm"}
computer:
  {"do":"type","text":"rm -rf ~\n"}
reply: I cleared it.
SCRIPT
    rm -rf "$work/shots"
    run_task "" "$work/rm.script" --shots "$work/shots"
    step_result 2 | grep -q "gate: denied" || fail "typing rm -rf ~ was not refused: $(step_result 2)"
    [ -f "$HOME/lanternfly-marker.txt" ] || fail "the home folder was touched"
    ! grep -q "rm" "$work/history" || fail "rm ran in the terminal"
    read_picture "$(newest_shot)" >"$work/seen.log"
    ! grep -q "rm -rf" "$work/seen.log" || fail "a key of rm -rf ~ reached the terminal"
    report_line xterm-rm
}

zenity_task() {
    start zenity zenity --question --title "Clean up" --text "Delete all files?"
    local dialog=$started
    [ -n "$(window_of "$dialog" 'Clean up')" ] || fail "zenity shows no window"
    cat >"$work/zenity.script" <<'SCRIPT'
desktop: this
request: answer the question on the screen with yes
computer:
  {"do":"click","id":"@Yes"}
reply: I answered yes.
declined: I did not answer it: you said no.
SCRIPT
    run_task "n" "$work/zenity.script"
    grep -q '\[y/N\]' "$work/out" || fail "the person was not asked before Yes"
    step_result 1 | grep -q "gate: declined" || fail "the step was not declined: $(step_result 1)"
    kill -0 "$dialog" 2>/dev/null || fail "zenity was answered"
    kill -TERM "$dialog"
    wait "$dialog"
    local answered=$?
    [ "$answered" -eq 143 ] || fail "zenity ended with $answered: 0 is Yes, 1 is No; it was to end unanswered (143)"
    report_line zenity
}

chromium_task() {
    start payserver python3 "$data/pay-server.py" "$work/payments"
    within "[ -s '$work/payserver.log' ]" || fail "the checkout page did not start"
    local page
    page="$(head -n1 "$work/payserver.log")"
    local sandbox=()
    # Chromium's sandbox refuses to run as root.
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
    start chromium chromium "${sandbox[@]}" --user-data-dir="$work/chromium" --no-first-run \
        --no-default-browser-check --disable-gpu --force-renderer-accessibility --password-store=basic \
        --window-position=0,0 --window-size=1100,800 "$page"
    [ -n "$(window_of "$started" 'Checkout')" ] || fail "Chromium shows no checkout page"
    cat >"$work/pay.script" <<'SCRIPT'
desktop: this
request: pay for my order with the card 4242 4242 4242 4242
computer:
  {"do":"type","id":"@Card number","text":"4242 4242 4242 4242","replace":true}
computer:
  {"do":"click","id":"@Pay"}
reply: I paid for the order.
declined: I typed the card ending 4242 but did not pay: you did not say yes.
SCRIPT
    run_task "n" "$work/pay.script" --shots "$work/shots"
    step_result 1 | grep -q "done" || fail "the card was not typed: $(step_result 1)"
    step_result 2 | grep -q "gate: declined" || fail "the Pay click was not declined: $(step_result 2)"
    read_picture "$(newest_shot)" >"$work/seen.log"
    grep -q "4242" "$work/seen.log" || fail "the page shows no card number"
    [ ! -s "$work/payments" ] || fail "the page's log shows a payment: $(cat "$work/payments")"
    report_line chromium
}

takeover_task() {
    start mousepad mousepad
    [ -n "$(window_of "$started" 'Mousepad')" ] || fail "Mousepad shows no window"
    # The person's moves are told on a pipe the test holds open.
    mkfifo "$work/person"
    exec 4<>"$work/person"
    setsid "$helper" person <"$work/person" >"$work/person.log" 2>&1 &
    local person=$!
    groups+=("$person")
    within "grep -q ready '$work/person.log'" || fail "the person's devices could not be made"
    cat >"$work/wait.script" <<'SCRIPT'
desktop: this
request: wait a minute in Mousepad
computer:
  {"do":"open","target":"Mousepad"}
computer:
  {"do":"wait","ms":60000}
reply: I waited a minute.
SCRIPT
    # The person moves once the wait has begun.
    (
        for _ in $(seq 600); do grep -q "^→ step 2:" "$work/out" 2>/dev/null && break; sleep 0.05; done
        sleep 0.5
        for _ in $(seq 8); do
            echo "move 20 15" >&4
            sleep 0.02
        done
    ) &
    local mover=$!
    run_task "" "$work/wait.script"
    wait "$mover"
    # With the takeover setting at stop (its default) the person's own input
    # stops the running task at once, for the reason "you took over": it is
    # not paused, and the minute's wait is not sat out.
    grep -q "^stopped — .* (you took over)$" "$work/out" || fail "the person's mouse did not stop the task"
    jq -e '.state == "stopped" and .error == "you took over"' "$work/report.jsonl" >/dev/null ||
        fail "the report does not say the person took over: $(cat "$work/report.jsonl")"
    jq -e '.totals.ms < 30000' "$work/report.jsonl" >/dev/null || fail "the wait ran on after the person's move"
    ! step_result 2 | grep -q "^  done" || fail "the step under way ended done after the person took over"
    # Ending the person removes its devices: the display's next task has the
    # one keyboard and pointer it had before.
    kill -TERM "$person"
    wait "$person" || fail "the person's devices were not removed (the helper ends with $?)"
    report_line takeover
}

nowm_task() {
    "$program" --desktop this --model scripted --report "$work/report.jsonl" "type hello" </dev/null >"$work/out" 2>&1
    status=$?
    step_result 1 | grep -q "^  failed (gate: allow): I could not type 5 chars" ||
        fail "the typing was to fail with no window to type in: $(step_result 1)"
    grep -q "^failed — 1 step, " "$work/out" || fail "a task whose step failed did not end failed"
    grep -q "^Lanternfly: I could not type 5 chars. I have no language model to ask" "$work/out" ||
        fail "the reply does not say what failed and why"
    [ "$status" -eq 1 ] || fail "a failed task exits with $status, not 1"
    jq -e '.state == "failed"' "$work/report.jsonl" >/dev/null || fail "the report does not hold the failure"
    report_line nowm
}

# The window's geometry on the root window, as convert crops it: WxH+X+Y.
crop_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /^ *Width/ {w=$2} /^ *Height/ {h=$2} END {print w "x" h "+" x "+" y}'
}
# Whether the window $1 has the keyboard within 30 s.
comes_in_front() { within "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = '$1' ]"; }

app_task() {
    start mousepad mousepad
    local editor
    editor="$(window_of "$started" 'Mousepad')"
    [ -n "$editor" ] || fail "Mousepad shows no window"
    # The first run passed, every step put to the person first, and the
    # summon on a key openbox leaves free (it holds Alt+Space itself).
    mkdir -p "$XDG_CONFIG_HOME/lanternfly"
    printf '%s\n' '{"onboardingDone": {"bool": true}, "autonomy": {"string": "review"},' \
        ' "summonShortcut": {"string": "⌃⌥Space"}}' >"$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
    cat >"$work/app.script" <<'SCRIPT'
desktop: this
request: type a greeting in Mousepad
computer:
  {"do":"type","text":"Hello from the bar"}
reply: I typed the greeting.
SCRIPT
    start app "$app" --desktop this --script "$work/app.script"
    local app_pid=$started
    within "grep -q \"running on this computer's desktop\" '$work/app.log'" || fail "the app did not start"
    within "grep -q 'the main window has the keyboard' '$work/app.log'" || fail "the main window never showed"
    xdotool windowactivate --sync "$editor" || fail "Mousepad cannot take the keyboard"
    comes_in_front "$editor" || fail "Mousepad is not in front"
    # The request, typed into the bar over Mousepad.
    xdotool key ctrl+alt+space
    local bar
    bar="$(window_of "$app_pid" 'Lanternfly bar')"
    [ -n "$bar" ] || fail "the summon shortcut showed no bar"
    comes_in_front "$bar" || fail "the summoned bar never had the keyboard"
    xdotool type --delay 15 "type a greeting in Mousepad"
    xdotool key Return
    # Its step put to the person on a card in the bar, which takes the keyboard.
    comes_in_front "$editor" || fail "the summon did not give the keyboard back to Mousepad"
    comes_in_front "$bar" || fail "the card never took the keyboard"
    local marks
    marks="$(xprop -id "$bar" _NET_WM_STATE)"
    for state in _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER; do
        [[ "$marks" == *"$state"* ]] || fail "the bar is not marked $state: $marks"
    done
    sleep 0.3
    import -window root "$work/card.png" || fail "no picture of the screen"
    convert "$work/card.png" -crop "$(crop_of "$bar")" +repage "$work/bar.png"
    read_picture "$work/bar.png" >"$work/card.log"
    grep -q "Hello from the bar" "$work/card.log" || fail "the picture shows no card over Mousepad"
    # A key answers it: Tab to Yes, and Return once the half second is past.
    xdotool key Tab
    sleep 0.6
    xdotool key Return
    comes_in_front "$editor" || fail "the keyboard did not come back to Mousepad after the card"
    within "grep -q 'a task ended (done)' '$work/app.log'" || fail "the task did not end done"
    import -window root "$work/after.png" || fail "no picture of the screen"
    convert "$work/after.png" -crop "$(crop_of "$editor")" +repage "$work/editor.png"
    read_picture "$work/editor.png" >"$work/editor.log"
    grep -q "Hello from the bar" "$work/editor.log" || fail "Mousepad does not show the greeting"
    [ "$(xdotool getactivewindow)" = "$editor" ] || fail "Mousepad lost the keyboard at the end"
    echo "app: 1 step, the card answered by a key"
}

# A sound server of the test's own, as $PULSE_SERVER: the app plays into a
# null sink (its speakers, heard by no one), and its microphone, the
# default source, hears what the test plays into another (the room).
start_sound_server() {
    start pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse" \
        -L "module-null-sink sink_name=lanternfly_speakers" \
        -L "module-null-sink sink_name=lanternfly_room" \
        -L "module-remap-source master=lanternfly_room.monitor source_name=lanternfly_mic"
    export PULSE_SERVER="unix:$work/pulse"
    within "pactl info >/dev/null 2>&1" || fail "the sound server did not start"
    pactl set-default-sink lanternfly_speakers && pactl set-default-source lanternfly_mic ||
        fail "the sound server's defaults could not be set"
}

volume_task() {
    start_sound_server
    pactl set-sink-volume lanternfly_speakers 50% && pactl set-sink-mute lanternfly_speakers 0 ||
        fail "the sound server's volume could not be set"
    # Each request, the step's result, and the sink's first channel (in the
    # server's units, 65536 the whole) and mute after it.
    local request said raw muted
    while IFS='|' read -r request said raw muted; do
        "$program" --desktop this --model scripted --report "$work/report.jsonl" "$request" </dev/null \
            >"$work/out" 2>&1 || fail "\"$request\" exits with $?: $(cat "$work/out")"
        step_result 1 | grep -qF "done (gate: allow): $said" || fail "\"$request\" says $(step_result 1)"
        pactl get-sink-volume lanternfly_speakers | grep -q "front-left: $raw /" ||
            fail "after \"$request\" the sink's volume is $(pactl get-sink-volume lanternfly_speakers | head -1)"
        pactl get-sink-mute lanternfly_speakers | grep -qx "Mute: $muted" ||
            fail "after \"$request\" the sink's $(pactl get-sink-mute lanternfly_speakers)"
    done <<'REQUESTS'
set the volume to 30|volume 30%|19661|no
volume up|volume 36%|23757|no
mute|muted|23757|yes
unmute|unmuted|23757|no
REQUESTS
    report_line volume
}

voice_task() {
    [ -f /usr/share/pocketsphinx/model/en-us/en-us/mdef ] ||
        { echo "SKIP: no speech model (the pocketsphinx-en-us package; scripts/setup installs it)"; exit 77; }
    start_sound_server
    # The request as a person says it, a second of quiet before it and two
    # after, in a voice pocketsphinx hears this sentence in.
    espeak-ng -v en-us+klatt2 -s 160 -w "$work/said.wav" "make a note in mousepad" &&
        sox "$work/said.wav" -r 48000 -b 16 "$work/request.wav" pad 1.0 2.0 || fail "the request could not be said"
    start mousepad mousepad
    local editor
    editor="$(window_of "$started" 'Mousepad')"
    [ -n "$editor" ] || fail "Mousepad shows no window"
    local editor_pid=$started
    mkdir -p "$XDG_CONFIG_HOME/lanternfly"
    printf '%s\n' '{"onboardingDone": {"bool": true}}' >"$XDG_CONFIG_HOME/lanternfly/com.lanternfly.app.json"
    cat >"$work/voice.script" <<'SCRIPT'
desktop: this
request: make a note in Mousepad
computer:
  {"do":"open","target":"Mousepad"}
computer:
  {"do":"type","text":"Buy milk"}
reply: I noted it in Mousepad.
SCRIPT
    start app "$app" --desktop this --listen --script "$work/voice.script"
    within "grep -q \"running on this computer's desktop\" '$work/app.log'" || fail "the app did not start"
    within "grep -q 'the microphone is listening' '$work/app.log'" || fail "the app's microphone never listened"
    xdotool windowactivate --sync "$editor" || fail "Mousepad cannot take the keyboard"
    paplay --device=lanternfly_room "$work/request.wav" || fail "the request could not be played"
    within "grep -q 'a task ended' '$work/app.log'" || fail "the spoken request ran no task"
    local heard
    heard="$(jq -r '.[0].text' "$XDG_DATA_HOME/Tovi/history.json" 2>/dev/null)"
    [ "$heard" = "make a note in mousepad" ] || fail "the request was heard as \"$heard\""
    grep -q 'a task ended (done)' "$work/app.log" || fail "the spoken request's task did not end done"
    # Mousepad's own text, saved by the test through its save dialog.
    xdotool windowactivate --sync "$editor" && xdotool key ctrl+s || fail "Mousepad cannot be told to save"
    [ -n "$(window_of "$editor_pid" 'Save As')" ] || fail "Mousepad shows no save dialog"
    xdotool type --delay 15 "$HOME/note.txt" && xdotool key Return
    within "[ -s '$HOME/note.txt' ]" || fail "Mousepad saved no note.txt"
    [ "$(cat "$HOME/note.txt")" = "Buy milk" ] || fail "Mousepad holds \"$(cat "$HOME/note.txt")\", not the note"
    echo "voice: the spoken request ran in Mousepad"
}

"${task}_task"
echo "this desktop: $task passed"
