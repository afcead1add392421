#!/bin/bash
# The interface against input meant to freeze or misuse it, on a private
# virtual display: a config.json that is a FIFO at launch and again while it
# runs, a 70-byte graphics command that declares a picture of 4294967295 ×
# 4294967295 pixels, and hyperlinks of every kind a program can attach. After
# each, the window still takes typed keys; only web, mail and FTP addresses
# and files of this computer reach the desktop's opener (a stand-in that
# writes down what it was given), and of those only files it would not run.
#
# Usage: hostile_input_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# The desktop's opener as the toolkit finds it on PATH: it only notes its
# arguments.
mkdir -p "$root/opener"
opened="$root/opened.txt"
: >"$opened"
cat >"$root/opener/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
EOF
chmod +x "$root/opener/xdg-open"
export PATH="$root/opener:$PATH"

captured_line() { lorv capture --plain "%$1" 2>/dev/null | grep -qx "$2"; }
opener_got() { grep -qF -- "$1" "$opened"; }

# 1. A FIFO where config.json belongs: the window still appears.
mkfifo "$root/config/config.json"
launch_app 180
grep -q "not a regular file" "$log" || fail "the FIFO config.json was not reported in the log"
shoot "fifo-config-at-launch"

type_line() {
    focus_pane_area "$win"
    sleep 0.5
    xdotool type --delay 30 "echo $1"
    xdotool key Return
}
until_holds "captured_line $pane typed-1" type_line typed-1 || fail "the window did not take keys after a FIFO config.json"

# 2. While it runs, config.json becomes a FIFO again: the reload skips it.
rm -f "$root/config/config.json"
printf '{}\n' >"$root/config/config.json"
sleep 2
rm -f "$root/config/config.json"
mkfifo "$root/config/config.json"
sleep 2
until_holds "captured_line $pane typed-2" type_line typed-2 || fail "the window froze on a FIFO config.json while running"
shoot "fifo-config-while-running"
rm -f "$root/config/config.json"

# 3. Seventy bytes that declare a picture of 4294967295 × 4294967295 pixels,
# then one that declares as many rows.
cat >"$HOME/huge-image.sh" <<'EOF'
printf '\033_Ga=T,f=32,s=4294967295,v=4294967295;AAAA\033\\'
printf '\033_Ga=T,f=32,s=1,v=1,c=2,r=4294967295;AAAA\033\\'
echo image-sent
EOF
run_image() {
    focus_pane_area "$win"
    sleep 0.5
    xdotool type --delay 30 'sh ~/huge-image.sh'
    xdotool key Return
}
until_holds "captured_line $pane image-sent" run_image || fail "the image command did not run"
until_holds "captured_line $pane typed-3" type_line typed-3 || fail "the window froze on the 70-byte image command"
shoot "after-huge-image"

# 4. Hyperlinks: each fills the screen, so a click anywhere in the pane is on
# it. Ctrl+click opens it or says why not.
touch "$HOME/notes.txt"
cat >"$HOME/link.sh" <<'EOF'
clear
i=0
while [ $i -lt 1200 ]; do
    printf '\033]8;;%s\033\\%s-\033]8;;\033\\' "$1" "$2"
    i=$((i + 1))
done
EOF
show_link() {
    focus_pane_area "$win"
    sleep 0.3
    xdotool type --delay 20 "sh ~/link.sh '$1' $2"
    xdotool key Return
    sleep 1.5
}
ctrl_click() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
    sleep 0.3
    xdotool keydown ctrl click 1 keyup ctrl
    sleep 1
}
for refused in 'javascript:alert(1)' 'vbscript:msgbox(1)' 'data:text/html,<b>x</b>' 'file:///etc/passwd%00' \
    'file:///dev/zero' 'x-man-page://1/ls'; do
    show_link "$refused" REFUSED
    ctrl_click
    shoot "refused-$(printf '%s' "$refused" | cut -d: -f1)"
done
show_link "https://example.org/ok" WEB
# Hovering shows where the link goes.
geometry "$win"
xdotool mousemove "$((X + WIDTH / 2 + 3))" "$((Y + HEIGHT / 2 + 3))"
sleep 1.5
shoot "hyperlink-tooltip"
ctrl_click
wait_for 20 opener_got "https://example.org/ok" || fail "the web link was not handed to the opener: $(cat "$opened")"
show_link "file://$HOME/notes.txt" FILE
ctrl_click
wait_for 20 opener_got "notes.txt" || fail "the local file link was not opened: $(cat "$opened")"
for refused in javascript vbscript data /dev/zero passwd x-man-page; do
    if grep -q -- "$refused" "$opened"; then fail "a $refused link reached the opener: $(cat "$opened")"; fi
done
# 5. Files that the opener would run rather than show: a program, a script
# (by its "#!" alone, and by its name), a launcher and a link to a program.
# Each is shown in the file manager instead and never reaches the opener.
cp /bin/true "$HOME/tool"
printf '#!/bin/sh\necho ran\n' >"$HOME/plain-script"
printf 'echo ran\n' >"$HOME/named.sh"
printf '[Desktop Entry]\nType=Application\nName=x\nExec=true\n' >"$HOME/launch.desktop"
ln -s "$HOME/tool" "$HOME/tool-link"
log_has() { grep -qF -- "$1" "$log"; }
for runnable in tool plain-script named.sh launch.desktop tool-link; do
    show_link "file://$HOME/$runnable" RUN
    ctrl_click
    wait_for 20 log_has "not opening $HOME/$runnable: it could run as a program; showing it in the file manager" ||
        fail "Ctrl+click on $runnable was not turned into a reveal"
    if grep -q -- "/$runnable" "$opened"; then fail "$runnable reached the opener: $(cat "$opened")"; fi
done
shoot "runnable-revealed"
grep -q "a link was not opened: Links of the kind “javascript:” are not opened" "$log" ||
    fail "the refused javascript: link gave no notice"
grep -q "a link was not opened: /dev/zero is not a file or folder of this computer" "$log" ||
    fail "the refused /dev/zero link gave no notice"
until_holds "captured_line $pane typed-4" type_line 'clear; echo typed-4' || fail "the window stopped taking keys after the links"
echo "session: passed"
