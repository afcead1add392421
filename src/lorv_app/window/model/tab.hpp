#pragma once
// One tab of a window: its split-pane tree and the state that belongs to
// that tab alone (name, sidebar group, focus and zoom memory, broadcast
// switch), and the small queries every tab operation asks of it. What a
// tab's panes run (agents, directories) is read from their views.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_core/config/cli_agent.hpp"

namespace lorv_app::diff {
struct DiffOverlayState;
}

namespace lorv_app::window::model {

using lorv::ui::EntityId;
using pane_tree::Dir;
using pane_tree::Pane;
using pane_tree::PaneSlot;
using TerminalView = lorv_app::terminal::view::TerminalView;

// What a tab's label shows.
struct TabLabelView {
    std::string fallback;  // "lorv" with a terminal title leaf, else empty
    std::optional<std::string> name;
    std::optional<std::string> title;  // the title its pane states
    std::optional<std::string> cwd;
    std::optional<std::string> home;    // what shortens its paths to "~"
    std::optional<std::string> remote;  // the SSH destination its shell is connected to
    TabId id;
    std::size_t pane_count = 0;  // terminal panes; placeholders are not counted
    bool alive = false;
    std::optional<lorv_core::config::cli_agent::AgentStatus> agent_status;
    std::optional<CLIAgent> agent;
};

struct Tab {
    TabId id = TabId::new_v4();
    Pane pane;
    std::optional<std::string> name;
    std::optional<GroupKey> group;
    // Where a directional move from a leaf goes back to (see focus_dir).
    std::map<std::pair<EntityId, Dir>, EntityId> focus_memory;
    std::optional<EntityId> last_focused;
    // The zoomed pane while this tab is not the active one.
    std::optional<lorv::ui::Entity<TerminalView>> zoom;
    std::uint64_t last_active = 0;
    bool broadcast = false;
    std::optional<bool> document_fill;
    // The tab's diff overlay, while one is open; the pane focus goes to
    // its focus handle instead of the panes meanwhile.
    std::shared_ptr<lorv_app::diff::DiffOverlayState> diff;
    std::optional<lorv::ui::FocusHandle> document_focus;

    explicit Tab(Pane tree) : pane(std::move(tree)) {}
    Tab(Tab&&) noexcept = default;
    Tab& operator=(Tab&&) noexcept = default;

    // The leaf that gets the focus when the tab is shown: the remembered
    // one while it is still a leaf, else the first.
    std::optional<PaneSlot> focus_target() const;
    // The terminal whose state titles the tab: the leaf holding the
    // window's focus, else the focus target; none for a placeholder.
    std::optional<lorv::ui::Entity<TerminalView>> title_leaf(lorv::ui::Window* window, lorv::ui::App& app) const;
    TabLabelView label_view(lorv::ui::Window* window, lorv::ui::App& app) const;
    // The leaf holding the window's focus, else the first one.
    std::optional<PaneSlot> focused_or_first_slot(lorv::ui::Window& window, lorv::ui::App& app) const;
    bool holds(EntityId leaf) const { return pane.holds(pane_tree::same_leaf(leaf)); }
};

// Tab indices by recent use: tabs activated at least once first, the most
// recent first; the never-activated ones (stamp 0) after them in tab order.
std::vector<std::size_t> mru_order(const std::vector<std::uint64_t>& stamps);

}  // namespace lorv_app::window::model
