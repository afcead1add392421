/*
 * These tests cover running git and reading its output. The lower ones check the process runner,
 * which separates a failure to start from a non-zero exit, and the LineSplitter, which turns
 * arbitrary chunks into capped lines of valid UTF-8. The upper ones use a temporary repository to
 * check probe, whose snapshot holds the worktree, its main repository, the branch and the
 * uncommitted line counts, and from which a GitStatus is made. The last two check that text output
 * must be valid UTF-8 and which revision strings are accepted.
 */
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/git.hpp"

#include <gtest/gtest.h>

#include "testing/git_fixture.hpp"

namespace git = lorv_core::git;
using lorv_testing::GitRepo;

namespace {

// One splitter receives all the chunks, so a line cut by a chunk boundary is joined again. finish
// delivers a last line that has no newline. The callback copies each view into a string and so
// does not depend on how long the view stays valid.
std::vector<std::string> split_all(const std::vector<std::string>& chunks, bool finish = true) {
    std::vector<std::string> lines;
    git::LineSplitter s;
    auto cb = [&](std::string_view l) { lines.emplace_back(l); };
    for (const auto& c : chunks) s.push(c, cb);
    if (finish) s.finish(cb);
    return lines;
}

}  // namespace

TEST(GitRunner, RunsInDirectoryWithLocksOffAndGitDirRemoved) {
    GitRepo repo;
    ::setenv("GIT_DIR", "/nonexistent/elsewhere", 1);
    // git var prints the editor it would use, so its output shows that the extra variable reached
    // the child process.
    auto out = git::git_output_with_env(repo.path(), {"var", "GIT_EDITOR"}, {{"GIT_EDITOR", "my-editor"}});
    // An inherited GIT_DIR pointing to a missing directory would make this command fail; printing
    // "true" shows that it was removed.
    auto locks = git::git_output_with_env(repo.path(), {"rev-parse", "--is-inside-work-tree"}, {});
    ::unsetenv("GIT_DIR");
    // The variable is unset before this check because a failed ASSERT leaves the test at once, and
    // GIT_DIR would then remain set for later tests.
    ASSERT_TRUE(out && locks);
    EXPECT_EQ(out->status, 0);
    EXPECT_EQ(out->stdout_bytes, "my-editor\n");
    EXPECT_EQ(locks->stdout_bytes, "true\n");
}

TEST(GitRunner, MissingDirectoryFailsBeforeRunning) {
    auto out = git::git_output_with_env("/nonexistent/dir/xyz", {"status"}, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), lorv_core::base::ErrorKind::NotFound);
    EXPECT_EQ(out.error().message(), "git cwd does not exist: /nonexistent/dir/xyz");
}

TEST(GitRunner, NonZeroExitIsAnOutputNotAnError) {
    lorv_testing::TempDir tmp;
    // The ceiling stops git from searching above the temporary directory, so a repository that
    // happens to enclose it cannot make the command succeed.
    auto out = git::git_output_with_env(tmp.path().string(), {"rev-parse", "HEAD"}, {{"GIT_CEILING_DIRECTORIES", tmp.path().parent_path().string()}});
    ASSERT_TRUE(out);
    EXPECT_NE(out->status, 0);
    EXPECT_NE(out->stderr_bytes.find("not a git repository"), std::string::npos);
}

TEST(LineSplitter, SplitsAcrossChunksAndDropsOneCarriageReturn) {
    EXPECT_EQ(split_all({"ab", "c\r\nde", "f\n\ng"}), (std::vector<std::string>{"abc", "def", "", "g"}));
    // Only the carriage return directly before the newline belongs to the line ending; an earlier
    // one is content.
    EXPECT_EQ(split_all({"x\r\r\n"}), (std::vector<std::string>{"x\r"}));
    EXPECT_EQ(split_all({"bad\xff\n"}), (std::vector<std::string>{"bad\xEF\xBF\xBD"}));
    EXPECT_TRUE(split_all({""}).empty());
}

TEST(LineSplitter, CapsLongLinesAndNotesDroppedBytes) {
    // The second chunk crosses the cap, so the length has to be counted over chunks. Eleven bytes
    // are dropped: ten letters and the carriage return, which lies past the cap and is counted
    // like any other byte. The next line must start afresh.
    std::string big(git::kLineCap + 10, 'a');
    auto lines = split_all({big.substr(0, 600000), big.substr(600000) + "\r\nnext\n"});
    ASSERT_EQ(lines.size(), 2u);
    std::string note = " \u2026[11 more bytes on this line dropped: past lorv's 1048576-byte line cap]";
    EXPECT_EQ(lines[0].size(), git::kLineCap + note.size());
    EXPECT_TRUE(lines[0].ends_with(note));
    EXPECT_EQ(lines[1], "next");

    // A line of exactly the cap passes untouched; an unterminated long tail
    // is noted when the stream ends.
    std::string exact(git::kLineCap, 'b');
    EXPECT_EQ(split_all({exact + "\n"}), std::vector<std::string>{exact});
    auto tail = split_all({exact + "cc"});
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_TRUE(tail[0].ends_with("[2 more bytes on this line dropped: past lorv's 1048576-byte line cap]"));
}

TEST(RepoHome, LinkedWorktreeResolvesToMainTree) {
    // Equal directories, or no git_dir, give the top level passed in. When they differ, the
    // worktree is linked and its home is the parent of the common .git directory, with or without
    // a trailing slash. A bare repository has no such parent tree, so the common directory itself
    // is the home.
    struct Case {
        std::optional<std::string> git_dir, common;
        std::string home;
    } cases[] = {
        {"/r/.git", "/r/.git", "/top"},
        {std::nullopt, "/r/.git", "/top"},
        {"/r/.git/worktrees/x", "/r/.git", "/r"},
        {"/r/.git/worktrees/x", "/r/.git/", "/r"},
        {"/srv/bare.git/worktrees/x", "/srv/bare.git", "/srv/bare.git"},
    };
    for (const auto& c : cases) EXPECT_EQ(git::repo_home("/top", c.git_dir, c.common), c.home);
}

TEST(Probe, SummarisesBranchAndUncommittedLines) {
    GitRepo repo;
    repo.write("a.txt", "1\n2\n3\n");
    repo.write("bin.dat", std::string("\0\1\2", 3));
    repo.commit_all("first");
    repo.write("a.txt", "1\nzwei\n3\n4\n");
    repo.write("bin.dat", std::string("\0\1\3", 3));
    repo.write("sub/new.txt", "untracked\n");

    // Starting in a subdirectory checks that the snapshot reports the repository's top and not the
    // directory it was given.
    auto snap = git::probe(repo.host(), (repo.dir() / "sub").string());
    ASSERT_TRUE(snap);
    auto top = std::filesystem::canonical(repo.dir()).string();
    EXPECT_EQ(snap->toplevel, top);
    EXPECT_EQ(snap->home, top);
    EXPECT_EQ(snap->branch, "main");
    ASSERT_TRUE(snap->diffstat);
    EXPECT_EQ(*snap->diffstat, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));

    auto status = git::GitStatus::from_snapshot(*snap, nullptr);
    EXPECT_EQ(status, (git::GitStatus{"main", 2, 1}));
}

TEST(Probe, UnbornDetachedAndOutsideRepository) {
    GitRepo repo;
    auto unborn = git::probe(repo.host(), repo.path());
    ASSERT_TRUE(unborn);
    EXPECT_EQ(unborn->branch, "main");
    EXPECT_FALSE(unborn->diffstat);
    // Without a commit there is nothing to compare against, so the diffstat is missing. The status
    // then keeps the counts 7 and 9 of the one held before instead of dropping to zero.
    git::GitStatus held{"main", 7, 9};
    EXPECT_EQ(git::GitStatus::from_snapshot(*unborn, &held), (git::GitStatus{"main", 7, 9}));

    repo.commit_all("c1");
    repo.run({"checkout", "-q", "--detach"});
    auto detached = git::probe(repo.host(), repo.path());
    ASSERT_TRUE(detached);
    // A detached HEAD uses the abbreviated commit hash as its branch. Git picks the length, so
    // only the prefix is compared; the minimum length below is needed because an empty name would
    // match too.
    EXPECT_EQ(detached->branch, repo.head().substr(0, detached->branch.size()));
    EXPECT_GE(detached->branch.size(), 7u);

    lorv_testing::TempDir outside;
    EXPECT_FALSE(git::probe(repo.host(), outside.path().string()));
    EXPECT_FALSE(git::probe(repo.host(), "/nonexistent/path"));
}

TEST(Probe, LinkedWorktreeHomeIsMainTree) {
    GitRepo repo;
    repo.commit_all("c1");
    auto linked = repo.tmp() / "linked";
    repo.run({"worktree", "add", "-q", "-b", "side", linked.string()});
    auto snap = git::probe(repo.host(), linked.string());
    ASSERT_TRUE(snap);
    // toplevel names the linked tree while home names the main one, so worktrees of one repository
    // share the same home.
    EXPECT_EQ(snap->toplevel, std::filesystem::canonical(linked).string());
    EXPECT_EQ(snap->home, std::filesystem::canonical(repo.dir()).string());
    EXPECT_EQ(snap->branch, "side");
}

TEST(GitText, GitRejectsInvalidUtf8Output) {
    GitRepo repo;
    // The byte 0xFF is not valid UTF-8. With quoting off, git prints it raw and the whole output
    // is refused, not repaired as LineSplitter does.
    repo.write("f\xff.txt", "x");
    repo.commit_all("c1");
    EXPECT_FALSE(git::git(repo.host(), repo.path(), {"-c", "core.quotePath=false", "ls-files"}));
    EXPECT_TRUE(git::git(repo.host(), repo.path(), {"ls-files"}));  // quoted: plain ASCII
}

TEST(GitText, RevisionsThatLookLikeOptionsAreRefused) {
    // An empty string, a leading dash or a control character is refused. U+0085 is a control
    // character outside ASCII, two bytes in UTF-8, so testing for low byte values alone would let
    // it through.
    struct {
        const char* rev;
        bool ok;
    } revs[] = {{"HEAD~1", true}, {"", false}, {"--hard", false}, {"a\nb", false}, {"a\u0085b", false}, {"main", true}};
    for (auto& r : revs) EXPECT_EQ(git::revision_ok(r.rev), r.ok) << r.rev;
}
