// A workspace of another machine as the interface reaches it, with real
// programs: a local lorv-server on one configuration directory, and as the
// "other machine" the server of a second directory, reached through the
// local server's router running `lorv-server --stdio` there. The supervisor
// runs on the test platform's clock; its background work (starting the far
// server, the route, the handshake) is real.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/shells.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/remote_host.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_ssh.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/far_server.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
namespace rw = lorv_app::servers;
using lorv::ui::App;
using lorv::ui::TestPlatform;
using lorv_app::hosts::HostLinks;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;
using lorv_core::config::session::WorkspaceId;

using lorv_testing::wait_until;

// Checks the supervisor against running servers: a test makes a workspace on the far server
// through a client of its own, stores a window that points at it, then ticks the supervisor until
// the window reads online. From there it interferes from outside, by killing the server or acting
// as a second client, and watches the window's status and the machine mirror follow. Fake time
// moves only in the ticks while the processes run in real time, so waiting on a process needs real
// polling. The last tests need no server and check wording and ordering helpers.
std::optional<pid_t> recorded_pid(const fs::path& dir) {
    auto text = lorv_testing::read_file(dir / "daemon.pid");
    // Empty text is the one case mapped to no pid; stol throws on text that does not begin with a
    // number.
    if (text.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(text));
}

class RemoteWorkspace : public lorv_testing::NearAndFarServers {
protected:
    void SetUp() override {
        NearAndFarServers::SetUp();
        target_ = RemoteTarget{RemoteTarget::LocalStdio{bridge(), bridge_args(false)}};
    }

    // A client of the far server of the test's own ("another client").
    std::unique_ptr<lorv_core::client::control::ControlClient> far_client(const std::string& name) {
        auto stream = lorv_core::wire::transport::imp_unix::connect();
        EXPECT_TRUE(stream);
        // The stream talks to the local server's router until this header is negotiated; the same
        // program and arguments as in target_ lead it to the same far server. The control hello
        // has to come after that.
        auto header = router::RouteHeader::local_stdio(bridge(), bridge_args(false));
        EXPECT_TRUE(router::negotiate(*stream, header));
        // The token is made from the name, so clients with different names carry different tokens.
        // The name is also what a preempted window shows.
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, name + "-token", name, false};
        auto client = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), hello, nullptr);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The message is evaluated only on failure, when there is an error to read.
        EXPECT_TRUE(client) << client.error().to_string();
        return client ? std::move(*client) : nullptr;
    }
    // A workspace made on the far server over a link of the test's own.
    WorkspaceId far_workspace(const std::string& name) {
        auto client = far_client("setup");
        auto made = client->call_full(control::req::WorkspaceCreate{name, std::nullopt});
        EXPECT_TRUE(made) << made.error().to_string();
        return std::get<control::reply::WorkspaceTree>(made->reply).tree->id;
    }
    // One open window's view on that far workspace.
    WorkspaceId open_window_on(const WorkspaceId& far) {
        auto v = WindowView::on_remote(RemoteRef{target_, far, std::nullopt});
        WindowViews views;
        views.views.push_back(v);
        WorkspaceStore::install(app_, views);
        return v.id;
    }
    // Ticks of the supervisor until `done`, each 250 ms of the fake clock;
    // the background work of each tick runs in it.
    bool tick_until(const std::function<bool()>& done, int ticks = 400) {
        // The check comes after the work has settled and before the clock moves, so a condition
        // that already holds costs no fake time. The default of 400 ticks is 100 s of fake time,
        // enough for several 30 s back-off waits.
        for (int i = 0; i < ticks; ++i) {
            platform_.run_until_parked();
            if (done()) return true;
            platform_.advance_clock(250ms);
        }
        return done();
    }
    bool online(const WorkspaceId& ws) {
        auto s = rw::RemoteLinks::status_of(app_, ws);
        return s && std::holds_alternative<rw::status::Online>(*s);
    }

    RemoteTarget target_;
    TestPlatform platform_;
    App app_{platform_};
};

TEST_F(RemoteWorkspace, ConnectsAttachesAndMirrorsTheFarMachine) {
    const auto far = far_workspace("far work");
    const auto ws = open_window_on(far);
    rw::RemoteLinks::supervise(app_, ws);
    ASSERT_TRUE(tick_until([&] { return online(ws); }));

    const auto h = target_.host_id();
    auto& links = HostLinks::of(app_);
    ASSERT_TRUE(links.hosts.contains(h));
    EXPECT_TRUE(rw::RemoteLinks::get(app_).links.at(h).attached.contains(ws));
    // The expected home is under near_ and not far_: the two machines differ in their
    // configuration directory, not in their home.
    EXPECT_EQ(HostLinks::home(app_, h), std::string((near_.path() / "home").string()));
    // The far machine's shells, through its host.
    auto shells = links.hosts.at(h)->shells();
    ASSERT_TRUE(shells) << shells.error().to_string();
    EXPECT_FALSE(shells->shells.empty());
    // Its tree, in the mirror.
    const auto* tree = lorv_app::layout_sync::MachineMirrors::machine(app_, h);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(std::ranges::any_of(tree->workspaces, [&](const auto& w) { return w.id == far; }));
}

TEST_F(RemoteWorkspace, AWindowOnTheFarMachineGetsItsShellsOnceTheLinkIsUp) {
    const auto ws = open_window_on(far_workspace("far work"));
    const auto h = target_.host_id();
    std::optional<lorv_core::config::shells::ShellInventory> got;
    auto done = [&](App&, lorv_core::config::shells::ShellInventory inv) { got = std::move(inv); };
    EXPECT_FALSE(lorv_app::servers::fetch_machine_shells(app_, h, done));
    rw::RemoteLinks::supervise(app_, ws);
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    ASSERT_TRUE(lorv_app::servers::fetch_machine_shells(app_, h, done));
    // The answer comes from a real server, so this polls in real time; running the platform inside
    // the poll is what lets the callback be delivered.
    ASSERT_TRUE(wait_until([&] {
        platform_.run_until_parked();
        return got.has_value();
    }));
    EXPECT_FALSE(got->shells.empty());
    EXPECT_FALSE(got->default_name.empty());
}

TEST_F(RemoteWorkspace, AKilledFarServerIsReconnectingThenComesBackWithTheBackOff) {
    const auto ws = open_window_on(far_workspace("far work"));
    rw::RemoteLinks::supervise(app_, ws);
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    auto first = recorded_pid(far_.path());
    ASSERT_TRUE(first);
    ::kill(*first, SIGKILL);
    // Signal 0 only tests that the process exists. Waiting for it to be gone keeps the ticks below
    // from starting while the old server could still be found.
    ASSERT_TRUE(wait_until([&] { return ::kill(*first, 0) != 0; }));

    // The link's end is noticed and shown; the first attempt waits 1 s.
    ASSERT_TRUE(tick_until([&] {
        auto s = rw::RemoteLinks::status_of(app_, ws);
        return s && std::holds_alternative<rw::status::Reconnecting>(*s);
    }));
    const auto at = app_.now();
    // The bridge starts the far server again on the first attempt.
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    // The earlier wait returned with the clock still at the tick that showed Reconnecting, so this
    // difference covers the back-off wait and no time before the loss was noticed.
    EXPECT_GE(app_.now() - at, 1s);
    auto second = recorded_pid(far_.path());
    ASSERT_TRUE(second);
    // A different pid shows a new process. The instances are keyed by host, so the entry is
    // replaced and the size stays 1.
    EXPECT_NE(*second, *first);
    EXPECT_EQ(rw::RemoteLinks::get(app_).instances.size(), 1u);
}

TEST_F(RemoteWorkspace, ARenameByAnotherClientReachesTheMirrorThroughTheDrain) {
    const auto far = far_workspace("far work");
    const auto ws = open_window_on(far);
    rw::RemoteLinks::supervise(app_, ws);
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    auto other = far_client("other");
    ASSERT_TRUE(other->call_full(control::req::WorkspaceRename{far, std::string("renamed there")}));
    const auto h = target_.host_id();
    ASSERT_TRUE(tick_until([&] {
        const auto* tree = lorv_app::layout_sync::MachineMirrors::machine(app_, h);
        // With no tree yet the iterator is a blank one of the same type, and the return below
        // tests the tree first so that it is never compared.
        auto w = tree ? std::ranges::find_if(tree->workspaces, [&](const auto& x) { return x.id == far; })
                      : decltype(tree->workspaces.cbegin()){};
        return tree && w != tree->workspaces.end() && w->name == "renamed there";
    }));
}

TEST_F(RemoteWorkspace, AnotherClientTakingTheWorkspaceOverShowsPreemptedUntilTakenBack) {
    const auto far = far_workspace("far work");
    const auto ws = open_window_on(far);
    rw::RemoteLinks::supervise(app_, ws);
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    auto other = far_client("the other laptop");
    ASSERT_TRUE(other->call_full(control::req::WorkspaceAttach{far.to_string()}));
    ASSERT_TRUE(tick_until([&] {
        // The name comes from the other client's hello. An absent status compares unequal, so the
        // ticks simply go on.
        return rw::RemoteLinks::status_of(app_, ws) == rw::RemoteStatus(rw::status::Preempted{"the other laptop"});
    }));
    // Take Back: attached again by force, online, and the other client is
    // the one told now.
    rw::RemoteLinks::retry_now(app_, ws);
    EXPECT_EQ(rw::RemoteLinks::status_of(app_, ws), rw::RemoteStatus(rw::status::Connecting{}));
    ASSERT_TRUE(tick_until([&] { return online(ws); }));
    EXPECT_FALSE(rw::RemoteLinks::get(app_).preempted.contains(ws));
}

TEST_F(RemoteWorkspace, AResultForAMachineNoWindowUsesAnyMoreIsDropped) {
    const auto ws = open_window_on(far_workspace("far work"));
    rw::RemoteLinks::supervise(app_, ws);
    // The attempt starts; before it lands the window's view names another
    // target (the view was closed and a new one stored).
    platform_.run_until_parked();
    auto& r = rw::RemoteLinks::get(app_);
    const auto h = target_.host_id();
    // A request for the same host as the attempt under way, landed by hand below with a success
    // after the window is gone.
    rw::LaunchRequest stale{target_, "far", {}, h};
    r.links[h].in_flight = true;
    WorkspaceStore::install(app_, WindowViews{});
    rw::RemoteLinks::land_launch(app_, stale, rw::LaunchOutcome{std::nullopt, "x", nullptr, {}});
    EXPECT_FALSE(HostLinks::of(app_).hosts.contains(h));
    // A dropped result still has to end the attempt: no second launch is made while one is in
    // flight, so a later window on this machine would be left waiting. The subscript makes a fresh
    // record if the landing removed the old one.
    EXPECT_FALSE(r.links[h].in_flight);
    EXPECT_NE(r.links[h].state, rw::LinkState::Up);
    EXPECT_FALSE(r.instances.contains(h));
}

TEST(ConnectBlocking, ARoutesRefusalReadsInItsProgramsOwnWords) {
    using lorv_core::base::Error;
    using lorv_core::base::ErrorKind;
    // A refused connection keeps the text it came with, except for the not-installed marker, which
    // becomes a sentence with the machine's name. An early end of the stream is reported as an
    // answer from something that is not a lorv server, with the raw error after it.
    const struct {
        Error error;
        std::string shown;
    } cases[] = {
        {Error(ErrorKind::ConnectionRefused, std::string(router::ssh::kNotInstalled)), "lorv is not installed on far"},
        {Error(ErrorKind::ConnectionRefused, "me@far: Permission denied (publickey)."), "me@far: Permission denied (publickey)."},
        {Error(ErrorKind::ConnectionRefused, "ssh: Could not resolve hostname far: Name or service not known"),
         "ssh: Could not resolve hostname far: Name or service not known"},
        {Error(ErrorKind::UnexpectedEof, "failed to fill whole buffer"),
         "far answered, but not as a lorv server: failed to fill whole buffer"},
    };
    for (const auto& c : cases) EXPECT_EQ(lorv_app::servers::handshake_failure(c.error, "far"), c.shown);
}

TEST(ConnectBlocking, RowsAreTheLastUsedFirstKeepingTreeOrderOnTies) {
    lorv_core::layout::machine::Machine m;
    // Stored as a, b, c with times 5, 9 and 5: b comes first, and a stays before c because equal
    // times keep the tree's order.
    for (auto [name, when] : {std::pair{"a", 5}, {"b", 9}, {"c", 5}}) {
        lorv_core::layout::machine::Workspace w;
        w.name = name;
        w.last_active = std::uint64_t(when);
        m.workspaces.push_back(w);
    }
    auto rows = lorv_app::servers::rows_of(m);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "b");
    EXPECT_EQ(rows[1].name, "a");
    EXPECT_EQ(rows[2].name, "c");
}

}  // namespace

namespace {

TEST(HumanBytes, TheUnitIsChosenBeforeTheValueIsCut) {
    // 1048575 is one byte short of a MiB, so KiB is chosen, and its 1023.999 is then shown as
    // 1024.0. Nothing steps up to TiB: 2 << 40 bytes is 2 TiB and shows as 2048.0 GiB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {1048575, "1024.0 KiB"}, {1048576, "1.0 MiB"}, {2ull << 40, "2048.0 GiB"}};
    for (auto [n, shown] : cases) EXPECT_EQ(lorv_app::servers::human_bytes(n), shown) << n;
}

TEST(DialectComplaint, NamesTheFarBuildAndOursWhicheverIsNewer) {
    namespace control = lorv_core::wire::control;
    const std::string ours(lorv_core::base::version());
    // Lower than, equal to and higher than our 9: the sentence is the same for the three, as it
    // names the builds and not which one is ahead.
    for (std::uint32_t theirs : {3u, 9u, 10u}) {
        const auto said = lorv_app::servers::dialect_complaint(
            "route: " + control::dialect_refusal("0.1.2", theirs, 9), "box");
        ASSERT_TRUE(said) << theirs;
        EXPECT_EQ(*said, "box runs lorv 0.1.2; this app needs " + ours);
    }
    EXPECT_EQ(lorv_app::servers::dialect_complaint("connection refused", "box"), std::nullopt);
}

}  // namespace
