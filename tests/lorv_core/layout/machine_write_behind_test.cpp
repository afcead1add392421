// Edits written behind them: they return before machine.json is touched,
// a burst is written once, a failed write is kept and retried, and turning
// the window off or letting the store go writes everything pending.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_test_support.hpp"

using namespace machine_testing;
using namespace std::chrono_literals;
using lorv_testing::read_file;

namespace {

// Long enough that the flusher never fires on its own during a test.
constexpr auto kNever = std::chrono::milliseconds(std::chrono::hours(1));

class WriteBehindStore : public StoreTest {
protected:
    std::size_t tabs_on_disk(const WorkspaceId& ws) const {
        auto m = parse_machine(read_file(file));
        if (!m) return 0;
        for (const auto& w : m->workspaces)
            if (w.id == ws) return w.tabs.size();
        return 0;
    }
};

TEST_F(WriteBehindStore, EditsReturnBeforeTheWriteAndOneFlushWritesTheBurst) {
    WorkspaceId ws = new_workspace();  // written at once: the window is off by default
    store->set_write_window(kNever);
    const std::string before = read_file(file);
    for (PaneId p = 1; p <= 5; ++p)
        ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = p}, std::nullopt, std::nullopt));
    EXPECT_EQ(read_file(file), before);
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(store->workspace(ws)->tabs.size(), 5u);
    EXPECT_EQ(heard().size(), 10u);  // the subscribers hear each change at once

    store->flush();
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(tabs_on_disk(ws), 5u);
}

TEST_F(WriteBehindStore, TheFlusherWritesABurstWithinTheWindow) {
    WorkspaceId ws = new_workspace();
    store->set_write_window(50ms);
    for (PaneId p = 1; p <= 5; ++p)
        ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = p}, std::nullopt, std::nullopt));
    // Waits for the write; the deadline is a safety net for a loaded machine.
    for (int i = 0; i < 500 && tabs_on_disk(ws) != 5u; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(tabs_on_disk(ws), 5u);
    EXPECT_FALSE(store->dirty());
}

TEST_F(WriteBehindStore, AFailedWriteKeepsTheEditAndIsRetried) {
    WorkspaceId ws = new_workspace("before");
    store->set_write_window(kNever);
    block_writes();
    ASSERT_TRUE(store->workspace_rename(ws, "after", std::nullopt));
    EXPECT_EQ(store->workspace(ws)->name, "after");
    EXPECT_EQ(heard().size(), 1u);
    {
        lorv_testing::LogCapture logs;
        store->flush();
        const std::string warned = "lorv_core::layout | could not write " + file.string() + ": ";
        auto lines = logs.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(warned); }), 1);
    }
    EXPECT_TRUE(store->dirty());
    // Kept for whoever asks (status, doctor, the windows) until a write lands.
    ASSERT_TRUE(store->write_failure());
    EXPECT_FALSE(store->write_failure()->empty());

    unblock_writes();
    store->flush();
    EXPECT_FALSE(store->dirty());
    EXPECT_FALSE(store->write_failure());
    EXPECT_EQ(parse_machine(read_file(file))->workspaces.at(0).name, "after");
}

TEST_F(WriteBehindStore, TurningTheWindowOffWritesTheNextEditWithEverythingBefore) {
    WorkspaceId ws = new_workspace();
    store->set_write_window(kNever);
    ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = 1}, std::nullopt, std::nullopt));
    EXPECT_EQ(tabs_on_disk(ws), 0u);
    store->set_write_window(0ms);
    ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = 2}, std::nullopt, std::nullopt));
    EXPECT_EQ(tabs_on_disk(ws), 2u);
    // Writing at once again, a failed write is the edit's error once more.
    block_writes();
    EXPECT_FALSE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = 3}, std::nullopt, std::nullopt));
    EXPECT_EQ(store->workspace(ws)->tabs.size(), 2u);
}

// What a shutdown and a hand-off do: once the window is off and the flush
// has returned, machine.json holds every edit, also while the flusher was
// in the middle of a write of its own.
TEST_F(WriteBehindStore, AFinalFlushWaitsForTheWriteUnderWay) {
    WorkspaceId ws = new_workspace();
    for (int round = 0; round < 40; ++round) {
        store->set_write_window(1ms);
        std::thread editor([&] {
            for (PaneId p = 1; p <= 25; ++p)
                ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = PaneId(round * 100 + p)}, std::nullopt,
                                              std::nullopt));
        });
        editor.join();
        store->set_write_window(0ms);
        store->flush();
        ASSERT_EQ(tabs_on_disk(ws), store->workspace(ws)->tabs.size()) << "round " << round;
    }
}

TEST_F(WriteBehindStore, AStoreLetGoWritesWhatWasPending) {
    const auto path = dir / "alone" / "machine.json";
    auto alone = MachineStore::open(path);
    alone->set_write_window(kNever);
    ASSERT_TRUE(alone->workspace_create(std::nullopt, "pending", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(path));
    alone.reset();
    auto back = parse_machine(read_file(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->workspaces.at(0).name, "pending");
}

}  // namespace
