#pragma once
// A window on a workspace of another machine reached over the user's own
// ssh: the near lorv-server routes through a private sshd on a loopback
// port (sharing one master connection between routes, as with a far server
// of a build before the machine's one link) to the server of a
// second configuration directory, as a saved host of the near config.json.
// The window runs on the test platform; the links, the servers, ssh and
// sshd are real.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/model/open_at.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_kit/kit.hpp"
#include "testing/ssh_far.hpp"
#include "window_fixture.hpp"

namespace window_testing {

namespace rw = lorv_app::servers;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

class FarWindowOverSsh : public lorv_testing::NearAndFarOverSsh {
protected:
    // The near server logs each route it opens; set before it starts.
    lorv_testing::ScopedEnv log_level{"LORV_LOG", "info"};
    lorv_testing::TempDir older_;
    std::unique_ptr<lorv_testing::Sshd> sshd;
    RemoteTarget target;
    w::WorkspaceId far_workspace;  // its id on the far server
    w::WorkspaceId far_view;       // the window's view of it
    TestPlatform platform;
    App app{platform};
    Entity<w::LorvApp> root;
    WindowId window_id = 0;

    void SetUp() override {
        NearAndFarOverSsh::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The far server answers as a build without the machine's one
        // multiplexed link, so that every route is an ssh session of a
        // master that a test can count and kill; the shared link has tests
        // of its own in the server's suites.
        lorv_testing::write_file(older_.path() / "lorv-server",
                                 "#!/bin/bash\nargs=()\nfor a in \"$@\"; do [ \"$a\" = --mux ] || args+=(\"$a\"); done\n"
                                 "exec '" +
                                     lorv_testing::program("lorv-server").string() + "' \"${args[@]}\"\n");
        std::filesystem::permissions(older_.path() / "lorv-server", std::filesystem::perms::owner_all);
        sshd = std::make_unique<lorv_testing::Sshd>("LORV_CONFIG_DIR=" + far_.path().string() + " PATH=" +
                                                    older_.path().string() + ":/usr/bin:/bin");
        if (!sshd->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd->why();
        const SshProfile host = save_host(*sshd, (sshd->dir() / "client_key").string());
        target = RemoteTarget{RemoteTarget::Profile{host.id}};

        auto made = open(target);
        ASSERT_TRUE(made) << made.error().to_string();
        auto tree = (*made)->call_full(lorv_core::wire::control::req::WorkspaceCreate{"far work", std::nullopt});
        ASSERT_TRUE(tree) << tree.error().to_string();
        far_workspace = std::get<lorv_core::wire::control::reply::WorkspaceTree>(tree->reply).tree->id;

        lorv::kit::init(app);
        lorv_app::config::Config config;
        config.ssh_profiles = {host};
        app.set_global(config);
        WindowViews views;
        views.views.push_back(WindowView::on_remote(RemoteRef{target, far_workspace, std::nullopt}));
        far_view = views.views.back().id;
        lorv_app::workspaces::WorkspaceStore::install(app, views);
        WindowOptions o;
        o.size = {1200, 800};
        // As the interface opens a window on a stored view: it waits for the
        // workspace's tree, its link watched.
        window_id = app.open_window(o, [this](Window& win, App& a) {
            root = w::LorvApp::for_workspace_at(a, win, far_view, std::nullopt);
            return AnyView(root);
        });
        platform.run_until_parked();
        ASSERT_TRUE(until([&] { return online(); })) << lorv_testing::read_file(near_.path() / "lorv.log");
    }

    w::LorvApp& state() { return *const_cast<w::LorvApp*>(root.read(app)); }
    template <class F>
    void act(F&& f) {
        root.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { f(s, cx); });
        platform.run_until_parked();
    }
    template <class F>
    bool until(F done) {
        return advance_until(platform, done);
    }
    bool online() {
        auto s = rw::RemoteLinks::status_of(app, far_view);
        return s && std::holds_alternative<rw::status::Online>(*s);
    }
    bool all_landed() {
        return until([&] { return every_leaf_landed(state()); });
    }
    tv::TerminalView& view(std::size_t tab, std::size_t leaf) {
        auto t = state().tabs.at(tab).pane.terminals().at(leaf);
        return *const_cast<tv::TerminalView*>(t.read(app));
    }
    std::vector<EntityId> view_ids() {
        std::vector<EntityId> out;
        for (const auto& t : state().tabs)
            for (const auto& v : t.pane.terminals()) out.push_back(v.id());
        return out;
    }
    std::vector<std::uint64_t> far_pane_ids() {
        std::vector<std::uint64_t> out;
        for (std::size_t t = 0; t < state().tabs.size(); ++t)
            for (auto id : pane_ids_in(state(), t, app)) out.push_back(id);
        return out;
    }
    std::optional<EntityId> focused() {
        if (state().tabs.empty()) return std::nullopt;
        auto f = state().active_tab()->pane.focused_leaf(*app.window(window_id), app);
        return f ? std::optional(f->id()) : std::nullopt;
    }
    // `tabs` tabs of `per_tab` far panes each, every one running `script`
    // with $N its number (from 0, in tree order).
    void open_far_panes(std::size_t tabs, std::size_t per_tab, const std::string& script) {
        std::size_t n = 0;
        auto numbered = [&] { return sh("N=" + std::to_string(n++) + "; " + script); };
        for (std::size_t t = 0; t < tabs; ++t) {
            act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, numbered(), cx); });
            for (std::size_t p = 1; p < per_tab; ++p) {
                act([&](w::LorvApp& s, auto& cx) {
                    s.split_into(p % 2 ? Axis::Horizontal : Axis::Vertical, numbered(), cx);
                });
                ASSERT_TRUE(all_landed());
            }
        }
        ASSERT_TRUE(all_landed());
    }

    // Routes the near server opened so far, from its log.
    std::size_t routes_opened() {
        std::istringstream log(lorv_testing::read_file(near_.path() / "lorv.log"));
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find("routing a connection to") != std::string::npos) ++n;
        return n;
    }
    // The ssh processes carrying a route now (each a session of a master);
    // the masters themselves, renamed "ssh: ... [mux]", are not counted.
    std::set<pid_t> route_sshes() { return sshes(false); }
    std::set<pid_t> masters() { return sshes(true); }

private:
    std::set<pid_t> sshes(bool masters) {
        std::set<pid_t> out;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string cmd = lorv_testing::read_file(e.path() / "cmdline");
            if (cmd.find(runtime_.path().string()) == std::string::npos) continue;
            const bool master = cmd.starts_with("ssh: ") && cmd.find("[mux]") != std::string::npos;
            const bool route = cmd.starts_with(std::string("ssh\0", 4));
            if (masters ? master : route) out.insert(static_cast<pid_t>(std::stol(name)));
        }
        return out;
    }
};

}  // namespace window_testing
