// The ws group: a workspace's tree, and making, renaming, removing,
// attaching and detaching workspaces.

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

using lorv_core::base::fail;
using lorv_core::layout::machine::Workspace;
namespace req = lorv_core::wire::control::req;
namespace reply = lorv_core::wire::control::reply;

namespace {

// Parses the text as a workspace address, looks it up in the machine's workspaces and hands back
// the id by value, so the caller keeps no pointer into `m`. A text that does not parse or match
// returns its error from here, and the verbs that call this stop before they send their own
// request.
Result<WorkspaceId> resolve_given(const Machine& m, const std::string& text) {
    const Workspace* ws = LORV_TRY(resolve::workspace(m.workspaces, address::parse_workspace(text)));
    return ws->id;
}

}  // namespace

// Takes two requests: the machine supplies the workspaces to resolve against and the panes that
// label the tabs, and the tree reply supplies the layout itself. The JSON is built from the tree
// reply alone.
Outcome ws_tree(const OptText& given, const address::Context& context, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_ws(given, context, m.workspaces));
    auto r = LORV_TRY(backend.control(req::WorkspaceTree{id}));
    auto* tree = std::get_if<reply::WorkspaceTree>(&r);
    if (!tree) return fail(wrong_reply("WorkspaceTree", r));
    // A reference into the reply, so `r` has to stay alive until the report is built.
    const Workspace& ws = *tree->tree;
    std::string text = ws.name.value_or("-") + " (" + resolve::short_id(ws.id) + ")\n";
    auto views = lorv_core::layout::tab_view::tab_views_of(ws.tabs, m.panes);
    for (std::size_t i = 0; i < ws.tabs.size() && i < views.size(); ++i) {
        // Ordinals come from the machine fetched before the tree, so a tab that is not found there
        // is shown as "@0" instead of failing the verb.
        auto n = resolve::ordinal_of(m.workspaces, ws.tabs[i].id).value_or(0);
        if (views[i].label().kind == lorv_core::layout::tab_view::TabLabel::Kind::Untitled)
            text += "  @" + std::to_string(n) + "\n";
        else
            text += "  @" + std::to_string(n) + "  " + output::tab_label(views[i]) + "\n";
        output::render_node(text, ws.tabs[i].root, m, 2);
    }
    return report(std::move(text), lorv_core::base::json::to_value(ws));
}

// The creation is answered with the same reply type as a tree request, which is where the new id
// comes from. The text report is the bare full id.
Outcome ws_new(const OptText& name, Backend& backend) {
    auto r = LORV_TRY(backend.control(req::WorkspaceCreate{name, std::nullopt}));
    auto* created = std::get_if<reply::WorkspaceTree>(&r);
    if (!created) return fail(wrong_reply("WorkspaceCreate", r));
    Json j = Json::object();
    j["id"] = created->tree->id.to_string();
    j["name"] = text_or_null(created->tree->name);
    return report(created->tree->id.to_string(), std::move(j));
}

Outcome ws_rename(const std::string& ws, const std::string& name, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    WorkspaceId id = LORV_TRY(resolve_given(m, ws));
    // The content of the reply is not looked at; the JSON below repeats the name that was asked
    // for.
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
    // Works from the reply to the removal, so it has to follow the request; an error here ends the
    // verb without a report.
    LORV_TRY_VOID(hang_up_removed_panes("WorkspaceRemove", r, backend));
    Json j = Json::object();
    j["removed"] = id.to_string();
    return report({}, std::move(j));
}

Outcome ws_attach(const address::WorkspaceAddress& ws, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    const Workspace* found = LORV_TRY(resolve::workspace(m.workspaces, ws));
    // This request takes the id in string form, unlike rename and remove, and the same string goes
    // into the JSON.
    std::string id = found->id.to_string();
    auto r = LORV_TRY(backend.control(req::WorkspaceAttach{id}));
    auto* attached = std::get_if<reply::Attached>(&r);
    if (!attached) return fail(wrong_reply("WorkspaceAttach", r));
    Json j = Json::object();
    j["attached"] = id;
    j["took_over_from"] = text_or_null(attached->took_over_from);
    // A previous holder "desk" gives the text "took over from desk"; without one the text is empty
    // and `emit` prints no line for it.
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

}  // namespace lorv_cli::commands
