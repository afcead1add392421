#pragma once
// The tabs of a workspace on another machine that its window switched away
// from, kept with their panes' links for a while: coming back within that
// time shows them as they were, the focus where it was, instead of opening
// every pane's route again and focusing the first pane.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "lorv_app/window/model/tab.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::window::model {

using lorv_core::config::session::WorkspaceId;

struct ParkedTabs {
    static constexpr std::chrono::seconds kKeep{60};

    struct Entry {
        std::vector<Tab> tabs;
        std::size_t active = 0;
        std::uint64_t generation = 0;
    };
    std::map<WorkspaceId, Entry> parked;
    std::uint64_t next_generation = 1;
    // How long parked tabs keep their links; shorter only in tests, whose
    // clock would otherwise have to run a minute past the supervisor.
    std::chrono::milliseconds keep = kKeep;

    // Keeps the tabs for `keep`; an earlier parking of the workspace goes.
    static void park(lorv::ui::App& app, const WorkspaceId& workspace, std::vector<Tab> tabs, std::size_t active);
    // The tabs parked for the workspace, taken out; none once they expired.
    static std::optional<Entry> take(lorv::ui::App& app, const WorkspaceId& workspace);
    // How many workspaces have tabs parked (tests).
    static std::size_t count(lorv::ui::App& app);
    // Sets how long the tabs parked from now on are kept.
    static void keep_for(lorv::ui::App& app, std::chrono::milliseconds keep);
};

}  // namespace lorv_app::window::model
