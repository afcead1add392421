// Saved SSH hosts opened in a live window on a real server: several
// checked hosts as one grid tab with broadcast input, one host beside the
// focused pane, and a host that ssh could read as an option refused. The
// ssh processes go through a proxy command that never answers, so they
// stay up without reaching any network.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Pane;
namespace sp = lorv_core::config::ssh_profile;

class WindowSshTest : public WindowServerTest {
protected:
    std::vector<sp::SshProfile> profiles;

    void SetUp() override {
        WindowServerTest::SetUp();
        for (const char* name : {"a", "b", "c"}) {
            auto p = sp::SshProfile::with_name(name);
            p.host = std::string(name) + ".invalid";
            p.proxy_command = "sleep 600";
            profiles.push_back(p);
        }
        lorv_app::config::Config c;
        c.ssh_profiles = profiles;
        app.set_global(c);
    }
    const lorv_app::config::Config& config() { return *app.try_global<lorv_app::config::Config>(); }
    std::string shape(const Pane& p) {
        if (p.as_leaf()) return "x";
        const auto* s = p.as_split();
        if (!s) return "-";
        return std::string(s->axis == lorv_app::pane_tree::Axis::Horizontal ? "H(" : "V(") + shape(*s->first) + " " + shape(*s->second) + ")";
    }
};

TEST_F(WindowSshTest, CheckedHostsOpenAsOneGridTabWithBroadcastOn) {
    const auto gone = lorv_core::base::Uuid::new_v4();  // deleted since the menu was drawn
    act([&](w::LorvApp& s, auto& cx) { s.open_checked_hosts({profiles[0].id, gone, profiles[1].id, profiles[2].id}, cx); });
    ASSERT_EQ(state().tabs.size(), 1u);
    ASSERT_TRUE(all_landed());
    EXPECT_EQ(shape(state().tabs[0].pane), "V(H(x x) x)");
    EXPECT_TRUE(state().tabs[0].broadcast);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(view(0, i).shell);
        EXPECT_EQ(view(0, i).shell->program, "ssh");
        EXPECT_EQ(view(0, i).shell->args.back(), profiles[i].host);
    }
    EXPECT_EQ(config().ssh_profile_frecency.size(), 3u);
    EXPECT_FALSE(config().ssh_profile_frecency.contains(gone));
}

TEST_F(WindowSshTest, OneHostOpensBesideTheFocusedPaneAndAnOptionLikeHostIsRefused) {
    act([&](w::LorvApp& s, auto& cx) { s.connect_ssh_profile_at(profiles[0].id, false, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().tabs.size(), 1u);
    EXPECT_FALSE(state().tabs[0].broadcast);
    act([&](w::LorvApp& s, auto& cx) { s.connect_ssh_profile_at(profiles[1].id, true, cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().tabs.size(), 1u);
    EXPECT_EQ(shape(state().tabs[0].pane), "H(x x)");
    EXPECT_EQ(config().ssh_profile_frecency.at(profiles[1].id).count, 1u);

    auto bad = sp::SshProfile::with_name("bad");
    bad.host = "-oProxyCommand=touch /tmp/owned";
    app.update_global<lorv_app::config::Config>([&](lorv_app::config::Config& c, App&) { c.ssh_profiles.push_back(bad); });
    act([&](w::LorvApp& s, auto& cx) { s.connect_ssh_profile_at(bad.id, false, cx); });
    EXPECT_EQ(state().tabs.size(), 1u);
    EXPECT_EQ(state().tabs[0].pane.leaves().size(), 2u);
}

// "Verify host keys" off reaches the tab's ssh, and the running ssh, its
// options ended by "--", is known as the pane's ssh session (what the
// Agents page and remote file reads reuse).
TEST_F(WindowSshTest, HostKeyCheckingOffReachesTheRunningSshSeenAsTheSession) {
    app.update_global<lorv_app::config::Config>([](lorv_app::config::Config& c, App&) { c.verify_host_keys = false; });
    act([&](w::LorvApp& s, auto& cx) { s.connect_ssh_profile_at(profiles[0].id, false, cx); });
    ASSERT_TRUE(all_landed());
    const auto& args = view(0, 0).shell->args;
    const std::vector<std::string> tail{"-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "--",
                                        "a.invalid"};
    ASSERT_GE(args.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), args.end() - std::ptrdiff_t(tail.size())));
    ASSERT_TRUE(until([&] { return view(0, 0).terminal.remote_context().has_value(); }));
    const auto context = *view(0, 0).terminal.remote_context();
    EXPECT_EQ(context.target, "a.invalid");
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), context.argv.end() - std::ptrdiff_t(tail.size())));
}

// A port nothing listens on: bound, read and let go again.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A real ssh refused at the door: its tab stays with what ssh said and a
// line naming the status, and goes only with the next key. A clean exit
// still closes at once.
TEST_F(WindowSshTest, AFailedConnectionKeepsItsTabWithTheReasonUntilAKey) {
    act([&](w::LorvApp& s, auto& cx) {
        s.quick_connect(sp::QuickConnect{std::nullopt, "127.0.0.1", closed_port()}, cx);
    });
    ASSERT_TRUE(all_landed());
    ASSERT_EQ(state().tabs.size(), 1u);
    auto text = [&] { return state().tabs.empty() ? std::string() : screen(view(0, 0).terminal); };
    ASSERT_TRUE(until([&] { return text().find("exited with status 255") != std::string::npos; })) << text();
    EXPECT_NE(text().find("Connection refused"), std::string::npos) << text();
    // Still there a while later.
    platform.advance_clock(std::chrono::seconds(2));
    platform.run_until_parked();
    ASSERT_EQ(state().tabs.size(), 1u);
    act([&](w::LorvApp& s, auto& cx) { s.focus_active(cx); });
    auto ks = *Keystroke::parse("x");
    ks.key_char = "x";
    platform.window(0).simulate(KeyDownEvent{ks, false});
    EXPECT_TRUE(until([&] { return state().tabs.empty(); }));

    act([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("exit 0"), cx); });
    EXPECT_TRUE(until([&] { return state().tabs.empty(); }));
}

}  // namespace
