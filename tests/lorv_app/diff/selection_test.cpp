// The text a diff selection copies: the raw lines of the chosen rows,
// whichever way the drag went, from one side only in side-by-side view.

#include "lorv_app/diff/selection.hpp"

#include <gtest/gtest.h>

namespace lorv_app::diff {
namespace {

// Builds a small two-hunk diff and checks the text that selected_text copies from it, then checks
// the range tests of DiffSelection by themselves. Both ends of a selection are pairs of hunk index
// and row index, and both ends are included. The first test needs the whole diff, while covers and
// covers_side answer from the selection alone.
FileDiff sample() {
    FileDiff f;
    f.path = "src/a.c";
    // Row by row in side-by-side view: (k|k) (old1|new1) (old2|_) (k2|k2) (_|tail)
    f.hunks.push_back(Hunk{"@@ -1,4 +1,4 @@",
                           {{"k", 1, 1, LineKind::Context},
                            {"old1", 2, std::nullopt, LineKind::Removed},
                            {"old2", 3, std::nullopt, LineKind::Removed},
                            {"\tnew1", std::nullopt, 2, LineKind::Added},
                            {"k2", 4, 3, LineKind::Context},
                            {"tail", std::nullopt, 4, LineKind::Added}}});
    f.hunks.push_back(Hunk{"@@ -9 +9 @@", {{"second", 9, 9, LineKind::Context}}});
    return f;
}

TEST(SelectedText, CopiesTheRawLinesOfTheRange) {
    struct Case {
        const char* what;
        DiffSelection sel;
        std::string text;
    };
    // Row indexes depend on the view. In the unified view {0, 5} is "tail", the sixth line of the
    // hunk, but side by side old1 and new1 share a row, so "tail" is at {0, 4}.
    const std::vector<Case> cases = {
        {"one click", {"src/a.c", {0, 1}, {0, 1}, true, kSideNone}, "old1"},
        {"unified keeps the tab and drops marks", {"src/a.c", {0, 1}, {0, 3}, true, kSideNone}, "old1\nold2\n\tnew1"},
        {"dragging upward is the same range", {"src/a.c", {0, 3}, {0, 1}, true, kSideNone}, "old1\nold2\n\tnew1"},
        {"across hunks", {"src/a.c", {0, 5}, {1, 0}, true, kSideNone}, "tail\nsecond"},
        {"left side skips pure additions", {"src/a.c", {0, 0}, {0, 4}, false, kSideLeft}, "k\nold1\nold2\nk2"},
        {"right side skips pure removals", {"src/a.c", {0, 0}, {0, 4}, false, kSideRight}, "k\n\tnew1\nk2\ntail"},
        {"past the rows takes nothing", {"src/a.c", {0, 40}, {0, 50}, true, kSideNone}, ""},
    };
    const FileDiff f = sample();
    for (const auto& c : cases) EXPECT_EQ(selected_text(f, c.sel), c.text) << c.what;
}

TEST(DiffSelectionRange, CoversItsFileAndSideOnly) {
    // The ends are given backwards, so the range runs from {0, 2} to {1, 4}.
    const DiffSelection sel{"a", {1, 4}, {0, 2}, false, kSideLeft};
    EXPECT_TRUE(sel.covers("a", {0, 2}));
    // Pairs compare by hunk first, so any row from 2 up in hunk 0 lies before {1, 4}, even one the
    // hunk may not have.
    EXPECT_TRUE(sel.covers("a", {0, 99}));
    EXPECT_TRUE(sel.covers("a", {1, 4}));
    EXPECT_FALSE(sel.covers("a", {1, 5}));
    EXPECT_FALSE(sel.covers("b", {0, 3}));
    EXPECT_TRUE(sel.covers_side("a", {0, 3}, kSideLeft));
    EXPECT_FALSE(sel.covers_side("a", {0, 3}, kSideRight));
}

}  // namespace
}  // namespace lorv_app::diff
