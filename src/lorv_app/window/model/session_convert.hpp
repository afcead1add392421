#pragma once
// Turning a tab's pane tree into session records and back. Restoring a
// leaf starts its pane again, attached to the server pane it recorded when
// that pane may still be alive; the caller supplies how a leaf is started.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_app::window::model {

using lorv_core::config::session::WorkspaceId;

// Server pane id -> the owner the server reports, for the live panes only.
using LivePanes = std::map<std::uint64_t, std::optional<std::string>>;

// The local server's live panes; empty for any other route (reattaching
// remote panes is not decided here), none when the list could not be had.
// Blocks for at most a second.
std::optional<LivePanes> alive_panes_on(const lorv_app::terminal::link::PaneRoute& route);

// The pane a recorded leaf should attach to: none for a remote workspace,
// a leaf without a pane id, or a pane the server says belongs to another
// workspace; otherwise the recorded id, live or not (the attach decides).
std::optional<std::uint64_t> attach_decision(bool remote, const SessionPane::Leaf& record,
                                             const std::optional<LivePanes>& live, const WorkspaceId& workspace);

// Starts one leaf; none when it could not be started.
using StartLeaf = std::function<std::optional<pane_tree::PaneSlot>(const SessionPane::Leaf& record,
                                                                   std::optional<std::uint64_t> attach)>;

// The tree a record describes, first subtrees first; a split one of whose
// sides could not start is replaced by the other side.
std::optional<pane_tree::Pane> session_to_pane(const SessionPane& record, const StartLeaf& start);

// The records of a tab's tree as they stand now.
SessionPane pane_to_session(const pane_tree::Pane& pane, lorv::ui::App& app);

}  // namespace lorv_app::window::model
