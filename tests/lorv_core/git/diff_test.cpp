/*
 * These tests check how git patch text becomes one record per file, and how that text is requested
 * from git. The parser tests push lines one at a time into a DiffParser built with three limits,
 * then call finish on it as an rvalue and inspect the records. The helper tests call header, path
 * and body-line functions directly, and others build the record of an untracked file from its
 * content. The ProbeDiff tests run the whole path: a request goes to probe_diff, which runs git in
 * a temporary repository and returns a snapshot, or no value when the request is refused.
 */
#include "lorv_core/git/diff.hpp"

#include <gtest/gtest.h>

#include "testing/git_fixture.hpp"

using namespace lorv_core::git::diff;
using lorv_testing::GitRepo;

namespace {

// The default limits are far larger than these short inputs, so a test using this helper sees no
// truncation. The parameters follow the constructor's order: lines per file, rows over all files,
// then files. finish needs an rvalue, hence the move; the parser must not be used after it.
std::vector<FileDiff> parse(std::initializer_list<std::string_view> lines, std::size_t per_file = 2000,
                            std::size_t rows = 20000, std::size_t files = 500) {
    DiffParser p(per_file, rows, files);
    for (auto l : lines) p.push_line(l);
    return std::move(p).finish();
}

DiffRequest request(DiffSource source) {
    DiffRequest r;
    r.source = std::move(source);
    return r;
}

}  // namespace

TEST(DiffParse, GitHeaderSplitsAtLastBSide) {
    // The unquoted header is ambiguous when a name contains " b/". Splitting at the last one gives
    // the old path "x b/y" and the new path "z".
    auto f = parse({"diff --git a/x b/y b/z"});
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].path, "z");
    EXPECT_EQ(f[0].old_path, "x b/y");

    // The doubled backslash puts a literal \t in the header, as git writes it inside quotes, and
    // the parser must turn it into a real tab. Both sides decode to the same name, so old_path
    // stays empty.
    auto q = parse({"diff --git \"a/t\\tab\" \"b/t\\tab\""});
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].path, "t\tab");
    EXPECT_FALSE(q[0].old_path);

    auto same = parse({"diff --git a/same b/same"});
    EXPECT_EQ(same[0].path, "same");
    EXPECT_FALSE(same[0].old_path);

    // A --cc header names a single path without a/ or b/. The octal escapes \303\251 are the two
    // UTF-8 bytes of é, so decoding must join bytes rather than turn each into a character. The "*
    // Unmerged path" line opens a second record by itself, with no diff header before it.
    auto cc = parse({"diff --cc \"conf\\303\\251.txt\"", "* Unmerged path raw name"});
    ASSERT_EQ(cc.size(), 2u);
    EXPECT_EQ(cc[0].path, "conf\u00e9.txt");
    EXPECT_EQ(cc[0].status, FileStatus::Unmerged);
    EXPECT_EQ(cc[1].path, "raw name");
}

TEST(DiffParse, ModeLinesAndStatuses) {
    // Going from 100644 to 120000 changes the leading type digits from 100 to 120, which is a type
    // change; 100644 to 100755 keeps 100 and stays Modified. The third case has the same type
    // change as the first, but an index line between the two mode lines breaks the pair, so it
    // stays Modified.
    struct Case {
        std::vector<std::string_view> lines;
        FileStatus status;
    } cases[] = {
        {{"diff --git a/f b/f", "old mode 100644", "new mode 120000"}, FileStatus::TypeChanged},
        {{"diff --git a/f b/f", "old mode 100644", "new mode 100755"}, FileStatus::Modified},
        {{"diff --git a/f b/f", "old mode 100644", "index 1..2", "new mode 120000"}, FileStatus::Modified},
        {{"diff --git a/f b/f", "new file mode 100644"}, FileStatus::Added},
        {{"diff --git a/f b/f", "deleted file mode 100644"}, FileStatus::Deleted},
    };
    for (const auto& c : cases) {
        DiffParser p(10, 10, 10);
        for (auto l : c.lines) p.push_line(l);
        auto f = std::move(p).finish();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].status, c.status) << c.lines.back();
    }
    // The rename lines override the header: the header says "n", yet the final path is "n2".
    // Quoted names are unescaped here too, giving o"q.
    auto r = parse({"diff --git a/o b/n", "similarity index 90%", "rename from \"o\\\"q\"", "rename to n2"});
    EXPECT_EQ(r[0].status, FileStatus::Renamed);
    EXPECT_EQ(r[0].old_path, "o\"q");
    EXPECT_EQ(r[0].path, "n2");
    auto b = parse({"diff --git a/b b/b", "Binary files a/b and b/b differ"});
    EXPECT_TRUE(b[0].binary);
}

TEST(DiffParse, HunkLineNumbersAndNoNewlineMarker) {
    auto f = parse({"diff --git a/f b/f", "--- a/f", "+++ b/f", "@@ -0,0 +1 @@", "+first", "\\ No newline at end of file",
                    "@@ -5,2 +6,2 @@ ctx", " keep", "-gone", "+come"});
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].hunks.size(), 2u);
    // The braces hold text, old line number, new line number and kind. A side that does not
    // contain the line has no number.
    EXPECT_EQ(f[0].hunks[0].lines, (std::vector<DiffLine>{{"first", std::nullopt, 1, LineKind::Added}}));
    EXPECT_EQ(f[0].hunks[1].header, "@@ -5,2 +6,2 @@ ctx");
    EXPECT_EQ(f[0].hunks[1].lines, (std::vector<DiffLine>{{"keep", 5, 6, LineKind::Context},
                                                          {"gone", 6, std::nullopt, LineKind::Removed},
                                                          {"come", std::nullopt, 7, LineKind::Added}}));
    // The totals run over the whole file: one addition from each hunk and one deletion from the
    // second.
    EXPECT_EQ(f[0].additions, 2u);
    EXPECT_EQ(f[0].deletions, 1u);
}

TEST(DiffParse, CombinedDiffColumns) {
    auto f = parse({"diff --cc f", "@@@ -1,2 -1,2 +1,3 @@@", "++both", " -theirs", "- ours", "  ctx"});
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].hunks.size(), 1u);
    EXPECT_EQ(f[0].hunks[0].lines, (std::vector<DiffLine>{{"both", std::nullopt, 1, LineKind::Added},
                                                          {"theirs", std::nullopt, std::nullopt, LineKind::Removed},
                                                          {"ours", 1, std::nullopt, LineKind::Removed},
                                                          {"ctx", 2, 2, LineKind::Context}}));
    EXPECT_EQ(f[0].deletions, 2u);
    EXPECT_EQ(f[0].additions, 1u);
}

TEST(DiffParse, TypeChangeMerge) {
    // Git reports a type change as a deletion followed by an addition of the same path. The two
    // sections must fold into one record that keeps both hunks in order and sums their counts;
    // otherwise the file would be listed twice.
    auto f = parse({"diff --git a/l b/l", "deleted file mode 100644", "@@ -1 +0,0 @@", "-text",
                    "diff --git a/l b/l", "new file mode 120000", "@@ -0,0 +1 @@", "+target"});
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].status, FileStatus::TypeChanged);
    ASSERT_EQ(f[0].hunks.size(), 2u);
    EXPECT_EQ(f[0].hunks[0].lines[0].text, "text");
    EXPECT_EQ(f[0].hunks[1].lines[0].text, "target");
    EXPECT_EQ(f[0].additions, 1u);
    EXPECT_EQ(f[0].deletions, 1u);
}

TEST(DiffParse, LineCapKeepsCountsExact) {
    DiffParser p(2000, 20000, 500);
    p.push_line("diff --git a/f b/f");
    p.push_line("@@ -1,1250 +1,1250 @@");
    // 2500 changed lines meet a cap of 2000: the 1250 removals and the first 750 additions are
    // stored, and the other 500 are only counted.
    for (int i = 0; i < 1250; ++i) p.push_line("-old");
    for (int i = 0; i < 1250; ++i) p.push_line("+new");
    auto f = std::move(p).finish();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].hunks[0].lines.size(), 2000u);
    EXPECT_EQ(f[0].truncated, Truncation::LineCap);
    EXPECT_EQ(f[0].additions, 1250u);
    EXPECT_EQ(f[0].deletions, 1250u);
}

TEST(DiffParse, FileAndRowBudgets) {
    // The file budget is 2, so the third file keeps its record and its addition count but stores
    // no hunks. The second file, the last within the budget, must not be marked.
    DiffParser p(2000, 20000, 2);
    for (int i = 0; i < 3; ++i) {
        p.push_line("diff --git a/f" + std::to_string(i) + " b/f" + std::to_string(i));
        p.push_line("@@ -1 +1 @@");
        p.push_line("+x");
    }
    auto f = std::move(p).finish();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_FALSE(f[1].truncated);
    EXPECT_EQ(f[2].truncated, Truncation::Budget);
    EXPECT_TRUE(f[2].hunks.empty());
    EXPECT_EQ(f[2].additions, 1u);

    // The row budget of 3 is shared by all files. The first hunk uses two rows and the second hunk
    // one, so "4" is counted but not stored. File b then finds nothing left and gets no hunk at
    // all, not even an empty one.
    DiffParser r(2000, 3, 500);
    r.push_line("diff --git a/a b/a");
    r.push_line("@@ -1,2 +1,2 @@");
    r.push_line("+1");
    r.push_line("+2");
    r.push_line("@@ -9 +9 @@");
    r.push_line("+3");
    r.push_line("+4");
    r.push_line("diff --git a/b b/b");
    r.push_line("@@ -1 +1 @@");
    r.push_line("+5");
    auto g = std::move(r).finish();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].hunks.size(), 2u);
    EXPECT_EQ(g[0].hunks[1].lines.size(), 1u);
    EXPECT_EQ(g[0].truncated, Truncation::Budget);
    EXPECT_EQ(g[0].additions, 4u);
    EXPECT_EQ(g[1].truncated, Truncation::Budget);
    EXPECT_TRUE(g[1].hunks.empty());
}

// A file the user asked to see whole is cut only at its own cap: the row
// and file budgets the other files share do not stop it, and the files
// after it still keep to them.
TEST(DiffParse, AFileAskedWholeDrawsOnNoSharedBudget) {
    DiffParser p(2000, 3, 1);
    // The cap is lifted before any line is pushed. "first" uses up the 3 rows and the single file
    // slot, "whole" still stores its 10 lines under its own cap of 50, and "after" finds both
    // budgets spent.
    p.lift_cap({"whole"}, 50);
    for (std::string name : {"first", "whole", "after"}) {
        p.push_line("diff --git a/" + name + " b/" + name);
        p.push_line("@@ -1,5 +1,5 @@");
        for (int i = 0; i < 5; ++i) p.push_line("-old");
        for (int i = 0; i < 5; ++i) p.push_line("+new");
    }
    auto f = std::move(p).finish();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].truncated, Truncation::Budget);
    EXPECT_EQ(f[0].hunks[0].lines.size(), 3u);
    EXPECT_FALSE(f[1].truncated);
    EXPECT_EQ(f[1].hunks[0].lines.size(), 10u);
    EXPECT_EQ(f[2].truncated, Truncation::Budget);
    EXPECT_TRUE(f[2].hunks.empty());
}

TEST(DiffHelpers, PureFunctions) {
    // The result is the old start and the new start; the line counts are optional and not
    // returned.
    EXPECT_EQ(parse_hunk_starts("@@ -0,0 +1 @@"), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
    // With several old ranges the first one is used, so the 4 of the second parent is ignored.
    EXPECT_EQ(parse_hunk_starts("@@@ -3,2 -4 +5,6 @@@"), (std::pair<std::uint32_t, std::uint32_t>{3, 5}));
    // No value comes back when a start is not a number, when the new side is missing, or when the
    // closing @@ is missing.
    EXPECT_FALSE(parse_hunk_starts("@@ -1 +x @@"));
    EXPECT_FALSE(parse_hunk_starts("@@ -1 @@"));
    EXPECT_FALSE(parse_hunk_starts("@@ -1 +2"));
    // Octal 101 is "A", and a lone backslash at the end is dropped.
    EXPECT_EQ(c_unescape("a\\tb\\\\c\\\"d\\101\\"), "a\tb\\c\"dA");
    // Octal 377 is byte 0xFF, which cannot stand in UTF-8, so it becomes the replacement character
    // U+FFFD.
    EXPECT_EQ(c_unescape("\\377"), "\xEF\xBF\xBD");
    // The line ending has to go first, or the closing quote would not be the last character.
    EXPECT_EQ(unquote_path("\"x\\ny\"\r\n"), "x\ny");
    EXPECT_EQ(unquote_path("plain"), "plain");
    // The unquoted x between the names is skipped, and a name whose quote is never closed is left
    // out.
    EXPECT_EQ(parse_quoted_pair("\"a\\\"b\" x \"c\" \"open"), (std::vector<std::string>{"a\"b", "c"}));
    EXPECT_EQ(object_type("100644"), "100");
    EXPECT_EQ(object_type("12"), "12");
    // The second argument is the number of prefix columns. "x" is too short for two, and "*" is
    // not a prefix character. A blank in the only column puts the line on both sides.
    EXPECT_FALSE(split_body_line("x", 2));
    EXPECT_FALSE(split_body_line("*x", 1));
    auto ctx = split_body_line(" t", 1);
    ASSERT_TRUE(ctx);
    EXPECT_TRUE(ctx->on_old && ctx->on_new);
}

TEST(DiffSynth, UntrackedFiles) {
    // The carriage return is removed from "a", and "c" counts as a line although no newline ends
    // it.
    auto f = synthesize_added("n.txt", "a\r\nb\nc", 50000);
    EXPECT_EQ(f.status, FileStatus::Added);
    EXPECT_EQ(f.additions, 3u);
    ASSERT_EQ(f.hunks.size(), 1u);
    EXPECT_EQ(f.hunks[0].header, "@@ -0,0 +1,3 @@");
    EXPECT_EQ(f.hunks[0].lines[0], (DiffLine{"a", std::nullopt, 1, LineKind::Added}));
    EXPECT_EQ(f.hunks[0].lines[2].new_, 3u);

    // Only the first 8000 bytes are searched for a NUL: index 7999 is the last that makes the file
    // binary, and index 8000 no longer does.
    std::string bin(9000, 'x');
    bin[7999] = '\0';
    EXPECT_TRUE(synthesize_added("b", bin, 10).binary);
    bin[7999] = 'x';
    bin[8000] = '\0';
    EXPECT_FALSE(synthesize_added("b", bin, 10).binary);

    // The cap of 2 limits the stored rows, while the header still gives the real count of 4. The
    // final newline does not start a fifth line.
    auto capped = synthesize_added("c", "1\n2\n3\n4\n", 2);
    EXPECT_EQ(capped.hunks[0].header, "@@ -0,0 +1,4 @@");
    EXPECT_EQ(capped.hunks[0].lines.size(), 2u);
    EXPECT_EQ(capped.truncated, Truncation::LineCap);
    // An empty file has no hunk, so callers must check before they read the first one.
    EXPECT_TRUE(synthesize_added("e", "", 5).hunks.empty());
}

TEST(DiffSource, ArgsAndTags) {
    DiffSource commit{DiffSource::Commit{"abc", std::tuple{"subj", "me", 5}}};
    DiffSource commit2{DiffSource::Commit{"abc", std::nullopt}};
    // Two commit sources are equal when the revision matches, even if only one of them carries the
    // descriptive tuple.
    EXPECT_TRUE(commit.eq(commit2));
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x1f escape.
    EXPECT_EQ(commit.tag(), "commit\x1f"
                            "abc");
    EXPECT_EQ((DiffSource{DiffSource::Range{"a", "b"}}.tag()), "range\x1f"
                                                               "a\x1f"
                                                               "b");
    // The arguments 3 and true become -U3 and -w. The empty format drops the commit message,
    // leaving only the patch, and --no-ext-diff and --no-textconv stop the user's own git
    // configuration from replacing the patch text the parser expects.
    EXPECT_EQ(commit.args(3, true),
              strings({"-c", "core.quotePath=false", "log", "-p", "-1", "--format=", "--first-parent", "abc",
                       "--no-color", "--no-ext-diff", "--no-textconv", "-M", "-U3", "-w"}));
    DiffRequest r = request(DiffSource{DiffSource::Staged{}});
    // Paths come after "--", so git takes a name with a leading dash as a path.
    r.paths = {"-weird"};
    r.context = 0;
    EXPECT_EQ(r.args(), strings({"-c", "core.quotePath=false", "diff", "--cached", "--no-color", "--no-ext-diff",
                                 "--no-textconv", "-M", "-U0", "--", "-weird"}));
}

TEST(ProbeDiff, WorktreeHeadWithUntracked) {
    GitRepo repo;
    repo.write("a.txt", "1\n2\n3\n");
    repo.write("gone.txt", "bye\n");
    repo.commit_all("c1");
    repo.write("a.txt", "1\ntwo\n3\n");
    // git rm also stages the deletion, while the edit to a.txt stays unstaged. Head must therefore
    // show both changes and Staged only the deletion.
    repo.run({"rm", "-q", "gone.txt"});
    repo.write("u1.txt", "new\n");
    repo.write("d/u2.txt", "new\n");

    auto snap = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Head{}}));
    ASSERT_TRUE(snap);
    EXPECT_FALSE(snap->failed);
    // Git reports the resolved directory, so the expected path is made canonical in case the
    // temporary directory is reached through a symbolic link.
    EXPECT_EQ(snap->root, std::filesystem::canonical(repo.dir()).string());
    EXPECT_EQ(snap->branch, "main");
    ASSERT_EQ(snap->files.size(), 2u);
    EXPECT_EQ(snap->files[0].path, "a.txt");
    EXPECT_EQ(snap->files[0].additions, 1u);
    EXPECT_EQ(snap->files[1].status, FileStatus::Deleted);
    // Untracked files are listed one by one, including the one inside a new directory, and not as
    // "d/".
    EXPECT_EQ(snap->untracked, (std::vector<std::string>{"d/u2.txt", "u1.txt"}));
    EXPECT_EQ(snap->untracked_total, 2u);

    // Staged (only the deletion) lists no untracked files; equal snapshots compare equal.
    auto staged = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Staged{}}));
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->files.size(), 1u);
    EXPECT_EQ(staged->files[0].path, "gone.txt");
    EXPECT_EQ(staged->untracked_total, 0u);
    EXPECT_EQ(*staged, *probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Staged{}})));
    EXPECT_FALSE(*staged == *snap);

    // A path filter (even one that looks like an option) stays a path.
    auto filtered = request(DiffSource{DiffSource::Worktree{}});
    // Taken as an option, --output would send the patch to a file and leave nothing to parse;
    // finding a.txt shows that it was not.
    filtered.paths = {"--output=/tmp/x", "a.txt"};
    auto fs = probe_diff(repo.host(), repo.path(), filtered);
    ASSERT_TRUE(fs);
    EXPECT_FALSE(fs->failed);
    ASSERT_EQ(fs->files.size(), 1u);
    // Both untracked files are still on disk, but neither matches the filter.
    EXPECT_EQ(fs->untracked_total, 0u);
}

// A file in conflict is "U" against HEAD, as git says, not a modification.
TEST(ProbeDiff, AConflictedFileIsUnmergedAgainstHead) {
    GitRepo repo;
    repo.write("g.txt", "g\n");
    repo.conflict("f.txt");
    // An ordinary edit beside the conflict shows that Unmerged is applied per file and not to the
    // whole snapshot.
    repo.write("g.txt", "edited\n");

    for (const auto& source : {DiffSource{DiffSource::Head{}}, DiffSource{DiffSource::Worktree{}}}) {
        auto snap = probe_diff(repo.host(), repo.path(), request(source));
        ASSERT_TRUE(snap);
        ASSERT_EQ(snap->files.size(), 2u) << source.tag();
        EXPECT_EQ(snap->files[0].path, "f.txt");
        EXPECT_EQ(snap->files[0].status, FileStatus::Unmerged) << source.tag();
        EXPECT_EQ(snap->files[1].status, FileStatus::Modified) << source.tag();
    }
}

TEST(ProbeDiff, CommitRangeRenameAndRefusedRevisions) {
    GitRepo repo;
    repo.write("f.txt", "a line long enough to be found again\nsecond\n");
    repo.commit_all("c1");
    // The content does not change, so rename detection can pair the deletion of f.txt with the
    // addition of g.txt.
    repo.run({"mv", "f.txt", "g.txt"});
    repo.commit_all("c2");

    auto c = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Commit{"HEAD", std::nullopt}}));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->files.size(), 1u);
    EXPECT_EQ(c->files[0].status, FileStatus::Renamed);
    EXPECT_EQ(c->files[0].old_path, "f.txt");
    EXPECT_EQ(c->files[0].path, "g.txt");

    auto range = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Range{"HEAD~1", "HEAD"}}));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->files.size(), 1u);

    // A well-formed revision that git cannot resolve still gives a snapshot, with failed set and
    // no files. Compare the refused revisions below, which give no snapshot.
    auto bad = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Range{"nope", "HEAD"}}));
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->failed);
    EXPECT_TRUE(bad->files.empty());

    // The call log is cleared so that finding it empty afterwards proves that the refusals came
    // before any git command was run through this host. Both ends of a range are checked.
    repo.host().reset_calls();
    for (std::string rev : {"--output=/tmp/pwn", "HEAD\nx", ""})
        EXPECT_FALSE(probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Commit{rev, std::nullopt}})));
    EXPECT_FALSE(probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Range{"HEAD", "-x"}})));
    EXPECT_TRUE(repo.host().calls().empty());

    lorv_testing::TempDir outside;
    EXPECT_FALSE(probe_diff(repo.host(), outside.path().string(), request(DiffSource{DiffSource::Head{}})));
}

TEST(ProbeDiff, QuotedAndBinaryPaths) {
    GitRepo repo;
    // Git quotes a name containing a tab even with core.quotePath=false, so this exercises
    // unquoting on real output.
    repo.write("tab\there.txt", "x\n");
    // The explicit length is needed because a plain literal would end at its first NUL and give an
    // empty file.
    repo.write("bin.dat", std::string("\0\1", 2));
    repo.commit_all("c1");
    repo.write("tab\there.txt", "y\n");
    repo.write("bin.dat", std::string("\0\2", 2));
    auto snap = probe_diff(repo.host(), repo.path(), request(DiffSource{DiffSource::Worktree{}}));
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->files.size(), 2u);
    EXPECT_EQ(snap->files[0].path, "bin.dat");
    EXPECT_TRUE(snap->files[0].binary);
    EXPECT_EQ(snap->files[1].path, "tab\there.txt");
    EXPECT_FALSE(snap->files[1].old_path);
}
