#pragma once
// The one place where the interface's record of workspaces (views.json)
// changes while it runs: which window shows which workspace, remote
// workspaces mapped to local records, and remote machines' workspace lists
// mirrored into closed records. Every change is saved at once. Interface
// thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::workspaces {

using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;
using lorv_core::config::session::WorkspaceId;

// One workspace of a remote machine's list, in that machine's order.
struct RemoteWorkspace {
    std::string name;
    WorkspaceId id;
    std::uint64_t last_active = 0;
};

// The name and subject the machine mirror shows for a record's workspace.
struct DisplayHint {
    std::string name;
    std::optional<std::string> subject;
};
// The machine mirror's answer for a record; none until remote workspaces
// install one.
using DisplayHintSource = std::function<std::optional<DisplayHint>(lorv::ui::App&, const WindowView&)>;

class WorkspaceStore {
public:
    // Installs the store with what views.json held (or nothing).
    static void install(lorv::ui::App& app, std::optional<WindowViews> loaded);
    static void set_display_hints(lorv::ui::App& app, DisplayHintSource source);

    // The records to look at, or null without a store. Reading announces
    // nothing: a window that reads them while it draws is not drawn again.
    static const WindowViews* read(lorv::ui::App& app);
    // The records to edit, or null without a store; observers of the store
    // (every window among them) run after the current update.
    static WindowViews* try_store(lorv::ui::App& app);

    static WorkspaceId claim(lorv::ui::App& app, std::optional<WorkspaceId> id);
    static WorkspaceId claim_remote(lorv::ui::App& app, RemoteRef ref);
    static void sync_remote(lorv::ui::App& app, const RemoteTarget& target, const std::vector<RemoteWorkspace>& list);
    static void close_window(lorv::ui::App& app, const WorkspaceId& id);
    static void remove(lorv::ui::App& app, const WorkspaceId& id);

    // 0 for this computer and for an unknown id.
    static std::uint64_t host_of(lorv::ui::App& app, const WorkspaceId& id);
    static std::optional<RemoteRef> remote_ref(lorv::ui::App& app, const WorkspaceId& id);

    WindowViews views;
    DisplayHintSource display_hint;
};

}  // namespace lorv_app::workspaces
