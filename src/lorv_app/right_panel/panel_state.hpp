#pragma once
// The right panel's state of one window: the Info tab's query cycle and
// what it last heard, and the Files tab's tree. Held per window in a
// global of the application; interface thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "lorv_app/right_panel/info_query.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_core::git::status {
struct StatusIndex;
}

namespace lorv_app::right_panel {

// What the panel reads of the source-control data, handed in by the
// application: the status index it holds for a repository of a machine.
struct PanelFeeds {
    std::function<std::shared_ptr<const lorv_core::git::status::StatusIndex>(lorv::ui::App&, std::uint64_t host,
                                                                             const std::string& root)>
        status_index;
    // The working tree of a repository of a machine changed (the file
    // tree's watch saw it): its source-control status is out of date.
    std::function<void(lorv::ui::App&, std::uint64_t host, const std::string& root)> invalidate_repo;
};

namespace file_tree {
class FileTreeState;
}

// The blocking question the cycle asks; tests put their own in its place.
using ProcsQuery = std::function<ProcsAnswer(std::shared_ptr<lorv_core::host::Host>, std::uint64_t pane_id)>;

struct InfoState {
    // The pane whose details are shown, and its pane id on its server.
    std::optional<lorv::ui::EntityId> detail_pane;
    std::uint64_t pane_id = 0;
    // The pane's machine when it is another one.
    std::optional<std::uint64_t> host_id;
    std::shared_ptr<lorv_core::host::Host> host;
    std::optional<lorv_core::wire::protocol::PaneProcs> procs;
    bool procs_missing = false;
    std::optional<std::chrono::microseconds> rtt;
    bool has_route = false;
    bool port_access = false;  // this computer reaches the pane's ports
    std::uint64_t generation = 0;
    bool query_in_flight = false;
    std::uint64_t queries = 0;  // asked so far, for the tests
    ProcsQuery query;
    lorv::ui::Task pending;  // the question or the wait before the next
    lorv::ui::ScrollHandle scroll;
};

// The panel's width while and after the user drags its edge: written on
// every step, saved to the configuration when the drag ends.
struct ResizeState {
    std::optional<float> width;
    bool dragging = false;
    // What the last frame reserved beside the panel, and what it showed.
    bool sidebar = false;
    bool document = false;
    float shown = 0;
};

struct PanelState {
    PanelState();
    ~PanelState();
    InfoState info;
    std::unique_ptr<file_tree::FileTreeState> tree;
    ResizeState resize;
};

// The panel state of a window, made on first use.
PanelState& panel_state(lorv::ui::App& app, lorv::ui::WindowId window);
// Forgets a closed window's panel state.
void drop_panel_state(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::right_panel
