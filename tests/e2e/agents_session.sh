#!/bin/bash
# The coding-agent features in a whole session on a private virtual display
# with a real server: a stand-in agent (a script whose process is named
# "claude") runs in the first pane and waits for its hooks; Settings →
# Agents installs them with a click, the stand-in then reports its session
# through them and the tab shows the agent's state; a key bound to "fork
# to the right" splits the tab and types the agent's fork command into the
# new pane; Select All and the palette's "Agent: Send Selection" type the
# selection into the stand-in, which records the bracketed bytes. The page
# is photographed in the dark and the light theme.
#
# Usage: agents_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

command -v python3 >/dev/null 2>&1 || { echo "session: python3 is not installed; skipped"; exit 77; }

config="$LORV_CONFIG_DIR/config.json"
printf '{"tab_bar_position": "top", "theme_preset": "dark", "theme": "dark",
  "keybindings": {"ForkAgentSessionRight": "ctrl-alt-shift-f"}}\n' >"$config"

# The stand-in agent: it waits for lorv's hook entries in its settings,
# runs them as the tool would (a session start, a prompt, the turn's end),
# then records every byte typed into it.
mkdir -p "$HOME/bin"
cat >"$HOME/bin/stand-in" <<'SH'
#!/bin/sh
settings="$HOME/.claude/settings.json"
echo "stand-in agent: waiting for hooks"
while ! grep -q 'agent-hook claude' "$settings" 2>/dev/null; do sleep 0.3; done
hook() {
    cmd=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print([h["command"] for g in d["hooks"][sys.argv[2]] for h in g["hooks"] if "agent-hook" in h["command"]][0])' "$settings" "$1")
    echo "hook $1" >>"$HOME/events"
    printf '{"session_id":"sess-42","cwd":"%s"}' "$PWD" | sh -c "$cmd"
}
hook SessionStart
echo "stand-in agent: session sess-42"
hook UserPromptSubmit
echo "stand-in agent: working"
sleep 3
hook Stop
echo "stand-in agent: done"
stty raw -echo
exec 3>"$HOME/record"
cat >&3
SH
# What the fork command runs: it notes its arguments.
printf '#!/bin/sh\necho "$@" >"$HOME/forked"\necho forked: "$@"\n' >"$HOME/bin/claude"
chmod +x "$HOME/bin/claude"
# Login shells set PATH afresh: the stub is found through the profile.
printf 'export PATH="$HOME/bin:$PATH"\n' >"$HOME/.bash_profile"

launch_app
ws="$(wait_workspace_of_pane "$pane")"
xdotool windowsize "$win" 1100 760 windowmove "$win" 0 24 2>/dev/null || true
sleep 1
geometry "$win"

captured() { lorv capture --plain "%$1" 2>/dev/null | grep -q "$2"; }
click_at() {
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    sleep 0.2
    xdotool click 1
}
logged() { grep -q "$1" "$log"; }

# 1. The stand-in starts in the first pane.
type_stand_in() {
    focus_pane_area "$win"
    sleep 0.3
    xdotool type --delay 20 "bash -c 'exec -a claude /bin/sh ~/bin/stand-in'"
    xdotool key Return
}
until_holds "captured $pane waiting.for.hooks" type_stand_in || fail "the stand-in agent did not start"
tabs_before="$(region_sum "$X" "$Y" 600 40)"
shoot "stand-in-waiting"

# 2. Settings → Agents (dark), then Install on the Claude Code row.
open_agents() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key ctrl+shift+comma
    sleep 0.7
    click_at 60 276
}
until_holds "logged settings.show.settings:agents" open_agents || fail "the Agents page did not open"
sleep 1
shoot "agents-dark"
click_at 947 129
wait_for 30 grep -q 'agent-hook claude' "$HOME/.claude/settings.json" || fail "clicking Install wrote no hooks"
sleep 1
shoot "agents-installed-dark"

# 3. The stand-in reports its session through the hooks: the tab shows it.
wait_for 30 captured "$pane" "session.sess-42" || fail "the stand-in's hooks did not run: $(cat "$HOME/events" 2>/dev/null)"
xdotool key Escape
wait_for 30 captured "$pane" "stand-in.agent:.done" || fail "the stand-in did not finish its turn"
sleep 1
wait_for 15 region_changed "$X" "$Y" 600 40 "$tabs_before" || fail "the tab strip did not change with the agent's state"
shoot "tab-agent-done"

# 4. The light theme: the page again.
python3 - "$config" <<'PY'
import json, sys
p = sys.argv[1]
d = json.load(open(p))
d["theme"] = "light"; d["theme_preset"] = "light"
json.dump(d, open(p + ".new", "w"), indent=2)
PY
mv "$config.new" "$config"
sleep 2
until_holds "logged settings.show.settings:agents" open_agents || true
sleep 1
shoot "agents-light"
xdotool key Escape
sleep 0.5

# 5. Fork to the right: one tab of two panes, the fork command typed there.
fork_right() {
    focus_pane_area "$win" 4
    sleep 0.3
    xdotool key --clearmodifiers ctrl+alt+shift+f
}
one_tab_two_panes() { shape_is "$ws" "1 2"; }
until_holds one_tab_two_panes fork_right || fail "the fork made no split: $(shape_of "$ws")"
wait_for 30 test -s "$HOME/forked" || fail "the fork command did not run"
grep -q -- "--resume sess-42 --fork-session" "$HOME/forked" || fail "the fork command was: $(cat "$HOME/forked")"
sleep 1
shoot "forked-right"

# 6. The fork pane's text selected and sent to the agent.
send_selection() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool mousemove "$((X + WIDTH * 3 / 4))" "$((Y + HEIGHT / 2))" click 1
    sleep 0.3
    xdotool key --clearmodifiers ctrl+shift+a
    sleep 0.3
    xdotool key --clearmodifiers ctrl+shift+p
    sleep 0.8
    xdotool type --delay 30 'send selection'
    sleep 0.5
    xdotool key Return
}
recorded() { grep -q $'\x1b\\[201~' "$HOME/record"; }
until_holds recorded send_selection || fail "the stand-in recorded no prompt: $(od -c "$HOME/record" | head)"
head -c 6 "$HOME/record" | grep -q $'\x1b\\[200~' || fail "the prompt does not start the paste: $(od -c "$HOME/record" | head -3)"
grep -q "forked: --resume sess-42" "$HOME/record" || fail "the prompt does not quote the selection"
[ "$(tr -cd '\033' <"$HOME/record" | wc -c)" -eq 2 ] || fail "the prompt holds other escapes"
sleep 0.5
shoot "sent"
echo "session: agents passed"
