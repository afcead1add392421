/*
 * Gives store tests a fixture that opens a store on a fresh path and listens to it from the start.
 * The callback appends to a list under a mutex, and `heard` empties that list, so a test sees the
 * deltas since its last look. The setup helpers drain it too, which keeps their own deltas out of
 * a test's counts.
 */
#pragma once
// A store in a temporary directory with one subscriber that records every
// delta it hears.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lorv_core/base/json.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "testing/support.hpp"

namespace machine_testing {

using namespace lorv_core::layout::machine;

struct Heard {
    std::string workspace;
    LayoutDelta delta;
};

class StoreTest : public ::testing::Test {
protected:
    lorv_testing::TempDir dir;
    std::filesystem::path file = dir / "machine.json";
    std::shared_ptr<MachineStore> store = MachineStore::open(file);

    std::mutex heard_mu;
    std::vector<Heard> heard_list;
    // Declared last so that it is destroyed first: the callback uses the mutex and the list
    // through `this`.
    Subscription listener = store->subscribe([this](const std::string& ws, const LayoutDelta& d) {
        std::lock_guard lock(heard_mu);
        heard_list.push_back({ws, d});
    });

    std::vector<Heard> heard() {
        std::lock_guard lock(heard_mu);
        return std::exchange(heard_list, {});
    }

    WorkspaceId new_workspace(std::optional<std::string> name = std::nullopt) {
        auto ws = store->workspace_create(std::nullopt, std::move(name), std::nullopt);
        EXPECT_TRUE(ws) << ws.error().to_string();
        heard();
        return ws->id;
    }

    TabId new_tab(const WorkspaceId& ws, PaneId pane) {
        auto tab = store->tab_create(ws, std::nullopt, PaneSeed{.pane = pane}, std::nullopt, std::nullopt);
        EXPECT_TRUE(tab) << tab.error().to_string();
        heard();
        return tab->id;
    }

    // machine.json's path turned into a non-empty directory: every write
    // of it fails at the rename, whoever runs the test.
    void block_writes() {
        // The plain file has to go first, since no directory can be created under its name.
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "occupied");
    }
    void unblock_writes() { std::filesystem::remove_all(file); }
};

inline std::string tag_name(const LayoutDelta& d) { return std::string(lorv_core::base::json::tag_of(d)); }

// Throws `std::bad_variant_access` when the delta is of another kind.
template <class D>
const D& as(const Heard& h) {
    return std::get<D>(h.delta);
}

}  // namespace machine_testing
