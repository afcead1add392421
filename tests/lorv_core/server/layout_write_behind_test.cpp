// The real lorv-server writes layout edits behind them: a burst of new tabs
// reaches machine.json within the write window without anything else
// happening, survives a kill -9 past that window, and a hand-off right
// after the burst carries all of it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "lorv_core/client/cli_control.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/platform/text_file.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "pane_server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace machine = lorv_core::layout::machine;
using lorv_core::client::cli_control::ControlClient;
using namespace server_testing;

constexpr std::size_t kBurst = 20;

class WriteBehind : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { kill_hard(); }

    void start() {
        pid_ = start_server(dir_.path(), err_path());
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(eventually([&] { return connect().has_value(); })) << lorv_testing::read_file(err_path());
    }
    void kill_hard() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    fs::path err_path() const { return dir_.path() / "server.err"; }
    fs::path file() const { return dir_.path() / "machine.json"; }

    lorv_core::base::Result<ControlClient> connect() {
        return ControlClient::connect(control::ControlHello{control::CONTROL_VERSION, std::nullopt, "tok", "here", false});
    }

    // A workspace and `kBurst` tabs made one after another as fast as the
    // server answers; the workspace and the tabs' ids.
    std::pair<machine::WorkspaceId, std::vector<machine::TabId>> burst(ControlClient& c) {
        auto made = c.request(control::req::WorkspaceCreate{"burst", std::nullopt});
        EXPECT_TRUE(made) << made.error().to_string();
        auto ws = std::get<control::reply::WorkspaceTree>(*made).tree->id;
        std::vector<machine::TabId> tabs;
        for (std::size_t i = 0; i < kBurst; ++i) {
            auto pane = client_.spawn({.size = {80, 24, 0, 0}, .shell = sh("sleep 600")});
            EXPECT_TRUE(pane) << pane.error().to_string();
            auto id = machine::TabId::new_v4();
            auto tab = c.request(control::req::TabCreate{ws, std::nullopt, machine::PaneSeed{.pane = pane->pane_id()}, id});
            EXPECT_TRUE(tab) << tab.error().to_string();
            (void)std::move(*pane).detach();
            tabs.push_back(id);
        }
        return {ws, tabs};
    }

    // The tabs machine.json holds in `ws`, in order.
    std::vector<machine::TabId> tabs_on_disk(const machine::WorkspaceId& ws) const {
        std::vector<machine::TabId> out;
        auto text = lorv_core::platform::read_utf8_file(file());
        if (!text) return out;
        auto tree = machine::parse_machine(*text);
        if (!tree) return out;
        for (const auto& w : tree->workspaces)
            if (w.id == ws)
                for (const auto& t : w.tabs) out.push_back(t.id);
        return out;
    }

    std::vector<machine::TabId> tabs_served(const machine::WorkspaceId& ws) {
        std::vector<machine::TabId> out;
        auto c = connect();
        if (!c) return out;
        auto tree = c->request(control::req::WorkspaceTree{ws});
        if (!tree) return out;
        for (const auto& t : std::get<control::reply::WorkspaceTree>(*tree).tree->tabs) out.push_back(t.id);
        return out;
    }

    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().string()};
    lorv_testing::ScopedEnv sock_{"LORV_CONTROL_SOCK", std::nullopt};
    lorv_core::client::pane::PaneClient client_;
    pid_t pid_ = -1;
};

TEST_F(WriteBehind, ABurstIsOnDiskWithinTheWindowAndSurvivesAKill) {
    auto c = connect();
    ASSERT_TRUE(c) << c.error().to_string();
    auto [ws, tabs] = burst(*c);
    auto returned = std::chrono::steady_clock::now();
    // Nothing else happens: the window alone brings the burst to the disk.
    // The bound checked is the window with room for a loaded machine's
    // scheduler and disk, well short of the period facts wait for.
    ASSERT_TRUE(eventually([&] { return tabs_on_disk(ws) == tabs; }, 10s)) << lorv_testing::read_file(err_path());
    EXPECT_LT(std::chrono::steady_clock::now() - returned, machine::kWriteBehindWindow + 1500ms);

    kill_hard();
    EXPECT_EQ(tabs_on_disk(ws), tabs);
    start();
    EXPECT_EQ(tabs_served(ws), tabs);
}

TEST_F(WriteBehind, AHandOffRightAfterABurstCarriesAllOfIt) {
    auto c = connect();
    ASSERT_TRUE(c) << c.error().to_string();
    auto [ws, tabs] = burst(*c);
    // At once, inside the window: the successor must not start from an
    // older file.
    auto done = lorv_core::server::spawn::hand_off_to(lorv_testing::program("lorv-server").string());
    ASSERT_TRUE(done) << done.error().to_string() << lorv_testing::read_file(err_path());
    EXPECT_EQ(tabs_served(ws), tabs);
    EXPECT_EQ(tabs_on_disk(ws), tabs);
}

}  // namespace
