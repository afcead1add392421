// The diff overlay's rows: side-by-side pairing, one file's rows, the
// whole list with its caps and collapsing, the least-change splice, the
// short revision and the too-large summary.

#include "lorv_app/diff/overlay_state.hpp"
#include "lorv_app/diff/rows.hpp"

#include <gtest/gtest.h>

namespace lorv_app::diff {
namespace {

// The two numbers are the line's place in the old and in the new file. Context has both, while
// `add` has no old number and `del` no new one.
DiffLine ctx(std::string t, std::uint32_t o, std::uint32_t n) { return {std::move(t), o, n, LineKind::Context}; }
DiffLine add(std::string t, std::uint32_t n) { return {std::move(t), std::nullopt, n, LineKind::Added}; }
DiffLine del(std::string t, std::uint32_t o) { return {std::move(t), o, std::nullopt, LineKind::Removed}; }

// "L|R" per row, an empty cell as "_".
std::vector<std::string> shape(const std::vector<SplitRow>& rows) {
    // Reads just the cells' text, so the cases can state the pairing without line numbers or
    // flags.
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back((r.left ? r.left->text : "_") + "|" + (r.right ? r.right->text : "_"));
    return out;
}

// The counts and the number of hunk lines are set independently. A test can claim 401 added lines
// while holding one, or hold 4000 lines while claiming one, and so show which of the two a limit
// looks at.
FileDiff file(std::string path, std::uint32_t added, std::uint32_t removed, std::size_t lines = 1) {
    FileDiff f;
    f.path = std::move(path);
    f.additions = added;
    f.deletions = removed;
    // The header text is fixed and does not follow the number of lines; line numbers come from the
    // lines themselves.
    Hunk h{"@@ -1 +1 @@", {}};
    for (std::size_t i = 0; i < lines; ++i) h.lines.push_back(add("x", std::uint32_t(i + 1)));
    f.hunks.push_back(std::move(h));
    return f;
}

// `T` is one of the row kinds held by the `DiffRow` variant.
template <class T>
std::size_t count_of(const std::vector<DiffRow>& rows) {
    return std::count_if(rows.begin(), rows.end(), [](const DiffRow& r) { return std::holds_alternative<T>(r); });
}

TEST(SplitHunk, PairsTheKthRemovedLineWithTheKthAddedLineOfARun) {
    struct Case {
        const char* what;
        std::vector<DiffLine> lines;
        std::vector<std::string> rows;
    };
    // A run is a stretch of removed and added lines with no context between them. Within it the
    // order does not matter, so c before a still gives "a|c"; the longer side's surplus faces
    // empty cells. Context ends the run, which is why a and c on either side of k are not paired.
    const std::vector<Case> cases = {
        {"two removed then one added", {del("a", 1), del("b", 2), add("c", 1)}, {"a|c", "b|_"}},
        {"added before removed", {add("c", 1), del("a", 1)}, {"a|c"}},
        {"only additions", {add("x", 1), add("y", 2)}, {"_|x", "_|y"}},
        {"context closes a run", {del("a", 1), ctx("k", 2, 1), add("c", 2)}, {"a|_", "k|k", "_|c"}},
        {"tabs become four spaces", {ctx("\tx", 1, 1)}, {"    x|    x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(split_hunk(c.lines)), c.rows) << c.what;
    // The rows are a|_, k|k and _|c. The left cell carries the old number and the right cell the
    // new one, so k is 8 on the left and 3 on the right.
    const auto rows = split_hunk({del("a", 7), ctx("k", 8, 3), add("c", 4)});
    EXPECT_EQ(rows[0].left->line_no, 7u);
    EXPECT_TRUE(rows[0].left->changed);
    EXPECT_FALSE(rows[1].right->changed);
    EXPECT_EQ(rows[1].right->line_no, 3u);
    EXPECT_EQ(rows[2].right->line, 2u);
}

TEST(FileRows, HeaderLabelExpandabilityAndNotes) {
    FileDiff renamed = file("new.txt", 1, 0);
    renamed.old_path = "old.txt";
    renamed.status = FileStatus::Renamed;
    std::vector<DiffRow> rows;
    // The arguments after the file are expanded and unified. Rows are appended, so the vector has
    // to be cleared before it is used for another file.
    file_rows(rows, 4, renamed, true, true);
    // A reference into `rows`, good only until the next clear or append.
    const auto& h = std::get<row::FileHeader>(rows[0]);
    EXPECT_EQ(h.label, "old.txt \u2192 new.txt");
    EXPECT_EQ(h.file_index, 4u);
    EXPECT_TRUE(h.expandable);
    ASSERT_EQ(rows.size(), 3u);  // header, hunk header, one line
    EXPECT_TRUE(std::get<row::HunkHeader>(rows[1]).first);
    EXPECT_EQ(*std::get<row::Unified>(rows[2]).file, "new.txt");

    FileDiff binary;
    binary.path = "img.png";
    // A binary file has nothing to open: even when asked for expanded, it gives its header alone.
    binary.binary = true;
    rows.clear();
    file_rows(rows, 0, binary, true, false);
    EXPECT_FALSE(std::get<row::FileHeader>(rows[0]).expandable);
    EXPECT_EQ(rows.size(), 1u);

    // Never started past the budget: expandable, and expanded shows only the note.
    FileDiff unread;
    unread.path = "late.c";
    // No hunks at all together with the budget mark is what makes the note say "not loaded".
    unread.truncated = gd::Truncation::Budget;
    rows.clear();
    file_rows(rows, 0, unread, true, false);
    EXPECT_TRUE(std::get<row::FileHeader>(rows[0]).expandable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::get<row::FileNote>(rows[1]).not_loaded);

    // The budget ran out inside the file: its lines are shown, and the note
    // says what was left out rather than that nothing was loaded.
    FileDiff cut_by_budget = file("rewrite.txt", 9, 0, 3);
    // The counts say 9 added and the hunk holds 3, so the note reports 3 shown and 9 - 3 = 6 left
    // out.
    cut_by_budget.truncated = gd::Truncation::Budget;
    rows.clear();
    file_rows(rows, 0, cut_by_budget, true, false);
    const auto& cut_note = std::get<row::FileNote>(rows.back());
    EXPECT_FALSE(cut_note.not_loaded);
    EXPECT_EQ(cut_note.shown, 3u);
    EXPECT_EQ(cut_note.added_left, 6u);

    FileDiff capped = file("big.c", 3, 0, 3);
    // Stopping at the line cap means some lines were read, so this note is never the "not loaded"
    // one.
    capped.truncated = gd::Truncation::LineCap;
    rows.clear();
    file_rows(rows, 0, capped, true, false);
    EXPECT_FALSE(std::get<row::FileNote>(rows.back()).not_loaded);
    rows.clear();
    // Collapsed, a cut file gives neither lines nor a note, just its header.
    file_rows(rows, 0, capped, false, false);
    EXPECT_EQ(rows.size(), 1u);
}

TEST(AssembleRows, ExpandsSmallFilesAndCollapsesLargeOnesUnlessChosen) {
    DiffSnapshot snap;
    // 400 changed lines is the most that opens by default. Both files hold a single line, so the
    // decision rests on the counts and not on the lines loaded.
    snap.files = {file("small", 400, 0), file("big", 401, 0)};
    std::map<std::string, bool> expanded;
    // Returns whether the file's header is expanded. A path without a header fails the test
    // instead of passing for a collapsed file.
    auto header = [](const std::vector<DiffRow>& rows, const std::string& path) {
        for (const auto& r : rows)
            if (auto* h = std::get_if<row::FileHeader>(&r); h && h->path == path) return h->expanded;
        ADD_FAILURE() << path;
        return false;
    };
    // The fields are the snapshot, the focused file's index, the preview, the choices by path, and
    // whether the view is unified. The map is still empty here, so both files get their default.
    auto rows = assemble_rows({&snap, std::nullopt, nullptr, &expanded, true});
    EXPECT_TRUE(header(rows, "small"));
    EXPECT_FALSE(header(rows, "big"));
    EXPECT_EQ(count_of<row::TooLarge>(rows), 0u);
    // A choice wins over the default in both directions: it opens the large file and closes the
    // small one.
    expanded["big"] = true;
    expanded["small"] = false;
    rows = assemble_rows({&snap, std::nullopt, nullptr, &expanded, true});
    EXPECT_TRUE(header(rows, "big"));
    EXPECT_FALSE(header(rows, "small"));
}

TEST(AssembleRows, ManyFilesOrLinesCollapseEverythingBehindTheTooLargeRow) {
    struct Case {
        const char* what;
        std::size_t files, lines_each;
        bool too_large;
    };
    // Each limit is tried at its last allowed value and one past it: 100 files pass and 101 do
    // not, 2 x 4000 lines pass and 8001 do not. Each file claims one added line, so the line limit
    // must be counting the lines held in the hunks.
    const std::vector<Case> cases = {{"100 files", 100, 1, false},
                                     {"101 files", 101, 1, true},
                                     {"8000 lines", 2, 4000, false},
                                     {"8001 lines", 1, 8001, true}};
    for (const auto& c : cases) {
        DiffSnapshot snap;
        for (std::size_t i = 0; i < c.files; ++i) snap.files.push_back(file("f" + std::to_string(i), 1, 0, c.lines_each));
        // The choice to open f0 is made beforehand, to show that it outlives the general collapse.
        std::map<std::string, bool> expanded{{"f0", true}};
        auto rows = assemble_rows({&snap, std::nullopt, nullptr, &expanded, false});
        EXPECT_EQ(std::holds_alternative<row::TooLarge>(rows.front()), c.too_large) << c.what;
        if (!c.too_large) continue;
        for (const auto& r : rows)
            if (auto* h = std::get_if<row::FileHeader>(&r)) {
                // Everything but f0 is closed. In the 8001-line case f0 is the sole file, so there
                // the row for a too large diff stands above an open file.
                EXPECT_EQ(h->expanded, h->path == "f0") << c.what;
            }
    }
}

TEST(AssembleRows, CapsFilesAndUntrackedPaths) {
    DiffSnapshot snap;
    // One file past the cap of 300, so the list ends in a gap and a row that counts the 1 file not
    // listed.
    for (std::size_t i = 0; i < 301; ++i) snap.files.push_back(file("f" + std::to_string(i), 1, 0));
    auto rows = assemble_rows({&snap, std::nullopt, nullptr, nullptr, false});
    EXPECT_EQ(count_of<row::FileHeader>(rows), 300u);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<row::Gap>(rows[rows.size() - 2]));
    EXPECT_EQ(std::get<row::MoreFiles>(rows.back()).count, 1u);
    EXPECT_EQ(count_of<row::UntrackedHeader>(rows), 0u);

    DiffSnapshot untracked;
    for (std::size_t i = 0; i < 300; ++i) untracked.untracked.push_back("u" + std::to_string(i));
    // The snapshot lists 300 paths but knows of 450. The header shows the total, and the last row
    // the difference, 450 - 300 = 150.
    untracked.untracked_total = 450;
    rows = assemble_rows({&untracked, std::nullopt, nullptr, nullptr, false});
    EXPECT_EQ(std::get<row::UntrackedHeader>(rows.front()).count, 450u);
    EXPECT_EQ(count_of<row::Untracked>(rows), 300u);
    EXPECT_EQ(std::get<row::MoreUntracked>(rows.back()).count, 150u);
}

TEST(AssembleRows, AFocusedFileOrPreviewShowsThatFileAlone) {
    DiffSnapshot snap;
    snap.files = {file("a", 1, 0), file("b", 900, 0)};
    snap.untracked = {"new.txt"};
    // Turns the path into its index in the snapshot's files, which is the form `assemble_rows`
    // takes.
    const auto focus = focus_index_of(snap, std::string("b"));
    ASSERT_EQ(focus, 1u);
    // File b claims 900 changed lines, well past the 400 that open by default, and no choice is
    // passed; the focus alone opens it. File a and the untracked list are left out.
    auto rows = assemble_rows({&snap, focus, nullptr, nullptr, false});
    EXPECT_EQ(count_of<row::FileHeader>(rows), 1u);
    EXPECT_TRUE(std::get<row::FileHeader>(rows[0]).expanded);  // the focused file opens whatever its size
    EXPECT_EQ(count_of<row::UntrackedHeader>(rows), 0u);

    // The preview is a diff made up from the file's text: two lines, each added. The final newline
    // does not make a third.
    const FileDiff preview = gd::synthesize_added("new.txt", "one\ntwo\n", 50000);
    rows = assemble_rows({&snap, std::nullopt, &preview, nullptr, true});
    // The previewed file is not among the snapshot's files, so its header carries this special
    // index, which must not be used to look one up.
    EXPECT_EQ(std::get<row::FileHeader>(rows[0]).file_index, kPreviewIndex);
    EXPECT_EQ(count_of<row::Unified>(rows), 2u);
}

TEST(Splice, ReplacesOnlyTheChangedMiddle) {
    DiffSnapshot before;
    before.files = {file("a", 1, 0), file("b", 1, 0, 2), file("c", 1, 0)};
    DiffSnapshot after = before;
    // `after` is a full copy, so this leaves `before` as it was. The changed line is the second
    // line of file b.
    after.files[1].hunks[0].lines[1].text = "changed";
    // The two lists come from separate snapshots, so finding their common rows takes a comparison
    // by content.
    const auto old_rows = assemble_rows({&before, std::nullopt, nullptr, nullptr, true});
    const auto new_rows = assemble_rows({&after, std::nullopt, nullptr, nullptr, true});
    // a: header, hunk, line; gap; b: header, hunk, line, line; gap; c: ...
    EXPECT_EQ(splice_of(old_rows, new_rows), (Splice{7, 1, 1}));
    // With nothing changed, the start is the end of the list and both counts are 0.
    EXPECT_EQ(splice_of(old_rows, old_rows), (Splice{old_rows.size(), 0, 0}));
    const std::vector<DiffRow> shorter(old_rows.begin(), old_rows.begin() + 4);
    // When the new list is just the beginning of the old one, the rest is removed and nothing is
    // put in.
    EXPECT_EQ(splice_of(old_rows, shorter), (Splice{4, old_rows.size() - 4, 0}));
}

TEST(ShortRev, ShortensOnlyFullHashes) {
    // 40 hexadecimal digits in mixed case, which shorten to the first 8.
    const std::string hash = "0123456789abcdefABCDEF0123456789abcdef01";
    EXPECT_EQ(short_rev(hash), "01234567");
    EXPECT_EQ(short_rev("main"), "main");
    // Already abbreviated hashes are left alone, as are names such as main.
    EXPECT_EQ(short_rev("0123456789ab"), "0123456789ab");
    // The right length is not enough: 39 digits followed by a g is a name and stays whole.
    EXPECT_EQ(short_rev(std::string(39, 'a') + "g"), std::string(39, 'a') + "g");
}

TEST(TooLargeText, SaysWhatWasCutAndCountsUntracked) {
    DiffSnapshot snap;
    snap.files = {file("a", 1, 0)};
    EXPECT_EQ(too_large_text(snap),
              "This working tree is too large to render (1 changed file, 1 diff lines). Every file is collapsed — "
              "expand them one at a time, or run git diff in the terminal.");
    // Once some file is cut, the loaded lines no longer equal the change, so the text gives both
    // numbers.
    snap.files[0].truncated = gd::Truncation::LineCap;
    snap.files.push_back(file("b", 10, 5, 2));
    snap.files[1].truncated = gd::Truncation::Budget;
    snap.untracked = {"x"};
    snap.untracked_total = 7;
    // The changed lines are the files' counts, 1 + (10 + 5) = 16, and the loaded rows are the hunk
    // lines, 1 + 2 = 3. The 7 is the untracked total and not the length of the list, which holds
    // one path.
    EXPECT_NE(too_large_text(snap).find(
                  "(2 changed files, 16 changed lines, 3 diff rows loaded before lorv's budget and the per-file cap cut "
                  "the rest, 7 untracked)"),
              std::string::npos)
        << too_large_text(snap);
}

TEST(StatusLetter, IsGitsOwn) {
    const std::pair<FileStatus, const char*> cases[] = {
        {FileStatus::Added, "A"}, {FileStatus::Modified, "M"}, {FileStatus::Deleted, "D"}, {FileStatus::Renamed, "R"}, {FileStatus::Copied, "C"}, {FileStatus::TypeChanged, "T"}, {FileStatus::Unmerged, "U"}};
    for (const auto& [s, letter] : cases) EXPECT_EQ(status_letter(s), letter);
}

// A diff of `src/app.c` with one hunk: 3 context lines, 3 lines replaced
// by 2, then context again; line numbers from `first`.
DiffSnapshot replaced_lines(std::uint32_t first) {
    FileDiff f;
    f.path = "src/app.c";
    f.additions = 2;
    f.deletions = 3;
    Hunk h{"@@ -1 +1 @@", {}};
    // Old and new numbers run separately: context moves both, a removed line the old one and an
    // added line the new one. From 1, the context is 1 to 3, the removed lines are old 4 to 6, the
    // added ones new 4 and 5, and the tail starts at old 7 and new 6.
    std::uint32_t o = first, n = first;
    for (int i = 0; i < 3; ++i, ++o, ++n) h.lines.push_back(ctx("same", o, n));
    for (int i = 0; i < 3; ++i, ++o) h.lines.push_back(del("old", o));
    for (int i = 0; i < 2; ++i, ++n) h.lines.push_back(add("new", n));
    for (int i = 0; i < 4; ++i, ++o, ++n) h.lines.push_back(ctx("tail", o, n));
    f.hunks.push_back(std::move(h));
    DiffSnapshot snap;
    snap.files = {f};
    // Gives the list rows after the last file, which belong to no hunk.
    snap.untracked = {"notes.txt"};
    return snap;
}

// The line of its hunk a row shows first (unified: its line; side by side:
// the earlier of its two cells).
std::optional<std::size_t> first_line(const DiffRow& r) {
    // Positions within the hunk are used because they mean the same line in both views, whatever
    // its row. Headers, gaps and untracked rows have none.
    if (const auto* u = std::get_if<row::Unified>(&r)) return u->row.line;
    if (const auto* sp = std::get_if<row::Split>(&r)) {
        if (sp->row.left && sp->row.right) return std::min(sp->row.left->line, sp->row.right->line);
        // Relies on a side-by-side row having at least one filled cell.
        return sp->row.left ? sp->row.left->line : sp->row.right->line;
    }
    return std::nullopt;
}

TEST(CounterpartRow, TheOtherViewShowsTheSameLineOrItsFile) {
    const DiffSnapshot snap = replaced_lines(1);
    std::map<std::string, bool> expanded;
    const auto unified = assemble_rows({&snap, std::nullopt, nullptr, &expanded, true});
    const auto split = assemble_rows({&snap, std::nullopt, nullptr, &expanded, false});
    // The hunk has 12 unified rows but 10 side by side, as two pairs share a row. If the sizes
    // were equal, returning the same index could pass.
    ASSERT_NE(unified.size(), split.size());
    for (std::size_t i = 0; i < unified.size(); ++i) {
        const std::size_t j = counterpart_row(unified, i, split);
        ASSERT_LT(j, split.size());
        if (const auto line = first_line(unified[i])) {
            // Side by side, the row holding the line, on either side.
            const auto& sp = std::get<row::Split>(split[j]).row;
            EXPECT_TRUE((sp.left && sp.left->line == *line) || (sp.right && sp.right->line == *line)) << i;
        } else {
            // Here `index()` is the variant's alternative, so a header must lead to a header and a
            // gap to a gap.
            EXPECT_EQ(unified[i].index(), split[j].index()) << i;
        }
    }
    // Back again: the first of a replaced pair's lines.
    for (std::size_t j = 0; j < split.size(); ++j) {
        const std::size_t i = counterpart_row(split, j, unified);
        if (const auto line = first_line(split[j])) {
            EXPECT_EQ(first_line(unified[i]), line) << j;
        }
    }
    // The untracked rows after the files keep their place from the end.
    EXPECT_TRUE(std::holds_alternative<row::Untracked>(split[counterpart_row(unified, unified.size() - 1, split)]));
    // An empty target list gives 0, so the caller has to check for emptiness before using the
    // index.
    EXPECT_EQ(counterpart_row(unified, 0, {}), 0u);
}

TEST(WidestLineNumber, IsTheLargestOfEitherSide) {
    std::map<std::string, bool> expanded;
    for (bool unified : {true, false}) {
        // The old side has 3 + 3 + 4 = 10 lines and ends at 2004, the new one has 3 + 2 + 4 = 9
        // and ends at 2003. Both views must find the same maximum.
        const DiffSnapshot snap = replaced_lines(1995);
        // Old numbers run to 1995 + 9, new ones to 1995 + 8.
        EXPECT_EQ(widest_line_number(assemble_rows({&snap, std::nullopt, nullptr, &expanded, unified})), 2004u) << unified;
    }
    // Rows without line numbers give 0.
    EXPECT_EQ(widest_line_number({row::Gap{}}), 0u);
}

TEST(RefreshRows, SwitchingTheViewKeepsTheLineAtTheTop) {
    // The replaced lines sit above the scroll position. They take two rows fewer side by side, so
    // keeping the row index across the switch would show a different line.
    DiffSnapshot snap = replaced_lines(1);
    // Enough lines of the hunk to scroll through.
    for (std::uint32_t i = 0; i < 200; ++i) snap.files[0].hunks[0].lines.push_back(ctx("more", 20 + i, 20 + i));
    DiffOverlayState d;
    d.probe = {ProbeKind::Ready, std::make_shared<const DiffSnapshot>(snap), {}};
    d.list.set_viewport({{0, 0}, {800, 400}});
    refresh_rows(d, true);
    // Looks up `d.rows` afresh at each call, since a refresh may put another list there.
    auto line_at_top = [&] { return first_line((*d.rows)[d.list.top_item()]); };
    for (std::size_t i = 0; i < d.rows->size(); ++i)
        if (first_line((*d.rows)[i]) == 60u) d.list.scroll_to_offset(d.list.item_top(i) + 5);
    ASSERT_EQ(line_at_top(), 60u);
    refresh_rows(d, false);
    EXPECT_EQ(line_at_top(), 60u);
    // The 5 pixels by which the top row was scrolled past survive the switch as well, so the text
    // does not jump within the row.
    EXPECT_EQ(d.list.top_offset(), 5.f);
    refresh_rows(d, true);
    EXPECT_EQ(line_at_top(), 60u);
    // Wrapping measures every row again from the same one.
    set_wrap(d, true);
    EXPECT_EQ(line_at_top(), 60u);
}

}  // namespace
}  // namespace lorv_app::diff
