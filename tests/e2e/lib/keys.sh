# shellcheck shell=bash
# What the sessions driven by keys share, sourced after session.sh: keys
# pressed, lines typed into whatever pane has the keyboard and looked for
# in a pane's screen, and config.json read back.

config="$LORV_CONFIG_DIR/config.json"
keys() { xdotool key --clearmodifiers "$@"; }
# Runs `echo $1` in whatever pane has the keyboard.
say() {
    xdotool type --delay 40 "echo $1"
    keys Return
}
# Pane $1 shows the line $2.
captured() { lorv capture --plain "%$1" 2>/dev/null | grep -qxF "$2"; }
# config.json holds "$1": $2, spaces aside.
setting_is() { tr -d ' \n' <"$config" | grep -qiF "\"$1\":$2"; }
set_theme() { sed -i "s/\"theme_preset\": *\"[a-z]*\"/\"theme_preset\": \"$1\"/" "$config"; }
logged_times() { [ "$(grep -c "$1" "$log")" -ge "$2" ]; }
open_settings_by_key() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    keys ctrl+shift+comma
}
# The window given the keyboard, then `say $1`: for the first line, which
# the window may miss while it is still being mapped and placed.
focus_and_say() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    say "$1"
}
