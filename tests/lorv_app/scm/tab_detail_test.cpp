// A commit's detail texts (author line, folded body, line totals) and the
// New Worktree card's request: its defaults, and a real repository where a
// worktree is made and a start point that reads as an option is refused.

#include <gtest/gtest.h>

#include "lorv_app/scm/tab/detail.hpp"
#include "lorv_app/scm/tab/worktree.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace lorv_app::scm::tab;
using lorv_app::scm::Path;
using lorv_app::scm::RepoKey;
namespace gl = lorv_core::git::log;
namespace wt = lorv_core::git::worktree;

TEST(ScmCommitDetail, TheAuthorLineDropsWhatItLacks) {
    const std::int64_t now = 1'000'000;
    EXPECT_EQ(meta_line("  Ann ", now - 90, now), "Ann \u00b7 1m");
    EXPECT_EQ(meta_line("", now - 7200, now), "2h");
    EXPECT_EQ(meta_line(" Ann", 0, now), "Ann");
    EXPECT_EQ(meta_line("Ann", now + 500, now), "Ann \u00b7 now") << "a time ahead of the clock";
}

TEST(ScmCommitDetail, FourLinesShowWholeFiveFoldAfterFour) {
    EXPECT_EQ(fold_body(" \n\t ", false).text, "");
    const auto four = fold_body("1\n2\n3\n4\n", false);
    EXPECT_EQ(four.text, "1\n2\n3\n4");
    EXPECT_FALSE(four.foldable);
    const auto five = fold_body("1\r\n2\r\n3\n4\n5", false);
    EXPECT_TRUE(five.foldable);
    EXPECT_TRUE(five.folded);
    EXPECT_EQ(five.text, "1\n2\n3\n4");
    const auto open = fold_body("1\n2\n3\n4\n5", true);
    EXPECT_FALSE(open.folded);
    EXPECT_EQ(open.text, "1\n2\n3\n4\n5");
}

TEST(ScmCommitDetail, TotalsSkipBinaryFilesAndSaturate) {
    std::vector<gl::CommitFile> files(3);
    files[0].added = 4'000'000'000u;
    files[0].deleted = 1;
    files[1].added = 500'000'000u;
    files[2].binary = true;
    const auto [added, deleted] = line_totals(files);
    EXPECT_EQ(added, 4294967295u);
    EXPECT_EQ(deleted, 1u);
    files.clear();
    EXPECT_EQ(line_totals(files), std::make_pair(0u, 0u));
}

TEST(ScmWorktreeCard, TheNameOrTheBranchNamesBothAndTheStartIsHeadByDefault) {
    struct Case {
        const char *name, *branch, *start;
        std::optional<wt::WorktreeRequest> want;
    };
    const Case cases[] = {
        {"fix", "", "", wt::WorktreeRequest{"fix", "fix", "HEAD"}},
        {"", "feature/x", " main ", wt::WorktreeRequest{"feature/x", "feature/x", "main"}},
        {" a ", " b ", "", wt::WorktreeRequest{"a", "b", "HEAD"}},
        {"   ", " \t", "main", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = worktree_request(c.name, c.branch, c.start);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name << "|" << c.branch;
        if (!got) continue;
        EXPECT_EQ(got->name, c.want->name);
        EXPECT_EQ(got->branch, c.want->branch);
        EXPECT_EQ(got->base, c.want->base);
    }
    EXPECT_EQ(preview_path("/r/.lorv/worktrees", "  ", " b "), Path("/r/.lorv/worktrees/b"));
    EXPECT_EQ(preview_path("/r/.lorv/worktrees", "", ""), Path("/r/.lorv/worktrees/\u2026"));
}

TEST(ScmWorktreeCard, AWorktreeIsMadeBesideTheRepositoryAndAnOptionLikeStartIsRefused) {
    lorv_testing::GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("first");
    auto made = wt::create(repo.host(), repo.path(), *worktree_request("fix", "", ""));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->path, (repo.dir() / ".lorv" / "worktrees" / "fix").string());
    EXPECT_EQ(made->branch, "fix");
    EXPECT_TRUE(std::filesystem::exists(repo.dir() / ".lorv" / "worktrees" / "fix" / "a.txt"));
    // The preview the card shows for the same name is that folder.
    EXPECT_EQ(preview_path(repo.dir() / ".lorv" / "worktrees", "fix", ""), Path(made->path));

    const std::size_t before = repo.host().calls().size();
    auto refused = wt::create(repo.host(), repo.path(), *worktree_request("other", "", "--orphan"));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(std::filesystem::exists(repo.dir() / ".lorv" / "worktrees" / "other"));
    for (std::size_t i = before; i < repo.host().calls().size(); ++i)
        EXPECT_NE(repo.host().calls()[i].front(), "worktree") << "git is never asked to add it";
    // A branch name with a slash cannot name the worktree's folder.
    EXPECT_FALSE(wt::create(repo.host(), repo.path(), *worktree_request("", "feature/x", "")));
}

}  // namespace
