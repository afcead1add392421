/*
 * Checks how git status output becomes a typed working-tree status, and how that status becomes
 * per-file and per-directory decorations. The StatusParse tests feed hand-built porcelain v2 text
 * straight to the parser, so they can cover malformed, cut-off and oversized output. StatusIndex
 * starts from entries built in memory. The ProbeStatus tests run git in temporary repositories and
 * depend on the order of set-up commands, because each probe reads the state left by the steps
 * before it.
 */
#include "lorv_core/git/status.hpp"

#include <gtest/gtest.h>

#include "lorv_core/git/read.hpp"
#include "testing/git_fixture.hpp"
#include "testing/scoped_env.hpp"

using namespace lorv_core::git::status;
using lorv_testing::GitRepo;

namespace {

// Ends each record with a NUL, the form git uses under -z. The NUL is pushed separately because a
// string_view made from a literal stops at the first NUL. An empty list gives an empty string,
// which stands for no output at all.
std::string recs(std::initializer_list<std::string_view> rs) {
    std::string out;
    for (auto r : rs) {
        out.append(r);
        out.push_back('\0');
    }
    return out;
}

// Matches the whole path exactly and returns null when nothing matches. The pointer refers into
// the vector, so it is good only while that vector lives unchanged.
const StatusEntry* find(const std::vector<StatusEntry>& es, std::string_view path) {
    for (const auto& e : es)
        if (e.path.text == path) return &e;
    return nullptr;
}

}  // namespace

TEST(StatusParse, HeadersAndRecordKinds) {
    // "old name" is no record of its own: under -z a rename's source follows as the next NUL-ended
    // field. Of the two spaces before "lead space.txt", one separates fields and the other belongs
    // to the path. The last two records are malformed, one with no known kind and one with the
    // unknown codes X and Y.
    auto out = recs({"# branch.oid 0123456789abcdef0123456789abcdef01234567", "# branch.head main",
                     "# branch.upstream origin/main", "# branch.ab +3 -0", "# stash 2",
                     "1 .M N... 100644 100644 100644 aaa bbb  lead space.txt",
                     "2 R. N... 100644 100644 100644 aaa bbb R100 new name", "old name",
                     "u AA N... 000000 100644 100644 100644 000 aaa bbb both.txt",
                     "1 .M SCMU 160000 160000 160000 aaa aaa sub", "? un tracked", "! ignored/x", "garbage",
                     "1 XY N... 1 1 1 a b bad"});
    auto p = parse_porcelain_v2(out);
    EXPECT_EQ(p.head, (HeadState{HeadBranch{"main", "0123456789abcdef0123456789abcdef01234567"}}));
    EXPECT_EQ(p.head.label(), "main");
    EXPECT_EQ(p.upstream, "origin/main");
    EXPECT_EQ(p.ahead_behind, (std::pair<std::uint32_t, std::uint32_t>{3, 0}));
    EXPECT_EQ(p.stash, 2u);
    // Counts the changed, renamed, unmerged, submodule, untracked and ignored entries. Headers,
    // the rename source and the two malformed records add nothing, and bad records do not mark the
    // result as truncated.
    EXPECT_EQ(p.total, 6u);
    EXPECT_FALSE(p.truncated);
    ASSERT_EQ(p.entries.size(), 6u);

    auto* lead = find(p.entries, " lead space.txt");
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->y, ChangeCode::Modified);

    auto* ren = find(p.entries, "new name");
    ASSERT_TRUE(ren);
    EXPECT_EQ(ren->orig, (RepoPath{"old name", false}));
    EXPECT_EQ(ren->score, 100);
    EXPECT_EQ(ren->x, ChangeCode::Renamed);

    auto* both = find(p.entries, "both.txt");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->kind, EntryKind::Unmerged);
    EXPECT_EQ(both->conflict, ConflictKind::BothAdded);

    auto* sub = find(p.entries, "sub");
    ASSERT_TRUE(sub && sub->submodule);
    // In SCMU the S marks a submodule, and C, M and U stand for a changed commit, modified content
    // and untracked files, so all three flags are set. A plain file has N... there instead.
    EXPECT_EQ(*sub->submodule, (SubmoduleState{true, true, true}));

    EXPECT_EQ(find(p.entries, "un tracked")->kind, EntryKind::Untracked);
    EXPECT_EQ(find(p.entries, "ignored/x")->kind, EntryKind::Ignored);
}

// The head is put together from two headers, either of which may be absent. Without an oid, or
// with "(initial)", the result is unborn; an oid without a name gives a branch with an empty name.
// A detached head is labelled by its first seven digits, so abcdef1234567 shows as abcdef1.
TEST(StatusParse, HeadForms) {
    struct Case {
        std::string out;
        HeadState head;
        std::string label;
    } cases[] = {
        {recs({"# branch.oid (initial)", "# branch.head main"}), HeadState{HeadUnborn{"main"}}, "main"},
        {recs({"# branch.oid abcdef1234567", "# branch.head (detached)"}), HeadState{HeadDetached{"abcdef1234567"}},
         "abcdef1"},
        {recs({"# branch.oid abc"}), HeadState{HeadBranch{"", "abc"}}, ""},
        {recs({}), HeadState{HeadUnborn{""}}, ""},
    };
    for (const auto& c : cases) {
        auto p = parse_porcelain_v2(c.out);
        EXPECT_EQ(p.head, c.head);
        EXPECT_EQ(p.head.label(), c.label);
    }
}

TEST(StatusParse, AheadBehindFormsAndTrailingRename) {
    // The second header lacks the signs, and it clears the valid +3 -0 read before it: a malformed
    // count leaves no value, not a stale one.
    EXPECT_FALSE(parse_porcelain_v2(recs({"# branch.ab +3 -0", "# branch.ab 3 0"})).ahead_behind);
    EXPECT_FALSE(parse_porcelain_v2(recs({"# branch.ab +x -1"})).ahead_behind);
    // An unreadable stash count falls back to zero, the same value as no stash header.
    EXPECT_EQ(parse_porcelain_v2(recs({"# stash nope"})).stash, 0u);

    // Output cut right after a rename: the entry stays, without a source.
    auto p = parse_porcelain_v2("2 R. N... 100644 100644 100644 a b R87 moved");
    // The input also lacks a final NUL, so an unterminated last record still has to be parsed.
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].path.text, "moved");
    EXPECT_FALSE(p.entries[0].orig);
    EXPECT_EQ(p.entries[0].score, 87);
    EXPECT_EQ(p.total, 1u);
}

TEST(StatusParse, LimitsAndLossyPaths) {
    std::string out;
    // Adding '\0' as a char appends a real NUL; inside the literal it would be lost. The loop
    // makes one entry more than the parser keeps.
    for (int i = 0; i < 10001; ++i) out += "? f" + std::to_string(i) + '\0';
    auto p = parse_porcelain_v2(out);
    EXPECT_EQ(p.entries.size(), 10000u);
    // The total goes on counting past the cap, so a caller can tell how many entries were left
    // out: 10001 seen, 10000 kept.
    EXPECT_EQ(p.total, 10001u);
    EXPECT_TRUE(p.truncated);

    // With its "? " prefix this record is two bytes longer than kMaxRecord. It is dropped alone:
    // parsing resumes at the next NUL and still finds "ok", while truncated reports the loss.
    std::string huge = "? " + std::string(kMaxRecord, 'x');
    auto q = parse_porcelain_v2(huge + '\0' + "? ok" + '\0');
    EXPECT_EQ(q.entries.size(), 1u);
    EXPECT_TRUE(q.truncated);

    // The byte 0xff never occurs in valid UTF-8. It becomes U+FFFD, whose encoding is EF BF BD,
    // and lossy records that the text no longer equals the name on disk.
    auto r = parse_porcelain_v2(std::string("? bad\xff") + '\0');
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_TRUE(r.entries[0].path.lossy);
    EXPECT_EQ(r.entries[0].path.text, "bad\xEF\xBF\xBD");
}

TEST(StatusIndex, DecorationsAndRollups) {
    WorkingTreeStatus st;
    st.root = "/r";
    // Builds an entry with only the fields the index test varies; a rename source or conflict kind
    // is set afterwards by the caller.
    auto entry = [](std::string path, ChangeCode x, ChangeCode y, EntryKind kind = EntryKind::Changed) {
        StatusEntry e;
        e.path = {std::move(path), false};
        e.x = x;
        e.y = y;
        e.kind = kind;
        return e;
    };
    // Carries two different codes on purpose: a file has room for one decoration, and Deleted must
    // win over Modified.
    st.entries.push_back(entry("a/b/dm.txt", ChangeCode::Deleted, ChangeCode::Modified));
    auto ren = entry("n/new.txt", ChangeCode::Renamed, ChangeCode::Unmodified);
    ren.orig = RepoPath{"o/old.txt", false};
    st.entries.push_back(ren);
    auto conflict = entry("c/both.txt", ChangeCode::Added, ChangeCode::Added, EntryKind::Unmerged);
    conflict.conflict = ConflictKind::BothAdded;
    st.entries.push_back(conflict);
    st.entries.push_back(entry("ig/x.log", ChangeCode::Unmodified, ChangeCode::Unmodified, EntryKind::Ignored));
    st.entries.push_back(entry("u.txt", ChangeCode::Unmodified, ChangeCode::Unmodified, EntryKind::Untracked));

    auto idx = StatusIndex::build(st);
    EXPECT_EQ(idx.root, "/r");
    EXPECT_EQ(idx.files.at("a/b/dm.txt"), DecoStatus::Deleted);
    EXPECT_EQ(idx.files.at("n/new.txt"), DecoStatus::Renamed);
    // The old path of a rename gets no decoration because no file is there any more, yet its
    // directory "o" is still rolled up as changed below.
    EXPECT_FALSE(idx.files.contains("o/old.txt"));
    EXPECT_EQ(idx.files.at("c/both.txt"), DecoStatus::Conflicted);
    EXPECT_EQ(idx.files.at("ig/x.log"), DecoStatus::Ignored);
    EXPECT_EQ(idx.files.at("u.txt"), DecoStatus::Untracked);
    // Changes reach every ancestor directory, so a/b/dm.txt marks both "a/b" and "a". The second
    // flag is set only for a directory with a conflict below it, such as "c".
    EXPECT_EQ(idx.dir("a"), (DirRollup{true, false}));
    EXPECT_EQ(idx.dir("a/b"), (DirRollup{true, false}));
    EXPECT_EQ(idx.dir("o"), (DirRollup{true, false}));
    EXPECT_EQ(idx.dir("c"), (DirRollup{true, true}));
    // An ignored file gives its directory a rollup with both flags off, which differs from the
    // absent result for an unknown directory.
    EXPECT_EQ(idx.dir("ig"), (DirRollup{false, false}));
    // The root has no rollup of its own, even though u.txt lies directly in it.
    EXPECT_FALSE(idx.dir(""));
    EXPECT_FALSE(idx.dir("nope"));

    WorkingTreeStatus many;
    // Exceeds the limit on per-file decorations. The file map is then emptied as a whole, not cut
    // short, and files_dropped says so, while directory rollups survive.
    for (int i = 0; i < 5001; ++i) many.entries.push_back(entry("d/f" + std::to_string(i), ChangeCode::Modified, ChangeCode::Unmodified));
    auto big = StatusIndex::build(many);
    EXPECT_TRUE(big.files.empty());
    EXPECT_TRUE(big.files_dropped);
    EXPECT_EQ(big.dir("d"), (DirRollup{true, false}));
}

TEST(ProbeStatus, RealRepositoryChangesRenamesAndUntracked) {
    GitRepo repo;
    repo.write("keep.txt", "k\n");
    repo.write("old.txt", "some content that is long enough to be a rename\n");
    repo.write("gone.txt", "g\n");
    repo.write(".gitignore", "*.log\n");
    repo.commit_all("c1");
    std::filesystem::create_directories(repo.dir() / "dir");
    repo.run({"mv", "old.txt", "dir/new.txt"});
    repo.write("keep.txt", "changed\n");
    // git rm stages the deletion, so it shows in x; the rewrite of keep.txt is unstaged and shows
    // in y.
    repo.run({"rm", "-q", "gone.txt"});
    repo.write("dir/with space.txt", "u\n");
    repo.write("debug.log", "ignored\n");

    // Starts in a subdirectory to show that root is still the top of the tree and that entry paths
    // are relative to it, not to the starting directory.
    auto st = probe_status(repo.host(), (repo.dir() / "dir").string());
    ASSERT_TRUE(st);
    // git reports a path with symbolic links resolved, so the expected value is resolved too, in
    // case the temporary directory is reached through a link.
    auto top = std::filesystem::canonical(repo.dir()).string();
    EXPECT_EQ(st->root, top);
    EXPECT_EQ(st->home, top);
    EXPECT_EQ(st->head.label(), "main");
    // No upstream is configured, so there is no count at all, as distinct from a count of zero and
    // zero.
    EXPECT_FALSE(st->ahead_behind);
    EXPECT_FALSE(st->operation);

    auto* ren = find(st->entries, "dir/new.txt");
    ASSERT_TRUE(ren);
    EXPECT_EQ(ren->x, ChangeCode::Renamed);
    ASSERT_TRUE(ren->orig);
    EXPECT_EQ(ren->orig->text, "old.txt");
    EXPECT_EQ(find(st->entries, "keep.txt")->y, ChangeCode::Modified);
    EXPECT_EQ(find(st->entries, "gone.txt")->x, ChangeCode::Deleted);
    EXPECT_EQ(find(st->entries, "dir/with space.txt")->kind, EntryKind::Untracked);
    EXPECT_FALSE(find(st->entries, "debug.log"));  // ignored paths are not asked for
}

TEST(ProbeStatus, NotARepositoryAndUnborn) {
    lorv_testing::TempDir outside;
    GitRepo repo;
    // An existing directory outside a repository has its own failure value; a directory that does
    // not exist counts as a general failure.
    EXPECT_EQ(probe_status(repo.host(), outside.path().string()).error(), ProbeFailure::NotARepository);
    EXPECT_EQ(probe_status(repo.host(), "/nonexistent/x").error(), ProbeFailure::Failed);

    auto st = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->head, (HeadState{HeadUnborn{"main"}}));
    EXPECT_FALSE(st->ahead_behind);
}

// git's refusal of a repository another user owns stands, and its words
// (naming the setting that lifts it) come back with the failure.
TEST(ProbeStatus, ARefusedRepositoryFailsInGitsOwnWords) {
    // The commit has to come before the override below, since any git command that inherits it
    // would be refused as well.
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    // git's own switch for taking the repository as another user's.
    const lorv_testing::ScopedEnv other_owner("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    auto st = probe_status(repo.host(), repo.path());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), ProbeFailure::Failed);
    EXPECT_NE(st.error().detail.find("dubious ownership"), std::string::npos) << st.error().detail;
    EXPECT_NE(st.error().detail.find("safe.directory"), std::string::npos) << st.error().detail;
}

TEST(ProbeStatus, UpstreamStashAndDetached) {
    GitRepo repo;
    repo.write("a", "1\n");
    repo.commit_all("c1");
    auto remote = repo.tmp() / "remote.git";
    repo.run({"init", "-q", "-b", "main", "--bare", remote.string()});
    repo.run({"remote", "add", "origin", remote.string()});
    // The -u records origin/main as the upstream, and the two commits that follow stay local,
    // which gives 2 ahead and 0 behind.
    repo.run({"push", "-q", "-u", "origin", "main"});
    repo.commit_all("c2");
    repo.commit_all("c3");
    repo.write("a", "2\n");
    repo.run({"stash", "-q"});

    auto st = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->upstream, "origin/main");
    EXPECT_EQ(st->ahead_behind, (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
    EXPECT_EQ(st->stash, 1u);
    // The separate rev-list count must agree with the header from git status. An unknown ref
    // yields no value instead of zeros.
    EXPECT_EQ(rev_list_ahead_behind(lorv_core::git::Reader(repo.host(), repo.path()), "origin/main"),
              (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
    EXPECT_FALSE(rev_list_ahead_behind(lorv_core::git::Reader(repo.host(), repo.path()), "no/such"));

    repo.run({"checkout", "-q", "--detach"});
    auto det = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(det);
    EXPECT_EQ(det->head, (HeadState{HeadDetached{repo.head()}}));
    EXPECT_EQ(det->head.label(), repo.head().substr(0, 7));
}

TEST(ProbeStatus, MergeConflictAndMessage) {
    GitRepo repo;
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    repo.run({"checkout", "-q", "-b", "other"});
    repo.write("f.txt", "theirs\n");
    repo.commit_all("theirs");
    repo.run({"checkout", "-q", "main"});
    repo.write("f.txt", "ours\n");
    repo.commit_all("ours");
    // The merge stops on the conflict with a failing exit status, so try_run is used here and run
    // for the steps expected to succeed.
    repo.try_run({"merge", "other"});

    auto st = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->operation, RepoOperation::Merge);
    auto* f = find(st->entries, "f.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->conflict, ConflictKind::BothModified);
    ASSERT_TRUE(st->message);
    EXPECT_TRUE(st->message->starts_with("Merge branch 'other'"));

    // An all-white-space SQUASH_MSG is passed over for MERGE_MSG.
    lorv_testing::write_file(repo.dir() / ".git" / "SQUASH_MSG", "  \n\n");
    auto again = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(again && again->message);
    EXPECT_TRUE(again->message->starts_with("Merge branch 'other'"));
    lorv_testing::write_file(repo.dir() / ".git" / "SQUASH_MSG", "  squash text\n\n");
    // A SQUASH_MSG with text wins over the MERGE_MSG that is still present. Trailing white space
    // is cut, but the leading spaces stay.
    EXPECT_EQ(probe_status(repo.host(), repo.path())->message, "  squash text");
}

// Each operation is recognised from marker files in the git directory. A file inside the directory
// can decide the case: rebase-apply alone means a rebase, but with "applying" in it a mailbox
// apply. The last case has two markers at once and shows that a merge takes precedence.
TEST(ProbeStatus, InProgressOperations) {
    GitRepo repo;
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    auto gitdir = repo.dir() / ".git";
    struct Case {
        std::vector<std::string> make;
        std::optional<RepoOperation> op;
    } cases[] = {
        {{"rebase-merge/interactive"}, RepoOperation::InteractiveRebase},
        {{"rebase-merge/x"}, RepoOperation::Rebase},
        {{"rebase-apply/applying"}, RepoOperation::ApplyMailbox},
        {{"rebase-apply/x"}, RepoOperation::Rebase},
        {{"CHERRY_PICK_HEAD"}, RepoOperation::CherryPick},
        {{"REVERT_HEAD"}, RepoOperation::Revert},
        {{"BISECT_LOG"}, RepoOperation::Bisect},
        {{"MERGE_HEAD", "rebase-merge/interactive"}, RepoOperation::Merge},
    };
    for (const auto& c : cases) {
        for (const auto& m : c.make) {
            std::filesystem::create_directories((gitdir / m).parent_path());
            // Writes a real commit id because git itself reads some of these markers, MERGE_HEAD
            // among them, while the status runs.
            lorv_testing::write_file(gitdir / m, repo.head() + "\n");
        }
        auto st = probe_status(repo.host(), repo.path());
        ASSERT_TRUE(st) << c.make[0];
        EXPECT_EQ(st->operation, c.op) << c.make[0];
        for (const auto& m : c.make) {
            // Removes the first path component, so "rebase-merge/x" takes the whole rebase-merge
            // directory with it. A directory left behind would change the answer for the next
            // case.
            std::filesystem::remove_all(gitdir / std::filesystem::path(m).begin()->string());
        }
    }
}

TEST(ProbeStatus, RealInteractiveRebaseAndMailboxApply) {
    GitRepo repo;
    repo.write("f.txt", "1\n");
    repo.commit_all("c1");
    repo.write("f.txt", "2\n");
    repo.commit_all("c2");
    repo.try_run({"-c", "sequence.editor=sed -i s/^pick/edit/", "rebase", "-i", "HEAD~1"});
    auto st = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->operation, RepoOperation::InteractiveRebase);
    repo.run({"rebase", "--abort"});

    // The patch changes "1" to "2". After the reset and the new commit the file holds neither, so
    // git am cannot apply it and stays in progress.
    auto patch = repo.run({"format-patch", "-1", "--stdout"});
    repo.run({"reset", "-q", "--hard", "HEAD~1"});
    repo.write("f.txt", "conflicting\n");
    repo.commit_all("c3");
    lorv_testing::write_file(repo.tmp() / "p.patch", patch);
    repo.try_run({"am", (repo.tmp() / "p.patch").string()});
    auto am = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(am);
    EXPECT_EQ(am->operation, RepoOperation::ApplyMailbox);
}

TEST(ProbeStatus, Submodule) {
    GitRepo sub("subsrc");
    sub.write("s.txt", "s\n");
    sub.commit_all("s1");
    GitRepo repo;
    // git refuses local-path submodule clones by default, so the file protocol is allowed for this
    // one command.
    repo.run({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.path(), "mod"});
    repo.commit_all("add submodule");
    repo.write("mod/s.txt", "changed\n");
    repo.write("mod/extra.txt", "u\n");

    // Its working tree is the submodule's own, read under its own
    // configuration: the status leaves it alone and shows a new commit.
    auto st = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st);
    EXPECT_FALSE(find(st->entries, "mod"));
    // The second argument sets the directory, so these commands act on the checkout inside repo,
    // not on the source repository.
    sub.run({"add", "-A"}, repo.dir() / "mod");
    sub.run({"-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "-m", "inside"}, repo.dir() / "mod");
    auto moved = probe_status(repo.host(), repo.path());
    ASSERT_TRUE(moved);
    auto* m = find(moved->entries, "mod");
    ASSERT_TRUE(m && m->submodule);
    // The new commit differs from the one the outer repository records, so only commit_changed is
    // set.
    EXPECT_TRUE(m->submodule->commit_changed);
    EXPECT_FALSE(m->submodule->modified);
}
