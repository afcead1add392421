#pragma once
// A window's root view on the test platform, with its panes on a real
// lorv-server in a temporary configuration directory.

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/pane_fixture.hpp"

namespace window_testing {

using namespace pane_testing;
using namespace lorv::ui;
namespace w = lorv_app::window::model;
namespace tv = lorv_app::terminal::view;
using lorv_app::pane_tree::Axis;

// Waits, moving the fake clock along, until `done` holds.
template <class F>
bool advance_until(TestPlatform& platform, F done) {
    return eventually([&] {
        platform.run_until_parked();
        platform.advance_clock(std::chrono::milliseconds(50));
        platform.run_until_parked();
        return done();
    });
}

// Every leaf of every tab of a window is a terminal.
inline bool every_leaf_landed(const w::LorvApp& s) {
    for (const auto& t : s.tabs)
        for (const auto& l : t.pane.leaves())
            if (!l.is_terminal()) return false;
    return true;
}

// The server pane ids of a window's tab, in tree order.
inline std::vector<std::uint64_t> pane_ids_in(const w::LorvApp& s, std::size_t tab, App& app) {
    std::vector<std::uint64_t> out;
    for (const auto& t : s.tabs.at(tab).pane.terminals()) out.push_back(t.read(app)->pane_id);
    return out;
}

// Another window, its root view built from a session by the window's constructor.
inline Entity<w::LorvApp> open_window_from(App& app, TestPlatform& platform, const w::WorkspaceId& ws,
                                           std::optional<w::Session> session,
                                           std::optional<std::string> cwd = std::nullopt) {
    Entity<w::LorvApp> built;
    WindowOptions o;
    o.size = {800, 500};
    app.open_window(o, [&](Window& win, App& a) {
        built = w::LorvApp::with_session_at(a, win, ws, std::move(session), std::move(cwd));
        return AnyView(built);
    });
    platform.run_until_parked();
    return built;
}

// A control link of this interface to the server, as the local link makes
// one when it connects: the windows' tree sync pushes and pulls over it.
inline void link_local_server(App& app, TestPlatform& platform) {
    namespace cc = lorv_core::client::control;
    auto path = lorv_core::wire::control_socket::control_socket_path();
    ASSERT_TRUE(path);
    std::shared_ptr<cc::ControlClient> client;
    ASSERT_TRUE(eventually([&] {
        auto stream = lorv_core::wire::transport::connect_path(*path);
        if (!stream) return false;
        lorv_core::wire::control::ControlHello hello;
        hello.client_token = "window-test";
        hello.client_hostname = "window-test";
        auto c = cc::ControlClient::over_unix(std::move(*stream), hello, [](lorv_core::wire::control::ControlEvent) {});
        if (!c) return false;
        client = std::shared_ptr<cc::ControlClient>(std::move(*c));
        return true;
    }));
    lorv_app::layout_sync::link_came_up(app, lorv_core::config::HostId::local(), client);
    platform.run_until_parked();
}

class WindowServerTest : public ::testing::Test {
protected:
    LocalServer server;
    TestPlatform platform;
    App app{platform};
    Entity<w::LorvApp> root;
    WindowId window_id = 0;

    void SetUp() override {
        WindowOptions o;
        o.size = {800, 500};
        window_id = app.open_window(o, [this](Window& win, App& a) {
            root = a.new_entity<w::LorvApp>([&](Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 14);
            });
            return AnyView(root);
        });
        platform.run_until_parked();
    }
    w::LorvApp& state() { return *const_cast<w::LorvApp*>(root.read(app)); }
    template <class F>
    void act(F&& f) {
        root.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { f(s, cx); });
        platform.run_until_parked();
    }
    // Every leaf of every tab is a terminal.
    bool all_landed() {
        return advance_until(platform, [&] { return every_leaf_landed(state()); });
    }
    std::vector<std::uint64_t> pane_ids(std::size_t tab) { return pane_ids_in(state(), tab, app); }
    bool alive_on_server(std::uint64_t id) {
        // Named in full: a batch may also hold the pane tree's tests, whose
        // fixture names its own `pt`.
        namespace pane_link = pane_testing::pt;
        auto listed = pane_link::RemoteTerminal::try_list_panes_on(pane_link::PaneRoute::local(), std::chrono::seconds(5));
        if (!listed) return false;
        for (const auto& p : *listed)
            if (p.pane_id == id) return p.alive;
        return false;
    }
    tv::TerminalView& view(std::size_t tab, std::size_t leaf) {
        auto t = state().tabs.at(tab).pane.terminals().at(leaf);
        return *const_cast<tv::TerminalView*>(t.read(app));
    }
    Window& window() { return *app.window(window_id); }
    // Waits, moving the fake clock along, until `done` holds.
    template <class F>
    bool until(F done) {
        return advance_until(platform, done);
    }
    std::optional<w::CloseReason> reason_of(std::size_t tab, std::size_t leaf) {
        return state().leaf_close_reason(state().tabs.at(tab).pane.terminals().at(leaf), app);
    }
};

}  // namespace window_testing
