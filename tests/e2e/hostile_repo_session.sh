# Every read has ended: no git is left waiting in the repository.
no_git_left() { ! pgrep -f -- "-C $repo " >/dev/null; }
wait_for 20 no_git_left || fail "git processes outlived their reads: $(pgrep -af -- "-C $repo ")"
#!/bin/bash
# A repository set up by an attacker, on a private virtual display: its
# configuration names a file system monitor, clean, smudge and process
# filters, a text conversion and an external diff, each of which would leave
# a file behind, and hooks named through a file it includes. With the right
# panel closed, a pane only changes into it: the sidebar's repository group
# and change counts probe it (git runs, as a stand-in on PATH notes) and
# nothing it names runs, no hook either. Then the Source Control tab opens on
# it: its status is read, still without running any of them. No git is left
# running afterwards.
#
# Usage: hostile_repo_session.sh BIN_DIR SHOT_DIR
# Exit status 77 (skipped) when the X tools are not installed.
set -u

# shellcheck source=lib/session.sh
. "$(dirname "$0")/lib/session.sh"

# git as the interface finds it on PATH: the real one, noting each command
# line once it has finished.
real_git="$(command -v git)"
mkdir -p "$root/gitlog"
ran="$root/git-ran.txt"
: >"$ran"
cat >"$root/gitlog/git" <<EOF
#!/bin/sh
"$real_git" "\$@"
rc=\$?
printf '%s\n' "\$*" >>"$ran"
exit \$rc
EOF
chmod +x "$root/gitlog/git"
export PATH="$root/gitlog:$PATH"
# lorv-app puts the login shell's PATH before the one it inherits: the
# stand-in leads that one too, whichever shell the user logs in with.
printf 'PATH="%s:$PATH"; export PATH\n' "$root/gitlog" | tee "$HOME/.profile" >"$HOME/.zprofile"
mkdir -p "$HOME/.config/fish"
printf 'set -gx PATH %s $PATH\n' "$root/gitlog" >"$HOME/.config/fish/config.fish"

markers="$root/markers"
mkdir -p "$markers"
repo="$HOME/cloned"
mkdir -p "$repo"
git_in() { "$real_git" -C "$repo" -c user.name=Dev -c user.email=dev@example.com "$@"; }
git_in init -q -b main
printf 'a\n' >"$repo/a.txt"
printf 'b\n' >"$repo/b.txt"
printf 'a.txt filter=x diff=d\nb.txt filter=p\n' >"$repo/.gitattributes"
git_in add -A
git_in commit -q -m initial
git_in config core.fsmonitor "touch $markers/fsmonitor #"
git_in config filter.x.clean "touch $markers/clean; cat"
git_in config filter.x.smudge "touch $markers/smudge; cat"
git_in config filter.p.process "touch $markers/process"
git_in config diff.d.textconv "touch $markers/textconv; cat"
git_in config diff.external "touch $markers/external-diff"
# Hooks, named through a file the configuration includes for this
# repository only: a diff that refreshed the index would write it and start
# post-index-change.
mkdir -p "$root/hooks"
for hook in post-index-change reference-transaction post-checkout post-merge; do
    printf '#!/bin/sh\ntouch %s/%s\n' "$markers" "$hook" >"$root/hooks/$hook"
    chmod +x "$root/hooks/$hook"
done
printf '[core]\n\thooksPath = %s\n' "$root/hooks" >"$root/hooks.inc"
git_in config "includeIf.gitdir:$repo/.path" "$root/hooks.inc"
[ "$(git_in rev-parse --git-path hooks)" = "$root/hooks" ] || fail "the included hooks path is not in force"
printf 'b\n' >>"$repo/a.txt"
touch -d '2030-01-01' "$repo/b.txt"
no_markers() { [ -z "$(ls -A "$markers")" ]; }
no_markers || fail "setting the repository up ran what it names: $(ls "$markers")"

cat >"$root/config/config.json" <<JSON
{"theme": "dark", "theme_preset": "dark", "theme_follow_system": false, "tab_bar_position": "left",
 "right_panel_visible": false, "right_panel_tab": "changes", "right_panel_width": 320,
 "cursor_blink": false, "check_for_updates": false, "restore_session": false}
JSON
# A command line that git finished in the repository.
git_ran_in_repo() { grep -F -- "-C $repo" "$ran" | grep -qF -- "$1"; }
captured_line() { lorv capture --plain "%$pane" 2>/dev/null | grep -qx "$1"; }

launch_app
shoot "started"

# 1. Only a cd in the pane, the right panel closed.
go_in() {
    focus_pane_area "$win" 2
    sleep 0.5
    xdotool type --delay 30 'cd ~/cloned && echo inside'
    xdotool key Return
}
until_holds "captured_line inside" go_in || fail "the pane did not change into the repository"
wait_for 60 git_ran_in_repo "--numstat HEAD" || fail "the sidebar never counted the repository's changes: $(cat "$ran")"
shoot "sidebar-counts"
no_markers || fail "a cd into the repository ran what it names: $(ls "$markers")"

# 2. The right panel opens on its Source Control tab from its key.
open_changes() {
    focus_pane_area "$win" 2
    xdotool key --clearmodifiers ctrl+shift+k
}
until_holds "git_ran_in_repo --porcelain=v2" open_changes ||
    fail "the Source Control tab never read the repository: $(cat "$ran")"
shoot "source-control"
no_markers || fail "the Source Control tab ran what the repository names: $(ls "$markers")"

# Every read has ended: no git is left waiting in the repository.
no_git_left() { ! pgrep -f -- "-C $repo " >/dev/null; }
wait_for 20 no_git_left || fail "git processes outlived their reads: $(pgrep -af -- "-C $repo ")"

echo "session: passed"
