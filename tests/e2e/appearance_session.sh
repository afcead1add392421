#!/bin/bash
# The Appearance page in a whole session on a private virtual display: the
# terminal font size and line height stepped (the pane's grid reflows, and
# the shell, asked through `lorv`, reports its new size), a theme chosen in
# the theme panel, "light" duplicated and its red changed with the colour
# picker (the copy's file changes and the window repaints), the language
# switched to Japanese and back, and blur behind the window asked of a
# window manager that offers it. Screenshots of each section and of the
# theme panel, in the dark and the light theme, wide and narrow.
#
# Usage: appearance_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

logged() { grep -q "$1" "$log"; }
config_says() { tr -d ' \n' <"$root/config/config.json" | grep -q "$1"; }
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    sleep 0.2
    xdotool click 1
    sleep 0.4
}
win_sum() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    region_sum "$((X + $1))" "$((Y + $2))" "$3" "$4"
}
# The search field of the settings, emptied, then $1 typed into it: the
# page scrolls to the first row it finds.
search() {
    click_at 120 77
    xdotool key ctrl+a BackSpace
    [ -n "$1" ] && xdotool type --delay 40 "$1"
    sleep 0.8
}
# The size the pane's shell reports, asked and read back through lorv.
pane_size() {
    lorv send "%$pane" 'clear; stty size' --enter >/dev/null 2>&1
    sleep 0.6
    lorv capture --plain "%$pane" 2>/dev/null | grep -E '^[0-9]+ [0-9]+$' | tail -1
}
pane_size_is_not() { [ -n "$(pane_size)" ] && [ "$(pane_size)" != "$1" ]; }

# A private session bus with a settings portal that says the desktop is
# light; a line written to $portal_in makes it dark or light.
portal_bin="${LORV_TEST_PORTAL:-$bin/../tests/lorv_test_portal}"
[ -x "$portal_bin" ] || fail "no test portal at $portal_bin"
dbus-daemon --session --nofork --print-address=3 3>"$root/bus" >"$root/bus.err" 2>&1 &
bus=$!
wait_for 15 test -s "$root/bus" || fail "no session bus: $(cat "$root/bus.err")"
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$root/bus")"
mkfifo "$root/portal.in"
"$portal_bin" light <"$root/portal.in" >"$root/portal.out" 2>&1 &
portal=$!
exec 5>"$root/portal.in"
wait_for 15 grep -q ready "$root/portal.out" || fail "the portal did not start: $(cat "$root/portal.out")"
trap 'exec 5>&-; kill "$portal" "$bus" 2>/dev/null; cleanup' EXIT
# The brightness (0-255, red channel) of the window's pixel at $1,$2.
brightness() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    geometry "$win"
    xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pamcut "$((X + $1))" "$((Y + $2))" 1 1 2>/dev/null | pamdepth 255 2>/dev/null |
        pnmtoplainpnm 2>/dev/null | tail -1 | awk '{print $1}'
}
looks_dark() { [ "$(brightness 100 600)" -lt 96 ]; }
looks_light() { [ "$(brightness 100 600)" -gt 160 ]; }

# The window manager offers blur behind windows (as one that does lists it).
xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _KDE_NET_WM_BLUR_BEHIND_REGION 2>/dev/null || true
printf '{\n  "theme_preset": "dark",\n  "font_size": 15\n}\n' >"$root/config/config.json"
launch_app
xdotool windowsize "$win" 1100 760 windowmove "$win" 0 24 2>/dev/null || true
sleep 1
wait_for 20 pane_size_is_not "" || fail "the shell did not report its size"
size_before="$(pane_size)"
echo "session: the pane is $size_before (rows columns)"

xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key ctrl+shift+comma
wait_for 15 logged "settings opened" || fail "Ctrl+Shift+, opened no settings"
sleep 0.6
shoot "appearance-dark-wide"

# 1. The terminal font size, found by the search: "+" twice. The pane's
#    grid reflows to fewer columns, and the shell says so through lorv.
search "Font size"
shoot "search-font-size"
click_at 962 58
click_at 962 58
wait_for 15 config_says '"font_size":17' || fail "font-inc did not write 17: $(cat "$root/config/config.json")"
shoot "font-size-17"
wait_for 20 pane_size_is_not "$size_before" || fail "the pane kept its size $size_before at font size 17"
size_font="$(pane_size)"
echo "session: at font size 17 the pane is $size_font"
[ "${size_font#* }" -lt "${size_before#* }" ] || fail "a larger font left as many columns ($size_before -> $size_font)"

# 2. The line height: "+" four times, 1.40 to 1.60; fewer rows fit.
search "line height"
click_at 962 58
click_at 962 58
click_at 962 58
click_at 962 58
wait_for 15 config_says '"line_height":1.6' || fail "lh-inc did not reach 1.60: $(cat "$root/config/config.json")"
shoot "line-height-1.60"
wait_for 20 pane_size_is_not "$size_font" || fail "the pane kept its size at line height 1.6"
size_lh="$(pane_size)"
echo "session: at line height 1.6 the pane is $size_lh"
[ "${size_lh% *}" -lt "${size_font% *}" ] || fail "a taller line left as many rows ($size_font -> $size_lh)"

# 3. Each section at the top of the page, in the dark theme, wide.
for term in opacity language "font family" caret "show git"; do
    search "$term"
    shoot "section-dark-wide-${term// /-}"
done

# 4. The theme panel, opened by the theme card: "nord" typed into its
#    search and chosen, then "light".
search "theme"
click_at 660 265
sleep 0.6
shoot "panel-open-dark"
xdotool type --delay 40 'nord'
sleep 0.5
click_at 950 150
wait_for 15 config_says '"theme_preset":"nord"' || fail "the panel did not choose nord: $(grep theme_preset "$root/config/config.json")"
shoot "panel-nord"
xdotool key ctrl+a BackSpace
xdotool type --delay 40 'light'
sleep 0.5
click_at 950 150
wait_for 15 config_says '"theme_preset":"light"' || fail "the panel did not choose light"
shoot "panel-light-wide"
# Narrow, the panel lies over the page.
xdotool windowsize "$win" 660 760
sleep 1
shoot "panel-light-narrow"
xdotool windowsize "$win" 1100 760
sleep 1
xdotool key Escape
sleep 0.5
logged "settings closed" && fail "Escape closed the settings instead of the theme panel"
shoot "panel-closed"

# 5. "light" duplicated: the copy is in force and its editor shows.
search ""
click_at 409 434
wait_for 15 test -f "$root/config/themes/light-custom.yaml" || fail "Duplicate to edit wrote no light-custom.yaml"
wait_for 15 config_says '"theme_preset":"light-custom"' || fail "the copy is not the theme in force"
sleep 0.5
shoot "editor"
# The card's six swatches (red first), to see the window repaint the edit.
swatches_before="$(win_sum 515 280 90 14)"

# 6. Its red changed with the colour picker (the ANSI colours' second row):
#    the copy's file changes and the window repaints.
search "ANSI"
shoot "ansi-colors"
before_file="$(cat "$root/config/themes/light-custom.yaml")"
# Asked again at each try: an argument written "$(cat …)" would be read once.
differs_from() { test "$(cat "$2")" != "$1"; }
click_at 928 132
sleep 0.5
shoot "red-picker"
# The hue slider, a tenth of the way along: an orange.
click_at 700 207
wait_for 15 differs_from "$before_file" "$root/config/themes/light-custom.yaml" ||
    fail "changing the red did not write light-custom.yaml"
cmp -s <(echo "$before_file") "$root/config/themes/light-custom.yaml" && fail "the theme file is unchanged"
grep -qi "d1242f" "$root/config/themes/light-custom.yaml" && ! grep -qi "d1242f" <(echo "$before_file") &&
    fail "the red is still the old one"
shoot "red-changed"
xdotool key Escape
sleep 0.4
search "theme"
[ "$(win_sum 515 280 90 14)" != "$swatches_before" ] || fail "the theme card did not repaint the new red"
shoot "card-repainted"

# 7. The language: 日本語 chosen in its drop-down, then English again.
search "language"
click_at 870 86
sleep 0.5
shoot "language-open"
xdotool key Down Down Return
wait_for 15 config_says '"gui_language":"ja-JP"' || fail "choosing 日本語 did not write ja-JP: $(grep gui_language "$root/config/config.json")"
sleep 0.5
shoot "japanese"
click_at 870 86
sleep 0.5
# The list opens on the language in use; English is two rows above it.
xdotool key Up Up Return
wait_for 15 config_says '"gui_language":"en"' || fail "choosing English did not write en"
sleep 0.5
shoot "english-again"

# 8. Blur on: the window asks the window manager for blur behind it.
search "blur"
click_at 962 58
wait_for 15 config_says '"window_blur":true' || fail "the blur switch did not write window_blur"
wait_for 15 sh -c "xprop -id $win _KDE_NET_WM_BLUR_BEHIND_REGION | grep -q '='" ||
    fail "no blur hint on the window: $(xprop -id "$win" _KDE_NET_WM_BLUR_BEHIND_REGION 2>&1)"
shoot "blur-on"

# 9. Sync with system on: the copy goes to the light slot, which is in
#    force while the desktop is light; the desktop turning dark puts the
#    dark slot's theme in force, and light again the copy.
search "sync with system"
click_at 962 58
wait_for 15 config_says '"theme_follow_system":true' || fail "Sync with system did not write theme_follow_system"
config_says '"theme_preset_light":"light-custom"' || fail "the copy did not go to the light slot"
wait_for 15 looks_light || fail "the light slot's theme is not in force ($(brightness 100 600))"
echo dark >&5
wait_for 15 looks_dark || fail "the desktop's dark mode did not put the dark theme in force ($(brightness 100 600))"
sleep 0.5
shoot "dark-mode-on-sync"
echo light >&5
wait_for 15 looks_light || fail "the desktop's light mode did not bring the light theme back"
shoot "light-mode-on-sync"

# 10. The sections again in the light theme copy, narrow.
xdotool windowsize "$win" 640 760
sleep 1
for term in theme opacity language "font family" caret "show git"; do
    search "$term"
    shoot "section-light-narrow-${term// /-}"
done

xdotool key Escape
echo "session: appearance passed"
