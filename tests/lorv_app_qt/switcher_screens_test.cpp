// The workspace switcher painted through Qt over a window of tabs, in the
// light and dark themes, wide and narrow: the list with this computer's
// workspaces and another machine's, a search, the tabs column, the create
// form with its host list, a machine's error banner, and the status strip
// of an empty window whose workspace lives elsewhere.

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/palette/search.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/launch/keymap.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace sw = lorv_app::switcher;
namespace srv = lorv_app::servers;
namespace machine = lorv_core::layout::machine;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

// Terminal colour sequences: 1;32 is bold green for the user and host, 1;34 bold blue for the
// path, and 0 resets after each.
constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";

// The far machine is looked up under two keys: host_id() for its link and for the notes about its
// server, display() for connect_errors. An entry under the wrong key would not be found.
const RemoteTarget kFar{RemoteTarget::Direct{"dev", "build-box", 22}};

// Builds a workspace with one single-pane tab per name and appends the pane records to panes,
// which the caller shares between all workspaces of the machine. Each pane gets the same
// directory.
machine::Workspace tree_ws(const w::WorkspaceId& id, std::string name, std::vector<std::string> tabs, std::string cwd,
                           std::vector<machine::PaneRecord>& panes) {
    machine::Workspace ws;
    ws.id = id;
    ws.name = std::move(name);
    for (const auto& t : tabs) {
        machine::Tab tab;
        // Numbered by the shared list's size before the append, so ids do not repeat across
        // workspaces: the three tabs of "website" get 100 to 102 and the one of "notes" 103.
        const std::uint64_t pane = panes.size() + 100;
        tab.name = t;
        tab.root = machine::PaneNode::leaf(pane);
        ws.tabs.push_back(tab);
        panes.push_back(machine::PaneRecord{.id = pane, .cwd = cwd, .title = t, .live = true});
    }
    // A workspace without tabs, such as "lorv" in the fixture, keeps the default active tab;
    // front() on an empty list would be undefined.
    if (!ws.tabs.empty()) ws.active_tab = ws.tabs.front().id;
    return ws;
}

class SwitcherScreens : public testing::TerminalScreens {
protected:
    SwitcherScreens() : TerminalScreens("switcher_") {}
    // Lets go of the entities before the base tears down, since these members would otherwise live
    // past it.
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Once per theme: a window of three tabs with the switcher open,
    // `steps` run on it, then the picture.
    void each_theme(const std::string& name, ui::Size size, const std::function<void()>& steps, bool tabs = true) {
        // The order counts: the switcher is installed before the window opens, and fixture() runs
        // before show() because show() uses the workspace ids it creates. They are new for each
        // theme.
        in_both_themes([&] {
            lorv_app::launch::rebuild_keymap(*app);
            sw::install_switcher(*app, lorv_app::palette::fuzzy_score);
            fixture();
            show(size, tabs);
            // An empty function is allowed and leaves the window as show() made it.
            if (steps) steps();
            window().refresh();
            testing::pump_for(250ms);
            settle();
            frame(name);
        });
    }
    // Fills two stores that are joined by workspace id: the window views, with when each was last
    // used and whether it is open, and the machine's tree, with names, tabs and panes.
    void fixture() {
        WindowViews views;
        const auto now = lorv_core::config::unix_now();
        own = w::WorkspaceId::new_v4();
        machine::Machine tree;
        // Adds one workspace to both stores under the same id. ago is in seconds before now, which
        // is read once so that the ages are exact relative to each other.
        auto add_local = [&](w::WorkspaceId id, std::string name, std::uint64_t ago, std::vector<std::string> tabs, std::string cwd,
                             bool open) {
            WindowView v;
            v.id = id;
            v.last_active = now - ago;
            v.open = open;
            views.views.push_back(v);
            tree.workspaces.push_back(tree_ws(id, std::move(name), std::move(tabs), std::move(cwd), tree.panes));
        };
        // By last use the four run "lorv" (0 s), the far one (600 s), "website" (10800 s) and
        // "notes" (259200 s). TabsColumn counts on "website" being third, so changing an age can
        // move its row. "lorv" has no tabs in the tree; show() gives them to the window itself.
        add_local(own, "lorv", 0, {}, "/home/dev/src/lorv", true);
        add_local(w::WorkspaceId::new_v4(), "website", 3 * 3600, {"hugo server", "editor", "deploy"}, "/home/dev/www/site", true);
        add_local(w::WorkspaceId::new_v4(), "notes", 3 * 86400, {"vim"}, "/home/dev/notes", false);
        // The far workspace gets a view but no entry in the tree, which holds this computer's
        // workspaces only.
        auto far = WindowView::on_remote(RemoteRef{kFar, w::WorkspaceId::new_v4(), std::nullopt});
        far.last_active = now - 600;
        views.views.push_back(far);
        WorkspaceStore::install(*app, views);
        lorv_app::layout_sync::MachineMirrors::store(*app, {}, tree);
        // The view's id is kept, for the window that show() opens without tabs.
        far_ws = far.id;
    }
    // With tabs the window belongs to the "lorv" workspace and has three terminals; without, it is
    // the empty window of the far workspace, used by the home strip tests.
    void show(ui::Size size, bool with_tabs) {
        ui::WindowOptions wo;
        wo.size = size;
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            const w::WorkspaceId ws = with_tabs ? own : far_ws;
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), ws, std::nullopt, 13); });
            if (with_tabs)
                state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) {
                    // Each tab gets a terminal of its own that shows the same prompt, so the
                    // switcher is painted over real text.
                    for (const char* name : {"editor", "server", "logs"}) {
                        s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
                        s.tabs.back().name = name;
                    }
                });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            if (with_tabs)
                if (auto f = state.read(a)->tabs[0].focus_target()) f->focus(a)->focus(win);
            // The root view is wrapped in the kit's Root, as in the other screen tests' windows.
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        // Without tabs there is no terminal, so there would be no text to wait for.
        if (with_tabs) wait_for_text();
    }
    // The call is a toggle, so a test makes it once per window. The pause gives the switcher time
    // to appear before keys are sent to it.
    void open() {
        root.update(*app, [](rv::RootView& r, ui::Context<rv::RootView>& cx) {
            lorv_app::window::view::Services::of(cx.app()).toggle_switcher(r, *cx.app().window(r.window_id()), cx);
        });
        testing::pump_for(250ms);
    }
    // Sends a real key click per character through the Qt window, so the text lands wherever the
    // focus is. Plain ASCII only, as it goes byte by byte.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(qt_window().qwindow(), *c);
        testing::pump_for(150ms);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(qt_window().qwindow(), k, m);
        testing::pump_for(150ms);
    }
    // The state belongs to the window, so it can be reached only after show() has set id.
    srv::WindowRemote& remote() { return srv::WindowRemote::of(*app, id); }
    // The empty window of the far workspace while its link is retried after
    // `failure`.
    void home_strip(const std::string& name, std::uint32_t attempt, std::string failure) {
        // The last argument, false, selects the window without tabs. The switcher itself is not
        // opened here.
        each_theme(
            name, {900, 600},
            [&] {
                srv::MachineLink link;
                link.state = srv::LinkState::Reconnecting;
                link.attempt = attempt;
                link.last_failure = failure;
                // Replaces the machine's whole link entry. The store is changed directly, so the
                // redraw is requested by hand.
                srv::RemoteLinks::get(*app).links[kFar.host_id()] = link;
                window().refresh();
                testing::pump_for(300ms);
            },
            false);
    }

    w::WorkspaceId own, far_ws;
    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(SwitcherScreens, List) {
    each_theme("list", {1100, 700}, [&] { open(); });
}

TEST_F(SwitcherScreens, Narrow) {
    each_theme("narrow", {480, 560}, [&] { open(); });
}

TEST_F(SwitcherScreens, TabsColumn) {
    each_theme("tabs", {1100, 700}, [&] {
        open();
        // The third row, "website", holds three tabs.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        // Tab moves from the highlighted row into the column of its tabs.
        key(Qt::Key_Tab);
    });
}

TEST_F(SwitcherScreens, Search) {
    each_theme("search", {1100, 700}, [&] {
        open();
        // Begins "editor", which is a tab of "website" and also of this window.
        type("edit");
    });
}

TEST_F(SwitcherScreens, ErrorBanner) {
    each_theme("banner", {1100, 700}, [&] {
        // Set before open(), so the banner is there from the switcher's first picture.
        remote().connect_errors[kFar.display()] = "ssh: connect to host build-box port 22: Connection refused";
        open();
    });
}

// A machine whose route found no server of ours: its notice offers Install….
TEST_F(SwitcherScreens, NotInstalledBanner) {
    each_theme("not_installed", {1100, 700}, [&] {
        lorv_app::hosts::note_server_missing(kFar.host_id(), true);
        remote().connect_errors[kFar.display()] = "lorv is not installed on build-box";
        open();
    });
    // The note is kept per host id outside the app, so it would still be there for later tests. It
    // is cleared after both themes have run.
    lorv_app::hosts::note_server_missing(kFar.host_id(), false);
}

TEST_F(SwitcherScreens, Form) {
    each_theme("form", {1100, 700}, [&] {
        open();
        sw::switcher_to_form(*app, id, std::nullopt);
        testing::pump_for(150ms);
    });
}

TEST_F(SwitcherScreens, FormHosts) {
    each_theme("form_hosts", {1100, 700}, [&] {
        open();
        sw::switcher_to_form(*app, id, std::nullopt);
        testing::pump_for(150ms);
        key(Qt::Key_Down);
    });
}

TEST_F(SwitcherScreens, HomeStrip) { home_strip("home_strip", 2, "connection refused"); }

TEST_F(SwitcherScreens, HomeStripNotInstalled) {
    each_theme(
        "home_strip_not_installed", {900, 600},
        [&] {
            lorv_app::hosts::note_server_missing(kFar.host_id(), true);
            // Written out instead of using home_strip because the missing-server note is needed
            // too; attempt keeps its default here.
            srv::MachineLink link;
            link.state = srv::LinkState::Reconnecting;
            link.last_failure = "lorv is not installed on build-box";
            srv::RemoteLinks::get(*app).links[kFar.host_id()] = link;
            window().refresh();
            testing::pump_for(300ms);
        },
        false);
    lorv_app::hosts::note_server_missing(kFar.host_id(), false);
}

// A machine of a processor no server of this build is made for: the strip
// and the notice say why, with no Install….
TEST_F(SwitcherScreens, HomeStripArchUnsupported) {
    const std::string why = "build-box runs Linux riscv64; lorv's server is built for x86_64 and aarch64";
    each_theme(
        "home_strip_arch_unsupported", {900, 600},
        [&] {
            // Both notes are set: the server is missing, and the machine is unfit, with the text
            // saying what it runs. Without the second this would be the case of
            // HomeStripNotInstalled.
            lorv_app::hosts::note_server_missing(kFar.host_id(), true);
            lorv_app::hosts::note_unfit(kFar.host_id(), "Linux riscv64");
            srv::MachineLink link;
            link.state = srv::LinkState::Reconnecting;
            link.last_failure = why;
            srv::RemoteLinks::get(*app).links[kFar.host_id()] = link;
            window().refresh();
            testing::pump_for(300ms);
        },
        false);
    lorv_app::hosts::note_server_missing(kFar.host_id(), false);
    // nullopt takes the unfit note away, as false does for the missing one.
    lorv_app::hosts::note_unfit(kFar.host_id(), std::nullopt);
}

TEST_F(SwitcherScreens, ArchUnsupportedBanner) {
    each_theme("arch_unsupported", {1100, 700}, [&] {
        lorv_app::hosts::note_server_missing(kFar.host_id(), true);
        lorv_app::hosts::note_unfit(kFar.host_id(), "Linux riscv64");
        // The key is display() here, while the two notes above go by host_id().
        remote().connect_errors[kFar.display()] = "build-box runs Linux riscv64; lorv's server is built for x86_64 and aarch64";
        open();
    });
    lorv_app::hosts::note_server_missing(kFar.host_id(), false);
    lorv_app::hosts::note_unfit(kFar.host_id(), std::nullopt);
}

// ssh was refused sign-in: the notice and the strip offer an SSH tab and
// the password's question beside Try Again.
TEST_F(SwitcherScreens, SignInBanner) {
    each_theme("sign_in_banner", {1100, 700}, [&] {
        remote().connect_errors[kFar.display()] = "dev@build-box: Permission denied (publickey,password).";
        open();
    });
}

TEST_F(SwitcherScreens, HomeStripSignIn) {
    home_strip("home_strip_sign_in", 1, "dev@build-box: Permission denied (publickey,password).");
}

// The password's line shows bullets only; typed by keyboard.
TEST_F(SwitcherScreens, SavePassword) {
    each_theme("save_password", {1100, 700}, [&] {
        // Asks directly, without open() first; the keys typed next go to the password's line.
        sw::ask_machine_password(*app, id, kFar, "build-box");
        testing::pump_for(150ms);
        type("hunter2");
    });
}

TEST_F(SwitcherScreens, RenameMachine) {
    each_theme("rename_machine", {1100, 700}, [&] {
        auto host = lorv_core::config::ssh_profile::SshProfile::with_name("build-box");
        host.host = "10.0.4.17";
        host.user = "dev";
        // The profile is saved before the question is asked, because the target below names the
        // machine by the profile's id and not by its address as kFar does.
        lorv_app::config::change(*app, [&](lorv_core::config::Config& c) { c.ssh_profiles = {host}; });
        open();
        sw::ask_machine_name(*app, id, RemoteTarget{RemoteTarget::Profile{host.id}}, "build-box");
        testing::pump_for(150ms);
    });
}

}  // namespace
}  // namespace lorv::qt
