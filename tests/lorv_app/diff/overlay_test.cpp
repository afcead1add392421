// The diff overlay in a window on the test platform, over a real
// repository: opening, the header's counts, the view switch written to the
// configuration, selecting lines with the mouse and copying them, closing
// with Escape, toggling and narrowing, and a probe that finds no repository.

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/diff/view_parts.hpp"
#include "lorv_app/terminal/view/view.hpp"

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_app/pane_tree/document_column.hpp"
#include "lorv_app/window/model/registry.hpp"

#include "../window/view/root_fixture.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace root_testing;
namespace diff = lorv_app::diff;
namespace gd = lorv_core::git::diff;
using lorv_core::config::DiffViewMode;

class OverlayTest : public RootServerTest {
protected:
    lorv_testing::GitRepo repo;

    void SetUp() override {
        RootServerTest::SetUp();
        diff::install(app, {lorv_app::scm::scm_epoch, lorv_app::scm::relative_time, lorv_app::scm::on_invalidate});
        config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
        config().diff_view = DiffViewMode::Unified;
        config().document_layout = lorv_core::config::DocumentLayout::Fill;
        tw().simulate_resize({1200, 700});
        repo.write("a.txt", "one\ntwo\n");
        repo.write("b.txt", "x\n");
        repo.commit_all("first");
        repo.write("a.txt", "one\nTWO\n");
        repo.write("b.txt", "y\n");
        repo.write("new.txt", "fresh\n");
        open_tabs(1);
    }
    const diff::DiffOverlayState* overlay() { return diff::overlay_of(*state.read(app)); }
    void open(const std::string& dir, gd::DiffSource source = gd::DiffSource{gd::DiffSource::Head{}},
              std::optional<std::string> focus = std::nullopt) {
        on_state([&](w::LorvApp& s, auto& cx) { diff::open_diff_overlay(s, diff::HostId{0}, dir, source, focus, cx); });
    }
    bool landed() {
        return until([&] { return overlay() && overlay()->probe.kind != diff::ProbeKind::Loading; });
    }
    std::vector<std::string> texts() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    std::optional<Point> text_at(std::string_view needle) {
        for (const auto& line : texts()) {
            if (line.rfind("text ", 0) != 0 || line.find(std::string("\"") + std::string(needle) + "\"") == std::string::npos)
                continue;
            Point p;
            std::sscanf(line.c_str(), "text %f,%f", &p.x, &p.y);
            return p;
        }
        return std::nullopt;
    }
    bool shows(std::string_view needle) {
        for (const auto& line : texts())
            if (line.find(needle) != std::string::npos) return true;
        return false;
    }
    // long.txt rewritten whole, 1 500 lines out and 1 500 in: past the
    // per-file cap.
    void rewrite_past_the_cap() {
        std::string before, after;
        for (int i = 1; i <= 1500; ++i) {
            before += "old " + std::to_string(i) + "\n";
            after += "new " + std::to_string(i) + "\n";
        }
        repo.write("long.txt", before);
        repo.commit_all("long");
        repo.write("long.txt", after);
    }
};

TEST_F(OverlayTest, ShowsTheCountsAndClosesWithEscape) {
    open(repo.path());
    ASSERT_TRUE(landed());
    ASSERT_TRUE(overlay()->probe.ready());
    EXPECT_TRUE(shows("2 changed files \u00b7 1 untracked"));
    EXPECT_TRUE(shows("\"Untracked files (1)\""));
    EXPECT_TRUE(shows("\"+2\""));
    EXPECT_TRUE(overlay()->focus.is_focused(window()));
    // Docked beside the panes, the header keeps only the line counts.
    on_root([](rv::RootView& r, auto& cx) { r.set_document_fill(false, cx); });
    EXPECT_FALSE(shows("changed files"));
    EXPECT_TRUE(shows("\"+2\""));
    key("escape");
    EXPECT_FALSE(overlay());
    EXPECT_FALSE(st().tabs[0].document_focus);
}

// The pane comes back from under the overlay with its cursor shown, even
// when its blink had it hidden when it was covered.
TEST_F(OverlayTest, ClosingShowsThePanesCursorAgain) {
    open(repo.path());
    ASSERT_TRUE(landed());
    const auto pane = st().tabs[0].pane.terminals().front();
    pane.update(app, [](lorv_app::terminal::view::TerminalView& v, auto&) { v.cursor_blink_visible = false; });
    key("escape");
    ASSERT_FALSE(overlay());
    EXPECT_TRUE(pane.read(app)->cursor_blink_visible);
    EXPECT_TRUE(pane.read(app)->focus_handle.is_focused(window()));
}

TEST_F(OverlayTest, TheViewSwitchWritesTheConfigurationAndDropsTheSelection) {
    open(repo.path());
    ASSERT_TRUE(landed());
    on_state([](w::LorvApp& s, auto&) {
        diff::overlay_of(s)->selection = diff::DiffSelection{"a.txt", {0, 0}, {0, 1}, true, diff::kSideNone};
    });
    const auto cell = text_at("Side by Side");
    ASSERT_TRUE(cell);
    click({cell->x + 4, cell->y + 4});
    EXPECT_EQ(config().diff_view, DiffViewMode::Split);
    EXPECT_EQ(lorv_core::config::Config::load_with_outcome().first.diff_view, DiffViewMode::Split);
    EXPECT_FALSE(overlay()->selection);
    // Side by side, a removed line sits beside its added one.
    EXPECT_TRUE(shows("\"\u2212 two\""));
    EXPECT_TRUE(shows("\"+ TWO\""));
}

// Docked in the narrowest column the window allows, the view switch keeps
// its labels whole on a row of its own below the header's; docked wide it
// sits on the header's row beside Wrap Lines, whole there too. A label cut
// short would end in an ellipsis and match none of these.
TEST_F(OverlayTest, TheViewSwitchsLabelsAreWholeInTheNarrowestDockedColumn) {
    open(repo.path());
    ASSERT_TRUE(landed());
    on_root([](rv::RootView& r, auto& cx) { r.set_document_fill(false, cx); });
    for (const float width : {640.f, 1200.f}) {
        SCOPED_TRACE(width);
        tw().simulate_resize({width, 700});
        const auto column = root.read(app)->document_dock_px(width, app);
        ASSERT_TRUE(column);
        const bool narrowest = *column == lorv_app::pane_tree::kDocMinWidth;
        EXPECT_EQ(narrowest, width == 640.f);
        const auto side = text_at("Side by Side");
        const auto unified = text_at("Unified");
        const auto wrap = text_at("Wrap Lines");
        ASSERT_TRUE(side && unified && wrap);
        EXPECT_EQ(side->y, unified->y);
        EXPECT_EQ(side->y > wrap->y, narrowest);
        EXPECT_TRUE(shows("\"+2\""));
    }
}

// A branch name too long for the header keeps a few letters and ends in
// an ellipsis inside the header's clip, over the whole pane area or docked
// (the docked header 280, 480 and 600 wide at these windows), and is whole
// where there is room: never cut off by the clip mid-letter.
TEST_F(OverlayTest, ABranchNameThatDoesNotFitEndsInAnEllipsis) {
    const std::string branch = "feature/a-branch-name-long-enough-to-give-way";
    repo.run({"checkout", "-q", "-b", branch});
    open(repo.path());
    ASSERT_TRUE(landed());
    lorv::text::Font font;
    font.family = diff::look_of(app).ui_font;
    font.weight = 500;
    const std::string_view ellipsis = "\u2026";
    for (const bool fill : {true, false}) {
        on_root([&](rv::RootView& r, auto& cx) { r.set_document_fill(fill, cx); });
        for (const float width : {480.f, 640.f, 960.f, 1200.f}) {
            SCOPED_TRACE(std::to_string(int(width)) + (fill ? " filling" : " docked"));
            tw().simulate_resize({width, 700});
            // The branch's text as drawn, where it starts and the right
            // edge of the clips around it.
            std::optional<std::string> drawn;
            float x = 0, size = 0, clip_right = width;
            std::vector<float> clips;
            for (const auto& rec : texts()) {
                if (rec.rfind("clip ", 0) == 0) {
                    float cx = 0, cw = 0;
                    std::sscanf(rec.c_str(), "clip %f,%*f %fx", &cx, &cw);
                    clips.push_back(std::min(clips.empty() ? width : clips.back(), cx + cw));
                } else if (rec == "unclip" && !clips.empty()) {
                    clips.pop_back();
                } else if (rec.rfind("text ", 0) == 0 && !drawn) {
                    const auto open_quote = rec.find('"');
                    const auto close_quote = rec.find("\" size=");
                    std::string t = rec.substr(open_quote + 1, close_quote - open_quote - 1);
                    const std::string kept = t.ends_with(ellipsis) ? t.substr(0, t.size() - ellipsis.size()) : t;
                    if (kept.empty() || !branch.starts_with(kept) || (kept != branch && kept == t)) continue;
                    drawn = t;
                    std::sscanf(rec.c_str(), "text %f", &x);
                    std::sscanf(rec.c_str() + close_quote, "\" size=%f", &size);
                    if (!clips.empty()) clip_right = clips.back();
                }
            }
            ASSERT_TRUE(drawn);
            EXPECT_TRUE(*drawn == branch || drawn->ends_with(ellipsis)) << *drawn;
            EXPECT_LE(x + app.text_system().measure(*drawn, font, size), clip_right + 0.5f) << *drawn;
            if (width == 1200.f && fill) {
                EXPECT_EQ(*drawn, branch);
            }
            if (width < 1200.f) {
                EXPECT_NE(*drawn, branch);
            }
        }
    }
}

TEST_F(OverlayTest, DraggingOverLinesSelectsThemAndCopiesTheirRawText) {
    open(repo.path());
    ASSERT_TRUE(landed());
    const auto first = text_at("one");
    const auto last = text_at("TWO");
    ASSERT_TRUE(first && last);
    press({first->x + 2, first->y + 4});
    move({last->x + 2, last->y + 4}, MouseButton::Left);
    release({last->x + 2, last->y + 4});
    ASSERT_TRUE(overlay()->selection);
    EXPECT_FALSE(overlay()->dragging);
    key("ctrl-shift-c");
    const auto clip = app.read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text(), "one\ntwo\nTWO");
}

TEST_F(OverlayTest, TheSameTargetClosesAndAnotherFileNarrows) {
    open(repo.path());
    ASSERT_TRUE(landed());
    open(repo.path(), gd::DiffSource{gd::DiffSource::Head{}}, std::string("b.txt"));
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->focus_file, "b.txt");
    EXPECT_FALSE(overlay()->probing) << "narrowing starts no probe";
    EXPECT_FALSE(shows("\"a.txt\""));
    // An untracked file narrows to its preview.
    open(repo.path(), gd::DiffSource{gd::DiffSource::Head{}}, std::string("new.txt"));
    ASSERT_TRUE(until([&] { return overlay()->preview.has_value(); }));
    EXPECT_TRUE(shows("\"fresh\""));
    open(repo.path(), gd::DiffSource{gd::DiffSource::Head{}}, std::string("new.txt"));
    EXPECT_FALSE(overlay());
}

TEST_F(OverlayTest, AVeryLongLineFillsItsRowUpToTheEllipsis) {
    std::string line = "long line";
    for (int i = 0; line.size() < 6000; ++i) line += " word" + std::to_string(i);
    repo.write("wide.txt", "short\n");
    repo.run({"add", "wide.txt"});
    repo.run({"commit", "-q", "-m", "wide"});
    repo.write("wide.txt", line + "\n");
    open(repo.path());
    ASSERT_TRUE(landed());
    std::optional<std::string> drawn;
    float x = 0;
    for (const auto& rec : texts()) {
        const auto at = rec.find("\"long line");
        if (rec.rfind("text ", 0) != 0 || at == std::string::npos) continue;
        std::sscanf(rec.c_str(), "text %f", &x);
        drawn = rec.substr(at + 1, rec.find("\" size=") - at - 1);
    }
    ASSERT_TRUE(drawn);
    const std::string_view ellipsis = "\u2026";
    ASSERT_TRUE(drawn->ends_with(ellipsis)) << *drawn;
    const std::string kept = drawn->substr(0, drawn->size() - ellipsis.size());
    EXPECT_EQ(line.substr(0, kept.size()), kept);
    // The shown part reaches to within a few characters of the window's
    // right edge: the line is cut for its cost, never short of its row.
    lorv::text::Font font;
    font.family = config().font_family;
    const float advance = app.text_system().measure("0", font, 0.75f * window().rem_size());
    ASSERT_GT(advance, 0);
    EXPECT_GT(x + float(kept.size()) * advance, 1200 - 8 * advance) << kept.size() << " characters from x=" << x;
}

TEST_F(OverlayTest, AFolderOutsideAnyRepositoryIsSaidSo) {
    lorv_testing::TempDir plain;
    open(plain.path().string());
    ASSERT_TRUE(landed());
    EXPECT_EQ(overlay()->probe.kind, diff::ProbeKind::Failed);
    EXPECT_TRUE(shows("\"Not a git repository\""));
    // A screen reader reads the same words in place of the rows.
    app.set_accessibility_active(true);
    texts();
    const auto& tree = window().access_tree();
    const int doc = tree.find_if([](const lorv::ui::AccessNode& n) { return n.info.name == "Diff"; });
    ASSERT_GE(doc, 0);
    const auto& text = tree.nodes[static_cast<std::size_t>(doc)].info.text;
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Not a git repository");
    app.set_accessibility_active(false);
    open(repo.path(), gd::DiffSource{gd::DiffSource::Commit{"-bad", std::nullopt}});
    ASSERT_TRUE(landed());
    EXPECT_TRUE(shows("Could not read the diff: "));
}

}  // namespace

namespace {

TEST_F(OverlayTest, AWorkingTreeOverlayProbesAgainWhenItsRepositoryMoves) {
    open(repo.path(), gd::DiffSource{gd::DiffSource::Worktree{}});
    ASSERT_TRUE(landed());
    ASSERT_EQ(overlay()->probe.snapshot->files.size(), 2u);
    repo.write("c.txt", "third\n");
    repo.run({"add", "c.txt"});
    repo.commit_all("more");
    repo.write("c.txt", "changed\n");
    // Nothing moved: the overlay stays as it is.
    frame();
    EXPECT_EQ(overlay()->probe.snapshot->files.size(), 2u);
    on_state([](w::LorvApp&, auto& cx) { lorv_app::scm::scm_invalidate(cx.app(), diff::HostId{0}, "/elsewhere"); });
    frame();
    EXPECT_FALSE(overlay()->probing);
    on_state([this](w::LorvApp&, auto& cx) { lorv_app::scm::scm_invalidate(cx.app(), diff::HostId{0}, repo.dir()); });
    ASSERT_TRUE(until([&] { return !overlay()->probing && overlay()->probe.snapshot->files.size() == 1; }));
}

TEST_F(OverlayTest, ACommitOverlayNeverProbesAgain) {
    open(repo.path(), gd::DiffSource{gd::DiffSource::Commit{repo.head(), std::nullopt}});
    ASSERT_TRUE(landed());
    const auto shown = overlay()->probe.snapshot;
    on_state([this](w::LorvApp&, auto& cx) { lorv_app::scm::scm_invalidate(cx.app(), diff::HostId{0}, repo.dir()); });
    frame();
    EXPECT_FALSE(overlay()->probing);
    EXPECT_EQ(overlay()->probe.snapshot, shown);
}

// Wrapping is an action too, so the palette and the View menu reach it; the
// menu's entry applies only while a diff is shown.
TEST_F(OverlayTest, TheWrapActionTogglesTheShownDiffAndAppliesOnlyWithOne) {
    w::WindowRegistry::add(app, {window_id, state.downgrade(), st().workspace_id});
    const auto applies = [&] {
        return lorv_app::actions::MenuAvailability::of(app).applies(app, window(), "lorv::ToggleDiffWrap");
    };
    EXPECT_FALSE(applies());
    dispatch(lorv_app::actions::ToggleDiffWrap{});
    EXPECT_FALSE(overlay()) << "nothing to wrap, nothing opened";
    open(repo.path());
    ASSERT_TRUE(landed());
    EXPECT_TRUE(applies());
    ASSERT_FALSE(overlay()->wrap);
    dispatch(lorv_app::actions::ToggleDiffWrap{});
    EXPECT_TRUE(overlay()->wrap);
    dispatch(lorv_app::actions::ToggleDiffWrap{});
    EXPECT_FALSE(overlay()->wrap);
}

// A rewrite past the per-file cap is shown whole from the keyboard as by
// the note's button: Alt+A reads every cut file again without the cap.
TEST_F(OverlayTest, AltAShowsEveryCutFileWhole) {
    rewrite_past_the_cap();
    open(repo.path());
    ASSERT_TRUE(landed());
    const auto cut = [&] {
        for (const auto& f : overlay()->probe.snapshot->files)
            if (f.path == "long.txt") return f.truncated == gd::Truncation::LineCap;
        return false;
    };
    ASSERT_TRUE(cut());
    key("alt-a");
    ASSERT_TRUE(until([&] { return !overlay()->probing && overlay()->probe.ready() && !cut(); }));
}

// Showing every line is an action too, for the palette and the View menu;
// it applies only while the shown diff has a file cut at the cap.
TEST_F(OverlayTest, TheShowAllLinesActionAppliesOnlyToACutDiff) {
    w::WindowRegistry::add(app, {window_id, state.downgrade(), st().workspace_id});
    const auto applies = [&] {
        return lorv_app::actions::MenuAvailability::of(app).applies(app, window(), "lorv::ShowAllDiffLines");
    };
    EXPECT_FALSE(applies());
    open(repo.path());
    ASSERT_TRUE(landed());
    EXPECT_FALSE(applies()) << "nothing is cut";
    on_state([](w::LorvApp& s, auto& cx) { diff::close_diff_overlay(s, cx); });
    rewrite_past_the_cap();
    open(repo.path());
    ASSERT_TRUE(landed());
    ASSERT_TRUE(applies());
    dispatch(lorv_app::actions::ShowAllDiffLines{});
    ASSERT_TRUE(until([&] { return !overlay()->probing && overlay()->probe.ready() && !applies(); }));
}

}  // namespace
