// The overlay's probe on real repositories: counts of changed and
// untracked files, the budgets (a huge tree collapses, a long file is cut
// with its note), untracked previews, and why there is no diff.

#include "lorv_app/diff/probe.hpp"

#include <gtest/gtest.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "testing/git_fixture.hpp"

namespace lorv_app::diff {
namespace {

using lorv_testing::GitRepo;

std::string lines(std::size_t n, const std::string& stem) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += stem + std::to_string(i) + "\n";
    return s;
}

TEST(DiffProbe, CountsChangedAndUntrackedFiles) {
    GitRepo repo;
    repo.write("a.txt", "one\ntwo\n");
    repo.write("b.txt", "x\n");
    repo.commit_all("first");
    repo.write("a.txt", "one\nTWO\n");
    repo.write("b.txt", "y\n");
    repo.write("new.txt", "fresh\nfile\n");
    const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Head{}});
    ASSERT_TRUE(out.snapshot) << out.failure.error;
    EXPECT_EQ(out.snapshot->files.size(), 2u);
    EXPECT_EQ(out.snapshot->untracked, std::vector<std::string>{"new.txt"});
    EXPECT_EQ(out.snapshot->branch, "main");

    // The untracked file reads as one all-added hunk.
    const auto preview = read_preview(repo.host(), out.snapshot->root, "new.txt");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->additions, 2u);
    EXPECT_FALSE(read_preview(repo.host(), out.snapshot->root, "gone.txt"));
}

TEST(DiffProbe, HundredFiftyFilesAreTooLargeToExpand) {
    GitRepo repo;
    for (int i = 0; i < 150; ++i) repo.write("f" + std::to_string(i) + ".txt", "a\n");
    repo.commit_all("many");
    for (int i = 0; i < 150; ++i) repo.write("f" + std::to_string(i) + ".txt", "b\n");
    const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}});
    ASSERT_TRUE(out.snapshot);
    ASSERT_EQ(out.snapshot->files.size(), 150u);
    const auto rows = assemble_rows({out.snapshot.get(), std::nullopt, nullptr, nullptr, false});
    ASSERT_TRUE(std::holds_alternative<row::TooLarge>(rows.front()));
    for (const auto& r : rows)
        if (const auto* h = std::get_if<row::FileHeader>(&r)) {
            EXPECT_FALSE(h->expanded) << h->path;
        }
    EXPECT_NE(too_large_text(*out.snapshot).find("(150 changed files, 300 diff lines)"), std::string::npos);
}

TEST(DiffProbe, ALongFileIsCutAtTwoThousandLinesWithItsNote) {
    GitRepo repo;
    repo.write("long.txt", "");
    repo.commit_all("empty");
    repo.write("long.txt", lines(2500, "line "));
    const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}});
    ASSERT_TRUE(out.snapshot);
    const FileDiff& f = out.snapshot->files.at(0);
    EXPECT_EQ(f.truncated, gd::Truncation::LineCap);
    EXPECT_EQ(f.additions, 2500u);
    std::vector<DiffRow> rows;
    file_rows(rows, 0, f, true, true);
    std::size_t line_rows = 0;
    for (const auto& r : rows) line_rows += std::holds_alternative<row::Unified>(r);
    EXPECT_EQ(line_rows, 2000u);
    ASSERT_TRUE(std::holds_alternative<row::FileNote>(rows.back()));
    EXPECT_FALSE(std::get<row::FileNote>(rows.back()).not_loaded);
    EXPECT_EQ(lorv_app::i18n::fill_once(lorv_app::i18n::t(i18n::msg::DiffTruncated), {{"limit", "2000"}}),
              "Diff truncated at 2000 lines — run git diff in the terminal for the rest.");
}

TEST(DiffProbe, SaysWhyThereIsNoDiff) {
    GitRepo repo;
    repo.commit_all("first");
    lorv_testing::TempDir plain;
    auto out = run_diff_probe(repo.host(), plain.path().string(), gd::DiffSource{gd::DiffSource::Head{}});
    EXPECT_FALSE(out.snapshot);
    EXPECT_TRUE(out.failure.not_repository) << out.failure.error;

    gd::DiffSource refused{gd::DiffSource::Commit{"--output=/tmp/x", std::nullopt}};
    out = run_diff_probe(repo.host(), repo.path(), refused);
    EXPECT_FALSE(out.snapshot);
    EXPECT_FALSE(out.failure.not_repository);
    EXPECT_NE(out.failure.error.find("--output=/tmp/x"), std::string::npos) << out.failure.error;

    gd::DiffSource missing{gd::DiffSource::Commit{"no-such-branch", std::nullopt}};
    out = run_diff_probe(repo.host(), repo.path(), missing);
    if (!out.snapshot) {
        EXPECT_FALSE(out.failure.not_repository) << out.failure.error;
    }
}

}  // namespace
}  // namespace lorv_app::diff
