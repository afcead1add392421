// The interface's control link to this computer's server on the test
// platform's clock, its connecting replaced: the back-off between failed
// attempts, the immediate reconnect after a loss, and the note a server of
// another dialect leaves.

#include <gtest/gtest.h>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/servers/layout_saving.hpp"
#include "lorv_app/servers/local_link.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/far_server.hpp"

namespace {

using namespace std::chrono_literals;
using lorv::ui::App;
using lorv::ui::TestPlatform;
using lorv_app::servers::LocalLink;
namespace spawn = lorv_core::server::spawn;

class LocalLinkTest : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    std::vector<lorv::ui::Instant> attempts;
    std::string failure = "connection refused";

    void SetUp() override {
        LocalLink::of(app).connect = [this]() -> lorv_core::base::Result<std::shared_ptr<lorv_app::servers::ControlClient>> {
            attempts.push_back(app.now());
            return lorv_core::base::fail(lorv_core::base::ErrorKind::Other, failure);
        };
        LocalLink::install(app);
        platform.run_until_parked();
    }
    void advance(std::chrono::milliseconds d) {
        for (auto left = d; left > 0ms; left -= 250ms) {
            platform.advance_clock(250ms);
            platform.run_until_parked();
        }
    }
};

TEST_F(LocalLinkTest, FailedAttemptsAreSpacedTwoFourEightSixteenThenThirtySeconds) {
    advance(200s);
    ASSERT_GE(attempts.size(), 8u);
    const std::chrono::seconds expected[] = {2s, 4s, 8s, 16s, 30s, 30s, 30s};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto gap = attempts[i + 1] - attempts[i];
        // Counted from the tick that saw the failure: at most one tick later.
        EXPECT_GE(gap, expected[i]) << i;
        EXPECT_LE(gap, expected[i] + 250ms) << i;
    }
}

TEST_F(LocalLinkTest, ARefusedDialectLeavesTheMismatchNoteAndTheBackOffGoesOn) {
    (void)spawn::take_mismatched_daemon();
    failure = "connect: " + lorv_core::wire::control::dialect_refusal("0.9.1", 7, 9);
    advance(2500ms);
    ASSERT_EQ(attempts.size(), 2u);
    auto note = spawn::take_mismatched_daemon();
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, (spawn::DaemonMismatch{spawn::DaemonMismatch::ControlDialect{"0.9.1", 7, 9}}));
    EXPECT_EQ(LocalLink::of(app).attempts, 2u);
}

TEST_F(LocalLinkTest, InstallingTwiceRunsOneLoop) {
    LocalLink::install(app);
    advance(2250ms);
    // The first attempt at once, the second two seconds after it: a second
    // loop would have tried on its own schedule too.
    EXPECT_EQ(attempts.size(), 2u);
}

}  // namespace

namespace {

// With the real server: the link comes up, and when the server dies the
// next tick reconnects at once, to a new server process.
class LocalLinkWithServer : public lorv_testing::NearAndFarServers {
protected:
    TestPlatform platform;
    App app{platform};
    lorv_testing::ScopedEnv exe_{"LORV_SERVER_EXE", lorv_testing::program("lorv-server").string()};

    // Installs the link and waits until it is up.
    bool link_up() {
        LocalLink::install(app);
        return lorv_testing::wait_until([&] {
            platform.run_until_parked();
            auto& l = LocalLink::of(app);
            return l.client && l.client->is_alive();
        });
    }
    // The server the link started goes with the fixture's far one.
    void stop_near() {
        pid_t stop = lorv_testing::spawn_program("lorv-server", {"--stop-daemon", "--config-dir", near_.path().string()},
                                                 near_.path() / "stop.err");
        if (stop > 0) ::waitpid(stop, nullptr, 0);
    }
};

TEST_F(LocalLinkWithServer, ALostLinkIsMadeAgainAtOnceToTheServerThatAnswersNow) {
    LocalLink::install(app);
    auto up = [&] {
        platform.run_until_parked();
        auto& l = LocalLink::of(app);
        return l.client && l.client->is_alive();
    };
    ASSERT_TRUE(lorv_testing::wait_until(up));
    const std::string first = LocalLink::of(app).instance;
    EXPECT_FALSE(first.empty());
    lorv_testing::kill_server_daemon(pid_);
    ASSERT_TRUE(lorv_testing::wait_until([&] { return !LocalLink::of(app).client->is_alive(); }));
    // One tick notices the loss and starts the attempt in the same tick;
    // no back-off wait on the clock.
    platform.advance_clock(250ms);
    ASSERT_TRUE(lorv_testing::wait_until(up));
    EXPECT_NE(LocalLink::of(app).instance, first);
    EXPECT_EQ(LocalLink::of(app).attempts, 0u);
    stop_near();
}

// A workspace of this computer that a window shows is claimed on the link:
// `lorv ls` names this computer as its holder until the window lets it go,
// and again when a window shows it anew. It reaches the server's tree only
// after the claim, as a window's first tab brings it there.
TEST_F(LocalLinkWithServer, AShownWorkspaceIsClaimedUntilItsWindowLetsItGo) {
    namespace req = lorv_core::wire::control::req;
    using lorv_app::workspaces::WorkspaceStore;
    WorkspaceStore::install(app, std::nullopt);
    const auto ws = WorkspaceStore::claim(app, std::nullopt);
    ASSERT_TRUE(link_up());
    auto client = LocalLink::of(app).client;
    ASSERT_TRUE(client->call_full(req::WorkspaceCreate{std::string("shown"), ws}));
    auto holder = [&]() -> std::string {
        platform.run_until_parked();
        auto r = client->call_full(req::MachineGet{});
        const auto* tree = r ? std::get_if<lorv_core::wire::control::reply::MachineTree>(&r->reply) : nullptr;
        if (!tree) return "?";
        for (const auto& w : tree->tree->workspaces)
            if (w.id == ws) return w.attachment ? w.attachment->hostname : "-";
        return "?";
    };
    EXPECT_TRUE(lorv_testing::wait_until([&] { return holder() == "this computer"; })) << holder();
    WorkspaceStore::close_window(app, ws);
    EXPECT_TRUE(lorv_testing::wait_until([&] { return holder() == "-"; })) << holder();
    WorkspaceStore::claim(app, ws);
    EXPECT_TRUE(lorv_testing::wait_until([&] { return holder() == "this computer"; })) << holder();
    stop_near();
}

// The server writes layout edits behind them: a write that fails answers no
// edit, so the windows ask a moment after layout work and say once that the
// layout lives in the server's memory only.
TEST_F(LocalLinkWithServer, ALayoutTheServerCannotSaveIsToldInTheWindowsOnce) {
    namespace req = lorv_core::wire::control::req;
    std::vector<std::string> told;
    lorv_app::hooks::Seams::of(app).windows.notify = [&](App&, const std::string& text) {
        told.push_back(text);
        return true;
    };
    ASSERT_TRUE(link_up());
    auto client = LocalLink::of(app).client;
    const auto file = near_.path() / "machine.json";
    ASSERT_TRUE(client->call_full(req::WorkspaceCreate{std::string("first"), std::nullopt}));
    ASSERT_TRUE(lorv_testing::wait_until([&] { return std::filesystem::is_regular_file(file); }));
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "occupied");
    ASSERT_TRUE(client->call_full(req::WorkspaceCreate{std::string("second"), std::nullopt}));
    auto look = [&] {
        lorv_app::servers::check_layout_saving_soon(app);
        platform.advance_clock(1s);
        platform.run_until_parked();
    };
    ASSERT_TRUE(lorv_testing::wait_until([&] {
        look();
        return !told.empty();
    }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("Cannot save the layout: ")) << told[0];
    EXPECT_TRUE(told[0].ends_with("; changes are kept in memory")) << told[0];
    look();
    look();
    EXPECT_EQ(told.size(), 1u) << "told once while it keeps failing";
    std::filesystem::remove_all(file);
    stop_near();
}

}  // namespace
