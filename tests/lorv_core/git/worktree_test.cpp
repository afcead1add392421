/*
 * Checks that linked worktrees are created in one fixed folder of the main tree, whichever tree
 * the request comes from, and that the folder stays out of git status. A request passes name
 * checks first, then the repository lookup, then git itself, and the tests pin down which of these
 * stages produces each error. Results are compared with the files on disk as well as with the
 * returned value.
 */
#include "lorv_core/git/worktree.hpp"

#include <gtest/gtest.h>

#include "testing/git_fixture.hpp"

using namespace lorv_core::git::worktree;
using lorv_testing::GitRepo;
namespace fs = std::filesystem;

TEST(Worktree, CreatesUnderMainTreeAndIgnoresIt) {
    GitRepo repo;
    repo.write("f.txt", "x\n");
    repo.commit_all("c1");
    // The request holds the folder name, the new branch and the base to start from, in that order.
    auto made = create(repo.host(), repo.path(), {"agent-1", "agent/one", "main"});
    ASSERT_TRUE(made) << made.error();
    auto main_tree = fs::canonical(repo.dir());
    EXPECT_EQ(made->path, (main_tree / ".lorv" / "worktrees" / "agent-1").string());
    EXPECT_EQ(made->branch, "agent/one");
    EXPECT_TRUE(fs::exists(fs::path(made->path) / "f.txt"));
    // The single * also matches the ignore file itself, so it does not show up as untracked
    // either.
    EXPECT_EQ(lorv_testing::read_file(main_tree / ".lorv" / ".gitignore"), "*\n");
    // The main tree stays clean: git ignores everything below ".lorv".
    EXPECT_EQ(repo.run({"status", "--porcelain"}), "");

    // From inside the linked tree, the next one still lands under the main tree.
    auto second = create(repo.host(), made->path, {"agent-2", "agent/two", "HEAD"});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->path, (main_tree / ".lorv" / "worktrees" / "agent-2").string());

    // The branch is new, but the folder name is taken, and that alone is enough to refuse.
    auto again = create(repo.host(), repo.path(), {"agent-1", "other-branch", "main"});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), made->path + " already exists");
}

TEST(Worktree, KeepsEditedIgnoreFileAndSurfacesGitErrors) {
    GitRepo repo;
    repo.commit_all("c1");
    fs::create_directories(repo.dir() / ".lorv");
    lorv_testing::write_file(repo.dir() / ".lorv" / ".gitignore", "*\n# mine\n");
    // Branch main already exists, so git refuses. By then the worktrees folder has been made, and
    // it remains after the failure.
    auto dup = create(repo.host(), repo.path(), {"w", "main", "HEAD"});
    ASSERT_FALSE(dup);
    // Looks only for the branch name, because the rest of the wording is git's own.
    EXPECT_NE(dup.error().find("main"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(repo.dir() / ".lorv" / "worktrees"));
    EXPECT_EQ(lorv_testing::read_file(repo.dir() / ".lorv" / ".gitignore"), "*\n# mine\n");

    auto unknown = create(repo.host(), repo.path(), {"w2", "b2", "no-such-base"});
    ASSERT_FALSE(unknown);
    EXPECT_FALSE(unknown.error().empty());
}

TEST(Worktree, RefusesBeforeRunningGit) {
    GitRepo repo;
    repo.commit_all("c1");
    struct Case {
        WorktreeRequest req;
        std::string message;
    } cases[] = {
        {{"a/b", "b", "main"}, "invalid worktree name \"a/b\""},
        {{"a\\b", "b", "main"}, "invalid worktree name \"a\\b\""},
        {{".", "b", "main"}, "invalid worktree name \".\""},
        {{"..", "b", "main"}, "invalid worktree name \"..\""},
        {{"", "b", "main"}, "invalid worktree name \"\""},
        {{"w", "-b", "main"}, "a branch cannot start with -"},
        {{"w", "b", "--orphan"}, "a base cannot start with -"},
    };
    // Clears the calls recorded so far, so the empty log below proves that the refused requests
    // ran no command.
    repo.host().reset_calls();
    for (const auto& c : cases) {
        auto r = create(repo.host(), repo.path(), c.req);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.message);
    }
    EXPECT_TRUE(repo.host().calls().empty());
    EXPECT_FALSE(fs::exists(repo.dir() / ".lorv"));

    lorv_testing::TempDir outside;
    // This request is well formed, so it gets past the name checks and fails only at the
    // repository lookup.
    auto r = create(repo.host(), outside.path().string(), {"w", "b", "main"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "not inside a git repository");
}
