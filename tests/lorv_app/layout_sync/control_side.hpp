#pragma once
// One interface process on the test platform with a control link of its
// own to a real lorv-server: the link's layout deltas and preemptions reach
// the tree sync as the interface's control-event handling hands them over,
// on the interface thread the moment they are read, so each is handled
// before any reply that came after it on the connection.

#include <gtest/gtest.h>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/support.hpp"

namespace sync_testing {

namespace sync = lorv_app::layout_sync;
namespace control = lorv_core::wire::control;
namespace cc = lorv_core::client::control;

struct ControlSide {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    bool preempted = false;

    // Opens a control link under `token` and tells the tree sync it is up.
    void connect(const std::string& token) {
        auto path = lorv_core::wire::control_socket::control_socket_path();
        ASSERT_TRUE(path);
        std::shared_ptr<cc::ControlClient> client;
        ASSERT_TRUE(lorv_testing::eventually([&] {
            auto stream = lorv_core::wire::transport::connect_path(*path);
            if (!stream) return false;
            control::ControlHello hello;
            hello.client_token = token;
            hello.client_hostname = token;
            auto c = cc::ControlClient::over_unix(std::move(*stream), hello, [this](control::ControlEvent e) {
                app.dispatcher().post_main([this, e = std::move(e)] { handle(e); });
            });
            if (!c) return false;
            client = std::shared_ptr<cc::ControlClient>(std::move(*c));
            return true;
        }));
        sync::SyncEnv::of(app).is_preempted = [this](lorv::ui::App&, const sync::WorkspaceId&) { return preempted; };
        sync::link_came_up(app, lorv_core::config::HostId::local(), client);
    }
    // Hands an event to the tree sync.
    void handle(const control::ControlEvent& e) {
        if (auto* l = std::get_if<control::event::Layout>(&e)) {
            if (auto ws = sync::WorkspaceId::parse(l->workspace)) sync::on_layout_delta(app, *ws, l->delta);
        } else if (auto* p = std::get_if<control::event::Preempted>(&e)) {
            preempted = true;
            if (auto ws = sync::WorkspaceId::parse(p->workspace)) sync::on_preempted(app, *ws);
        }
    }
    // Runs what is due on the interface thread.
    void pump() { platform.run_until_parked(); }
    cc::ControlClient& client() { return *sync::SyncEnv::of(app).links.at(lorv_core::config::HostId::local()); }
    sync::WsState* state(const sync::WorkspaceId& ws) { return sync::find_state(app, ws); }
    // Nothing of the workspace is left to send.
    bool idle(const sync::WorkspaceId& ws) {
        auto* st = state(ws);
        return st && st->mirror && st->unsent.empty() && !st->in_flight;
    }
};

}  // namespace sync_testing
