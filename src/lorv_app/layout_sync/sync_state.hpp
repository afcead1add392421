#pragma once
// What the interface knows, per workspace, of its exchange with the
// workspace's machine: its copy of the workspace's part of the machine's
// layout tree (the mirror), the tree operations decided and not yet sent,
// and the flags that order pulls, pushes and retries. Interface thread only;
// background work carries copies and writes back through the interface
// thread, where a moved `generation` makes it drop its result.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/wire/control_requests.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::layout_sync {

namespace machine = lorv_core::layout::machine;
namespace control = lorv_core::wire::control;
using lorv::ui::App;
using lorv_core::client::control::ControlClient;
using lorv_core::config::HostId;
using machine::PaneId;
using machine::TabId;
using machine::WorkspaceId;

inline constexpr std::string_view kLog = "lorv_app::layout_sync";

// The interface's copy of a workspace's tabs on its machine.
struct WsMirror {
    std::vector<machine::Tab> tabs;
    std::optional<TabId> active_tab;
    bool operator==(const WsMirror&) const = default;

    machine::Tab* find(const TabId& id);
    std::optional<std::size_t> index_of(const TabId& id) const;
    // After the tab at `removed_at` left: the active tab stays when it is
    // still there, else the tab now at that place (or the last), else none.
    void fix_active(std::size_t removed_at);
};

// An open request made while the workspace's layout was still pending.
struct ParkedOpen {
    struct Open {
        std::filesystem::path path;
    };
    struct Run {
        std::filesystem::path path;
        std::string command;
    };
    std::variant<Open, Run> request;
};

// How a pulled workspace came to be on its machine.
enum class Arrival : std::uint8_t { Found,
                                    Created };

struct ChosenName {
    std::string name;
    WorkspaceId for_tree;  // the tree workspace id it was chosen for
};

struct WsState {
    std::deque<control::ControlRequest> unsent;
    std::optional<WsMirror> mirror;
    bool finish_after_pull = false;
    bool pulling = false;
    std::vector<TabId> screen_at_pull;
    std::vector<TabId> held;
    std::vector<ParkedOpen> parked;
    std::optional<ChosenName> chosen_name;
    std::uint64_t generation = 0;
    std::uint32_t attempts = 0;
    bool in_flight = false;
    bool informed = false;
    bool empty_notice_shown = false;
    std::optional<bool> rehydration_owed;

    // Drops the mirror with the two pull flags set as given.
    void drop_mirror(bool finish, bool pull) {
        mirror.reset();
        finish_after_pull = finish;
        pulling = pull;
    }
    // Stores a pulled mirror; the pull flags go with the absence they described.
    void store_mirror(WsMirror m) {
        mirror = std::move(m);
        finish_after_pull = false;
        pulling = false;
    }
    void bump_attempts() {
        if (attempts != UINT32_MAX) ++attempts;
    }
};

// The application-wide map of records.
struct TreeSync {
    std::unordered_map<WorkspaceId, WsState> workspaces;
};

// The record, created with defaults when missing (creating the map too).
WsState& get_or_insert(App& app, const WorkspaceId& ws);
// The record when it exists.
WsState* find_state(App& app, const WorkspaceId& ws);

bool layout_is_pending(App& app, const WorkspaceId& ws);
void mark_window_informed(App& app, const WorkspaceId& ws);
std::vector<ParkedOpen>& parked_for(App& app, const WorkspaceId& ws);
// Removes the record with everything in it; never creates the map.
void forget(App& app, const WorkspaceId& ws);

// Whether the machine's tree can be reached.
struct TreeControl {
    enum class Kind : std::uint8_t { Ready,
                                     NoTree,
                                     NoLink } kind = Kind::NoLink;
    std::shared_ptr<ControlClient> client;
};
TreeControl tree_control_for(App& app, HostId host);

// Logs that a single workspace operation could not be sent.
void unsendable(const control::ControlRequest& op, std::string_view reason);
inline constexpr std::string_view kNoTreeReason = "this machine's server does not serve the workspace tree";
inline constexpr std::string_view kNoLinkReason = "there is no control link to its machine";

// The machine's whole tree (blocking; background threads only).
lorv_core::base::Result<machine::Machine> machine_get(ControlClient& client);

}  // namespace lorv_app::layout_sync
