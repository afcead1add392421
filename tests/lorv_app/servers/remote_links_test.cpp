// The supervisor of the links to other machines, on the test platform's
// clock with its link operations replaced: a dropped link is retried with
// the back-off, a refusing server waits five minutes, Retry Now tries at
// once, and each workspace's status follows the machine's record.

#include <gtest/gtest.h>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace lorv_app::servers;
using namespace std::chrono_literals;
using lorv::ui::TestPlatform;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

// Drives the supervisor of remote links step by step: the fixture's hooks answer from plain fields
// and record what is asked of them, so a test sets those fields, moves the fake clock and reads
// the status back. Windows are stored before the supervisor starts, because it works from the
// stored views. A launch or attachment it asks for stays open until the test lands it with an
// outcome, which decides between online, a later retry and a refusal.
RemoteTarget machine(std::string host) { return RemoteTarget{RemoteTarget::Direct{"me", std::move(host), 22}}; }

class RemoteLinksTest : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    bool up = false;
    // Whether there is a link object to let go of, apart from whether it still works: a lost link
    // is up == false with held still true until the supervisor drops it.
    bool held = false;
    int dropped = 0;
    std::vector<HostId> came_up;
    std::vector<LaunchRequest> launches;
    std::optional<std::string> route_error;

    void SetUp() override {
        LinkHooks hooks;
        hooks.connected = [this](App&, HostId) { return up; };
        hooks.has_link = [this](App&, HostId) { return held; };
        hooks.drop_link = [this](App&, HostId) {
            held = false;
            ++dropped;
        };
        hooks.resolvable = [](App&, const RemoteTarget&) { return true; };
        hooks.control_route = [this](App&, const RemoteTarget&) -> lorv_core::base::Result<void> {
            if (route_error) return lorv_core::base::fail(lorv_core::base::ErrorKind::Other, *route_error);
            return {};
        };
        // Nothing is started: the request is kept, and its attempt counts as running until the
        // test calls land.
        hooks.launch = [this](App&, LaunchRequest r) { launches.push_back(std::move(r)); };
        hooks.link_up = [this](App&, HostId h) { came_up.push_back(h); };
        app.set_global(std::move(hooks));
    }
    // Stored views: each target gives one open window on that machine.
    std::vector<WorkspaceId> open_windows(const std::vector<RemoteTarget>& targets) {
        WindowViews views;
        std::vector<WorkspaceId> out;
        for (const auto& t : targets) {
            auto v = WindowView::on_remote(RemoteRef{t, WorkspaceId::new_v4(), std::nullopt});
            out.push_back(v.id);
            views.views.push_back(v);
        }
        WorkspaceStore::install(app, views);
        return out;
    }
    // Moves the clock in 50 ms steps and lets work settle after each, so a timer set during one
    // step can still come due later in the same call. A duration that is not a multiple of 50 ms
    // is rounded up: 120 ms would move the clock by 150.
    void advance(std::chrono::milliseconds d) {
        platform.run_until_parked();
        for (auto left = d; left > 0ms; left -= 50ms) {
            platform.advance_clock(50ms);
            platform.run_until_parked();
        }
    }
    std::optional<RemoteStatus> status(const WorkspaceId& ws) { return RemoteLinks::status_of(app, ws); }
    // Answers the most recent launch, where an empty error means success. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void land(const std::optional<std::string>& error) {
        ASSERT_FALSE(launches.empty());
        RemoteLinks::land_launch(app, launches.back(), LaunchOutcome{error, "instance-1", nullptr, {}});
        platform.run_until_parked();
    }
};

TEST(ReconnectDelay, DoublesFromOneSecondUpToThirty) {
    // The wait is 1 s doubled once per attempt and capped: attempt 4 gives 16 s, attempt 5 would
    // give 32 and is held to 30. For 63, 64 and the largest 32-bit value a plain shift would
    // overflow or be undefined.
    const std::pair<std::uint32_t, int> cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 30}, {6, 30}, {63, 30}, {64, 30}, {4294967295u, 30}};
    for (auto [attempt, secs] : cases) EXPECT_EQ(reconnect_delay(attempt), std::chrono::seconds(secs)) << attempt;
}

TEST_F(RemoteLinksTest, ADroppedLinkIsRetriedWithTheBackOffAndComesBackOnline) {
    const auto ws = open_windows({machine("far")})[0];
    EXPECT_EQ(status(ws), RemoteStatus(status::NotConnected{}));
    up = held = true;
    RemoteLinks::supervise(app, ws);
    platform.run_until_parked();
    EXPECT_EQ(status(ws), RemoteStatus(status::Online{}));
    EXPECT_EQ(came_up.size(), 1u);

    // Lost: the link is let go of, and the first attempt comes a second later.
    up = false;
    // One 250 ms tick is enough for the loss to be seen, and the 1 s wait counts from there. After
    // 950 ms in total nothing has been launched; after 1450 ms the first launch is out.
    advance(250ms);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(status(ws), RemoteStatus(status::Reconnecting{std::nullopt, 0}));
    advance(700ms);
    EXPECT_TRUE(launches.empty());
    advance(500ms);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].store_keys, std::vector<std::string>{WorkspaceStore::remote_ref(app, ws)->store_key()});
    // No second attempt while one runs.
    advance(3000ms);
    EXPECT_EQ(launches.size(), 1u);

    // Failed: the next one two seconds on, the failure shown meanwhile.
    land("connection refused");
    // The failure raised the attempt to 1, whose wait is 2 s: no launch at 1.5 s after the
    // landing, one by 2.5 s.
    EXPECT_EQ(status(ws), RemoteStatus(status::Reconnecting{"connection refused", 1}));
    advance(1500ms);
    EXPECT_EQ(launches.size(), 1u);
    advance(1000ms);
    ASSERT_EQ(launches.size(), 2u);

    land(std::nullopt);
    EXPECT_EQ(status(ws), RemoteStatus(status::Online{}));
    EXPECT_EQ(RemoteLinks::get(app).instances.at(launches[0].host), "instance-1");
    // The landing re-pulled the machine's windows itself; the next pass
    // finds the link up as it was.
    advance(250ms);
    EXPECT_EQ(came_up.size(), 1u);
}

// A machine that answers again clears what windows recorded of their
// failures to reach it; another machine's stay.
TEST_F(RemoteLinksTest, AMachineThatAnswersClearsTheWindowsFailuresToReachIt) {
    const auto ws = open_windows({machine("far")})[0];
    // The failures sit in window 1's own record, not the supervisor's, so the pass that finds the
    // link up has to reach across to clear them.
    auto& mine = WindowRemote::of(app, 1);
    mine.flow = ConnectFlow{{"far", "", machine("far")}, "refused", 1};
    mine.connect_errors[machine_key(machine("far"))] = "refused";
    mine.connect_errors[machine_key(machine("other"))] = "timed out";
    up = held = true;
    RemoteLinks::supervise(app, ws);
    platform.run_until_parked();
    EXPECT_FALSE(mine.flow);
    EXPECT_EQ(mine.connect_errors.size(), 1u);
    EXPECT_TRUE(mine.connect_errors.contains(machine_key(machine("other"))));
}

TEST_F(RemoteLinksTest, ARefusingServerWaitsFiveMinutesUnlessRetryNow) {
    const auto ws = open_windows({machine("old")})[0];
    RemoteLinks::supervise(app, ws);
    advance(1500ms);
    ASSERT_EQ(launches.size(), 1u);
    // With the prefix added below, the refusal is not the whole error text, so it has to be
    // recognised inside a longer message.
    const std::string refusal = lorv_core::wire::control::dialect_refusal("0.9", 2, 3);
    land("connect: " + refusal);
    // Refused does not count as a failed attempt.
    EXPECT_EQ(status(ws), RemoteStatus(status::Refused{"connect: " + refusal}));
    EXPECT_EQ(RemoteLinks::get(app).links.begin()->second.attempt, 0u);
    // A minute is longer than the longest back-off wait of 30 s, so an ordinary failure would have
    // been launched again by now.
    advance(60000ms);
    EXPECT_EQ(launches.size(), 1u);

    RemoteLinks::retry_now(app, ws);
    EXPECT_EQ(status(ws), RemoteStatus(status::Reconnecting{std::nullopt, 0}));
    advance(250ms);
    EXPECT_EQ(launches.size(), 2u);
}

TEST_F(RemoteLinksTest, ARouteThatCannotBeFormedShowsFailedWithoutRaisingTheAttempt) {
    const auto ws = open_windows({machine("gone")})[0];
    // The route is formed when the 1 s wait ends, so at 1.1 s the attempt has already failed and
    // there is no request to land.
    route_error = "no route header for this target";
    RemoteLinks::supervise(app, ws);
    advance(1100ms);
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(status(ws), RemoteStatus(status::Failed{"no route header for this target"}));
    // The next tick schedules it again, with the same attempt.
    advance(250ms);
    EXPECT_EQ(status(ws), RemoteStatus(status::Reconnecting{"no route header for this target", 0}));
}

TEST_F(RemoteLinksTest, AFailedAttachmentIsNotAttachedAndIsRetriedWithTheBackOff) {
    std::vector<std::pair<Instant, WorkspaceId>> attaches;
    // Set before the first pass, which asks for the attachment once it finds the link up. It holds
    // attaches by reference and so may run only during this test body.
    LinkHooks::of(app).attach = [&](App& a, HostId, const WorkspaceId& ws, std::string) {
        attaches.emplace_back(a.now(), ws);
    };
    const auto ws = open_windows({machine("far")})[0];
    up = held = true;
    RemoteLinks::supervise(app, ws);
    platform.run_until_parked();
    ASSERT_EQ(attaches.size(), 1u);
    const HostId h = machine("far").host_id();
    // The link itself stays up; the failure belongs to this workspace. It is counted as 1, yet the
    // wait is the first step of the back-off, 1 s: nothing at 750 ms, a second request by 1250 ms.
    // The next failure waits 2 s, so nothing at 1750 ms and a third by 2250 ms.
    RemoteLinks::land_attach(app, h, ws, AttachOutcome{std::string("no such workspace"), {}});
    EXPECT_FALSE(RemoteLinks::get(app).links.at(h).attached.contains(ws));
    EXPECT_EQ(status(ws), RemoteStatus(status::Reconnecting{"no such workspace", 1}));
    // Not before a second has passed, then again after two more.
    advance(750ms);
    EXPECT_EQ(attaches.size(), 1u);
    advance(500ms);
    ASSERT_EQ(attaches.size(), 2u);
    RemoteLinks::land_attach(app, h, ws, AttachOutcome{std::string("no such workspace"), {}});
    advance(1750ms);
    EXPECT_EQ(attaches.size(), 2u);
    advance(500ms);
    ASSERT_EQ(attaches.size(), 3u);
    // Attached at last: online, and no more attempts on this link.
    RemoteLinks::land_attach(app, h, ws, AttachOutcome{});
    EXPECT_EQ(status(ws), RemoteStatus(status::Online{}));
    advance(5000ms);
    EXPECT_EQ(attaches.size(), 3u);
}

TEST_F(RemoteLinksTest, AnAttachmentThatLandsAfterItsWindowClosedChangesNothing) {
    LinkHooks::of(app).attach = [](App&, HostId, const WorkspaceId&, std::string) {};
    const auto ws = open_windows({machine("far")})[0];
    up = held = true;
    RemoteLinks::supervise(app, ws);
    platform.run_until_parked();
    const HostId h = machine("far").host_id();
    // Storing no views closes the window. The clock is not moved before the landing, so the link's
    // record is still there to be read below.
    WorkspaceStore::install(app, WindowViews{});
    RemoteLinks::land_attach(app, h, ws, AttachOutcome{std::string("no such workspace"), {}});
    EXPECT_FALSE(RemoteLinks::get(app).attaching.contains(ws));
    EXPECT_FALSE(RemoteLinks::get(app).attach_retries.contains(ws));
    EXPECT_FALSE(RemoteLinks::get(app).links.at(h).last_failure.has_value());
}

TEST_F(RemoteLinksTest, TwoWindowsOnOneMachineShareOneLinkAndOneAttempt) {
    const auto ws = open_windows({machine("shared"), machine("shared"), machine("other")});
    // Naming one window is enough: the pass covers the stored views and groups them by host, so
    // three windows give two launches. The two on the shared machine appear as two store keys in
    // one request.
    RemoteLinks::supervise(app, ws[0]);
    advance(1100ms);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].store_keys.size(), 2u);
    EXPECT_EQ(launches[1].store_keys.size(), 1u);
    EXPECT_EQ(RemoteLinks::get(app).links.size(), 2u);
}

TEST_F(RemoteLinksTest, TakingBackOutranksPreemptedAndLocalWorkspacesHaveNoStatus) {
    const auto ws = open_windows({machine("far")})[0];
    auto& r = RemoteLinks::get(app);
    r.preempted[ws] = "laptop";
    EXPECT_EQ(status(ws), RemoteStatus(status::Preempted{"laptop"}));
    RemoteLinks::retry_now(app, ws);
    EXPECT_EQ(status(ws), RemoteStatus(status::Connecting{}));
    // The other client's name is kept here while the status reads Connecting.
    EXPECT_EQ(r.taking_back.at(ws), "laptop");
    EXPECT_FALSE(status(WorkspaceId::new_v4()));
    EXPECT_TRUE(input_allowed(std::nullopt));
    EXPECT_TRUE(input_allowed(status::Online{}));
    EXPECT_FALSE(input_allowed(status::Reconnecting{}));
}

TEST_F(RemoteLinksTest, WithNoRemoteWindowTheSupervisorStopsAndKeepsTheInstances) {
    open_windows({});
    RemoteLinks::get(app).instances[HostId{7}] = "kept";
    RemoteLinks::get(app).parked.insert(HostId{7});
    // The first pass finds no remote view and ends the loop. Parked hosts are forgotten with it,
    // but instance names stay for a later window on the same machine.
    RemoteLinks::ensure_running(app);
    platform.run_until_parked();
    EXPECT_FALSE(RemoteLinks::get(app).running);
    EXPECT_TRUE(RemoteLinks::get(app).parked.empty());
    EXPECT_EQ(RemoteLinks::get(app).instances.at(HostId{7}), "kept");
    // A later window starts it again.
    const auto ws = open_windows({machine("far")})[0];
    RemoteLinks::supervise(app, ws);
    EXPECT_TRUE(RemoteLinks::get(app).running);
}

}  // namespace
