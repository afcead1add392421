// The verbs that read and edit the server's layout tree: ls, new, split and
// the ws, tab and pane groups.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/reach.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::layout::machine::Axis;
using lorv_core::layout::machine::PaneSeed;
using lorv_core::layout::machine::Workspace;
namespace control = lorv_core::wire::control;
namespace req = control::req;
namespace reply = control::reply;

namespace {

Json opt(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

std::size_t pane_count(const Workspace& ws) {
    std::vector<std::uint64_t> panes;
    for (const auto& t : ws.tabs) t.root.collect_panes(panes);
    return panes.size();
}

// The first workspace whose tabs hold the pane.
const Workspace* holder_of(const Machine& m, std::uint64_t pane) {
    for (const auto& ws : m.workspaces)
        for (const auto& t : ws.tabs)
            if (t.root.contains(pane)) return &ws;
    return nullptr;
}

// How long a split waits for the window to place a pane it has just started.
constexpr auto kTabArrival = std::chrono::seconds(5);
constexpr auto kTabArrivalStep = std::chrono::milliseconds(100);

// The server runs the pane, live, for a workspace of this machine, and no
// tab holds it yet: its window is about to place it.
bool awaits_its_tab(Backend& backend, const Machine& m, std::uint64_t pane) {
    auto running = backend.list_panes();
    if (!running) return false;
    for (const auto& p : *running) {
        if (p.pane_id != pane || !p.alive || !p.owner) continue;
        return std::any_of(m.workspaces.begin(), m.workspaces.end(),
                           [&](const Workspace& ws) { return ws.id.to_string() == *p.owner; });
    }
    return false;
}

Result<WorkspaceId> resolve_given(const Machine& m, const std::string& text) {
    const Workspace* ws = LORV_TRY(resolve::workspace(m.workspaces, address::parse_workspace(text)));
    return ws->id;
}


Result<std::pair<WorkspaceId, lorv_core::layout::machine::TabId>> find_tab(Backend& backend, const std::string& text) {
    auto address = LORV_TRY(address::parse_tab(text));
    auto machine = LORV_TRY(fetch_machine(backend));
    return resolve::tab(machine.workspaces, address);
}

Result<std::vector<lorv_core::wire::protocol::PaneInfo>> running_panes(Backend& backend) {
    return backend.list_panes();
}

}  // namespace

std::string unsaved_layout_text(const std::string& error) {
    return "NOT SAVED — " + error + "; changes are kept in memory";
}

Error wrong_reply(std::string_view request, const backend::ReplyOk& r) {
    return Error(ErrorKind::InvalidData, "the server answered " + std::string(request) + " with " + control::debug(r));
}

Result<Machine> fetch_machine(Backend& backend) {
    auto r = LORV_TRY(backend.control(req::MachineGet{}));
    if (auto* tree = std::get_if<reply::MachineTree>(&r)) return *tree->tree;
    return fail(wrong_reply("MachineGet", r));
}

Result<bool> pane_is_live(Backend& backend, std::uint64_t pane) {
    auto m = LORV_TRY(fetch_machine(backend));
    return std::any_of(m.panes.begin(), m.panes.end(), [&](const auto& r) { return r.live && r.id == pane; });
}

Result<bool> pane_exists(Backend& backend, std::uint64_t pane) {
    auto m = LORV_TRY(fetch_machine(backend));
    if (holder_of(m, pane) || std::any_of(m.panes.begin(), m.panes.end(), [&](const auto& r) { return r.id == pane; }))
        return true;
    auto running = LORV_TRY(backend.list_panes());
    return std::any_of(running.begin(), running.end(), [&](const auto& p) { return p.pane_id == pane; });
}

Error no_pane(std::uint64_t pane) {
    return Error(ErrorKind::NotFound, "no pane %" + std::to_string(pane) +
                                          " on this machine — `lorv pane ls --all` lists every pane the server runs");
}

Result<void> require_pane(Backend& backend, std::uint64_t pane) {
    if (!LORV_TRY(pane_exists(backend, pane))) return fail(no_pane(pane));
    return {};
}

Error known_pane_or(Backend& backend, std::uint64_t pane, Error failure) {
    // Only an answer of the server can mean that the pane is not there.
    if (backend::connection_lost(failure)) return failure;
    if (auto exists = pane_exists(backend, pane); exists && !*exists) return no_pane(pane);
    return failure;
}

Result<void> hang_up_removed_panes(std::string_view verb, const backend::ReplyOk& r, Backend& backend) {
    const auto* panes = std::get_if<reply::Panes>(&r);
    if (!panes) return fail(wrong_reply(verb, r));
    std::vector<std::string> failures;
    for (auto id : panes->panes)
        if (auto k = backend.kill_pane(id); !k) failures.push_back(fmt::format("%{}", id) + ": " + k.error().to_string());
    if (failures.empty()) return {};
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return fail(ErrorKind::Other, "failed to hang up " + std::to_string(failures.size()) + " pane(s) removed by " +
                                      std::string(verb) + ": " + joined);
}

Result<WorkspaceId> resolve_ws(const OptText& given, const address::Context& context,
                               const std::vector<Workspace>& workspaces) {
    const std::optional<std::string>& text = given ? given : context.ws;
    if (!text) return fail(ErrorKind::NotFound, std::string(address::kNotInShell));
    const Workspace* ws = LORV_TRY(resolve::workspace(workspaces, address::parse_workspace(*text)));
    return ws->id;
}

Result<lorv_core::layout::machine::Tab> create_tab(Backend& backend, const WorkspaceId& workspace, std::uint64_t pane,
                                                   const std::optional<std::string>& cwd) {
    PaneSeed seed;
    seed.pane = pane;
    seed.cwd = cwd;
    // The id is chosen here, so the request may go again when the connection
    // was lost on its way (the server may have made the tab before it went):
    // the server refuses a second tab of that id, and the first one is found
    // in the tree instead.
    const auto id = lorv_core::layout::machine::TabId::new_v4();
    auto r = backend.control(req::TabCreate{workspace, std::nullopt, seed, id});
    if (!r) {
        if (backend::connection_lost(r.error())) return std::unexpected(std::move(r.error()));
        if (auto m = fetch_machine(backend)) {
            if (auto ws = std::find_if(m->workspaces.begin(), m->workspaces.end(),
                                       [&](const Workspace& w) { return w.id == workspace; });
                ws != m->workspaces.end())
                for (const auto& t : ws->tabs)
                    if (t.id == id && t.root.contains(pane)) return t;
        }
        return std::unexpected(std::move(r.error()));
    }
    if (auto* t = std::get_if<reply::TabTree>(&*r)) return *t->tree;
    return fail(wrong_reply("TabCreate", *r));
}

Outcome ls(Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    Json list = Json::array();
    std::vector<output::Row> rows;
    for (const auto& ws : m.workspaces) {
        Json o = Json::object();
        o["id"] = ws.id.to_string();
        o["name"] = opt(ws.name);
        o["tabs"] = ws.tabs.size();
        o["panes"] = pane_count(ws);
        o["attached"] = ws.attachment ? Json(ws.attachment->hostname) : Json(nullptr);
        list.push_back(std::move(o));
        rows.push_back({resolve::short_id(ws.id), ws.name.value_or("-"), std::to_string(ws.tabs.size()),
                        std::to_string(pane_count(ws)), ws.attachment ? ws.attachment->hostname : "-"});
    }
    Json j = Json::object();
    j["workspaces"] = std::move(list);
    std::string text = m.workspaces.empty() ? "no workspaces — `lorv new <path>` starts one\n"
                                            : output::table({"WORKSPACE", "NAME", "TABS", "PANES", "ATTACHED"}, rows);
    return report(std::move(text), std::move(j));
}

Outcome new_workspace(const cli::NewArgs& args, Backend& backend) {
    // A directory that is not there stops the verb before anything is made.
    OptText path = LORV_TRY(client_path(args.path, backend));
    auto r = LORV_TRY(backend.control(req::WorkspaceCreate{std::nullopt, std::nullopt}));
    auto* created = std::get_if<reply::WorkspaceTree>(&r);
    if (!created) return fail(wrong_reply("WorkspaceCreate", r));
    WorkspaceId id = created->tree->id;
    std::uint64_t pane = LORV_TRY(backend.spawn_shell(id, path));
    LORV_TRY(create_tab(backend, id, pane, path));
    bool opened = false;
    if (args.open) {
        auto g = backend.control(req::GuiOpen{std::nullopt, id});
        if (!g) {
            stdio::err_line("lorv: could not ask the GUI to open it (" + g.error().to_string() +
                            "); the workspace was made all the same");
        } else if (auto* b = std::get_if<reply::Bool>(&*g)) {
            opened = b->value;
            if (!opened) stdio::err_line("lorv: no GUI is running on this machine; the workspace was made all the same");
        } else {
            return fail(wrong_reply("GuiOpen", *g));
        }
    }
    Json j = Json::object();
    j["id"] = id.to_string();
    j["pane"] = pane;
    j["opened"] = opened;
    return report(id.to_string(), std::move(j));
}

Outcome split(const cli::SplitArgs& args, const address::Context& context, Backend& backend) {
    std::uint64_t pane = LORV_TRY(target_pane(args.target, context));
    auto m = LORV_TRY(fetch_machine(backend));
    const Workspace* ws = holder_of(m, pane);
    // A window spawns its pane first and sends its tree after, so for a
    // moment the server runs the pane for a workspace none of whose tabs
    // hold it yet. Only the window knows when that ends, so the lookup is
    // asked again (it changes nothing) while it lasts, for a few seconds.
    const auto give_up = std::chrono::steady_clock::now() + kTabArrival;
    while (!ws && awaits_its_tab(backend, m, pane) && std::chrono::steady_clock::now() < give_up) {
        lorv_core::base::sleep_for(kTabArrivalStep);
        m = LORV_TRY(fetch_machine(backend));
        ws = holder_of(m, pane);
    }
    if (!ws)
        return fail(ErrorKind::NotFound,
                    "no pane %" + std::to_string(pane) + " on this machine — `lorv pane ls` lists them");
    std::optional<std::string> cwd;
    for (const auto& rec : m.panes)
        if (rec.id == pane) {
            cwd = rec.cwd;
            break;
        }
    WorkspaceId id = ws->id;
    std::uint64_t fresh = LORV_TRY(backend.spawn_shell(id, cwd));
    PaneSeed seed;
    seed.pane = fresh;
    seed.cwd = cwd;
    req::PaneSplit request{id, pane, args.horizontal ? Axis::Horizontal : Axis::Vertical, args.ratio, seed, false};
    LORV_TRY(backend.control(std::move(request)));
    Json j = Json::object();
    j["pane"] = fresh;
    return report(fmt::format("%{}", fresh), std::move(j));
}

// --- ws -------------------------------------------------------------------------

Outcome ws_tree(const OptText& given, const address::Context& context, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_ws(given, context, m.workspaces));
    auto r = LORV_TRY(backend.control(req::WorkspaceTree{id}));
    auto* tree = std::get_if<reply::WorkspaceTree>(&r);
    if (!tree) return fail(wrong_reply("WorkspaceTree", r));
    const Workspace& ws = *tree->tree;
    std::string text = ws.name.value_or("-") + " (" + resolve::short_id(ws.id) + ")\n";
    auto views = lorv_core::layout::tab_view::tab_views_of(ws.tabs, m.panes);
    for (std::size_t i = 0; i < ws.tabs.size() && i < views.size(); ++i) {
        auto n = resolve::ordinal_of(m.workspaces, ws.tabs[i].id).value_or(0);
        if (views[i].label().kind == lorv_core::layout::tab_view::TabLabel::Kind::Untitled)
            text += "  @" + std::to_string(n) + "\n";
        else
            text += "  @" + std::to_string(n) + "  " + output::tab_label(views[i]) + "\n";
        output::render_node(text, ws.tabs[i].root, m, 2);
    }
    return report(std::move(text), lorv_core::base::json::to_value(ws));
}

Outcome ws_new(const OptText& name, Backend& backend) {
    auto r = LORV_TRY(backend.control(req::WorkspaceCreate{name, std::nullopt}));
    auto* created = std::get_if<reply::WorkspaceTree>(&r);
    if (!created) return fail(wrong_reply("WorkspaceCreate", r));
    Json j = Json::object();
    j["id"] = created->tree->id.to_string();
    j["name"] = opt(created->tree->name);
    return report(created->tree->id.to_string(), std::move(j));
}

Outcome ws_rename(const std::string& ws, const std::string& name, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_given(m, ws));
    LORV_TRY(backend.control(req::WorkspaceRename{id, name}));
    Json j = Json::object();
    j["id"] = id.to_string();
    j["name"] = name;
    return report({}, std::move(j));
}

Outcome ws_rm(const std::string& ws, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_given(m, ws));
    auto r = LORV_TRY(backend.control(req::WorkspaceRemove{id}));
    LORV_TRY_VOID(hang_up_removed_panes("WorkspaceRemove", r, backend));
    Json j = Json::object();
    j["removed"] = id.to_string();
    return report({}, std::move(j));
}

Outcome ws_attach(const address::WorkspaceAddress& ws, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    const Workspace* found = LORV_TRY(resolve::workspace(m.workspaces, ws));
    std::string id = found->id.to_string();
    auto r = LORV_TRY(backend.control(req::WorkspaceAttach{id}));
    auto* attached = std::get_if<reply::Attached>(&r);
    if (!attached) return fail(wrong_reply("WorkspaceAttach", r));
    Json j = Json::object();
    j["attached"] = id;
    j["took_over_from"] = opt(attached->took_over_from);
    return report(attached->took_over_from ? "took over from " + *attached->took_over_from : "", std::move(j));
}

Outcome ws_detach(const std::string& ws, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_given(m, ws));
    LORV_TRY(backend.control(req::WorkspaceDetach{id.to_string()}));
    Json j = Json::object();
    j["detached"] = id.to_string();
    return report({}, std::move(j));
}

// --- tab ------------------------------------------------------------------------

Outcome tab_ls(const OptText& given, const address::Context& context, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_ws(given, context, m.workspaces));
    const Workspace* ws = LORV_TRY(resolve::workspace(m.workspaces, id));
    auto views = lorv_core::layout::tab_view::tab_views_of(ws->tabs, m.panes);
    std::vector<output::Row> rows;
    Json tabs = Json::array();
    for (std::size_t i = 0; i < ws->tabs.size() && i < views.size(); ++i) {
        const auto& t = ws->tabs[i];
        auto n = resolve::ordinal_of(m.workspaces, t.id);
        std::string label = output::tab_label(views[i]);
        auto panes = t.root.pane_ids();
        rows.push_back({fmt::format("@{}", n.value_or(0)), label,
                        t.sidebar_group ? output::path_leaf(*t.sidebar_group) : "-", std::to_string(panes.size())});
        Json o = Json::object();
        o["ordinal"] = n ? Json(*n) : Json(nullptr);
        o["id"] = t.id.to_string();
        o["name"] = opt(t.name);
        o["label"] = label;
        o["agent"] = views[i].agent ? Json(std::string(lorv_core::config::cli_agent::label(*views[i].agent))) : Json(nullptr);
        o["group"] = opt(t.sidebar_group);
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
    std::uint64_t pane = LORV_TRY(backend.spawn_shell(ws, cwd));
    auto tab = create_tab(backend, ws, pane, cwd);
    if (!tab) {
        if (backend::connection_lost(tab.error())) return std::unexpected(std::move(tab.error()));
        (void)backend.kill_pane(pane);  // it would run in no tab
        if (tab.error().kind() == ErrorKind::NotFound)
            return fail(ErrorKind::NotFound, "no workspace with id " + ws.to_string() + " on this machine");
        return std::unexpected(std::move(tab.error()));
    }
    Json j = Json::object();
    j["tab"] = tab->id.to_string();
    j["pane"] = pane;
    return report(fmt::format("%{}", pane), std::move(j));
}

}  // namespace

Outcome tab_new(const cli::tab::New& args, const address::Context& context, Backend& backend) {
    std::uint64_t pane = 0;
    std::optional<std::string> cwd = LORV_TRY(client_path(args.cwd, backend));
    const std::optional<std::string>& named = args.ws ? args.ws : context.ws;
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
        auto running = LORV_TRY(running_panes(backend));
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
    LORV_TRY_VOID(hang_up_removed_panes("TabClose", r, backend));
    Json j = Json::object();
    j["closed"] = tab.to_string();
    return report({}, std::move(j));
}

Outcome tab_rename(const std::string& text, const std::string& name, Backend& backend) {
    auto [ws, tab] = LORV_TRY(find_tab(backend, text));
    LORV_TRY(backend.control(req::TabRename{ws, tab, name}));
    Json j = Json::object();
    j["tab"] = tab.to_string();
    j["name"] = name;
    return report({}, std::move(j));
}

Outcome tab_move(const std::string& text, std::uint64_t index, Backend& backend) {
    auto [ws, tab] = LORV_TRY(find_tab(backend, text));
    LORV_TRY(backend.control(req::TabMove{ws, tab, index}));
    Json j = Json::object();
    j["tab"] = tab.to_string();
    j["to"] = index;
    return report({}, std::move(j));
}

// --- pane -----------------------------------------------------------------------

Outcome pane_ls(const OptText& given, bool all, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    if (all) {
        auto running = LORV_TRY(running_panes(backend));
        std::vector<output::Row> rows;
        Json panes = Json::array();
        std::size_t orphans = 0;
        for (const auto& p : running) {
            const Workspace* holder = holder_of(m, p.pane_id);
            if (!holder) ++orphans;
            std::string owner = "-";
            if (p.owner && !(holder && *p.owner == holder->id.to_string())) owner = p.owner->substr(0, 8);
            std::optional<std::string> cwd;
            if (p.cwd) cwd = lorv_core::base::text::lossy(*p.cwd);
            rows.push_back({fmt::format("%{}", p.pane_id), holder ? resolve::short_id(holder->id) : "-", owner,
                            cwd.value_or("-"), p.alive ? "yes" : "no"});
            Json o = Json::object();
            o["pane"] = p.pane_id;
            o["workspace"] = holder ? Json(holder->id.to_string()) : Json(nullptr);
            o["orphan"] = holder == nullptr;
            o["owner"] = opt(p.owner);
            o["title"] = p.title;
            o["cwd"] = opt(cwd);
            o["live"] = p.alive;
            panes.push_back(std::move(o));
        }
        std::string text;
        if (running.empty()) {
            text = "no panes\n";
        } else {
            text = output::table({"PANE", "WS", "OWNER", "CWD", "LIVE"}, rows);
            if (orphans)
                text += "\n" + std::to_string(orphans) +
                        " pane(s) held by no workspace — `lorv tab new --pane %<id>` puts one back in a tab, `lorv "
                        "pane close %<id>` stops one, `lorv pane close --orphans` stops all of them\n";
        }
        Json j = Json::object();
        j["panes"] = std::move(panes);
        j["orphans"] = orphans;
        return report(std::move(text), std::move(j));
    }
    std::vector<const Workspace*> covered;
    if (given) {
        covered.push_back(LORV_TRY(resolve::workspace(m.workspaces, address::parse_workspace(*given))));
    } else {
        for (const auto& ws : m.workspaces) covered.push_back(&ws);
    }
    std::vector<output::Row> rows;
    Json panes = Json::array();
    for (const auto* ws : covered)
        for (const auto& t : ws->tabs)
            for (auto id : t.root.pane_ids()) {
                const lorv_core::layout::machine::PaneRecord* rec = nullptr;
                for (const auto& r : m.panes)
                    if (r.id == id) {
                        rec = &r;
                        break;
                    }
                auto n = resolve::ordinal_of(m.workspaces, t.id).value_or(0);
                rows.push_back({fmt::format("%{}", id), ws->name.value_or(resolve::short_id(ws->id)),
                                fmt::format("@{}", n), rec && rec->cwd ? *rec->cwd : "-",
                                rec ? (rec->live ? "yes" : "no") : "?"});
                Json o = Json::object();
                o["pane"] = id;
                o["workspace"] = ws->id.to_string();
                o["tab"] = t.id.to_string();
                o["cwd"] = rec ? opt(rec->cwd) : Json(nullptr);
                o["live"] = rec ? Json(rec->live) : Json(nullptr);
                panes.push_back(std::move(o));
            }
    Json j = Json::object();
    j["panes"] = std::move(panes);
    return report(rows.empty() ? "no panes\n" : output::table({"PANE", "WS", "TAB", "CWD", "LIVE"}, rows), std::move(j));
}

Outcome pane_close(const std::vector<std::string>& targets, bool orphans, const address::Context& context,
                   Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    std::vector<std::uint64_t> ids;
    if (orphans) {
        auto running = LORV_TRY(running_panes(backend));
        for (const auto& p : running)
            if (!holder_of(m, p.pane_id)) ids.push_back(p.pane_id);
        if (ids.empty()) {
            Json j = Json::object();
            j["closed"] = Json::array();
            return report("no orphan panes\n", std::move(j));
        }
    } else if (targets.empty()) {
        ids.push_back(LORV_TRY(address::pane_from_env(context)));
    } else {
        for (const auto& t : targets) ids.push_back(LORV_TRY(address::parse_pane(t)));
    }
    std::vector<std::uint64_t> closed;
    std::vector<std::string> failed;
    std::optional<std::vector<lorv_core::wire::protocol::PaneInfo>> running;
    for (auto id : ids) {
        Result<void> step;
        if (const Workspace* holder = holder_of(m, id)) {
            auto r = backend.control(req::PaneClose{holder->id, id});
            step = r ? hang_up_removed_panes("PaneClose", *r, backend) : Result<void>(std::unexpected(r.error()));
        } else {
            if (!running) running = LORV_TRY(running_panes(backend));
            bool runs = std::any_of(running->begin(), running->end(), [&](const auto& p) { return p.pane_id == id; });
            step = runs ? backend.kill_pane(id) : Result<void>(fail(ErrorKind::NotFound, "no such pane"));
        }
        if (step)
            closed.push_back(id);
        else
            failed.push_back(fmt::format("%{}", id) + ": " + step.error().to_string());
    }
    Json j = Json::object();
    j["closed"] = closed;
    if (failed.empty()) {
        std::string text;
        if (closed.size() != 1) {
            text = "closed " + std::to_string(closed.size()) + " panes:";
            for (auto id : closed) text += " %" + std::to_string(id);
            text += "\n";
        }
        return report(std::move(text), std::move(j));
    }
    std::string joined;
    for (const auto& f : failed) joined += (joined.empty() ? "" : "; ") + f;
    stdio::err_line("lorv: closed " + std::to_string(closed.size()) + " pane(s); " + std::to_string(failed.size()) +
                    " could not be closed — " + joined);
    j["failed"] = failed;
    Verdict v = report({}, std::move(j));
    v.exit = 1;
    return v;
}

}  // namespace lorv_cli::commands
