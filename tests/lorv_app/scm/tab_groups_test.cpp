// The Source Control tab's groups over a real repository: a file changed
// in the index and again in the worktree sits in both Staged and Changes
// with git's letter of each side, a conflicted file only under Merge, an
// untracked folder by its name; the fold rule for Untracked; the
// questions the destructive operations ask; and the list keys' steps.

#include "lorv_app/scm/tab/groups.hpp"

#include <gtest/gtest.h>

#include "lorv_app/scm/git_ops.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace lorv_app::scm::tab;
namespace gs = lorv_core::git::status;
namespace ops = lorv_core::git::ops;

struct Shown {
    std::string path;
    char letter;
    Tone tone;
};

std::vector<Shown> rows(const gs::WorkingTreeStatus& st, ScmGroup g) {
    std::vector<Shown> out;
    for (std::size_t i : members(st, g)) out.push_back({st.entries[i].path.text, letter_for(g, st.entries[i]).letter, letter_for(g, st.entries[i]).tone});
    std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.path < b.path; });
    return out;
}

TEST(ScmTabGroups, ARealRepositorysEntriesLandInTheirGroupsWithGitsLetters) {
    lorv_testing::GitRepo repo;
    for (auto f : {"a.txt", "c.txt", "gone.txt", "kind.txt"}) repo.write(f, std::string(f) + "\n");
    repo.commit_all("first");
    // A conflict on c.txt.
    repo.run({"checkout", "-q", "-b", "other"});
    repo.write("c.txt", "theirs\n");
    repo.commit_all("theirs");
    repo.run({"checkout", "-q", "main"});
    repo.write("c.txt", "ours\n");
    repo.commit_all("ours");
    EXPECT_NE(repo.try_run({"merge", "-q", "other"}).status, 0);
    // Staged and then changed again; staged as new; deleted; a folder never added.
    repo.write("a.txt", "staged\n");
    repo.run({"add", "a.txt"});
    repo.write("a.txt", "and again\n");
    repo.write("new.txt", "new\n");
    repo.run({"add", "new.txt"});
    std::filesystem::remove(repo.dir() / "gone.txt");
    repo.write("build/out.o", "x");

    auto st = gs::probe_status(repo.host(), repo.path());
    ASSERT_TRUE(st.has_value());
    const auto merge = rows(*st, ScmGroup::Merge);
    ASSERT_EQ(merge.size(), 1u);
    EXPECT_EQ(merge[0].path, "c.txt");
    EXPECT_EQ(merge[0].letter, 'U');
    EXPECT_EQ(merge[0].tone, Tone::Danger);

    const auto staged = rows(*st, ScmGroup::Staged);
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[0].path, "a.txt");
    EXPECT_EQ(staged[0].letter, 'M');
    EXPECT_EQ(staged[1].path, "new.txt");
    EXPECT_EQ(staged[1].letter, 'A');
    EXPECT_EQ(staged[1].tone, Tone::Success);
    EXPECT_EQ(staged_count(*st), 2u) << "the conflicted file is not counted as staged";

    const auto changes = rows(*st, ScmGroup::Changes);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "a.txt");
    EXPECT_EQ(changes[1].path, "gone.txt");
    EXPECT_EQ(changes[1].letter, 'D');
    EXPECT_EQ(changes[1].tone, Tone::Muted);

    const auto untracked = rows(*st, ScmGroup::Untracked);
    ASSERT_EQ(untracked.size(), 1u);
    EXPECT_EQ(untracked[0].path, "build/out.o") << "the status lists each untracked file";
    EXPECT_EQ(untracked[0].letter, '?');
    EXPECT_EQ(split_path(untracked[0].path).name, "out.o");
    EXPECT_EQ(split_path(untracked[0].path).folder, "build");
    // A folder git names as one shows by its name, and discarding it removes folders too.
    EXPECT_EQ(split_path("build/").name, "build");
    EXPECT_EQ(split_path("build/").folder, "");
    auto op = verb_op(ScmGroup::Untracked, RowVerb::Discard, {gs::RepoPath{"build/", false}});
    ASSERT_TRUE(op);
    const auto* clean = std::get_if<ops::CleanUntracked>(&op->value);
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->directories);
}

TEST(ScmTabGroups, UntrackedOverTwentyStartsFoldedAndTheUsersChoiceHolds) {
    struct Case {
        ScmGroup group;
        std::size_t count;
        bool folded;
    };
    for (const Case c : {Case{ScmGroup::Untracked, 20, false}, Case{ScmGroup::Untracked, 21, true},
                         Case{ScmGroup::Changes, 500, false}, Case{ScmGroup::Merge, 1, false}}) {
        std::set<ScmGroup> overrides, collapsed;
        EXPECT_EQ(group_collapsed(c.group, c.count, overrides, collapsed), c.folded) << int(c.group) << " " << c.count;
        // A first click turns it over; a second brings it back.
        toggle_group(c.group, c.count, overrides, collapsed);
        EXPECT_EQ(group_collapsed(c.group, c.count, overrides, collapsed), !c.folded);
        toggle_group(c.group, c.count, overrides, collapsed);
        EXPECT_EQ(group_collapsed(c.group, c.count, overrides, collapsed), c.folded);
    }
    // Once set, the group keeps its state whatever its count becomes.
    std::set<ScmGroup> overrides, collapsed;
    toggle_group(ScmGroup::Untracked, 30, overrides, collapsed);
    EXPECT_FALSE(group_collapsed(ScmGroup::Untracked, 300, overrides, collapsed));
}

TEST(ScmTabGroups, OnlyPathsGitCanBeAskedAboutEnterAGroupsVerbs) {
    gs::WorkingTreeStatus st;
    gs::StatusEntry ok, lossy;
    ok.kind = lossy.kind = gs::EntryKind::Untracked;
    ok.path = {"fine.txt", false};
    lossy.path = {"bad\xef\xbf\xbd.txt", true};
    st.entries = {ok, lossy};
    const auto paths = actionable_paths(st, ScmGroup::Untracked, members(st, ScmGroup::Untracked));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].text, "fine.txt");
    EXPECT_FALSE(verb_op(ScmGroup::Untracked, RowVerb::Stage, {}).has_value()) << "no paths, no operation";
    EXPECT_FALSE(verb_op(ScmGroup::Merge, RowVerb::OpenConflict, paths).has_value());
}

// A rename is two paths to git: a verb on its row or its group's header
// that passes only the new one leaves the other half behind (unstaging
// `git mv keep.txt kept.txt` would keep "D  keep.txt" staged, and the next
// commit would delete the file without its new name).
TEST(ScmTabGroups, AVerbOnARenameTakesBothOfItsPaths) {
    struct Case {
        const char* what;
        bool in_index;  // git mv, else a move git sees in the worktree (intent to add)
        ScmGroup group;
        RowVerb verb;
        bool header;
        const char* after;  // `git status --porcelain` afterwards
    };
    const Case cases[] = {
        {"unstage on the row", true, ScmGroup::Staged, RowVerb::Unstage, false, " D keep.txt\n?? kept.txt\n"},
        {"unstage on the header", true, ScmGroup::Staged, RowVerb::Unstage, true, " D keep.txt\n?? kept.txt\n"},
        {"stage on the row", false, ScmGroup::Changes, RowVerb::Stage, false, "R  keep.txt -> kept.txt\n"},
        {"stage on the header", false, ScmGroup::Changes, RowVerb::Stage, true, "R  keep.txt -> kept.txt\n"},
        {"discard on the row", false, ScmGroup::Changes, RowVerb::Discard, false, " A kept.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lorv_testing::GitRepo repo;
        repo.write("keep.txt", "kept\n");
        repo.write("other.txt", "other\n");
        repo.commit_all("first");
        if (c.in_index) {
            repo.run({"mv", "keep.txt", "kept.txt"});
        } else {
            std::filesystem::rename(repo.dir() / "keep.txt", repo.dir() / "kept.txt");
            repo.run({"add", "-N", "kept.txt"});
        }
        auto st = gs::probe_status(repo.host(), repo.path());
        ASSERT_TRUE(st.has_value());
        const auto idx = members(*st, c.group);
        ASSERT_EQ(idx.size(), 1u);
        const auto& e = st->entries[idx[0]];
        EXPECT_EQ(row_text(e, c.group).name, "keep.txt \u2192 kept.txt");
        EXPECT_EQ(row_text(e, c.group).folder, "");
        auto op = verb_op(c.group, c.verb, c.header ? actionable_paths(*st, c.group, idx) : entry_paths(e, c.group));
        ASSERT_TRUE(op);
        ASSERT_TRUE(ops::run_op(repo.host(), repo.path(), *op, st->head).has_value());
        EXPECT_EQ(repo.run({"status", "--porcelain"}), c.after);
    }
}

TEST(ScmTabGroups, ARowNamesBothSidesOfAMoveAndACopyKeepsItsSource) {
    gs::StatusEntry moved;
    moved.path = {"lib/kept.txt", false};
    moved.orig = gs::RepoPath{"src/keep.txt", false};
    moved.x = gs::ChangeCode::Renamed;
    EXPECT_EQ(row_text(moved, ScmGroup::Staged).name, "src/keep.txt \u2192 lib/kept.txt") << "other folders: whole paths";
    EXPECT_EQ(row_text(moved, ScmGroup::Staged).folder, "");
    EXPECT_EQ(row_text(moved, ScmGroup::Changes).name, "kept.txt") << "the worktree side did not move";
    EXPECT_EQ(entry_paths(moved, ScmGroup::Changes).size(), 1u);
    gs::StatusEntry copied = moved;
    copied.x = gs::ChangeCode::Copied;
    EXPECT_EQ(row_text(copied, ScmGroup::Staged).name, "src/keep.txt \u2192 lib/kept.txt");
    const auto paths = entry_paths(copied, ScmGroup::Staged);
    ASSERT_EQ(paths.size(), 1u) << "the source of a copy keeps its own changes";
    EXPECT_EQ(paths[0].text, "lib/kept.txt");
}

TEST(ScmTabQuestions, DestructiveOperationsAskWithTheirTextsOthersRunAtOnce) {
    using lorv_app::scm::confirmation_for;
    const auto one = confirmation_for(ops::GitOp{ops::CleanUntracked{{{"new.txt", false}}, false}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->message, "Discard changes to new.txt? This cannot be undone.");
    EXPECT_EQ(one->confirm, "Discard Changes");
    const auto two = confirmation_for(ops::GitOp{ops::Discard{{{"a", false}, {"b", false}}}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->message, "Discard all unstaged and untracked changes? Staged changes are kept. This cannot be undone.");
    const auto amend = confirmation_for(ops::GitOp{ops::CommitOp{"", true}});
    ASSERT_TRUE(amend);
    EXPECT_EQ(amend->confirm, "Amend Last Commit");
    const auto hard = confirmation_for(ops::GitOp{ops::ResetTo{"abc", ops::ResetMode::Hard}});
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->confirm, "Reset");
    for (const auto& quiet : {ops::GitOp{ops::ResetTo{"abc", ops::ResetMode::Soft}}, ops::GitOp{ops::ResetTo{"abc", ops::ResetMode::Mixed}},
                              ops::GitOp{ops::CommitOp{"m"}}, ops::GitOp{ops::Stage{{{"a", false}}}},
                              ops::GitOp{ops::CheckoutDetached{"abc"}}})
        EXPECT_FALSE(confirmation_for(quiet).has_value()) << quiet.name();
}

}  // namespace

namespace {

using namespace lorv_app::scm::tab;
namespace gs = lorv_core::git::status;

TEST(ScmTabList, OnlyTheItemsInViewAreBuiltAndSpacersKeepTheHeight) {
    gs::WorkingTreeStatus st;
    for (int i = 0; i < 301; ++i) {
        gs::StatusEntry e;
        e.path = {"f" + std::to_string(i), false};
        e.y = gs::ChangeCode::Modified;
        st.entries.push_back(e);
    }
    st.truncated = true;
    const auto items = group_items(st, {}, {});
    // A header, 300 rows, the note of the one left out, the truncation note.
    ASSERT_EQ(items.size(), 1u + 300 + 1 + 1);
    EXPECT_EQ(items.front().kind, GroupItem::Kind::Header);
    EXPECT_EQ(items.front().count, 301u);
    EXPECT_EQ(items[300].kind, GroupItem::Kind::Row);
    EXPECT_EQ(items[301].kind, GroupItem::Kind::MoreNote);
    EXPECT_EQ(items[302].kind, GroupItem::Kind::TruncatedNote);
    EXPECT_EQ(items[301].count, 1u);
    float total = 0;
    for (const auto& it : items) total += item_height(it);
    for (float top : {0.f, 1000.f, total}) {
        const auto w = item_window(items, top, 500);
        EXPECT_LT(w.end - w.first, 60u) << "a view's worth and its margins, not 303 items";
        float built = 0;
        for (std::size_t i = w.first; i < w.end; ++i) built += item_height(items[i]);
        EXPECT_FLOAT_EQ(w.before + built + w.after, total) << top;
    }
    EXPECT_EQ(item_window(items, 0, 500).first, 0u);
    EXPECT_EQ(item_window(items, total, 500).end, items.size()) << "the end shows the notes";
    // A folded group is its header alone.
    std::set<ScmGroup> overrides, collapsed;
    toggle_group(ScmGroup::Changes, 301, overrides, collapsed);
    EXPECT_EQ(group_items(st, overrides, collapsed).size(), 2u);
}


// The list keys pass over the notes and stop at the ends.
TEST(ScmTabGroups, TheListKeysStepOverNotesAndStopAtTheEnds) {
    using K = GroupItem::Kind;
    const std::vector<GroupItem> items{{K::Header}, {K::Row}, {K::MoreNote}, {K::Header}, {K::Row}, {K::TruncatedNote}};
    struct Case {
        std::optional<std::size_t> at;
        ItemStep step;
        std::optional<std::size_t> to;
    };
    for (const Case& c : {Case{std::nullopt, ItemStep::Next, 0}, Case{std::nullopt, ItemStep::Previous, std::nullopt},
                          Case{1, ItemStep::Next, 3}, Case{3, ItemStep::Previous, 1}, Case{4, ItemStep::Next, std::nullopt},
                          Case{0, ItemStep::Previous, std::nullopt}, Case{2, ItemStep::Last, 4}, Case{4, ItemStep::First, 0}})
        EXPECT_EQ(step_item(items, c.at, c.step), c.to) << (c.at ? *c.at : 99) << " " << int(c.step);
    EXPECT_EQ(header_of(items, 4), std::optional<std::size_t>(3));
    EXPECT_EQ(header_of(items, 1), std::optional<std::size_t>(0));
    EXPECT_EQ(item_top(items, 3), 2 * kItemHeight + kNoteHeight);
    EXPECT_EQ(step_item({}, std::nullopt, ItemStep::Last), std::nullopt);
}

}  // namespace
