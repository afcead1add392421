// The diff overlay of a real repository painted through Qt, over the
// whole pane area and docked beside the terminal, side by side and
// unified, with a selection, in the light and dark themes. The pictures
// are kept for a person to look at; a few pixels are checked.

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "testing/git_fixture.hpp"

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace diff = lorv_app::diff;
namespace gd = lorv_core::git::diff;
using lorv_core::config::DiffViewMode;
using lorv_core::config::DocumentLayout;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/shop\x1b[0m$ git status -s\r\n"
                                     " M src/cart.py\r\n M README.md\r\n?? notes.txt\r\n"
                                     "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/shop\x1b[0m$ ";

class DiffScreens : public testing::TerminalScreens {
protected:
    DiffScreens() : TerminalScreens("diff_overlay_") {}
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    void make_repo() {
        repo.write("src/cart.py",
                   "class Cart:\n    def __init__(self):\n        self.items = []\n\n    def add(self, item):\n"
                   "        self.items.append(item)\n\n    def total(self):\n        return sum(i.price for i in self.items)\n");
        repo.write("README.md", "# Shop\n\nA small shop.\n");
        repo.commit_all("first");
        repo.write("src/cart.py",
                   "class Cart:\n    def __init__(self, owner):\n        self.owner = owner\n        self.items = []\n\n"
                   "    def add(self, item, count=1):\n        for _ in range(count):\n            self.items.append(item)\n\n"
                   "    def total(self):\n        return sum(i.price for i in self.items)\n");
        repo.write("README.md", "# Shop\n\nA small shop with a cart.\n");
        repo.write("notes.txt", "remember the tests\n");
    }
    void shoot(const std::string& name, DiffViewMode mode, DocumentLayout layout,
               const std::function<void(const QImage&)>& check, bool select = false) {
        in_both_themes(
            [&] {
                diff::install(*app, {lorv_app::scm::scm_epoch, lorv_app::scm::relative_time, lorv_app::scm::on_invalidate});
                ui::WindowOptions wo;
                wo.size = {window_width, 660};
                wo.client_side_title = true;
                id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
                    state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                        return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
                    });
                    state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) {
                        s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
                    });
                    root = a.new_entity<rv::RootView>(
                        [&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
                    return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
                });
                ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
                wait_for_text();
                state.update(*app, [&](w::LorvApp& s, ui::Context<w::LorvApp>& cx) {
                    diff::open_diff_overlay(s, diff::HostId{0}, repo.path(), gd::DiffSource{gd::DiffSource::Head{}},
                                            std::nullopt, cx);
                });
                ASSERT_TRUE(testing::wait_until([&] {
                    const auto* o = diff::overlay_of(*state.read(*app));
                    return o && o->probe.kind != diff::ProbeKind::Loading;
                }));
                if (select)
                    state.update(*app, [](w::LorvApp& s, ui::Context<w::LorvApp>& cx) {
                        diff::overlay_of(s)->selection =
                            diff::DiffSelection{"src/cart.py", {0, 1}, {0, 3}, true, diff::kSideNone};
                        cx.notify();
                    });
                if (wrap)
                    state.update(*app, [](w::LorvApp& s, ui::Context<w::LorvApp>& cx) {
                        diff::set_wrap(*diff::overlay_of(s), true);
                        cx.notify();
                    });
                window().refresh();
                testing::pump_for(300ms);
                settle();
                if (after) after();
                QImage image = frame(name);
                if (check) check(image);
            },
            [mode, layout](ui::App&, lorv_app::config::Config& c) {
                c.diff_view = mode;
                c.document_layout = layout;
                c.tab_bar_position = lorv_core::config::TabBarPosition::Top;
            });
    }

    // Each shot's overlay wraps long lines; run before the frame is kept.
    bool wrap = false;
    float window_width = 1200;
    std::function<void()> after;
    lorv_testing::GitRepo repo;
    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(DiffScreens, FillsTheWindowSideBySide) {
    make_repo();
    shoot("fill_split", DiffViewMode::Split, DocumentLayout::Fill, [](const QImage& image) {
        // The header's rule and the body differ from the title row.
        EXPECT_FALSE(testing::near(testing::pixel(image, 600, 45), testing::pixel(image, 600, 300), 1));
    });
}

TEST_F(DiffScreens, FillsTheWindowUnifiedWithASelection) {
    make_repo();
    shoot("fill_unified_selected", DiffViewMode::Unified, DocumentLayout::Fill, {}, true);
}

TEST_F(DiffScreens, LongLinesEndInAnEllipsisAtTheRowsEnd) {
    make_repo();
    std::string line = "A small shop with a cart:";
    for (int i = 0; line.size() < 8000; ++i) line += " item_" + std::to_string(i) + " costs " + std::to_string(i % 90 + 10);
    repo.write("README.md", "# Shop\n\n" + line + "\n");
    shoot("fill_long_lines_split", DiffViewMode::Split, DocumentLayout::Fill, {});
    shoot("fill_long_lines_unified", DiffViewMode::Unified, DocumentLayout::Fill, {});
}

// Four-digit line numbers fit their column, and a long line wrapped onto
// the rows it needs reads whole.
TEST_F(DiffScreens, WideLineNumbersFitAndLongLinesWrap) {
    std::string text;
    for (int i = 1; i <= 2000; ++i) text += "line " + std::to_string(i) + "\n";
    repo.write("src/log.txt", text);
    repo.commit_all("first");
    std::string line = "changed 1970:";
    for (int i = 0; line.size() < 600; ++i) line += " word_" + std::to_string(i);
    text.replace(text.find("line 1970\n"), 10, line + "\n");
    repo.write("src/log.txt", text);
    wrap = true;
    for (auto [name, mode] : {std::pair{"wrapped_unified", DiffViewMode::Unified}, std::pair{"wrapped_split", DiffViewMode::Split}}) {
        after = [&] {
            // The changed line's row is taller than one line.
            const auto* o = diff::overlay_of(*state.read(*app));
            ASSERT_TRUE(o && o->wrap);
            EXPECT_EQ(o->number_digits, 4u);
            float tallest = 0;
            for (std::size_t i = 0; i < o->rows->size(); ++i)
                if (o->list.measured(i)) tallest = std::max(tallest, o->list.height(i));
            EXPECT_GT(tallest, 2 * diff::kLineRowHeight);
        };
        shoot(name, mode, DocumentLayout::Fill, {});
    }
}

// A rewrite past the per-file cap ends with what the cut left out and the
// button that shows the rest; pressed, the file's every line is listed.
TEST_F(DiffScreens, ACutRewriteSaysWhatWasLeftOut) {
    std::string before, after_text;
    for (int i = 1; i <= 1500; ++i) {
        before += "old line " + std::to_string(i) + "\n";
        after_text += "new line " + std::to_string(i) + "\n";
    }
    repo.write("src/data.txt", before);
    repo.commit_all("first");
    repo.write("src/data.txt", after_text);
    // A file of this many changes opens folded, as in the window: it is
    // unfolded as its header's click does, then shown to its end.
    const auto to_end = [&] {
        state.update(*app, [](w::LorvApp& s, ui::Context<w::LorvApp>& cx) {
            auto* o = diff::overlay_of(s);
            o->expanded["src/data.txt"] = true;
            diff::refresh_rows(*o, true);
            o->list.scroll_to_item(o->rows->size() - 1);
            cx.notify();
        });
        window().refresh();
        testing::pump_for(200ms);
        settle();
    };
    after = [&] {
        // Twice: the note is measured taller than a line row once drawn.
        to_end();
        to_end();
        const auto* o = diff::overlay_of(*state.read(*app));
        ASSERT_TRUE(o && !o->rows->empty());
        // The note ends the cut file's rows; the listing may go on below it.
        const diff::row::FileNote* note = nullptr;
        for (const auto& r : *o->rows)
            if (const auto* n = std::get_if<diff::row::FileNote>(&r)) note = n;
        ASSERT_TRUE(note);
        EXPECT_EQ(note->removed_left, 0u);
        EXPECT_EQ(note->added_left, 1000u);
    };
    shoot("cut_rewrite_unified", DiffViewMode::Unified, DocumentLayout::Fill, {});
    after = [&] {
        state.update(*app, [](w::LorvApp& s, ui::Context<w::LorvApp>& cx) { diff::show_whole_file(s, "src/data.txt", cx); });
        ASSERT_TRUE(testing::wait_until([&] {
            const auto* o = diff::overlay_of(*state.read(*app));
            return o && !o->probing && o->probe.ready() && !o->probe.snapshot->files.at(0).truncated;
        }));
        to_end();
        const auto* o = diff::overlay_of(*state.read(*app));
        EXPECT_FALSE(std::holds_alternative<diff::row::FileNote>(o->rows->back()));
    };
    shoot("cut_rewrite_shown_whole", DiffViewMode::Unified, DocumentLayout::Fill, {});
}

TEST_F(DiffScreens, DockedBesideTheTerminal) {
    make_repo();
    shoot("docked_unified", DiffViewMode::Unified, DocumentLayout::Dock, {});
}

// Docked in a narrow window the header's texts elide before its controls,
// and nothing is drawn over another: the close button keeps its place.
TEST_F(DiffScreens, ANarrowDockedHeaderGivesWay) {
    make_repo();
    for (float width : {640.f, 480.f}) {
        window_width = width;
        shoot("docked_narrow_" + std::to_string(int(width)), DiffViewMode::Unified, DocumentLayout::Dock, {});
    }
}

// A branch name longer than the header has room for ends in an ellipsis:
// docked 280, 480 and 600 wide (windows of 640, 960 and 1200), over the
// whole pane area of a window too narrow to dock, and wide.
TEST_F(DiffScreens, ALongBranchNameEndsInAnEllipsis) {
    make_repo();
    repo.run({"checkout", "-q", "-b", "feature/a-branch-name-long-enough-to-give-way"});
    for (float width : {480.f, 640.f, 960.f, 1200.f}) {
        window_width = width;
        shoot("long_branch_docked_" + std::to_string(int(width)), DiffViewMode::Unified, DocumentLayout::Dock, {});
    }
    window_width = 1200;
    shoot("long_branch_filling_1200", DiffViewMode::Unified, DocumentLayout::Fill, {});
}

}  // namespace
}  // namespace lorv::qt
