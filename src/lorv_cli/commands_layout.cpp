// The steps the verbs of the server's layout tree share, and the verbs that
// list it and add to it: ls, new and split (the ws, tab and pane groups:
// commands_workspace.cpp, commands_tab.cpp, commands_pane_tree.cpp).

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/reach.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/sleep.hpp"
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

std::size_t pane_count(const Workspace& ws) {
    std::vector<std::uint64_t> panes;
    for (const auto& t : ws.tabs) t.root.collect_panes(panes);
    return panes.size();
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

}  // namespace

Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

const Workspace* holder_of(const Machine& m, std::uint64_t pane) {
    for (const auto& ws : m.workspaces)
        for (const auto& t : ws.tabs)
            if (t.root.contains(pane)) return &ws;
    return nullptr;
}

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
        o["name"] = text_or_null(ws.name);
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

}  // namespace lorv_cli::commands
