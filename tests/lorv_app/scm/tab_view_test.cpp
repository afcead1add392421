// The Source Control tab in a window over a real server and real
// repositories: the states without a snapshot, an untracked file staged
// from its row and committed with Ctrl+Shift+Enter (the box empties), a
// group of 301 files showing 300 rows and its note, a branch made from
// the prompt, History paged and a commit's detail opening its file in the
// diff overlay, a discard that asks first, the repository choice, and the
// changed files walked by keys.

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/scm/tab/worktree.hpp"
#include "lorv_app/actions/actions.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

#include <fstream>

#include "../window/view/root_fixture.hpp"
#include "testing/git_fixture.hpp"
#include "testing/scoped_env.hpp"

namespace {

using namespace root_testing;
namespace scm = lorv_app::scm;
namespace tab = lorv_app::scm::tab;
using lorv_core::config::RightPanelTab;

class ScmTabTest : public RootServerTest {
protected:
    lorv_testing::GitRepo repo;

    void SetUp() override {
        RootServerTest::SetUp();
        scm::install(app);
        lorv_app::right_panel::install(app);
        lorv_app::diff::install(app, {scm::scm_epoch, scm::relative_time, scm::on_invalidate});
        tab::set_diff_link(app, {lorv_app::diff::open_diff_overlay, [](const w::LorvApp& s) -> std::optional<tab::DiffShown> {
                                     const auto* d = lorv_app::diff::overlay_of(s);
                                     if (!d) return std::nullopt;
                                     return tab::DiffShown{d->host, d->repo, d->source, d->focus_file};
                                 }});
        repo.write("a.txt", "one\n");
        repo.commit_all("first");
    }
    void open_in(const std::string& dir) {
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dir, sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
        on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Changes, cx); });
    }
    // Some drawn text holds this fragment (wrapped lines draw apart).
    bool shows(const std::string& fragment) {
        for (const auto& l : scene())
            if (l.starts_with("text ") && l.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The centres of the icons of this asset on screen, top first.
    std::vector<Point> icons(const std::string& asset) {
        std::vector<Point> out;
        for (const auto& l : scene()) {
            float x = 0, y = 0, wd = 0, ht = 0;
            char name[256] = {};
            if (std::sscanf(l.c_str(), "icon %f,%f %fx%f %255s", &x, &y, &wd, &ht, name) == 5 && asset == name &&
                l.find("opacity=0 ") == std::string::npos && !l.ends_with("opacity=0"))
                out.push_back({x + wd / 2, y + ht / 2});
        }
        return out;
    }
    tab::ScmPanelState& panel() { return tab::panel_state(app, window_id); }
    std::string log1() { return std::string(lorv_core::base::text::trim_ascii(repo.run({"log", "-1", "--format=%s"}))); }
};

TEST_F(ScmTabTest, AFolderOutsideAnyRepositorySaysSo) {
    lorv_testing::TempDir plain;
    open_in(plain.path().string());
    ASSERT_TRUE(until([&] { return drawn("Not a git repository.").has_value(); }));
    EXPECT_TRUE(shows("cd into one"));
    EXPECT_FALSE(drawn("History"));
}

// A repository git refuses (here as one another user owns) shows git's
// words, which name the setting that lifts the refusal, not "Loading…".
TEST_F(ScmTabTest, ARepositoryGitRefusesShowsGitsWords) {
    const lorv_testing::ScopedEnv other_owner("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("git could not read this repository.").has_value(); }));
    EXPECT_TRUE(shows("dubious ownership"));
    EXPECT_TRUE(shows("safe.directory"));
    EXPECT_FALSE(drawn("History"));
}

TEST_F(ScmTabTest, AnUntrackedFileIsStagedFromItsRowAndCommittedWithTheKey) {
    repo.write("new.txt", "fresh\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("new.txt") && drawn("UNTRACKED"); }));
    EXPECT_TRUE(drawn("No staged changes"));
    EXPECT_TRUE(drawn("Commit All")) << "nothing staged and no tracked change";
    // The row's verbs show while the pointer is over it.
    move(*drawn("new.txt") + Point{2, -4});
    const auto plus = icons(lorv::kit::icon_path(lorv::kit::IconName::Plus));
    ASSERT_EQ(plus.size(), 1u);
    click(plus[0]);
    ASSERT_TRUE(until([&] { return drawn("STAGED CHANGES") && drawn("1 file staged"); }));
    EXPECT_FALSE(drawn("UNTRACKED"));
    // Type a message and commit with Ctrl+Shift+Enter from the box.
    click(*drawn("Say what changed\u2026") + Point{2, -4});
    panel().message_input->update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("Add the new file", cx); });
    frame();
    key("ctrl-shift-enter");
    ASSERT_TRUE(until([&] { return log1() == "Add the new file"; }));
    ASSERT_TRUE(until([&] { return drawn("No uncommitted changes.") && panel().message_input->read(app)->value().empty(); }));
    EXPECT_TRUE(drawn("The working tree is clean."));
}

TEST_F(ScmTabTest, TheCommitButtonSaysWhyItCannotRun) {
    repo.write("a.txt", "edited\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("CHANGES").has_value(); }));
    // A blank message outside a merge: the command says so and commits nothing.
    const auto before = repo.head();
    on_state([](w::LorvApp& s, auto& cx) { scm::run_scm_action(lorv_app::window::view::ScmAction::Commit, s, cx); });
    EXPECT_EQ(repo.head(), before);
    bool told = false;
    if (auto r = lorv::kit::Root::of(window()))
        for (const auto& n : r->read(app)->notifications()) told = told || n.n.text == "Write a commit message first";
    EXPECT_TRUE(told);
}

TEST_F(ScmTabTest, AGroupOfThreeHundredAndOneShowsThreeHundredRowsAndANote) {
    for (int i = 0; i < 301; ++i) repo.write("many/f" + std::to_string(1000 + i) + ".txt", "x\n");
    repo.commit_all("many");
    for (int i = 0; i < 301; ++i) repo.write("many/f" + std::to_string(1000 + i) + ".txt", "y\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("CHANGES").has_value(); }));
    EXPECT_TRUE(drawn("301"));
    // The note sits after the last of the rows, so scroll to the end.
    panel().body_scroll.set_offset({0, -100000});
    EXPECT_TRUE(until([&] { return shows("\u2026 and 1 more changed file"); }));
    EXPECT_TRUE(drawn("f1299.txt"));
    EXPECT_FALSE(drawn("f1300.txt")) << "the 301st row is left out";
}

TEST_F(ScmTabTest, DiscardingAChangeAsksFirstAndCancelKeepsIt) {
    repo.write("a.txt", "edited\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("a.txt") && drawn("CHANGES"); }));
    move(*drawn("a.txt") + Point{2, -4});
    const auto undo = icons("icons/undo.svg");
    ASSERT_EQ(undo.size(), 1u);
    click(undo[0]);
    ASSERT_TRUE(until([&] { return !platform.prompts().empty(); }));
    EXPECT_EQ(platform.prompts().back().message, "Discard changes to a.txt? This cannot be undone.");
    platform.answer_prompt(0);
    frame();
    EXPECT_EQ(std::string(repo.run({"show", ":a.txt"})), "one\n");
    EXPECT_TRUE(std::filesystem::exists(repo.dir() / "a.txt"));
    std::ifstream in(repo.dir() / "a.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "edited\n") << "cancelled: the change stays";
    move(*drawn("a.txt") + Point{2, -4});
    ASSERT_EQ(icons("icons/undo.svg").size(), 1u);
    click(icons("icons/undo.svg")[0]);
    ASSERT_TRUE(until([&] { return platform.prompts().size() >= 2; }));
    platform.answer_prompt(1);
    ASSERT_TRUE(until([&] { return drawn("No uncommitted changes.").has_value(); }));
}

TEST_F(ScmTabTest, ABranchFromThePromptIsCreatedAndCheckedOutAndABadNameIsRefused) {
    open_in(repo.path());
    // The sidebar names the branch from the pane's own read; the prompt is
    // drawn (and takes the keys) only once the tab has its status.
    ASSERT_TRUE(until([&] {
        return drawn("main").has_value() && scm::status_of(app, scm::HostId{0}, std::filesystem::canonical(repo.dir()));
    }));
    dispatch(lorv_app::actions::ScmCreateBranch{});
    ASSERT_TRUE(panel().new_branch_input.has_value());
    panel().new_branch_input->update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("  topic  ", cx); });
    key("enter");
    EXPECT_FALSE(panel().new_branch_input.has_value()) << "the prompt closes";
    ASSERT_TRUE(until([&] { return std::string(lorv_core::base::text::trim_ascii(repo.run({"branch", "--show-current"}))) == "topic"; }));
    // A name with a space is refused before git runs: no branch.
    dispatch(lorv_app::actions::ScmCreateBranch{});
    ASSERT_TRUE(panel().new_branch_input.has_value()) << "the pane has the keyboard again";
    panel().new_branch_input->update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("has space", cx); });
    key("enter");
    frame();
    EXPECT_EQ(std::string(lorv_core::base::text::trim_ascii(repo.run({"branch", "--list", "has*"}))), "");
    // The checkout prompt replaces the other one and switches back.
    dispatch(lorv_app::actions::ScmCreateBranch{});
    dispatch(lorv_app::actions::ScmCheckoutBranch{});
    EXPECT_FALSE(panel().new_branch_input.has_value());
    ASSERT_TRUE(panel().checkout_input.has_value());
    panel().checkout_input->update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("main", cx); });
    key("enter");
    ASSERT_TRUE(until([&] { return std::string(lorv_core::base::text::trim_ascii(repo.run({"branch", "--show-current"}))) == "main"; }));
}

TEST_F(ScmTabTest, ABranchPromptOpenedBeforeTheStatusIsShownAndTakesTheKeys) {
    // A git whose status takes a second: the tab is still loading when the
    // prompt opens.
    lorv_testing::SlowGitStatus slow_git(1);
    open_in(repo.path());
    dispatch(lorv_app::actions::ScmCreateBranch{});
    ASSERT_TRUE(panel().new_branch_input.has_value());
    ASSERT_TRUE(shows("Loading"));
    EXPECT_TRUE(shows("Create Branch")) << "the prompt that has the keyboard is drawn";
    for (const char* c : {"t", "o", "p", "i", "c"}) key(c, std::string(c));
    EXPECT_EQ(panel().new_branch_input->read(app)->value(), "topic");
    ASSERT_TRUE(until([&] { return scm::status_of(app, scm::HostId{0}, std::filesystem::canonical(repo.dir())) != nullptr; }));
    key("enter");
    ASSERT_TRUE(until([&] { return std::string(lorv_core::base::text::trim_ascii(repo.run({"branch", "--show-current"}))) == "topic"; }));
}

TEST_F(ScmTabTest, HistoryPagesFromTwoHundredAndACommitsFileOpensInTheDiffOverlay) {
    for (int i = 0; i < 449; ++i) repo.run({"commit", "-q", "--allow-empty", "-m", "step " + std::to_string(i)});
    open_in(repo.path());
    on_root([](rv::RootView& r, auto& cx) { r.toggle_scm_graph(cx); });
    ASSERT_TRUE(until([&] { return drawn("200+").has_value(); }));
    EXPECT_TRUE(drawn("step 448"));
    ASSERT_TRUE(until([&] { return panel().graph.page && panel().graph.page->commits.size() == 200; }));
    // The wheel over the rows scrolls the history, not the changes above it.
    input(ScrollWheelEvent{*drawn("step 440") + Point{2, -4}, ScrollDelta{ScrollDelta::Unit::Lines, Point{0, -6}}});
    EXPECT_LT(panel().graph.scroll.offset().y, 0);
    panel().graph.scroll.set_offset({0, -100000});
    ASSERT_TRUE(until([&] { return drawn("Load more").has_value(); }));
    click(*drawn("Load more") + Point{2, -4});
    ASSERT_TRUE(until([&] { return drawn("400+").has_value(); }));
    panel().graph.scroll.set_offset({0, -100000});
    ASSERT_TRUE(until([&] { return drawn("Load more").has_value(); }));
    click(*drawn("Load more") + Point{2, -4});
    ASSERT_TRUE(until([&] { return drawn("450").has_value(); })) << "the whole history, no plus";
    EXPECT_FALSE(drawn("Load more"));
    // The first commit's detail shows its file; a click opens the overlay on it.
    ASSERT_TRUE(until([&] {
        panel().graph.scroll.set_offset({0, -100000});
        return drawn("first").has_value();
    }));
    click(*drawn("first") + Point{2, -4});
    ASSERT_TRUE(until([&] { return drawn("Back") && drawn("1 file changed"); }));
    // Folding History leaves the detail the room to show its file rows.
    on_root([](rv::RootView& r, auto& cx) { r.toggle_scm_graph(cx); });
    ASSERT_TRUE(drawn("a.txt"));
    click(*drawn("a.txt") + Point{2, -4});
    ASSERT_TRUE(until([&] { return lorv_app::diff::overlay_of(st()) != nullptr; }));
    const auto* d = lorv_app::diff::overlay_of(st());
    EXPECT_EQ(d->focus_file, std::optional<std::string>("a.txt"));
    EXPECT_TRUE(std::holds_alternative<lorv_core::git::diff::DiffSource::Commit>(d->source.value));
    click(*drawn("Back") + Point{2, -4});
    EXPECT_FALSE(panel().detail.has_value());
}

// Left empty, the card's start point is HEAD, and the field says what
// that is: the branch, or the commit a detached HEAD stands at.
TEST_F(ScmTabTest, TheWorktreeCardSaysWhereHeadStands) {
    const std::string oid = std::string(lorv_core::base::text::trim_ascii(repo.run({"rev-parse", "--short=7", "HEAD"})));
    for (const bool detached : {false, true}) {
        if (detached) repo.run({"checkout", "-q", "--detach"});
        open_in(repo.path());
        const std::string head = detached ? oid : "main";
        ASSERT_TRUE(until([&] { return drawn(head).has_value(); }));
        dispatch(lorv_app::actions::NewWorktreeTab{});
        ASSERT_TRUE(until([&] { return tab::worktree_prompt(app, window_id).has_value(); }));
        EXPECT_EQ(tab::worktree_prompt(app, window_id)->start.read(app)->options().placeholder, head);
        tab::worktree_prompt(app, window_id).reset();
    }
}

TEST_F(ScmTabTest, TheWorktreeCardOpensWithTheActionAndRefusesAnEmptyName) {
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("main").has_value(); }));
    dispatch(lorv_app::actions::NewWorktreeTab{});
    ASSERT_TRUE(until([&] { return drawn("New Worktree Tab").has_value(); }));
    EXPECT_TRUE(drawn((repo.dir() / ".lorv" / "worktrees" / "\u2026").string()));
    click(*drawn("Create") + Point{2, -4});
    bool told = false;
    if (auto r = lorv::kit::Root::of(window()))
        for (const auto& n : r->read(app)->notifications()) told = told || n.n.text == "The worktree needs a name";
    EXPECT_TRUE(told);
    auto& prompt = tab::worktree_prompt(app, window_id);
    ASSERT_TRUE(prompt.has_value());
    prompt->name.update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("side", cx); });
    const std::size_t tabs = st().tabs.size();
    click(*drawn("Create") + Point{2, -4});
    ASSERT_TRUE(until([&] { return !tab::worktree_prompt(app, window_id).has_value() && st().tabs.size() == tabs + 1; }));
    EXPECT_TRUE(std::filesystem::exists(repo.dir() / ".lorv" / "worktrees" / "side" / "a.txt"));
    // The same name again: git refuses, and the notice carries the error mark.
    dispatch(lorv_app::actions::NewWorktreeTab{});
    ASSERT_TRUE(until([&] { return tab::worktree_prompt(app, window_id).has_value() && drawn("Create").has_value(); }));
    tab::worktree_prompt(app, window_id)->name.update(app, [](lorv::kit::TextInput& t, auto& cx) { t.set_value("side", cx); });
    click(*drawn("Create") + Point{2, -4});
    const auto failure = [&]() -> std::optional<lorv::kit::Notification> {
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications())
                if (n.n.text.starts_with("New worktree failed: ")) return n.n;
        return std::nullopt;
    };
    ASSERT_TRUE(until([&] { return failure().has_value(); }));
    EXPECT_EQ(failure()->kind, lorv::kit::Notification::Kind::Error);
}


// The changed files by keys: Tab reaches the list as one stop, the arrows
// walk its headers and rows, Tab from a row reaches its buttons, Enter and
// Space do what a click does, Left and Right fold, Shift+F10 opens a row's
// menu, the focused item draws
// the ring, Escape gives the keys back to the pane, and the next Tab into
// the list lands where the keys left it.
TEST_F(ScmTabTest, TheChangedFilesAreAListTheKeysWalk) {
    repo.write("a.txt", "edited\n");
    repo.write("new.txt", "fresh\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("a.txt") && drawn("new.txt"); }));
    const std::string changes = tab::header_key(tab::ScmGroup::Changes), edited = tab::row_key(tab::ScmGroup::Changes, "a.txt"),
                      untracked = tab::header_key(tab::ScmGroup::Untracked),
                      fresh = tab::row_key(tab::ScmGroup::Untracked, "new.txt");
    auto focus_of = [&](const std::string& item) {
        auto it = panel().item_focus.find(item);
        return it == panel().item_focus.end() ? FocusHandle() : it->second;
    };
    auto on = [&](const std::string& item) { return focus_of(item).is_focused(window()); };
    auto pressed = [&](const char* k) {
        key(k);
        frame();
    };
    // The ring: a 2 px border of the ring colour around the item's text.
    const std::string ring = to_string(lorv::kit::Theme::of(app).color(lorv::kit::Slot::Ring));
    auto ringed = [&](const std::string& text) {
        const auto at = drawn(text);
        if (!at) return false;
        for (const auto& l : scene()) {
            float x = 0, y = 0, wd = 0, ht = 0;
            if (l.find("border=2,2,2,2 " + ring) != std::string::npos && std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &wd, &ht) == 4 &&
                at->x >= x && at->x <= x + wd && at->y >= y && at->y <= y + ht)
                return true;
        }
        return false;
    };
    // Tab from the panel's first control reaches the list once, at its first item.
    dispatch(lorv_app::actions::ShowRightPanelChanges{});
    frame();
    int tabs = 0;
    while (!on(changes) && tabs++ < 12) pressed("tab");
    ASSERT_TRUE(on(changes));
    EXPECT_TRUE(ringed("CHANGES"));
    pressed("down");
    EXPECT_TRUE(on(edited));
    EXPECT_TRUE(ringed("a.txt"));
    EXPECT_FALSE(ringed("CHANGES"));
    // Its buttons come next, then whatever follows the list: no other row.
    pressed("tab");
    EXPECT_TRUE(focus_of(edited).contains_focused(window()) && !on(edited)) << "the row's first button";
    pressed("shift-tab");
    EXPECT_TRUE(on(edited));
    for (int i = 0; i < 3; ++i) pressed("tab");
    for (const auto& item : {changes, edited, untracked, fresh}) EXPECT_FALSE(focus_of(item).contains_focused(window())) << item;
    // Shift+Tab comes back to the row the keys left.
    pressed("shift-tab");
    EXPECT_TRUE(on(edited));
    // The arrows stop at the ends; Home and End go there.
    pressed("down");
    EXPECT_TRUE(on(untracked));
    pressed("down");
    EXPECT_TRUE(on(fresh));
    pressed("down");
    EXPECT_TRUE(on(fresh));
    pressed("home");
    EXPECT_TRUE(on(changes));
    pressed("up");
    EXPECT_TRUE(on(changes));
    pressed("end");
    EXPECT_TRUE(on(fresh));
    // Left goes to the row's header and folds it; Right and Enter unfold and fold.
    pressed("left");
    EXPECT_TRUE(on(untracked));
    pressed("left");
    EXPECT_TRUE(until([&] { return !drawn("new.txt"); }));
    pressed("right");
    EXPECT_TRUE(until([&] { return drawn("new.txt").has_value(); }));
    pressed("enter");
    EXPECT_TRUE(until([&] { return !drawn("new.txt"); }));
    pressed("space");
    EXPECT_TRUE(until([&] { return drawn("new.txt").has_value(); }));
    EXPECT_TRUE(on(untracked));
    // Escape gives the keys to the pane; the next Tab into the list lands
    // where they left it.
    pressed("escape");
    EXPECT_FALSE(view().panel_region.contains_focused(window()));
    dispatch(lorv_app::actions::ShowRightPanelChanges{});
    frame();
    tabs = 0;
    while (!on(untracked) && !on(changes) && tabs++ < 12) pressed("tab");
    EXPECT_TRUE(on(untracked));
    // Shift+F10 opens a row's menu, Escape closes it; the row's Stage
    // button by keys; Space on a row opens its diff.
    pressed("down");
    ASSERT_TRUE(on(fresh));
    pressed("shift-f10");
    ASSERT_TRUE(panel().item_menu);
    EXPECT_TRUE(lorv::kit::menu_up(*panel().item_menu, app));
    pressed("escape");
    EXPECT_FALSE(lorv::kit::menu_up(*panel().item_menu, app));
    ASSERT_TRUE(on(fresh));
    pressed("tab");
    pressed("tab");
    pressed("enter");
    ASSERT_TRUE(until([&] { return drawn("STAGED CHANGES").has_value(); }));
    EXPECT_FALSE(drawn("UNTRACKED"));
    dispatch(lorv_app::actions::ShowRightPanelChanges{});
    frame();
    tabs = 0;
    auto in_list = [&] {
        for (const auto& [item, focus] : panel().item_focus)
            if (focus.is_focused(window())) return true;
        return false;
    };
    while (!on(edited) && tabs++ < 12) pressed(in_list() ? "down" : "tab");
    ASSERT_TRUE(on(edited));
    pressed("space");
    ASSERT_TRUE(until([&] {
        const auto* d = lorv_app::diff::overlay_of(st());
        return d && d->focus_file == "a.txt";
    }));
}


// End and Home reach rows far outside the ones drawn: the list scrolls to
// them and they take the keys.
TEST_F(ScmTabTest, EndAndHomeReachTheEndsOfALongList) {
    for (int i = 0; i < 120; ++i) repo.write("many/f" + std::to_string(1000 + i) + ".txt", "x\n");
    open_in(repo.path());
    ASSERT_TRUE(until([&] { return drawn("UNTRACKED").has_value(); }));
    dispatch(lorv_app::actions::ShowRightPanelChanges{});
    frame();
    const std::string header = tab::header_key(tab::ScmGroup::Untracked), last = tab::row_key(tab::ScmGroup::Untracked, "many/f1119.txt");
    auto on = [&](const std::string& item) {
        auto it = panel().item_focus.find(item);
        return it != panel().item_focus.end() && it->second.is_focused(window());
    };
    for (int tabs = 0; !on(header) && tabs < 12; ++tabs) {
        key("tab");
        frame();
    }
    ASSERT_TRUE(on(header));
    // Over twenty untracked files start folded: Right unfolds them.
    key("right");
    ASSERT_TRUE(until([&] { return drawn("f1000.txt").has_value(); }));
    EXPECT_FALSE(drawn("f1119.txt"));
    key("end");
    ASSERT_TRUE(until([&] { return drawn("f1119.txt") && on(last); }));
    EXPECT_FALSE(drawn("f1000.txt"));
    key("home");
    ASSERT_TRUE(until([&] { return drawn("f1000.txt") && on(header); }));
}

}  // namespace
