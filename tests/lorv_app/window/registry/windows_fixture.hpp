#pragma once
// Windows on the test platform whose root views show stored workspaces,
// with the configuration and the workspace store in a temporary directory
// (no server: these windows start no shells).

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/pane_fixture.hpp"

namespace windows_testing {

using namespace lorv::ui;
namespace w = lorv_app::window::model;
namespace ws = lorv_app::window::registry;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;
using lorv_core::config::session::WorkspaceId;

class WindowsTest : public ::testing::Test {
protected:
    pane_testing::LocalServer server{false};
    TestPlatform platform;
    App app{platform};
    std::vector<Entity<w::LorvApp>> roots;
    std::vector<WindowId> ids;

    void SetUp() override {
        lorv::kit::init(app);
        app.set_global(lorv_app::config::Config{});
        WorkspaceStore::install(app, WindowViews{});
    }
    WindowViews& views() { return *WorkspaceStore::try_store(app); }
    // A stored view: local unless `remote`, active at `last_active`.
    WorkspaceId view(std::uint64_t last_active, bool remote = false, bool open = true) {
        WindowView v = remote ? WindowView::on_remote(RemoteRef{RemoteTarget{RemoteTarget::Alias{"box"}}, WorkspaceId::new_v4(), std::nullopt})
                              : WindowView::new_local();
        v.last_active = last_active;
        v.open = open;
        views().views.push_back(v);
        return v.id;
    }
    // A window whose root view shows `id`; its index in `roots`.
    std::size_t open(const WorkspaceId& id) {
        WindowOptions o;
        o.size = {800, 500};
        Entity<w::LorvApp> built;
        ids.push_back(app.open_window(o, [&](Window& win, App& a) {
            built = a.new_entity<w::LorvApp>([&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), id, std::nullopt, 14); });
            return AnyView(built);
        }));
        roots.push_back(built);
        platform.run_until_parked();
        return roots.size() - 1;
    }
    // The window closes and its root view is released.
    void release(std::size_t index) {
        if (Window* win = app.window(ids[index])) win->remove_window();
        roots[index] = {};
        platform.run_until_parked();
    }
    std::size_t raw_entries() { return app.try_global<lorv_app::window::model::WindowRegistry>()->list.size(); }
};

}  // namespace windows_testing
