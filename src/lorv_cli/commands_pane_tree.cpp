// The pane group's verbs on the layout tree: listing the panes of the tabs
// (or every pane the server runs) and closing panes.

#include <fmt/format.h>

#include <algorithm>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/resolve.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::layout::machine::Workspace;
namespace req = lorv_core::wire::control::req;

// Lists and closes panes by comparing two views: the layout tree, which says which tab holds a
// pane, and the server's list of what is running. Both verbs fetch the layout first, and holder_of
// ties a pane id to its workspace; a running pane with no holder is an orphan. The plain listing
// walks the tree, while the full listing and the orphan clean-up walk the server's list. Closing a
// held pane edits the layout and then hangs up what was removed, whereas a pane outside the layout
// is killed directly.
Outcome pane_ls(const OptText& given, bool all, Backend& backend) {
    auto m = LORV_TRY(fetch_machine(backend));
    // In this mode a given workspace is neither parsed nor used as a filter.
    if (all) {
        auto running = LORV_TRY(backend.list_panes());
        std::vector<output::Row> rows;
        Json panes = Json::array();
        std::size_t orphans = 0;
        for (const auto& p : running) {
            const Workspace* holder = holder_of(m, p.pane_id);
            if (!holder) ++orphans;
            std::string owner = "-";
            // The column is filled only when the owner says something the holder does not: the
            // pane has no holder, or another workspace owns it. The table shows the first 8
            // characters, and the JSON keeps the full value.
            if (p.owner && !(holder && *p.owner == holder->id.to_string())) owner = p.owner->substr(0, 8);
            std::optional<std::string> cwd;
            // The path is decoded leniently, so a directory name that is not valid UTF-8 can still
            // be shown and put in JSON.
            if (p.cwd) cwd = lorv_core::base::text::lossy(*p.cwd);
            rows.push_back({fmt::format("%{}", p.pane_id), holder ? resolve::short_id(holder->id) : "-", owner,
                            cwd.value_or("-"), p.alive ? "yes" : "no"});
            Json o = Json::object();
            o["pane"] = p.pane_id;
            o["workspace"] = holder ? Json(holder->id.to_string()) : Json(nullptr);
            o["orphan"] = holder == nullptr;
            o["owner"] = text_or_null(p.owner);
            o["title"] = p.title;
            o["cwd"] = text_or_null(cwd);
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
    // These pointers refer to entries of m.workspaces, so m must stay alive and unchanged until
    // the rows are built.
    std::vector<const Workspace*> covered;
    // Without an argument every workspace is listed; the environment's workspace is not consulted.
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
                // The tree may name a pane that has no record. The pointer then stays null and the
                // pane is still listed, with "?" in the table and null for "live" in the JSON,
                // which differs from a known pane that is not live.
                const lorv_core::layout::machine::PaneRecord* rec = nullptr;
                for (const auto& r : m.panes)
                    if (r.id == id) {
                        rec = &r;
                        break;
                    }
                // The ordinal is looked up among all workspaces, not just those covered, so a tab
                // shows the same @number when one workspace is listed as when all are. A tab that
                // is not found shows as @0.
                auto n = resolve::ordinal_of(m.workspaces, t.id).value_or(0);
                rows.push_back({fmt::format("%{}", id), ws->name.value_or(resolve::short_id(ws->id)),
                                fmt::format("@{}", n), rec && rec->cwd ? *rec->cwd : "-",
                                rec ? (rec->live ? "yes" : "no") : "?"});
                Json o = Json::object();
                o["pane"] = id;
                o["workspace"] = ws->id.to_string();
                o["tab"] = t.id.to_string();
                o["cwd"] = rec ? text_or_null(rec->cwd) : Json(nullptr);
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
    // Named targets are ignored when orphans are asked for.
    if (orphans) {
        auto running = LORV_TRY(backend.list_panes());
        for (const auto& p : running)
            if (!holder_of(m, p.pane_id)) ids.push_back(p.pane_id);
        // Finding nothing to clean up is a success with an empty "closed" list, not an error.
        if (ids.empty()) {
            Json j = Json::object();
            j["closed"] = Json::array();
            return report("no orphan panes\n", std::move(j));
        }
    } else if (targets.empty()) {
        ids.push_back(LORV_TRY(address::pane_from_env(context)));
    } else {
        // All addresses are parsed before the first close, so one malformed target means nothing
        // is closed.
        for (const auto& t : targets) ids.push_back(LORV_TRY(address::parse_pane(t)));
    }
    std::vector<std::uint64_t> closed;
    std::vector<std::string> failed;
    // This list is fetched at most once, and only when a pane outside the layout turns up, so
    // closing held panes costs no extra request.
    std::optional<std::vector<lorv_core::wire::protocol::PaneInfo>> running;
    for (auto id : ids) {
        Result<void> step;
        if (const Workspace* holder = holder_of(m, id)) {
            // The reply to PaneClose is handed to hang_up_removed_panes, so the layout changes
            // first and the hang-up follows. An error from either step counts as a failure for
            // this pane.
            auto r = backend.control(req::PaneClose{holder->id, id});
            step = r ? hang_up_removed_panes("PaneClose", *r, backend) : Result<void>(std::unexpected(r.error()));
        } else {
            if (!running) running = LORV_TRY(backend.list_panes());
            // The check gives an id that is neither held nor running a plain "no such pane" error,
            // without sending a kill.
            bool runs = std::any_of(running->begin(), running->end(), [&](const auto& p) { return p.pane_id == id; });
            step = runs ? backend.kill_pane(id) : Result<void>(fail(ErrorKind::NotFound, "no such pane"));
        }
        // A pane that could not be closed is noted and the loop goes on, so one failure does not
        // keep the later panes open.
        if (step)
            closed.push_back(id);
        else
            failed.push_back(fmt::format("%{}", id) + ": " + step.error().to_string());
    }
    Json j = Json::object();
    j["closed"] = closed;
    if (failed.empty()) {
        std::string text;
        // Closing exactly one pane prints nothing. Closing two prints a line such as "closed 2
        // panes: %3 %7".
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
    // A partial failure is returned as a report with exit code 1 rather than as an error, so the
    // JSON can still say which panes closed and which did not.
    j["failed"] = failed;
    Verdict v = report({}, std::move(j));
    v.exit = 1;
    return v;
}

}  // namespace lorv_cli::commands
