// The Source Control tab painted through Qt beside a pane standing in a
// real repository: the groups with their letters, the commit box, the
// branch row and History with a merge in its lane graph, and a commit's
// detail, and a row with the keys on it; in the light and dark themes,
// with lane room for three and for six columns. The pictures are kept for
// a person to look at.

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/groups.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"
#include "testing/git_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace tab = lorv_app::scm::tab;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/site\x1b[0m$ git status\r\n";

class ScmScreens : public testing::TerminalScreens {
protected:
    ScmScreens() : TerminalScreens("scm_tab_") {}
    lorv_testing::GitRepo repo{"site"};

    void SetUp() override {
        repo.write("README.md", "# site\n");
        repo.write("src/app.cpp", "int main() {}\n");
        repo.write("old.txt", "old\n");
        repo.commit_all("chore: start the site");
        repo.run({"tag", "v0.1"});
        repo.run({"checkout", "-q", "-b", "feature/search"});
        repo.write("src/search.cpp", "// search\n");
        repo.commit_all("feat(search): index the pages");
        repo.write("src/search.cpp", "// search v2\n");
        repo.commit_all("fix!: rank exact titles first");
        repo.run({"checkout", "-q", "main"});
        repo.write("src/app.cpp", "int main() { return 0; }\n");
        repo.commit_all("Return a status from main");
        // A merge message laid out with TABs, as merge tools write them.
        repo.run({"merge", "-q", "--no-ff", "-m", "Merge branch 'feature/search'", "-m",
                  "* feature/search:\n\tindex the pages\n\trank exact titles first\nReviewed-by:\tAda", "feature/search"});
        repo.write("docs/guide.md", "guide\n");
        repo.commit_all("docs: a first guide");
        // The working tree: one file staged, one changed, one deleted, new ones.
        repo.write("src/app.cpp", "int main() { return 1; }\n");
        repo.run({"add", "src/app.cpp"});
        repo.write("README.md", "# site\n\nMore.\n");
        std::filesystem::remove(repo.dir() / "old.txt");
        repo.write("notes/todo.md", "- ship\n");
        repo.write("draft.txt", "draft\n");
    }
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    void shoot(const std::string& name, float lane_room, bool detail, std::optional<std::string> focus = std::nullopt) {
        in_both_themes(
            [&] {
                lorv_app::right_panel::install(*app);
                lorv_app::scm::install(*app);
                show();
                ASSERT_TRUE(testing::wait_until([&] {
                    window().refresh();
                    testing::pump_for(50ms);
                    const auto& p = tab::panel_state(*app, id);
                    return p.watched && p.watched->snapshot && p.graph.page && !p.branch_lists.empty();
                },
                                                15s));
                if (detail) {
                    auto& p = tab::panel_state(*app, id);
                    const auto& merge = p.graph.page->commits[1];
                    p.graph.selected = merge.hash;
                    tab::open_commit_detail(p, *tab::shown_repository(*app, id), merge.hash, merge);
                    ASSERT_TRUE(testing::wait_until([&] {
                        window().refresh();
                        testing::pump_for(50ms);
                        return p.detail && p.detail->loaded;
                    },
                                                    10s));
                }
                if (focus) {
                    // The keys on an item, as Tab or the arrows leave them.
                    window().refresh();
                    testing::pump_for(50ms);
                    auto& p = tab::panel_state(*app, id);
                    auto it = p.item_focus.find(*focus);
                    ASSERT_NE(it, p.item_focus.end()) << *focus;
                    p.current_item = *focus;
                    window().focus(it->second);
                }
                window().refresh();
                testing::pump_for(200ms);
                frame(name);
            },
            [lane_room](ui::App&, lorv_app::config::Config& c) {
                c.right_panel_visible = true;
                c.right_panel_tab = lorv_core::config::RightPanelTab::Changes;
                c.scm_graph_expanded = true;
                c.right_panel_width = lane_room;
            });
    }
    void show() {
        ui::WindowOptions wo;
        wo.size = {1000, 720};
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            auto slot = terminal(kPrompt);
            // Where the pane's shell stands, as its server reports it.
            slot.as_terminal()->update(a, [&](lorv_app::terminal::view::TerminalView& v, auto&) {
                v.terminal.set_foreground_cwd(repo.dir());
            });
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) { s.tabs.emplace_back(ptree::Pane(slot)); });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            if (auto f = state.read(a)->tabs[0].focus_target()) f->focus(a)->focus(win);
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

// A branch prompt opened while the tab still reads the repository (a git
// whose status takes a while) stands above the loading line.
TEST_F(ScmScreens, ABranchPromptWhileLoading) {
    lorv_testing::SlowGitStatus slow_git(2);
    in_both_themes(
        [&] {
            lorv_app::right_panel::install(*app);
            lorv_app::scm::install(*app);
            show();
            window().dispatch_action(lorv_app::actions::ScmCreateBranch{});
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                return tab::panel_state(*app, id).new_branch_input.has_value();
            },
                                            5s));
            ASSERT_FALSE(tab::panel_state(*app, id).watched && tab::panel_state(*app, id).watched->snapshot);
            window().refresh();
            testing::pump_for(200ms);
            frame("branch_prompt_loading");
            // The slow status ends before the test does: no git is left behind.
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                const auto& p = tab::panel_state(*app, id);
                return p.watched && p.watched->snapshot;
            },
                                            15s));
        },
        [](ui::App&, lorv_app::config::Config& c) {
            c.right_panel_visible = true;
            c.right_panel_tab = lorv_core::config::RightPanelTab::Changes;
            c.right_panel_width = 320;
        });
}

// A repository git never finishes reading (its attributes file is a FIFO
// nobody writes, and a touched file has to be read through it): at the read
// deadline the tab says so and offers Retry, which reads it again.
TEST_F(ScmScreens, GitThatDoesNotAnswer) {
    const auto fifo = repo.tmp() / "attributes-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    in_both_themes(
        [&] {
            repo.run({"config", "core.attributesFile", fifo.string()});
            std::filesystem::last_write_time(repo.dir() / "docs" / "guide.md",
                                             std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
            lorv_app::right_panel::install(*app);
            lorv_app::scm::install(*app);
            show();
            const auto shown = [&]() -> std::optional<lorv_app::scm::RepoKey> {
                const auto& w = tab::panel_state(*app, id).watched;
                return w ? std::optional(w->repo) : std::nullopt;
            };
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                return shown() && lorv_app::scm::unanswered(*app, shown()->host, shown()->root);
            },
                                            40s));
            window().refresh();
            testing::pump_for(200ms);
            frame("git_unanswered");
            repo.run({"config", "--unset", "core.attributesFile"});
            lorv_app::scm::scm_retry(*app, lorv_app::scm::host_of(*app, shown()->host), shown()->root);
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                const auto& p = tab::panel_state(*app, id);
                return p.watched && p.watched->snapshot;
            },
                                            15s))
                << "Retry reads the repository again";
        },
        [](ui::App&, lorv_app::config::Config& c) {
            c.right_panel_visible = true;
            c.right_panel_tab = lorv_core::config::RightPanelTab::Changes;
            c.right_panel_width = 320;
        });
}

TEST_F(ScmScreens, ChangesAndHistoryWithThreeLaneColumns) { shoot("changes_narrow", 150, false); }
TEST_F(ScmScreens, ChangesAndHistoryWithSixLaneColumns) { shoot("changes_wide", 480, false); }
TEST_F(ScmScreens, ACommitsDetail) { shoot("detail", 260, true); }
// A changed file's row with the keys on it: its ring, and its buttons shown.
TEST_F(ScmScreens, ARowWithTheKeys) {
    shoot("focused_row", 260, false, tab::row_key(tab::ScmGroup::Changes, "README.md"));
}

}  // namespace
}  // namespace lorv::qt
