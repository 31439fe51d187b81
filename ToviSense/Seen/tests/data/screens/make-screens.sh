#!/bin/bash
# Makes the real-screen set once: real Debian programs under Xvfb, one PNG a
# screen, beside this script. The word lists (NAME.txt) are written by hand
# from the pictures. Needs: xvfb xterm x11-apps xfonts-base zenity mousepad
# featherpad galculator pcmanfm netsurf-gtk imagemagick dbus-x11 xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
content=$work/content
cp -r "$here/content" "$content"
mkdir -p "$content/Projects/holiday photos" "$work/home"
for f in budget-2026.ods "meeting notes.txt" invoice_0417.pdf "draft letter.odt" server.log README.md "todo list.txt"; do
    echo hello >"$content/Projects/$f"
done
export NO_AT_BRIDGE=1 LANG=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
session="dbus-launch --exit-with-session"

screen() { # name width height settle command
    local name=$1 w=$2 h=$3 settle=$4
    Xvfb :78 -screen 0 "${w}x${h}x24" -nolisten tcp >/dev/null 2>&1 &
    local xv=$!
    sleep 1
    DISPLAY=:78 bash -c "cd '$content'; $5" >/dev/null 2>&1 &
    local run=$!
    sleep "$settle"
    DISPLAY=:78 import -window root -define png:compression-level=9 "$here/$name.png"
    pkill -P $run
    kill $run $xv 2>/dev/null
    wait $xv 2>/dev/null
}

screen terminals 1920 1080 3 '
xterm -geometry 100x24+20+20 -fn 9x15 -bg white -fg black -e bash -c "cat report.txt; echo; echo \"\$ ls Projects\"; ls Projects; sleep 100" &
xterm -geometry 90x22+960+20 -fa "DejaVu Sans Mono" -fs 11 -bg "#1e1e1e" -fg "#d0d0d0" -e bash -c "cd Projects; echo \"\$ ls -l --time-style=+%Y-%m-%d\"; ls -l --time-style=+%Y-%m-%d | cut -c1-10,24-; echo; echo \"\$ uname -s\"; uname -s; echo; cat -n ../accents.txt | head -3; sleep 100" &
xcalc -geometry 260x360+40+560 &
xterm -geometry 80x12+960+560 -fn 6x13 -bg "#ffffe0" -fg "#303030" -e bash -c "printf \"%s\n\" \"Build finished in 42 seconds\" \"warning: unused variable count\" \"error: missing semicolon at line 17\" \"Tests passed: 128 of 130\"; sleep 100" &
wait'
screen editor-gtk 1920 1080 7 "$session mousepad --disable-server letter.txt"
screen editor-gtk-scale2 2560 1600 7 "GDK_SCALE=2 $session mousepad --disable-server accents.txt"
screen editor-qt 1920 1080 7 "$session featherpad accents.txt"
screen gtk-form 1920 1080 5 "$session"' zenity --forms --title="New account" --text="Enter the details of the new account" --add-entry="First name" --add-entry="Last name" --add-entry="Email address" --add-password="Password" --add-calendar="Start date" --add-combo="Department" --combo-values="Sales|Support|Research" --ok-label="Create"'
screen gtk-list 1920 1080 5 "$session"' zenity --list --width=900 --height=600 --title="Installed packages" --text="Choose the packages to remove" --column="Name" --column="Version" --column="Size" --column="Description" curl 7.88.1 512KB "command line tool for transferring data" nano 7.2 2.1MB "small friendly text editor" rsync 3.2.7 780KB "fast remote file copy program" htop 3.2.2 350KB "interactive process viewer" tree 2.1.0 110KB "displays a directory tree" wget 1.21.3 3.6MB "retrieves files from the web"'
screen gtk-question-scale2 2560 1600 5 "GDK_SCALE=2 $session"' zenity --question --width=500 --title="Unsaved changes" --text="Save the changes to the document before closing?\nIf you close without saving, the changes of the last 5 minutes are lost." --ok-label="Save" --cancel-label="Close without saving"'
screen files 1920 1080 7 "$session pcmanfm '$content/Projects'"
screen browser 1920 1080 9 "$session netsurf-gtk 'file://$content/page.html'"
screen calculator 1920 1080 6 "$session galculator"
rm -rf "$work"
