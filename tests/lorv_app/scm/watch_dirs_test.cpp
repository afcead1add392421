// The folders a repository's watch covers, on real repositories: git's own
// folder and its refs, the common folder of a linked worktree, and the
// branch folders of refs/heads only while there are at most 64 of them.

#include "lorv_app/scm/scm_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/git_fixture.hpp"

namespace lorv_app::scm {
namespace {

using lorv_testing::GitRepo;

// Matches whole path strings, so a folder spelt another way, say through a symlink, counts as
// absent; callers build p from the canonical .git path.
bool has(const std::vector<std::string>& dirs, const std::filesystem::path& p) {
    return std::find(dirs.begin(), dirs.end(), p.string()) != dirs.end();
}

// The slash in team0/topic makes git keep the ref in a folder of its own, so n branches give n
// folders under refs/heads. The repository needs a commit first, since a branch must point at one.
void make_branch_folders(GitRepo& repo, int n) {
    for (int i = 0; i < n; ++i) repo.run({"branch", "team" + std::to_string(i) + "/topic"});
}

TEST(WatchDirs, GitFolderAndRefsWithBranchFoldersUpToSixtyFour) {
    for (const int folders : {64, 65}) {
        GitRepo repo;
        repo.commit_all("first");
        make_branch_folders(repo, folders);
        const auto dirs = watch_dirs(repo.host(), repo.path());
        ASSERT_TRUE(dirs);
        const auto git = std::filesystem::canonical(repo.dir() / ".git");
        EXPECT_EQ((*dirs)[0], git.string());
        EXPECT_TRUE(has(*dirs, git / "refs" / "heads"));
        EXPECT_TRUE(has(*dirs, git / "refs" / "remotes"));
        EXPECT_TRUE(has(*dirs, git / "refs" / "tags"));
        EXPECT_EQ(has(*dirs, git / "refs" / "heads" / "team0"), folders == 64) << folders;
        // The four are .git itself and heads, remotes and tags under refs. With 64 branch folders
        // the total is 68; with 65 it drops back to 4, so the branch folders are left out
        // together, not cut off at the first 64.
        EXPECT_EQ(dirs->size(), folders == 64 ? 4u + 64u : 4u) << folders;
    }
}

TEST(WatchDirs, ALinkedWorktreeWatchesTheCommonFolderToo) {
    GitRepo repo;
    repo.commit_all("first");
    const auto linked = repo.tmp() / "linked";
    repo.run({"worktree", "add", "-q", "-b", "side", linked.string()});
    const auto dirs = watch_dirs(repo.host(), linked.string());
    ASSERT_TRUE(dirs);
    const auto common = std::filesystem::canonical(repo.dir() / ".git");
    // A linked worktree has its own git folder under .git/worktrees, which comes first; the common
    // folder follows it and holds the shared branches.
    EXPECT_NE((*dirs)[0], common.string());
    EXPECT_EQ((*dirs)[1], common.string());
    EXPECT_TRUE(has(*dirs, common / "refs" / "heads"));
}

TEST(WatchDirs, NoneOutsideARepository) {
    // The repository only lends its host; the folder asked about is the plain one.
    GitRepo repo;
    lorv_testing::TempDir plain;
    EXPECT_FALSE(watch_dirs(repo.host(), plain.path().string()));
}

}  // namespace
}  // namespace lorv_app::scm
