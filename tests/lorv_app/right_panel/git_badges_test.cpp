// A tree row's git status: the innermost repository holding the row
// answers; files get their letter, folders the colour of what they hold.

#include "lorv_app/right_panel/file_tree/git_badges.hpp"

#include <gtest/gtest.h>

namespace {

namespace ft = lorv_app::right_panel::file_tree;
namespace gs = lorv_core::git::status;

// Paths are relative to the repository's root. Each status goes in twice, with insert for the
// file's own row and rollup for the folders above it, so folder cases depend on the second call.
std::shared_ptr<const gs::StatusIndex> index_of(std::vector<std::pair<std::string, gs::DecoStatus>> files) {
    auto idx = std::make_shared<gs::StatusIndex>();
    for (const auto& [path, deco] : files) {
        idx->insert(path, deco);
        idx->rollup(path, deco);
    }
    return idx;
}

// Differs from folder() in the third value alone, which makes the row a file or a folder.
ft::TreeRow file(const std::string& path) { return {"", path, false, false, 1, false, false, std::nullopt}; }
ft::TreeRow folder(const std::string& path) { return {"", path, true, false, 1, false, false, std::nullopt}; }

TEST(GitBadges, TheInnermostRepositoryAnswersForItsRows) {
    ft::RootIndexes roots{
        {"/r", index_of({{"a.txt", gs::DecoStatus::Modified},
                         {"new.txt", gs::DecoStatus::Untracked},
                         {"gone.txt", gs::DecoStatus::Deleted},
                         {"src/x.c", gs::DecoStatus::Added},
                         {"bad/y.c", gs::DecoStatus::Conflicted},
                         {"bad/z.c", gs::DecoStatus::Modified},
                         {"inner/lib.c", gs::DecoStatus::Modified}})},
        {"/r/inner", index_of({{"lib.c", gs::DecoStatus::Renamed}})},
    };
    // The outer repository is listed first on purpose, so the check below holds only if the call
    // moved /r/inner ahead of it. The file lib.c is Modified in the outer index and Renamed in the
    // inner one: {"R", 4} can come only from the inner, as the outer would give {"M", 3}.
    ft::order_innermost_first(roots);
    EXPECT_EQ(roots.front().first, "/r/inner");
    struct Case {
        ft::TreeRow row;
        ft::RowGitStatus want;
    } cases[] = {
        {file("/r/a.txt"), {"M", 3}},
        {file("/r/new.txt"), {"?", 1}},
        {file("/r/gone.txt"), {"D", 5}},
        {file("/r/src/x.c"), {"A", 2}},
        {file("/r/clean.txt"), {}},
        {folder("/r/src"), {"", 3}},
        {folder("/r/bad"), {"", 6}},
        {folder("/r/clean"), {}},
        // The inner repository's own status, not the outer one's.
        {file("/r/inner/lib.c"), {"R", 4}},
        {file("/elsewhere/a.txt"), {}},
    };
    // Folders don't simply repeat their file's colour: src holds one Added file, which is 2 on its
    // own row, yet the folder gives 3. In bad, Conflicted outweighs Modified and gives 6.
    for (const auto& c : cases) EXPECT_EQ(ft::row_status(c.row, roots), c.want) << c.row.path;
    // The same path gave {"M", 3} above, so the flag alone empties the answer.
    auto ignored = file("/r/a.txt");
    ignored.ignored = true;
    EXPECT_EQ(ft::row_status(ignored, roots), ft::RowGitStatus{});
    // The root row stays bare although /r holds changes, a conflict among them.
    ft::TreeRow root_row{"r", "/r", true, false, 0, true, true, std::nullopt};
    EXPECT_EQ(ft::row_status(root_row, roots), ft::RowGitStatus{});
}

}  // namespace
