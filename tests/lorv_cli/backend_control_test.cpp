// The direct control connection against a real server: replies reach the
// right request although the server pushes layout events on the same
// connection in between, and an unreachable server fails as before.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "cli_testing.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace {

using lorv_cli::backend::real::DirectControl;
using lorv_cli_testing::lorv;
using lorv_testing::TempDir;
namespace control = lorv_core::wire::control;

// The configuration directory the in-process client uses, for one test.
struct ConfigDirEnv {
    explicit ConfigDirEnv(const std::filesystem::path& dir) { ::setenv("LORV_CONFIG_DIR", dir.c_str(), 1); }
    ~ConfigDirEnv() { ::unsetenv("LORV_CONFIG_DIR"); }
};

control::ControlHello hello() {
    control::ControlHello h;
    h.client_token = "direct-test";
    h.client_hostname = "test";
    return h;
}

TEST(DirectControl, RepliesArriveAmidPushedLayoutEvents) {
    TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    ConfigDirEnv env(dir.path());

    auto direct = DirectControl::connect(hello());
    ASSERT_TRUE(direct) << direct.error().to_string();
    auto ok = direct->hello_ok();
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(ok->control_version, control::CONTROL_VERSION);

    // Every workspace another client makes is pushed to this connection as a
    // layout event, which waits in the socket ahead of the next reply.
    for (int i = 0; i < 5; ++i) {
        std::string name = "ws" + std::to_string(i);
        ASSERT_EQ(lorv(dir.path(), {"ws", "new", name}).code, 0);
        auto reply = direct->call(control::req::MachineGet{});
        ASSERT_TRUE(reply) << reply.error().to_string();
        auto* tree = std::get_if<control::reply::MachineTree>(&*reply);
        ASSERT_NE(tree, nullptr) << control::debug(*reply);
        const auto& ws = tree->tree->workspaces;
        EXPECT_TRUE(std::any_of(ws.begin(), ws.end(), [&](const auto& w) { return w.name == name; })) << name;
    }
    // A request the server refuses comes back as that request's error.
    auto missing = direct->call(control::req::WorkspaceRename{lorv_core::config::session::WorkspaceId::new_v4(), "x"});
    EXPECT_FALSE(missing);
}

TEST(DirectControl, NoServerIsUnreachable) {
    TempDir dir;
    ConfigDirEnv env(dir.path());
    auto direct = DirectControl::connect(hello());
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().to_string().starts_with("could not reach the lorv server on this machine"))
        << direct.error().to_string();
}

}  // namespace
