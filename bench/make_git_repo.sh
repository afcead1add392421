#!/bin/sh
# Makes a repository for the git benchmarks: FILES files in 100 directories,
# COMMITS commits (the first adds every file, each later one edits one), a
# checked-out working tree with 100 edited and 50 untracked files.
#   make_git_repo.sh DIR FILES COMMITS
set -eu
dir="$1"
files="$2"
commits="$3"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
git init -q -b main "$dir"
cd "$dir"
awk -v files="$files" -v commits="$commits" 'BEGIN {
    for (c = 1; c <= commits; c++) {
        print "commit refs/heads/main"
        print "committer Bench <bench@example.com> " (1600000000 + c) " +0000"
        msg = "change number " c
        print "data " length(msg)
        print msg
        first = (c == 1) ? 0 : c % files
        last = (c == 1) ? files - 1 : first
        for (f = first; f <= last; f++) {
            content = "file " f " revision " c
            printf "M 100644 inline d%d/f%d.txt\ndata %d\n%s\n", f % 100, f, length(content) + 1, content
        }
    }
}' | git fast-import --quiet
git reset -q --hard main
i=0
while [ $i -lt 100 ]; do
    echo "edited" >> "d$((i % 100))/f$((i * 7)).txt"
    i=$((i + 1))
done
i=0
while [ $i -lt 50 ]; do
    echo "new" > "d$i/untracked$i.txt"
    i=$((i + 1))
done
