#!/bin/bash
# Whole screens of real programs under Xvfb: GTK and Qt programs and
# terminals, several at once, in light and dark themes, at scale 1 and 2,
# each showing text of this folder's text/ or given here. For each desktop
# NAME it writes OUT/NAME.png (the whole screen) and OUT/NAME.txt: "scale
# N", then for each program's window "area X Y W H" (points) followed by
# the lines of words the program shows there.
#
#   make-desktops.sh OUT [NAME...]     the desktops whose names start so
#                                      (every one when no name is given)
#
# The desktops are made side by side, each on a display of its own. Exits
# 77 when Xvfb or one of the programs is missing (Debian: xvfb xdotool
# imagemagick xterm xfonts-base zenity mousepad featherpad qt5ct dbus-x11).
set -u
here=$(cd "$(dirname "$0")" && pwd)
text=$here/text
out=${1:?usage: make-desktops.sh OUT [NAME...]}
shift
for program in Xvfb xdotool import xterm zenity mousepad featherpad dbus-launch; do
    if ! command -v "$program" >/dev/null; then
        echo "make-desktops: $program is not installed" >&2
        exit 77
    fi
done
[ -d /usr/share/qt5ct ] || { echo "make-desktops: qt5ct is not installed" >&2; exit 77; }
mkdir -p "$out"

# --- One desktop -------------------------------------------------------------
# Inside a desktop's subshell: $name, $scale, $theme, $work, $truth.

# start NAME WIDTH HEIGHT SCALE THEME: a display of WIDTH x HEIGHT points at
# SCALE pixels a point, with the theme (light or dark) set for GTK and Qt.
start() {
    name=$1 scale=$4 theme=$5
    work=$(mktemp -d)
    truth=$work/truth.txt
    : >"$work/programs.log"
    echo "scale $scale" >"$truth"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
    mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_CONFIG_HOME/qt5ct" "$XDG_CONFIG_HOME/featherpad" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    local dark=0 palette=airy.conf
    [ "$theme" = dark ] && dark=1 palette=darker.conf
    printf '[Settings]\ngtk-font-name=DejaVu Sans 10\ngtk-cursor-blink=false\ngtk-application-prefer-dark-theme=%s\n' \
        "$dark" >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
    printf '[Appearance]\ncolor_scheme_path=/usr/share/qt5ct/colors/%s\ncustom_palette=true\nstyle=Fusion\n[Fonts]\ngeneral="DejaVu Sans,10,-1,5,50,0,0,0,0,0"\n[Interface]\ncursor_flash_time=0\n' \
        "$palette" >"$XDG_CONFIG_HOME/qt5ct/qt5ct.conf"
    export LANG=C.UTF-8 NO_AT_BRIDGE=1 QT_ACCESSIBILITY=0 QT_QPA_PLATFORMTHEME=qt5ct
    export GDK_SCALE=$scale QT_SCALE_FACTOR=$scale QT_AUTO_SCREEN_SCALE_FACTOR=0
    if [ "$theme" = dark ]; then export GTK_THEME=Adwaita:dark; else export GTK_THEME=Adwaita; fi
    local px=$(($2 * scale)) py=$(($3 * scale))
    # The server must not reset when its last client leaves: the check here
    # that it answers would otherwise leave the first program a display that
    # is starting again.
    Xvfb -displayfd 7 -screen 0 "${px}x${py}x24" -nolisten tcp -noreset 7>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    local started=$SECONDS
    until [ -s "$work/display" ] && DISPLAY=:$(head -n1 "$work/display") xdotool getdisplaygeometry >/dev/null 2>&1; do
        if ! kill -0 "$xvfb" 2>/dev/null || ((SECONDS - started > 60)); then
            echo "make-desktops: $name: Xvfb did not start" >&2
            cat "$work/xvfb.log" >&2
            kill "$xvfb" 2>/dev/null
            rm -rf "$work"
            exit 1
        fi
        sleep 0.05
    done
    export DISPLAY=:$(head -n1 "$work/display")
    eval "$(dbus-launch --sh-syntax)" >/dev/null
    pids=()
    trap finish EXIT
}

# finish: the desktop's programs, bus and display ended, its files gone.
finish() {
    kill "${pids[@]}" "$DBUS_SESSION_BUS_PID" 2>/dev/null
    wait "${pids[@]}" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}

# area X Y W H: the window now placed, in points, whose words follow.
area() { echo "area $1 $2 $3 $4" >>"$truth"; }
# says LINE...: lines the window shows.
says() { printf '%s\n' "$@" >>"$truth"; }

# place TITLE X Y W H: the program's window titled TITLE moved and sized
# (points), once it shows; the desktop fails when it does not show.
place() {
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        echo "make-desktops: $name: no window $1" >&2
        tail -n 20 "$work/programs.log" "$work/xvfb.log" >&2
        exit 1
    fi
    xdotool windowmove --sync "$window" $(($2 * scale)) $(($3 * scale))
    xdotool windowsize --sync "$window" $(($4 * scale)) $(($5 * scale))
    area "$2" "$3" "$4" "$5"
}

# mousepad FILE X Y W H: GTK's text editor on a file of text/.
mousepad() {
    cp "$text/$1" "$work/$1"
    command mousepad --disable-server "$work/$1" >>"$work/programs.log" 2>&1 &
    pids+=($!)
    place "$work/$1 - Mousepad" "${@:2}"
    says "File Edit Search View Document Help"
    # The editor warns whoever runs it as root.
    [ "$(id -u)" = 0 ] && says "Warning: you are using the root account. You may harm your system."
    cat "$text/$1" >>"$truth"
}

# featherpad FILE FONT SIZE NUMBERS X Y W H: Qt's text editor on a file of
# text/ in a font, with line numbers or without (yes/no).
featherpad() {
    cp "$text/$1" "$work/$1"
    local dark=false numbers=false
    [ "$theme" = dark ] && dark=true
    [ "$4" = yes ] && numbers=true
    printf '[text]\ndarkColorScheme=%s\nfont="%s,%s,-1,5,50,0,0,0,0,0"\nlineNumbers=%s\nnoSyntaxHighlighting=false\n[window]\nhideSearchbar=true\nshowStatusbar=false\nhideSingleTab=true\nstartSize=@Size(%s %s)\n' \
        "$dark" "$2" "$3" "$numbers" "$7" "$8" >"$XDG_CONFIG_HOME/featherpad/fp.conf"
    command featherpad --standalone "$work/$1" >>"$work/programs.log" 2>&1 &
    pids+=($!)
    place "$work/$1" "${@:5}"
    says "File Edit Options Search Help"
    [ "$(id -u)" = 0 ] && says "Root Instance"
    if [ "$4" = yes ]; then seq "$(($(wc -l <"$text/$1") + 1))" >>"$truth"; fi
    cat "$text/$1" >>"$truth"
}

# terminal FILE FONT X Y W H: xterm showing a file of text/ after its
# command, in a core font (6x13, 9x15, ...) or an outline one ("DejaVu Sans
# Mono 11"), coloured for the theme.
terminal() {
    local colours=(-bg white -fg black) font=(-fn "$2")
    [ "$theme" = dark ] && colours=(-bg "#1e1e1e" -fg "#d8d8d8")
    case $2 in *" "*) font=(-fa "${2% *}" -fs "$((${2##* } * scale))") ;; esac
    (cd "$text" && exec xterm -title "terminal $1" "${colours[@]}" "${font[@]}" -e bash -c \
        "echo '\$ cat $1'; cat '$1'; sleep 1000") >>"$work/programs.log" 2>&1 &
    pids+=($!)
    place "terminal $1" "${@:3}"
    says "\$ cat $1"
    cat "$text/$1" >>"$truth"
}

# dialog TITLE X Y W H -- ZENITY-ARGUMENTS... then the lines it shows: a
# GTK dialog.
dialog() {
    local title=$1 geometry=("${@:2:4}")
    shift 6
    zenity --title="$title" "$@" >>"$work/programs.log" 2>&1 &
    pids+=($!)
    place "$title" "${geometry[@]}"
}

# snap: the screen once it has stayed the same for two seconds. On a busy
# machine a program can sit for a moment on a frame drawn before its window
# was sized; two pictures that agree a moment apart do not show it is done.
snap() {
    local previous=$work/previous.png now=$work/now.png still=0 started=$SECONDS
    sleep 1
    while ((still < 2)); do
        ((SECONDS - started < 120)) || { echo "make-desktops: $name: the screen did not settle" >&2; exit 1; }
        import -window root -define png:compression-level=1 "png24:$now" 2>/dev/null
        if [ -f "$previous" ] && cmp -s "$previous" "$now"; then
            ((still += 1))
        else
            still=0
            mv "$now" "$previous"
        fi
        sleep 1
    done
    mv "$now" "$out/$name.png"
    mv "$truth" "$out/$name.txt"
}

# --- The desktops ------------------------------------------------------------
# tune-* are for working on the reader; held-* are kept back to measure it.

tune-office-light() {
    start "$FUNCNAME" 1920 1080 1 light
    mousepad notes.txt 0 0 940 500
    featherpad shopping.txt "DejaVu Sans Mono" 10 no 960 0 940 500
    dialog "Packages" 0 540 900 400 -- --list --text="Choose the packages to update" \
        --column=Name --column=Version --column=Size curl 7.88.1 512KB nano 7.2 2.1MB rsync 3.2.7 780KB
    says "Choose the packages to update" "Name Version Size" "curl 7.88.1 512KB" "nano 7.2 2.1MB" "rsync 3.2.7 780KB" \
        "Cancel OK"
    dialog "Question" 1000 600 520 160 -- --question --text="Delete the three old backups from the server?" \
        --ok-label=Delete --cancel-label=Keep
    says "Delete the three old backups from the server?" "Keep Delete"
    snap
}

tune-office-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    mousepad server.log 0 0 940 460
    featherpad recipe.txt "DejaVu Sans Mono" 11 yes 960 0 940 460
    dialog "New contact" 0 500 700 360 -- --forms --text="Enter the details of the contact" \
        --add-entry="First name" --add-entry="Last name" --add-entry="Phone number" --ok-label=Save
    says "Enter the details of the contact" "First name" "Last name" "Phone number" "Cancel Save"
    terminal parse.py "DejaVu Sans Mono 11" 960 500 900 300
    snap
}

tune-terminals() {
    start "$FUNCNAME" 1920 1080 1 light
    terminal notes.txt 9x15 0 0 940 400
    terminal server.log "DejaVu Sans Mono 10" 960 0 940 400
    terminal shopping.txt 6x13 0 440 600 300
    featherpad parse.py "DejaVu Sans Mono" 9 no 960 440 900 400
    snap
}

tune-editors-scale2() {
    start "$FUNCNAME" 1440 900 2 light
    mousepad recipe.txt 0 0 700 420
    featherpad notes.txt "DejaVu Sans" 10 no 720 0 700 420
    dialog "Save changes" 200 480 560 160 -- --question \
        --text="Save the changes to the recipe before closing?" --ok-label=Save --cancel-label="Close without saving"
    says "Save the changes to the recipe before closing?" "Close without saving Save"
    snap
}

tune-dialogs-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    dialog "Printers" 0 0 900 420 -- --list --text="Pick a printer" --column=Printer --column=Location \
        --column=State "Laser 4" "Floor 2" Idle "Colour A3" "Print room" Printing "Label maker" Reception Offline
    says "Pick a printer" "Printer Location State" "Laser 4 Floor 2 Idle" "Colour A3 Print room Printing" \
        "Label maker Reception Offline" "Cancel OK"
    dialog "Log in" 960 0 600 300 -- --forms --text="Sign in to the shared drive" --add-entry="User name" \
        --add-password="Password" --ok-label="Sign in"
    says "Sign in to the shared drive" "User name" "Password" "Cancel Sign in"
    mousepad shopping.txt 0 460 900 420
    terminal recipe.txt 9x15 960 460 900 400
    snap
}

tune-crowded-light() {
    start "$FUNCNAME" 1920 1080 1 light
    featherpad server.log "DejaVu Sans Mono" 9 yes 0 0 620 320
    mousepad parse.py 640 0 620 360
    terminal recipe.txt "DejaVu Sans Mono 9" 1280 0 620 300
    dialog "Update" 0 380 520 150 -- --question --text="Restart now to finish the update?" \
        --ok-label="Restart now" --cancel-label=Later
    says "Restart now to finish the update?" "Later Restart now"
    featherpad notes.txt "DejaVu Serif" 11 no 640 420 620 360
    snap
}

tune-numbers-light() {
    start "$FUNCNAME" 1920 1080 1 light
    featherpad notes.txt "DejaVu Sans Mono" 10 yes 0 0 940 440
    featherpad recipe.txt "DejaVu Sans" 11 yes 960 0 940 440
    mousepad server.log 0 480 940 400
    dialog "Backup" 1000 520 560 160 -- --question --text="Start the backup of 1834 files now?" \
        --ok-label=Start --cancel-label=Cancel
    says "Start the backup of 1834 files now?" "Cancel Start"
    snap
}

tune-editors-scale2-dark() {
    start "$FUNCNAME" 1440 900 2 dark
    featherpad shopping.txt "DejaVu Sans Mono" 10 yes 0 0 700 420
    mousepad notes.txt 720 0 700 440
    dialog "Quit" 200 480 560 160 -- --question --text="Quit the editor and lose the list?" \
        --ok-label=Quit --cancel-label="Go back"
    says "Quit the editor and lose the list?" "Go back Quit"
    snap
}

tune-terminals-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    terminal recipe.txt 9x15 0 0 940 400
    terminal shopping.txt "DejaVu Sans Mono 10" 960 0 940 400
    terminal parse.py 6x13 0 440 700 300
    featherpad server.log "DejaVu Sans Mono" 10 no 960 440 900 360
    snap
}

held-office-light() {
    start "$FUNCNAME" 1920 1080 1 light
    mousepad letter.txt 0 0 940 480
    featherpad todo.txt "DejaVu Sans Mono" 10 yes 960 0 940 480
    dialog "Downloads" 0 520 900 380 -- --list --text="Files downloaded this week" --column=File \
        --column=Size --column=From report-q3.pdf 1.2MB intranet photos.zip 48MB camera setup-4.1.exe 96MB vendor
    says "Files downloaded this week" "File Size From" "report-q3.pdf 1.2MB intranet" "photos.zip 48MB camera" \
        "setup-4.1.exe 96MB vendor" "Cancel OK"
    dialog "Confirm" 1000 560 560 160 -- --question --text="Send the invoice to the customer now?" \
        --ok-label=Send --cancel-label=Cancel
    says "Send the invoice to the customer now?" "Cancel Send"
    snap
}

held-office-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    featherpad travel.txt "DejaVu Sans Mono" 10 no 0 0 940 440
    mousepad minutes.txt 960 0 940 440
    dialog "Order" 0 480 700 380 -- --forms --text="Enter the delivery address" --add-entry="Street" \
        --add-entry="Postcode" --add-entry="City" --ok-label=Continue
    says "Enter the delivery address" "Street" "Postcode" "City" "Cancel Continue"
    terminal deploy.sh "DejaVu Sans Mono 11" 960 480 900 300
    snap
}

held-terminals-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    terminal letter.txt 9x15 0 0 940 400
    terminal todo.txt "DejaVu Sans Mono 10" 960 0 940 400
    terminal minutes.txt 6x13 0 440 700 300
    featherpad deploy.sh "DejaVu Sans Mono" 10 yes 960 440 900 360
    snap
}

held-editors-scale2() {
    start "$FUNCNAME" 1440 900 2 dark
    mousepad travel.txt 0 0 700 420
    featherpad letter.txt "DejaVu Sans" 10 no 720 0 700 440
    dialog "Leave" 200 480 560 160 -- --question --text="Discard the draft of this letter?" \
        --ok-label=Discard --cancel-label="Keep editing"
    says "Discard the draft of this letter?" "Keep editing Discard"
    snap
}

held-dialogs-light() {
    start "$FUNCNAME" 1920 1080 1 light
    dialog "Rooms" 0 0 900 420 -- --list --text="Book a meeting room" --column=Room --column=Seats \
        --column=Free "Oak" 8 "until 14:00" "Birch" 4 "all day" "Maple" 12 "after 16:30"
    says "Book a meeting room" "Room Seats Free" "Oak 8 until 14:00" "Birch 4 all day" "Maple 12 after 16:30" \
        "Cancel OK"
    dialog "Account" 960 0 600 320 -- --forms --text="Create a new account" --add-entry="Email address" \
        --add-password="Password" --ok-label=Create
    says "Create a new account" "Email address" "Password" "Cancel Create"
    featherpad minutes.txt "DejaVu Serif" 11 no 0 460 900 420
    terminal todo.txt 9x15 960 460 900 400
    snap
}

held-crowded-dark() {
    start "$FUNCNAME" 1920 1080 1 dark
    mousepad deploy.sh 0 0 620 320
    featherpad letter.txt "DejaVu Sans Mono" 9 yes 640 0 620 400
    terminal travel.txt "DejaVu Sans Mono 9" 1280 0 620 300
    dialog "Battery" 0 380 520 150 -- --question --text="Battery low: plug in the charger soon." \
        --ok-label=OK --cancel-label=Dismiss
    says "Battery low: plug in the charger soon." "Dismiss OK"
    mousepad todo.txt 640 440 620 360
    snap
}

all=(tune-office-light tune-office-dark tune-terminals tune-editors-scale2 tune-dialogs-dark tune-crowded-light
    tune-numbers-light tune-editors-scale2-dark tune-terminals-dark
    held-office-light held-office-dark held-terminals-dark held-editors-scale2 held-dialogs-light held-crowded-dark)
made=()
for desktop in "${all[@]}"; do
    chosen=$(($# == 0))
    for prefix in "$@"; do [[ $desktop == "$prefix"* ]] && chosen=1; done
    [ $chosen = 1 ] || continue
    ( "$desktop" ) &
    made+=($!)
done
failed=0
for pid in "${made[@]}"; do wait "$pid" || failed=1; done
exit $failed
