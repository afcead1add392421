// The right panel painted through Qt beside a pane: its tab buttons and
// the Info tab with the pane's session, processes and ports, in the light
// and dark themes. The pictures are kept for a person to look at.

#include "lorv_app/right_panel/file_tree/reveal.hpp"
#include "lorv_app/right_panel/file_tree/tree_ops.hpp"
#include "lorv_app/right_panel/file_tree/row_index.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/git/status.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace rp = lorv_app::right_panel;
namespace w = lorv_app::window::model;
namespace protocol = lorv_core::wire::protocol;

// Paints the right panel in a real Qt window next to a terminal pane and stores a frame for each
// theme. The tests hand in_both_themes two callables: one edits the config, the other installs the
// panel, opens the window through show(), waits for the data and takes the frame. show() fills id,
// state and root, so it has to run before panel state or tree state is looked up. The data arrives
// asynchronously, so waits poll: refresh the window, pump events for 50 ms, look at the state, and
// give up after 10 s.
constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/site\x1b[0m$ python3 -m http.server\r\n"
                                     "Serving HTTP on 127.0.0.1 port 8000 (http://127.0.0.1:8000/) ...\r\n";

class PanelScreens : public testing::TerminalScreens {
protected:
    PanelScreens() : TerminalScreens("right_panel_") {}
    void TearDown() override {
        // The handles are let go before the base teardown. Left alone, they would be held until
        // the fixture's members are destroyed, which is after that teardown has run.
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Takes one frame per theme with the given tab showing and a fixed process listing in place of
    // a real one. An omitted check is an empty std::function and is skipped.
    void each_theme(const std::string& name, lorv_core::config::RightPanelTab tab,
                    const std::function<void(const QImage&)>& check = {}) {
        in_both_themes(
            [&] {
                rp::install(*app);
                show();
                // The next question of the cycle gets the pane's listing.
                rp::panel_state(*app, id).info.query = [](std::shared_ptr<lorv_core::host::Host>, std::uint64_t) {
                    // A fixed answer keeps the picture independent of what runs on the machine.
                    // The ports refer to pids from the process list, and one is bound to loopback
                    // and the other to a network address, so both forms get painted.
                    rp::ProcsAnswer a;
                    protocol::PaneProcs p;
                    p.procs = {{4120, "bash", 0, false}, {4188, "python3", 1, true}, {4190, "sleep", 1, false}};
                    p.ports = {{8000, 4188, "python3", "127.0.0.1"}, {5432, 4190, "postgres", "192.168.1.5"}};
                    a.procs = p;
                    return a;
                };
                // A timeout here returns from this lambda only, so no frame is taken for that
                // theme.
                ASSERT_TRUE(testing::wait_until([&] {
                    window().refresh();
                    testing::pump_for(50ms);
                    const auto& info = rp::panel_state(*app, id).info;
                    // Ports are asked for as well, so an answer that came without them does not
                    // end the wait early.
                    return info.procs && !info.procs->ports.empty();
                },
                                                10s));
                // The poll can succeed on state newer than the last painted frame, so the window
                // is painted once more before the grab.
                window().refresh();
                testing::pump_for(200ms);
                QImage image = frame(name);
                if (check) check(image);
            },
            [tab](ui::App&, lorv_app::config::Config& c) {
                c.right_panel_visible = true;
                c.right_panel_tab = tab;
            });
    }
    void show() {
        ui::WindowOptions wo;
        // Pixel checks depend on this size: x 900 of 1000 is read as the panel, x 300 as the pane.
        wo.size = {1000, 560};
        wo.client_side_title = true;
        // The callback builds from the inside out: the model, its one tab, the root view that
        // reads the model, the focus, then the kit root around it all. id is assigned only once
        // open_window returns, so code in here uses win.id().
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) { s.tabs.emplace_back(ptree::Pane(terminal(kPrompt))); });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            if (auto f = state.read(a)->tabs[0].focus_target()) f->focus(a)->focus(win);
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        // The window must have presented a frame before the wait for its text begins.
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }

    // Both are set anew by each show() and emptied in TearDown.
    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(PanelScreens, InfoTabWithProcessesAndPorts) {
    each_theme("info", lorv_core::config::RightPanelTab::Info, [](const QImage& image) {
        // The panel stands apart from the pane beside it.
        EXPECT_FALSE(testing::near(testing::pixel(image, 900, 300), testing::pixel(image, 300, 300), 2));
    });
}

// The Files tab over real files: folders first, one open with its rows one
// step in, an empty folder's placeholder, ignored entries in italics (and
// what an open ignored folder holds), the selected row, the inline input of
// a new file inside the open folder, and each git status in its colour.
TEST_F(PanelScreens, FilesTabWithAnOpenFolderAndANewFileInput) {
    namespace ft = lorv_app::right_panel::file_tree;
    namespace fs = std::filesystem;
    lorv_testing::TempDir tmp;
    const fs::path site = tmp.path() / "site";
    // assets stays empty on purpose, for the placeholder row.
    for (const char* dir : {"assets", "node_modules/left-pad", "src/handlers"}) fs::create_directories(site / dir);
    for (const char* f : {"README.md", "server.log", "src/main.py", "src/settings.py", "src/routes.py", "src/old.py",
                          "src/merge.py", "src/notes.txt", "node_modules/left-pad/index.js"})
        std::ofstream(site / f) << "x\n";
    // The two patterns cover the node_modules folder and server.log, giving one ignored folder and
    // one ignored file.
    std::ofstream(site / ".gitignore") << "node_modules/\n*.log\n";
    lorv_testing::ScopedEnv home("HOME", site.string());
    const std::string r = site.string();
    namespace gs = lorv_core::git::status;
    auto index = std::make_shared<gs::StatusIndex>();
    // Paths here are relative to the site folder, while the tree's roots and expanded folders
    // below are absolute. src/old.py is marked Deleted yet exists on disk.
    for (const auto& [path, deco] : std::vector<std::pair<std::string, gs::DecoStatus>>{
             {"README.md", gs::DecoStatus::Modified}, {"src/main.py", gs::DecoStatus::Added}, {"src/routes.py", gs::DecoStatus::Renamed}, {"src/old.py", gs::DecoStatus::Deleted}, {"src/merge.py", gs::DecoStatus::Conflicted}, {"src/notes.txt", gs::DecoStatus::Untracked}}) {
        index->insert(path, deco);
        index->rollup(path, deco);
    }
    rp::PanelFeeds feeds;
    // Answers for the site root alone and gives null for other roots. index and r are captured by
    // reference, so they must outlive the calls to this feed.
    feeds.status_index = [&](ui::App&, std::uint64_t, const std::string& root) {
        return root == r ? std::shared_ptr<const gs::StatusIndex>(index) : nullptr;
    };
    in_both_themes(
        [&] {
            rp::install(*app, feeds);
            show();
            const auto tab = state.read(*app)->tabs[0].id;
            // The tree is seeded directly instead of by clicks. src is among the expanded folders
            // because the new file's input is placed inside it.
            root.update(*app, [&](rv::RootView& rv, ui::Context<rv::RootView>& cx) {
                ft::FileTreeState& s = ft::tree_state_of(rv, *app);
                auto& code = s.tabs[tab];
                code.roots = {r};
                code.expanded = {r + "/src", r + "/assets", r + "/node_modules"};
                code.selected = r + "/src/main.py";
                ft::begin_edit(rv, ft::EditKind::NewFile, r + "/src", true, window(), cx);
            });
            // Waits for the root and the three expanded folders, since a folder not yet listed
            // would be painted without its rows. left-pad is not expanded, so it is not waited
            // for.
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                const auto* root_view = root.read(*app);
                // read() gives a const view while tree_state_of wants a mutable one; the cast is
                // used here just to look up listings.
                auto& s = ft::tree_state_of(*const_cast<rv::RootView*>(root_view), *app);
                return s.listing(0, r + "/src") && s.listing(0, r + "/assets") && s.listing(0, r) &&
                       s.listing(0, r + "/node_modules");
            },
                                            10s));
            window().refresh();
            testing::pump_for(300ms);
            frame("files");
        },
        [](ui::App&, lorv_app::config::Config& c) {
            c.right_panel_visible = true;
            c.right_panel_tab = lorv_core::config::RightPanelTab::Files;
            c.right_panel_width = 320;
        });
}

// A pane's file link shown in the Files tab: the panel opens on it, the
// folders down to the file open and its row, far down a long folder, is
// selected and scrolled into view.
TEST_F(PanelScreens, FilesTabWithARevealedRow) {
    namespace ft = lorv_app::right_panel::file_tree;
    namespace fs = std::filesystem;
    lorv_testing::TempDir tmp;
    const fs::path site = tmp.path() / "site";
    const fs::path logs = site / "var" / "logs";
    fs::create_directories(logs);
    fs::create_directories(site / "src");
    // Adding 100 keeps the numbers at three digits, access-100.log to access-139.log. error.log
    // sorts after all forty, so its row starts far below the top.
    for (int i = 0; i < 40; ++i) std::ofstream(logs / ("access-" + std::to_string(100 + i) + ".log")) << "x\n";
    const fs::path wanted = logs / "error.log";
    std::ofstream(wanted) << "x\n";
    std::ofstream(site / "README.md") << "x\n";
    lorv_testing::ScopedEnv home("HOME", site.string());
    in_both_themes(
        [&] {
            rp::install(*app);
            show();
            // The panel is hidden by the config below, so its being visible later has to come from
            // this call.
            ASSERT_TRUE(ft::reveal_from_pane(*app, id, 0, wanted.string()));
            ASSERT_TRUE(testing::wait_until([&] {
                window().refresh();
                testing::pump_for(50ms);
                auto& s = ft::tree_state_of(*const_cast<rv::RootView*>(root.read(*app)), *app);
                // The pending reveal must be gone too: the listing alone can be there before the
                // row has been scrolled to.
                return s.listing(0, logs.string()) && !s.reveal;
            },
                                            10s));
            window().refresh();
            testing::pump_for(300ms);
            EXPECT_TRUE(root.read(*app)->right_panel_visible);
            // An offset of 0 is the top of the list, so a larger one shows that the list moved.
            EXPECT_GT(ft::tree_state_of(*const_cast<rv::RootView*>(root.read(*app)), *app).index->list.scroll_offset(), 0.f);
            frame("files_revealed");
        },
        [](ui::App&, lorv_app::config::Config& c) {
            c.right_panel_visible = false;
            c.right_panel_width = 320;
        });
}

}  // namespace
}  // namespace lorv::qt
