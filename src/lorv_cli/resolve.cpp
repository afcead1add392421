#include "lorv_cli/resolve.hpp"

namespace lorv_cli::resolve {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

std::vector<TabEntry> numbering(const std::vector<Workspace>& workspaces) {
    std::vector<TabEntry> rows;
    std::uint64_t n = 0;
    for (const auto& ws : workspaces)
        for (const auto& t : ws.tabs) rows.push_back({ws.id, t.id, ++n});
    return rows;
}

std::optional<std::uint64_t> ordinal_of(const std::vector<Workspace>& workspaces, const TabId& tab) {
    for (const auto& row : numbering(workspaces))
        if (row.tab == tab) return row.ordinal;
    return std::nullopt;
}

Result<std::pair<WorkspaceId, TabId>> tab(const std::vector<Workspace>& workspaces, const address::TabAddress& address) {
    if (auto* ord = std::get_if<address::TabOrdinal>(&address)) {
        for (const auto& row : numbering(workspaces))
            if (row.ordinal == ord->n) return std::pair{row.workspace, row.tab};
        return fail(ErrorKind::NotFound, "no tab @" + std::to_string(ord->n) + " — `lorv ls` shows the @ numbers");
    }
    const auto& id = std::get<address::TabIdText>(address).id;
    for (const auto& ws : workspaces)
        for (const auto& t : ws.tabs)
            if (t.id.to_string() == id) return std::pair{ws.id, t.id};
    return fail(ErrorKind::NotFound, "no tab with id " + id + " on this machine");
}

Result<const Workspace*> workspace(const std::vector<Workspace>& workspaces, const address::WorkspaceAddress& address) {
    if (auto* id = std::get_if<WorkspaceId>(&address)) {
        for (const auto& ws : workspaces)
            if (ws.id == *id) return &ws;
        return fail(ErrorKind::NotFound, "no workspace with id " + id->to_string() + " on this machine");
    }
    const auto& s = std::get<std::string>(address);
    std::vector<const Workspace*> named;
    for (const auto& ws : workspaces)
        if (ws.name && *ws.name == s) named.push_back(&ws);
    if (named.size() == 1) return named.front();
    if (named.size() > 1) {
        std::string ids;
        for (const auto* ws : named) ids += (ids.empty() ? "" : ", ") + short_id(ws->id);
        return fail(ErrorKind::InvalidInput, "'" + s + "' names " + std::to_string(named.size()) +
                                                 " workspaces — address one by id (" + ids + ")");
    }
    std::vector<const Workspace*> prefixed;
    if (s.size() <= 36)
        for (const auto& ws : workspaces)
            if (ws.id.to_string().starts_with(s)) prefixed.push_back(&ws);
    if (prefixed.size() == 1) return prefixed.front();
    if (prefixed.size() > 1)
        return fail(ErrorKind::InvalidInput, "id prefix '" + s + "' matches " + std::to_string(prefixed.size()) +
                                                 " workspaces — use more characters");
    return fail(ErrorKind::NotFound, "no workspace named '" + s + "' — `lorv ls` lists them");
}

std::string short_id(const WorkspaceId& id) { return id.to_string().substr(0, 8); }

}  // namespace lorv_cli::resolve
