// Routes the server holds for itself: one opened over a real bridge to the
// server of another configuration directory is listed as connected while it
// is held, kept while asked for again, and ended once its time is up; one
// that cannot be opened says why. And the machines `routes` lists beside
// the routed ones.

#include <gtest/gtest.h>

#include <chrono>

#include "lorv_core/config/config.hpp"
#include "lorv_core/server/held_routes.hpp"
#include "lorv_core/server/known_machines.hpp"
#include "lorv_core/wire/route_book.hpp"
#include "testing/far_server.hpp"

namespace {

using namespace std::chrono_literals;
using lorv_core::config::session::RemoteTarget;
using lorv_core::server::held_routes::HeldRoutes;
using lorv_core::wire::control::RouteInfo;
using lorv_testing::wait_until;

class HeldRoute : public lorv_testing::NearAndFarServers {
protected:
    RemoteTarget far() const { return RemoteTarget{RemoteTarget::LocalStdio{bridge(), bridge_args(false)}}; }
    bool listed_connected() const {
        for (const auto& r : lorv_core::wire::router::RouteBook::process().list())
            if (r.target == far()) return r.connected;
        return false;
    }
};

TEST_F(HeldRoute, IsUpWhileHeldAndEndsOnceItsTimeIsUp) {
    HeldRoutes routes;
    auto held = routes.hold(far(), 1500ms);
    ASSERT_TRUE(held) << held.error().to_string();
    EXPECT_TRUE(routes.holds(far()));
    EXPECT_TRUE(listed_connected());
    // Asked again, the route is kept longer rather than opened anew.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(routes.hold(far(), 3s));
    EXPECT_TRUE(wait_until([&] { return !routes.holds(far()); }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 2500ms);
    EXPECT_TRUE(wait_until([&] { return !listed_connected(); }, 5s));
}

TEST_F(HeldRoute, ARouteThatCannotBeOpenedSaysWhy) {
    HeldRoutes routes;
    const RemoteTarget nowhere{RemoteTarget::LocalStdio{"/bin/sh", {"-c", "echo no such machine >&2; exit 3"}}};
    auto held = routes.hold(nowhere, 1s);
    ASSERT_FALSE(held);
    EXPECT_NE(held.error().to_string().find("no such machine"), std::string::npos) << held.error().to_string();
    EXPECT_FALSE(routes.holds(nowhere));
}

TEST(KnownMachines, ListsSavedHostsAndAliasesNoRouteReachedAfterTheRoutedOnes) {
    auto config = lorv_core::config::Config::defaults();
    auto build = lorv_core::config::ssh_profile::SshProfile::with_name("build");
    build.host = "10.0.0.7";
    auto unnamed = lorv_core::config::ssh_profile::SshProfile::with_name("");
    unnamed.host = "10.0.0.8";
    config.ssh_profiles = {build, unnamed};
    const RemoteTarget routed_alias{RemoteTarget::Alias{"farbox"}};
    const std::vector<RouteInfo> routed{{"farbox", "ssh", true, routed_alias}};

    const auto listed = lorv_core::server::known_machines::known_machines(routed, config, {"build", "farbox", "gpu"});
    std::vector<std::tuple<std::string, bool, RemoteTarget>> got;
    for (const auto& r : listed) got.emplace_back(r.key, r.connected, r.target.value_or(RemoteTarget{}));
    const std::vector<std::tuple<std::string, bool, RemoteTarget>> want{
        {"farbox", true, routed_alias},  // routed: as the route book has it
        {"build", false, RemoteTarget{RemoteTarget::Profile{build.id}}},
        {"10.0.0.8", false, RemoteTarget{RemoteTarget::Profile{unnamed.id}}},  // no name: its host
        // "build" names the saved host; "farbox" was routed.
        {"gpu", false, RemoteTarget{RemoteTarget::Alias{"gpu"}}},
    };
    EXPECT_EQ(got, want);
    for (const auto& r : listed) EXPECT_EQ(r.kind, "ssh");
}

}  // namespace
