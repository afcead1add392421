// Which workspaces still run: verdicts from cached answers, how long an
// answer lasts, the sweep's pace, and probes of a real server, a host
// without a link and a server that stays silent.

#include "lorv_app/terminal/link/pane_liveness.hpp"

#include "lorv_core/wire/socket_testing.hpp"
#include "lorv_ui/test_platform.hpp"
#include "pane_fixture.hpp"

namespace {

using namespace pane_testing;
using lorv::ui::Instant;
using pt::HostId;
using pt::PaneLiveness;

const HostId kLocal = HostId::local();
const HostId kFar{77};

// A missing answer and an empty answer differ: std::nullopt records a probe that failed and leaves
// a far host's panes Unknown, while an empty set is a server saying it runs nothing, which makes
// them Gone. One shared id is enough for Alive, so {1, 2} against {2, 9} is Alive and against {9}
// is Gone.
TEST(PaneLiveness, Verdicts) {
    pt::PaneLivenessCache c;
    Instant t{};
    std::vector<std::uint64_t> none, mine{1, 2};
    EXPECT_EQ(c.liveness(kLocal, none), PaneLiveness::Gone);
    EXPECT_EQ(c.liveness(kLocal, mine), PaneLiveness::Gone);  // nothing known yet
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Unknown);
    c.finish_probe(kFar, std::nullopt, t);
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Unknown);
    c.finish_probe(kFar, pt::PaneIdSet{}, t);
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Gone);
    c.finish_probe(kFar, pt::PaneIdSet{2, 9}, t);
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Alive);
    // A workspace that lists no panes is Gone even though the stored answer still names live ones.
    EXPECT_EQ(c.liveness(kFar, none), PaneLiveness::Gone);
    c.finish_probe(kFar, pt::PaneIdSet{9}, t);
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Gone);
    // Forgetting drops the stored answer itself, so the verdict falls back from Gone to Unknown.
    c.forget(kFar);
    EXPECT_EQ(c.liveness(kFar, mine), PaneLiveness::Unknown);
}

TEST(PaneLiveness, AnswerLifetimes) {
    pt::PaneLivenessCache c;
    Instant t{std::chrono::seconds(100)};
    c.finish_probe(kLocal, pt::PaneIdSet{}, t);
    c.finish_probe(kFar, pt::PaneIdSet{}, t);
    // A failed answer goes stale sooner than a far host's good one, by 6 s instead of 10 s. The
    // limits checked here are exclusive: a local answer is already stale at exactly 2 s.
    c.finish_probe(HostId{5}, std::nullopt, t);
    EXPECT_TRUE(c.is_fresh(kLocal, t + 1900ms));
    EXPECT_FALSE(c.is_fresh(kLocal, t + 2s));
    EXPECT_TRUE(c.is_fresh(kFar, t + 9s));
    EXPECT_FALSE(c.is_fresh(kFar, t + 10s));
    EXPECT_TRUE(c.is_fresh(HostId{5}, t + 5s));
    EXPECT_FALSE(c.is_fresh(HostId{5}, t + 6s));
    EXPECT_TRUE(c.is_fresh(kLocal, t - 1s));  // a clock that went back
}

// sweep_due takes only the time, so the last accepted sweep is remembered between calls. The
// refused call at 100 ms does not restart the wait: 300 ms counts from the start and is due, then
// 400 ms is only 100 ms after that sweep and is refused.
TEST(PaneLiveness, SweepsAtMostEveryQuarterSecond) {
    Instant t{std::chrono::hours(1)};
    EXPECT_TRUE(pt::sweep_due(t));
    EXPECT_FALSE(pt::sweep_due(t + 100ms));
    EXPECT_TRUE(pt::sweep_due(t + 300ms));
    EXPECT_FALSE(pt::sweep_due(t + 400ms));
}

struct Hosts : pt::LivenessHosts {
    std::optional<pt::PaneWorkspace> far;
    bool linked = false;
    bool has_link(HostId) const override { return linked; }
    std::optional<pt::PaneWorkspace> pane_workspace_for(HostId h, const pt::WorkspaceId&) const override {
        return h.is_local() ? std::nullopt : far;
    }
};

// Member order matters: the platform must exist before the app that uses it, and the subscription
// is destroyed first, while the counter it writes is still there. The callback holds `this`, so a
// fixture must stay where it was built.
struct AppFixture {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    int changes = 0;
    lorv::ui::Subscription sub;
    AppFixture() {
        app.set_global(pt::PaneLivenessCache{});
        sub = app.observe_global<pt::PaneLivenessCache>([this](lorv::ui::App&) { ++changes; });
    }
    // Dereferences without a check, relying on the constructor having set the global.
    pt::PaneLivenessCache& cache() { return *app.try_global<pt::PaneLivenessCache>(); }
};

TEST(PaneLiveness, ProbesAskTheRealServer) {
    LocalServer server;
    auto spawned = pt::RemoteTerminal::spawn_on(pt::PaneRoute::local(), {.shell = sh("sleep 60")});
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    std::uint64_t id = spawned->second;
    AppFixture f;
    Hosts hosts;
    auto ws = pt::WorkspaceId::new_v4();
    pt::probe_host(f.app, kLocal, ws, hosts);
    // The host is marked as probing before the platform runs any work; run_until_parked then
    // carries the probe to its end, which clears the mark.
    EXPECT_TRUE(f.cache().probing.contains(kLocal));
    pt::probe_host(f.app, kLocal, ws, hosts);  // one request at a time
    f.platform.run_until_parked();
    EXPECT_FALSE(f.cache().probing.contains(kLocal));
    std::vector<std::uint64_t> panes{id}, other{id + 1000};
    EXPECT_EQ(f.cache().liveness(kLocal, panes), PaneLiveness::Alive);
    EXPECT_EQ(f.cache().liveness(kLocal, other), PaneLiveness::Gone);
    EXPECT_GE(f.changes, 2);
    // Fresh: not asked again.
    int before = f.changes;
    pt::probe_host(f.app, kLocal, ws, hosts);
    EXPECT_EQ(f.changes, before);
}

TEST(PaneLiveness, AHostWithoutALinkIsNotAsked) {
    AppFixture f;
    Hosts hosts;
    // The failed answer is stored during this call, with no run_until_parked needed, so the host
    // is held off for that answer's lifetime like one whose probe failed.
    pt::probe_host(f.app, kFar, pt::WorkspaceId::new_v4(), hosts);
    EXPECT_FALSE(f.cache().probing.contains(kFar));
    ASSERT_TRUE(f.cache().answers.contains(kFar));
    EXPECT_FALSE(f.cache().answers.at(kFar).live_panes);
    std::vector<std::uint64_t> panes{1};
    EXPECT_EQ(f.cache().liveness(kFar, panes), PaneLiveness::Unknown);
    f.platform.advance_clock(6s);
    EXPECT_FALSE(f.cache().is_fresh(kFar, f.app.now()));
}

TEST(PaneLiveness, ASilentServerCountsAsAFailedAnswer) {
    LocalServer server(false);
    auto sock = server.path() / "daemon.sock";
    auto listener = lorv_core::wire::transport::bind_path(sock);
    ASSERT_TRUE(listener);
    std::atomic<bool> release{false};
    // The handler keeps the connection open and writes nothing, so the probe has to run into its
    // own time limit instead of seeing the link close. It reads `release` by reference, which is
    // why the flag is declared before the server.
    lorv_testing::TestServer silent(std::move(*listener), [&](lorv_core::wire::transport::UnixStream&) {
        eventually([&] { return release.load(); });
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(pt::list_live_panes(pt::PaneRoute::local(), 500ms), std::nullopt);
    // The bound sits 50 ms under the limit to leave room for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms);
    release = true;
    EXPECT_EQ(pt::kProbeWait, std::chrono::seconds(10));
}

}  // namespace
