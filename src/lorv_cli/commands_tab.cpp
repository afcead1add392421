// The tab group: listing a workspace's tabs, and making, closing, renaming
// and moving tabs.

#include <fmt/format.h>

#include <algorithm>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/reach.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::layout::machine::Workspace;
namespace req = lorv_core::wire::control::req;

namespace {

// Lists a workspace's tabs and makes, closes, renames and moves tabs through control requests.
// Closing, renaming and moving share find_tab, which resolves the user's text against a freshly
// fetched layout into the workspace and tab ids the requests need. Making a tab takes two steps,
// since a tab is built around a pane that already exists: a shell is spawned or a running pane is
// adopted, and then create_tab places it. A workspace given by its full id takes a shorter route
// that never fetches the layout.
Result<std::pair<WorkspaceId, lorv_core::layout::machine::TabId>> find_tab(Backend& backend, const std::string& text) {
    auto address = LORV_TRY(address::parse_tab(text));
    auto machine = LORV_TRY(fetch_machine(backend));
    return resolve::tab(machine.workspaces, address);
}

}  // namespace

Outcome tab_ls(const OptText& given, const address::Context& context, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_ws(given, context, m.workspaces));
    const Workspace* ws = LORV_TRY(resolve::workspace(m.workspaces, id));
    auto views = lorv_core::layout::tab_view::tab_views_of(ws->tabs, m.panes);
    std::vector<output::Row> rows;
    Json tabs = Json::array();
    // Tabs and views are read by the same index, so the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < ws->tabs.size() && i < views.size(); ++i) {
        const auto& t = ws->tabs[i];
        // The ordinal is counted over all workspaces, as in the @number the other tab verbs
        // accept. If it is missing, the table shows @0 and the JSON null.
        auto n = resolve::ordinal_of(m.workspaces, t.id);
        std::string label = output::tab_label(views[i]);
        auto panes = t.root.pane_ids();
        // The table shortens the group to its last path part, while the JSON keeps the whole
        // value.
        rows.push_back({fmt::format("@{}", n.value_or(0)), label,
                        t.sidebar_group ? output::path_leaf(*t.sidebar_group) : "-", std::to_string(panes.size())});
        Json o = Json::object();
        o["ordinal"] = n ? Json(*n) : Json(nullptr);
        o["id"] = t.id.to_string();
        o["name"] = text_or_null(t.name);
        o["label"] = label;
        o["agent"] = views[i].agent ? Json(std::string(lorv_core::config::cli_agent::label(*views[i].agent))) : Json(nullptr);
        o["group"] = text_or_null(t.sidebar_group);
        o["panes"] = panes;
        tabs.push_back(std::move(o));
    }
    Json j = Json::object();
    j["workspace"] = id.to_string();
    j["tabs"] = std::move(tabs);
    return report(output::table({"TAB", "NAME", "GROUP", "PANES"}, rows), std::move(j));
}

namespace {

// A new shell's tab in a workspace named by its full id: the server checks
// the id, so the tree (as large as the machine's whole layout) is not
// fetched, and a new tab costs the same however many there are.
Outcome tab_new_by_id(const WorkspaceId& ws, const std::optional<std::string>& cwd, Backend& backend) {
    // The shell comes first because create_tab needs its pane id. From here on, a failure leaves a
    // running pane to deal with.
    std::uint64_t pane = LORV_TRY(backend.spawn_shell(ws, cwd));
    auto tab = create_tab(backend, ws, pane, cwd);
    if (!tab) {
        // A lost connection returns before the clean-up, because the kill would have to go through
        // the same backend.
        if (backend::connection_lost(tab.error())) return std::unexpected(std::move(tab.error()));
        (void)backend.kill_pane(pane);  // it would run in no tab
        // The server's NotFound is reworded to name the workspace, since this is the first point
        // at which the id has been checked.
        if (tab.error().kind() == ErrorKind::NotFound)
            return fail(ErrorKind::NotFound, "no workspace with id " + ws.to_string() + " on this machine");
        return std::unexpected(std::move(tab.error()));
    }
    Json j = Json::object();
    j["tab"] = tab->id.to_string();
    j["pane"] = pane;
    // The printed text is the pane's address, not the tab's, so a script can pass it on to verbs
    // such as send. The tab id is in the JSON.
    return report(fmt::format("%{}", pane), std::move(j));
}

}  // namespace

Outcome tab_new(const cli::tab::New& args, const address::Context& context, Backend& backend) {
    std::uint64_t pane = 0;
    // The directory is settled before anything is spawned, so a bad path leaves no shell behind.
    std::optional<std::string> cwd = LORV_TRY(client_path(args.cwd, backend));
    // An explicit workspace wins over the one from the context.
    const std::optional<std::string>& named = args.ws ? args.ws : context.ws;
    // Only a full id takes the short route; other forms of address need the layout to be resolved.
    // Adopting a pane needs the layout too, to check that no tab holds it.
    if (!args.pane && named)
        if (auto parsed = address::parse_workspace(*named); const auto* id = std::get_if<WorkspaceId>(&parsed))
            return tab_new_by_id(*id, cwd, backend);
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId ws;
    if (!args.pane) {
        ws = LORV_TRY(resolve_ws(args.ws, context, m.workspaces));
        pane = LORV_TRY(backend.spawn_shell(ws, cwd));
    } else {
        pane = LORV_TRY(address::parse_pane(*args.pane));
        // A pane can be adopted only if it is running and no tab holds it. The two checks have
        // separate errors, because the remedy differs.
        auto running = LORV_TRY(backend.list_panes());
        auto it = std::find_if(running.begin(), running.end(), [&](const auto& p) { return p.pane_id == pane; });
        std::string n = std::to_string(pane);
        if (it == running.end())
            return fail(ErrorKind::NotFound, "no pane %" + n +
                                                 " is running on this machine — `lorv pane ls --all` lists every pane "
                                                 "the server holds");
        if (const Workspace* holder = holder_of(m, pane))
            return fail(ErrorKind::AlreadyExists,
                        "%" + n + " is already in a tab of workspace " + resolve::short_id(holder->id) +
                            " — `lorv pane split` adds to that tab, and `lorv tab new --pane` is for panes no tab holds");
        // The target is the named workspace or the context's. If there is neither, the pane goes
        // back to the workspace recorded as its owner, provided that one still exists.
        if (args.ws || context.ws) {
            ws = LORV_TRY(resolve_ws(args.ws, context, m.workspaces));
        } else {
            const Workspace* owner = nullptr;
            for (const auto& w : m.workspaces)
                if (it->owner && w.id.to_string() == *it->owner) {
                    owner = &w;
                    break;
                }
            if (!owner)
                return fail(ErrorKind::NotFound, "%" + n +
                                                     " does not name a workspace that still exists — say which one to "
                                                     "re-home it into: `lorv tab new <workspace> --pane %" +
                                                     n + "`");
            ws = owner->id;
        }
        // An adopted pane lends the tab its own directory, but only when none was given. An empty
        // one is ignored, leaving cwd unset.
        if (!cwd && it->cwd && !it->cwd->empty()) cwd = lorv_core::base::text::lossy(*it->cwd);
    }
    auto tab = LORV_TRY(create_tab(backend, ws, pane, cwd));
    Json j = Json::object();
    j["tab"] = tab.id.to_string();
    j["pane"] = pane;
    return report(fmt::format("%{}", pane), std::move(j));
}

Outcome tab_close(const std::string& text, Backend& backend) {
    auto [ws, tab] = LORV_TRY(find_tab(backend, text));
    auto r = LORV_TRY(backend.control(req::TabClose{ws, tab}));
    // The tab leaves the layout first; the reply then tells this call which panes went with it. An
    // error here is returned although the tab is already gone from the layout.
    LORV_TRY_VOID(hang_up_removed_panes("TabClose", r, backend));
    Json j = Json::object();
    j["closed"] = tab.to_string();
    return report({}, std::move(j));
}

Outcome tab_rename(const std::string& text, const std::string& name, Backend& backend) {
    auto [ws, tab] = LORV_TRY(find_tab(backend, text));
    // The reply's content is not used; only a failed request matters.
    LORV_TRY(backend.control(req::TabRename{ws, tab, name}));
    Json j = Json::object();
    j["tab"] = tab.to_string();
    j["name"] = name;
    return report({}, std::move(j));
}

Outcome tab_move(const std::string& text, std::uint64_t index, Backend& backend) {
    auto [ws, tab] = LORV_TRY(find_tab(backend, text));
    // The index is passed on as given, with no range check on this side.
    LORV_TRY(backend.control(req::TabMove{ws, tab, index}));
    Json j = Json::object();
    j["tab"] = tab.to_string();
    j["to"] = index;
    return report({}, std::move(j));
}

}  // namespace lorv_cli::commands
