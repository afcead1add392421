// The overlay's probe on real repositories: counts of changed and
// untracked files, the budgets (a huge tree collapses, a long file is cut
// with its note), untracked previews, and why there is no diff.

#include "lorv_app/diff/probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "testing/git_fixture.hpp"

namespace lorv_app::diff {
namespace {

using lorv_testing::GitRepo;

// Numbers the lines from 0, each ending in a newline, so two different stems never share a line.
// That makes "old " rewritten to "new " a diff with no context: all the removals, then all the
// additions. A count of 0 gives an empty string.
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
    // Both edited files are in the first commit and differ from it, while new.txt was never added,
    // so it lands in the untracked list and not among the files.
    const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Head{}});
    ASSERT_TRUE(out.snapshot) << out.failure.error;
    EXPECT_EQ(out.snapshot->files.size(), 2u);
    EXPECT_EQ(out.snapshot->untracked, std::vector<std::string>{"new.txt"});
    EXPECT_EQ(out.snapshot->branch, "main");

    // The untracked file reads as one all-added hunk.
    const auto preview = read_preview(repo.host(), out.snapshot->root, "new.txt").file;
    // An assert and not an expect, because the next line dereferences the preview.
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->additions, 2u);
    // A path that does not exist gives an empty result instead of throwing.
    EXPECT_FALSE(read_preview(repo.host(), out.snapshot->root, "gone.txt").file);
}

TEST(DiffProbe, HundredFiftyFilesAreTooLargeToExpand) {
    GitRepo repo;
    for (int i = 0; i < 150; ++i) repo.write("f" + std::to_string(i) + ".txt", "a\n");
    repo.commit_all("many");
    // Each file loses one line and gains one, so 150 files make 300 diff lines. That is far below
    // the line limit, which leaves the number of files as the reason for the collapse.
    for (int i = 0; i < 150; ++i) repo.write("f" + std::to_string(i) + ".txt", "b\n");
    const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}});
    ASSERT_TRUE(out.snapshot);
    ASSERT_EQ(out.snapshot->files.size(), 150u);
    // The null map means nobody has chosen to open or close a file, so the headers show the
    // default state of a diff that is too large.
    const auto rows = assemble_rows({out.snapshot.get(), std::nullopt, nullptr, nullptr, false});
    ASSERT_TRUE(std::holds_alternative<row::TooLarge>(rows.front()));
    for (const auto& r : rows)
        if (const auto* h = std::get_if<row::FileHeader>(&r)) {
            EXPECT_FALSE(h->expanded) << h->path;
        }
    EXPECT_NE(too_large_text(*out.snapshot).find("(150 changed files, 300 diff lines)"), std::string::npos);
}

// A file past the per-file cap ends with a note that counts what the cut
// left out; asked for whole, it is probed again without that cap.
TEST(DiffProbe, ALongFileIsCutAtTwoThousandLinesWithWhatWasLeftOut) {
    // The two count pairs differ on purpose: the first describes the whole change, the second the
    // part behind the cut.
    struct Case {
        const char* name;
        std::string before, after;
        std::uint32_t removed, added;            // the file's counts
        std::uint32_t removed_left, added_left;  // what the note says was left out
    };
    // An added file shows 2000 of its 2500 lines and leaves 500. In the rewrite the removed lines
    // come first and use up the whole cap, so 5000 - 2000 = 3000 removals are left out together
    // with all 5000 additions.
    const Case cases[] = {
        {"a file grown from nothing", "", lines(2500, "line "), 0, 2500, 0, 500},
        {"a rewrite of 5000 lines", lines(5000, "old "), lines(5000, "new "), 5000, 5000, 3000, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GitRepo repo;
        repo.write("long.txt", c.before);
        repo.commit_all("before");
        repo.write("long.txt", c.after);
        const auto out = run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}});
        ASSERT_TRUE(out.snapshot);
        // This refers into the snapshot owned by `out`, which has to outlive it.
        const FileDiff& f = out.snapshot->files.at(0);
        EXPECT_EQ(f.truncated, gd::Truncation::LineCap);
        // The counts cover the whole change even though the hunks stop at the cap; the note's
        // left-out numbers depend on that.
        EXPECT_EQ(f.additions, c.added);
        EXPECT_EQ(f.deletions, c.removed);
        std::vector<DiffRow> rows;
        // Expanded and unified: in this view each diff line is one row, so counting the rows
        // counts the lines that were kept.
        file_rows(rows, 0, f, true, true);
        std::size_t line_rows = 0;
        for (const auto& r : rows) line_rows += std::holds_alternative<row::Unified>(r);
        EXPECT_EQ(line_rows, 2000u);
        ASSERT_TRUE(std::holds_alternative<row::FileNote>(rows.back()));
        const auto& note = std::get<row::FileNote>(rows.back());
        // In order: something was loaded, the path, the lines shown, then the removed and added
        // lines left out.
        EXPECT_EQ(note, (row::FileNote{false, "long.txt", 2000, c.removed_left, c.added_left}));

        // The last argument names the paths to read without the per-file cap.
        const auto whole =
            run_diff_probe(repo.host(), repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}}, {"long.txt"});
        ASSERT_TRUE(whole.snapshot);
        const FileDiff& w = whole.snapshot->files.at(0);
        EXPECT_FALSE(w.truncated);
        rows.clear();
        file_rows(rows, 0, w, true, true);
        line_rows = 0;
        for (const auto& r : rows) line_rows += std::holds_alternative<row::Unified>(r);
        // 2500 rows for the first case and 10000 for the second. `file_rows` is told to expand, so
        // the limit on the whole list, which `assemble_rows` applies, does not come into it.
        EXPECT_EQ(line_rows, std::size_t(c.removed) + c.added);
    }
    // The numbers are those of the rewrite case, so this is the sentence its note stands for.
    EXPECT_EQ(lorv_app::i18n::fill_once(lorv_app::i18n::t(i18n::msg::DiffTruncatedLeftOut),
                                        {{"limit", "2000"}, {"removed", "3000"}, {"added", "5000"}}),
              "Diff truncated at 2000 lines — 3000 removed and 5000 added lines are not shown.");
}

// An untracked file past the preview's limit is said to be too large, with
// its size, instead of unreadable.
TEST(DiffProbe, AnUntrackedFileTooLargeToShowSaysItsSize) {
    GitRepo repo;
    repo.commit_all("first");
    repo.write("small.txt", "one\n");
    repo.write("big.bin", "");
    // Growing the empty file sets its length to 209715200 bytes without the test writing that much
    // data itself.
    std::filesystem::resize_file(repo.dir() / "big.bin", 200ull << 20);
    const auto small = read_preview(repo.host(), repo.path(), "small.txt");
    ASSERT_TRUE(small.file);
    EXPECT_FALSE(small.too_large);
    const auto big = read_preview(repo.host(), repo.path(), "big.bin");
    EXPECT_FALSE(big.file);
    // The size comes back in exact bytes; turning it into "200.0 MiB" is left to `human_bytes`
    // when the message is filled.
    EXPECT_EQ(big.too_large, std::optional<std::uint64_t>(200ull << 20));
    EXPECT_EQ(i18n::fill_once(i18n::t(i18n::msg::DiffUntrackedTooLarge),
                              {{"path", "big.bin"}, {"size", i18n::human_bytes(*big.too_large)}}),
              "big.bin is too large to show (200.0 MiB).");
    const auto gone = read_preview(repo.host(), repo.path(), "gone.txt");
    EXPECT_FALSE(gone.file);
    // With neither field set, a missing file can be told from one that is too large, which sets
    // `too_large` alone.
    EXPECT_FALSE(gone.too_large);
}

// A partial clone whose remote is gone cannot fetch a blob it lacks: the
// overlay says the content is not in the clone, in git's words too.
TEST(DiffProbe, APartialCloneMissingABlobSaysTheContentIsNotThere) {
    // Two commits, so that the diff of HEAD against its parent needs both contents of a.txt.
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    repo.commit_all("second");
    const auto bare = repo.tmp() / "bare.git", clone = repo.tmp() / "clone";
    repo.run({"clone", "-q", "--bare", repo.path(), bare.string()}, repo.tmp());
    // Git serves a filtered clone only if the serving repository allows it. Without this the clone
    // would receive the blobs and the diff would succeed.
    repo.run({"config", "uploadpack.allowfilter", "true"}, bare);
    repo.run({"clone", "-q", "--filter=blob:none", "--no-checkout", "file://" + bare.string(), clone.string()},
             repo.tmp());
    // The clone still has the old path as its remote, so git's attempt to fetch a missing blob on
    // demand now fails.
    std::filesystem::rename(bare, repo.tmp() / "gone.git");
    const auto out = run_diff_probe(repo.host(), clone.string(), gd::DiffSource{gd::DiffSource::Commit{"HEAD", std::nullopt}});
    ASSERT_TRUE(out.snapshot) << out.failure.error;
    // The commits and trees are in the clone, so there is a snapshot; the failure is recorded
    // inside it and not in `out.failure`.
    EXPECT_TRUE(out.snapshot->failed);
    EXPECT_TRUE(out.snapshot->files.empty());
    // This matches git's own wording, which is also what tells this failure from others below.
    EXPECT_NE(out.snapshot->failure.find("promisor remote"), std::string::npos) << out.snapshot->failure;
    const std::string text = failure_text(*out.snapshot);
    EXPECT_TRUE(text.starts_with("The content is not in this clone: it is a partial clone")) << text;
    EXPECT_NE(text.find(out.snapshot->failure), std::string::npos) << text;
    // Any other failure is retried.
    gd::DiffSnapshot other;
    // A snapshot built by hand, failed with a text that does not mention a promisor remote, gets
    // the general message without git's words.
    other.failed = true;
    other.failure = "fatal: bad object";
    EXPECT_EQ(failure_text(other), i18n::t(i18n::msg::DiffUnreadable));
}

TEST(DiffProbe, SaysWhyThereIsNoDiff) {
    GitRepo repo;
    repo.commit_all("first");
    lorv_testing::TempDir plain;
    // The folder exists but belongs to no repository, and that has a flag of its own so that it
    // can be told from other errors.
    auto out = run_diff_probe(repo.host(), plain.path().string(), gd::DiffSource{gd::DiffSource::Head{}});
    EXPECT_FALSE(out.snapshot);
    EXPECT_TRUE(out.failure.not_repository) << out.failure.error;

    // Git would read a revision with leading dashes as an option. The probe answers with an error
    // that quotes the name, and does not blame the repository.
    gd::DiffSource refused{gd::DiffSource::Commit{"--output=/tmp/x", std::nullopt}};
    out = run_diff_probe(repo.host(), repo.path(), refused);
    EXPECT_FALSE(out.snapshot);
    EXPECT_FALSE(out.failure.not_repository);
    EXPECT_NE(out.failure.error.find("--output=/tmp/x"), std::string::npos) << out.failure.error;

    gd::DiffSource missing{gd::DiffSource::Commit{"no-such-branch", std::nullopt}};
    out = run_diff_probe(repo.host(), repo.path(), missing);
    // The check applies when the unknown name gives no snapshot: the folder is a repository, so
    // the failure may not say otherwise.
    if (!out.snapshot) {
        EXPECT_FALSE(out.failure.not_repository) << out.failure.error;
    }
}

}  // namespace
}  // namespace lorv_app::diff
