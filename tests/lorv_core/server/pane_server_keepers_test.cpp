// The server's keepers run in this process on a registry of real panes.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace server = lorv_core::server;
namespace machine = lorv_core::layout::machine;
namespace log = lorv_core::base::log;

// Each test gets its own configuration directory and registry. The keepers' functions are called
// directly, one pass at a time, so the tests decide when a pass happens and what state it
// receives.
class Keepers : public ::testing::Test {
protected:
    void TearDown() override {
        registry->drain_and_kill();
        // The published store and the log sink are shared by the whole process, so a later test
        // would inherit them if they were not reset here.
        machine::publish_observations(nullptr);
        log::install({}, log::Level::Error);
    }
    // A pane that printed `marker` and keeps running.
    server::PanePtr spawn(std::uint64_t id, const std::string& marker) {
        auto pane = lorv_core::server::pane::DaemonPane::spawn(
            id, std::nullopt, {80, 24, 0, 0},
            lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "echo " + marker + "; sleep 600"}, false},
            std::nullopt, std::nullopt, std::nullopt, false, server::reaper(registry, id));
        EXPECT_TRUE(pane.has_value());
        registry->insert(*pane);
        // Output reaches the scrollback some time after the spawn, so the snapshot is polled.
        // Segments are joined before the search because the marker may be split between two. After
        // 20 s the pane is returned anyway and the caller's own checks decide.
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto snap = (*pane)->scrollback_snapshot();
            std::string all;
            for (const auto& s : snap.segments) all.append(s.bytes.begin(), s.bytes.end());
            if (all.find(marker) != std::string::npos) break;
            std::this_thread::sleep_for(20ms);
        }
        return *pane;
    }
    // Publishes a layout store whose one tab holds pane `id`.
    void publish_tree_naming(std::uint64_t id) {
        // The tab only names the id; no such pane has to run, which the snapshot test uses with id
        // 99.
        auto store = machine::MachineStore::open(dir.path() / "machine.json");
        auto ws = store->workspace_create(std::nullopt, "w", std::nullopt);
        ASSERT_TRUE(ws.has_value());
        ASSERT_TRUE(store->tab_create(ws->id, std::nullopt, machine::PaneSeed{.pane = id}, std::nullopt, std::nullopt)
                        .has_value());
        machine::publish_observations(store);
    }
    fs::path file(std::uint64_t id) const { return dir.path() / "scrollback" / fmt::format("{}.bin", id); }

    lorv_testing::TempDir dir;
    // Declared after dir because it reads its path: members are initialised in the order of
    // declaration.
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().string()};
    server::RegistryPtr registry = std::make_shared<server::Registry>();
};

TEST_F(Keepers, SnapshotPassSavesChangedPanesOnlyAndSweepsStaleFiles) {
    auto pane = spawn(3, "keep-me");
    fs::create_directories(dir.path() / "scrollback");
    lorv_testing::write_file(file(99), "stale");

    // Carries what was saved from one pass to the next. Passing the same map again is what lets
    // the second pass skip pane 3.
    std::unordered_map<std::uint64_t, std::uint64_t> saved;
    server::snapshot_pass(*registry, saved);
    ASSERT_TRUE(fs::exists(file(3)));
    EXPECT_NE(lorv_testing::read_file(file(3)).find("keep-me"), std::string::npos);
    EXPECT_FALSE(fs::exists(file(99)));

    // Without new output the pane is not written again.
    fs::remove(file(3));
    server::snapshot_pass(*registry, saved);
    // The file was deleted by hand, so it would be back if the pass had written the pane.
    EXPECT_FALSE(fs::exists(file(3)));

    // A pane the layout tree still names keeps its file.
    publish_tree_naming(99);
    // Neither 99 nor 98 is a running pane, so only the tree can keep a file: 99 is named there and
    // stays, 98 is swept.
    lorv_testing::write_file(file(99), "named");
    lorv_testing::write_file(file(98), "unnamed");
    server::snapshot_pass(*registry, saved);
    EXPECT_TRUE(fs::exists(file(99)));
    EXPECT_FALSE(fs::exists(file(98)));
}

TEST_F(Keepers, AFailedSaveIsWrittenAgainAtTheNextPass) {
    spawn(4, "retry-me");
    // A directory in the place of the staging file makes the write fail, as a
    // full disk or a lack of descriptors would.
    auto staging = dir.path() / "scrollback" / fmt::format("4.{}.tmp", ::getpid());
    fs::create_directories(staging);
    // The blocker keeps the directory from being empty, so it cannot simply be removed or replaced
    // by a rename.
    lorv_testing::write_file(staging / "blocker", "x");

    // Shared by both passes: a failed save must not be recorded here as done, or the second pass
    // would take the pane for unchanged and skip it.
    std::unordered_map<std::uint64_t, std::uint64_t> saved;
    server::snapshot_pass(*registry, saved);
    EXPECT_FALSE(fs::exists(file(4)));

    // The pane printed nothing since, yet the next pass writes it.
    fs::remove_all(staging);
    server::snapshot_pass(*registry, saved);
    ASSERT_TRUE(fs::exists(file(4)));
    EXPECT_NE(lorv_testing::read_file(file(4)).find("retry-me"), std::string::npos);
}

TEST_F(Keepers, OrphanSweepReportsOnlyAtTheSecondPass) {
    std::vector<std::string> lines;
    // Log lines may come from other threads than the test's, so the sink and the counting both
    // take this lock.
    std::mutex mu;
    log::install(
        [&](log::Level, std::string_view, std::string_view msg) {
            std::lock_guard lock(mu);
            lines.emplace_back(msg);
        },
        log::Level::Info);
    publish_tree_naming(1);
    spawn(1, "named");
    spawn(2, "orphan");

    // With an empty earlier result, pane 2 is only noted and returned. A pane thus has until the
    // next pass to be named by a tree.
    auto first = server::orphan_pass(*registry, {});
    EXPECT_EQ(first, std::vector<std::uint64_t>{2});
    auto reported = [&] {
        std::lock_guard lock(mu);
        return std::ranges::count_if(lines, [](const std::string& l) {
            return l.starts_with("pane 2 is running but no workspace tree references it");
        });
    };
    EXPECT_EQ(reported(), 0);
    // Feeding the first result back makes pane 2 an orphan twice in a row, which is what triggers
    // the report.
    auto second = server::orphan_pass(*registry, first);
    EXPECT_EQ(second, first);
    EXPECT_EQ(reported(), 1);
    // The sweep only reports; the orphan keeps running.
    EXPECT_EQ(registry->pane_count(), 2u);
}

TEST_F(Keepers, KillPaneForgetsScrollbackEvenOfUnknownIds) {
    fs::create_directories(dir.path() / "scrollback");
    lorv_testing::write_file(file(5), "x");
    // No pane 5 is registered, yet its saved file is removed.
    server::kill_pane(*registry, 5);
    EXPECT_FALSE(fs::exists(file(5)));

    auto pane = spawn(6, "six");
    // The next id only moves up: 10 is accepted, 4 is then refused as lower, and take_id hands out
    // 10.
    EXPECT_TRUE(registry->raise_next_id(10));
    EXPECT_FALSE(registry->raise_next_id(4));
    EXPECT_EQ(registry->take_id(), 10u);
    server::kill_pane(*registry, 6);
    EXPECT_EQ(registry->get(6), nullptr);
    EXPECT_TRUE(registry->list().empty());
}

}  // namespace
