#pragma once
// Tab and workspace addresses resolved against the machine's layout tree,
// and the machine-wide numbering of tabs that `lorv ls` shows.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_cli/address.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_cli::resolve {

using lorv_core::base::Result;
using lorv_core::layout::machine::TabId;
using lorv_core::layout::machine::Workspace;
using lorv_core::layout::machine::WorkspaceId;

struct TabEntry {
    WorkspaceId workspace{};
    TabId tab{};
    std::uint64_t ordinal = 0;
};

// Workspaces in tree order, tabs in order within each, numbered from 1.
std::vector<TabEntry> numbering(const std::vector<Workspace>& workspaces);
std::optional<std::uint64_t> ordinal_of(const std::vector<Workspace>& workspaces, const TabId& tab);
Result<std::pair<WorkspaceId, TabId>> tab(const std::vector<Workspace>& workspaces, const address::TabAddress& address);
Result<const Workspace*> workspace(const std::vector<Workspace>& workspaces, const address::WorkspaceAddress& address);

// The first eight characters of the id's lower-case hyphenated text.
std::string short_id(const WorkspaceId& id);

}  // namespace lorv_cli::resolve
