// A line typed as a pane's link to a far server dies: the relay took the
// keys but the far pane never got them. On the next link the pane sends
// again exactly what the far server did not take, so the line arrives whole
// and once.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pane_fixture.hpp"

namespace {

using namespace pane_testing;
using pt::PaneRoute;
using pt::RemoteTerminal;

constexpr protocol::WinSize kResumeSize{80, 24, 8, 16};

void type_into(RemoteTerminal& rt, const std::string& s) {
    rt.send_input(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// The live bridges of the route to `far`: one per open link.
std::vector<pid_t> live_bridges(const ServerDir& far) {
    const std::string sock = (far.path() / "daemon.sock").string();
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string stat = lorv_testing::read_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        if (!zombie && cmd.starts_with("/usr/bin/perl") && cmd.find(sock) != std::string::npos)
            out.push_back(pid_t(std::stoi(name)));
    }
    return out;
}

std::size_t times_seen(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(PaneInputResume, ALineTheDyingRelayTookArrivesWholeOnTheNextLink) {
    LocalServer server;
    ServerDir far;
    const PaneRoute route = route_to(far);
    auto spawned = RemoteTerminal::spawn_on(route, {.shell = sh("echo ready; while read l; do echo \"got:$l\"; done")});
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    auto& [rt, id] = *spawned;
    ASSERT_TRUE(shows(rt, "ready"));
    type_into(rt, "one\n");
    ASSERT_TRUE(shows(rt, "got:one"));

    // The pane's link is the one bridge left. Stopped, it takes no more to
    // the far side; what is typed now is taken by the relay and then lost
    // with the bridge.
    ASSERT_TRUE(eventually([&] { return live_bridges(far).size() == 1; }));
    const pid_t bridge = live_bridges(far).front();
    ASSERT_EQ(::kill(bridge, SIGSTOP), 0);
    type_into(rt, "DURING-3\n");
    ASSERT_EQ(::kill(bridge, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return rt.link_known_lost(); }));
    EXPECT_EQ(screen(rt).find("got:DURING-3"), std::string::npos);

    auto opened = RemoteTerminal::open_relink(route, id, kResumeSize, rt.input_writer());
    ASSERT_TRUE(opened) << opened.error().to_string();
    ASSERT_TRUE(rt.relink(std::move(opened->first), std::move(opened->second), route, kResumeSize));
    EXPECT_EQ(rt.input_gap, RemoteTerminal::InputGap::None);
    type_into(rt, "after\n");
    ASSERT_TRUE(shows(rt, "got:after"));
    const std::string text = screen(rt);
    // Whole, once, and before what was typed on the new link.
    EXPECT_EQ(times_seen(text, "got:DURING-3"), 1u) << text;
    EXPECT_LT(text.find("got:DURING-3"), text.find("got:after"));
    EXPECT_EQ(times_seen(text, "got:one"), 1u) << text;
}

}  // namespace
