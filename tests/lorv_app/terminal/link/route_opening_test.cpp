// Links to another machine open a few at a time, so that a window of many
// panes never has more connections being set up there than an sshd takes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "lorv_app/terminal/link/route.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::terminal::link;
using lorv_core::config::session::RemoteTarget;
using namespace std::chrono_literals;

PaneRoute routed(const std::string& program) {
    PaneWorkspace w;
    w.target = RemoteTarget{RemoteTarget::LocalStdio{program, {"--stdio"}}};
    return PaneRoute::for_workspace(w);
}

TEST(RouteOpening, AFewAtATimePerMachineAndNoneForTheLocalServer) {
    const auto far = routed("/opt/far-server");
    const auto other = routed("/opt/other-server");
    {
        RouteOpening local(PaneRoute::local());
        EXPECT_EQ(RouteOpening::opening("local /opt/far-server"), 0);
    }
    std::vector<std::unique_ptr<RouteOpening>> held;
    for (int i = 0; i < RouteOpening::kAtOnce; ++i) held.push_back(std::make_unique<RouteOpening>(far));
    EXPECT_EQ(RouteOpening::opening("local /opt/far-server"), RouteOpening::kAtOnce);

    std::atomic<bool> got{false};
    std::thread next([&] {
        RouteOpening one_more(far);
        got = true;
    });
    // Another machine is not held back by this one's links.
    { RouteOpening elsewhere(other); }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(got) << "a link past the limit waits";
    held.pop_back();
    EXPECT_TRUE(lorv_testing::eventually([&] { return got.load(); }, 10s));
    next.join();
    held.clear();
    EXPECT_EQ(RouteOpening::opening("local /opt/far-server"), 0);
}

}  // namespace
