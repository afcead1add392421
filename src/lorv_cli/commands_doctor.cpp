// lorv doctor: what this client can tell about the install, the server and
// the agent hooks; never changes anything.

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/config/crash.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_recovery.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

namespace fs = std::filesystem;
using lorv_core::base::fail;
namespace control = lorv_core::wire::control;
namespace hooks = lorv_core::agents::agent_hooks;

namespace {

// The separator is chosen while `out` is still empty or not, so it goes in front of a part and
// never trails: {"a", "b"} gives "a, b", and an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// A layout tree of this computer that had to be recovered: the row that
// says so and its JSON, while the file that was set aside is still there.
std::optional<std::pair<output::Row, Json>> layout_recovery() {
    namespace machine = lorv_core::layout::machine;
    auto dir = machine::data_dir();
    // No data directory, or no recovery on record for machine.json, means no row at all rather
    // than a row saying that all is well.
    if (!dir) return std::nullopt;
    fs::path file = *dir / "machine.json";
    auto r = machine::last_recovery(file);
    if (!r) return std::nullopt;
    std::string text = file.string() + " could not be read; it was set aside as " + r->set_aside + " on " +
                       lorv_core::config::crash::utc_date_time(static_cast<std::int64_t>(r->at)) + " and the layout " +
                       (r->restored_from ? "was restored from " + *r->restored_from
                                         : std::string("started empty (no backup could be read)"));
    return std::pair{output::Row{"layout tree", "RECOVERED — " + text}, lorv_core::base::json::to_value(*r)};
}

}  // namespace

// Table rows and JSON are built side by side. A server that does not answer hello is a finding,
// shown as a row with exit code 1. Once hello has succeeded, a failed Status or Routes request, or
// a reply of the wrong type, ends the verb with that error and none of the rows gathered so far
// are printed.
Outcome doctor(const address::Context& context, Backend& backend) {
    constexpr std::uint32_t kControl = control::CONTROL_VERSION;
    constexpr std::uint32_t kProtocol = lorv_core::wire::protocol::kPaneProtocol;
    std::vector<output::Row> rows;
    auto var_row = [&](const char* name, const std::optional<std::string>& v) {
        rows.push_back({name, v ? "set (" + *v + ")" : "missing"});
    };
    var_row("LORV_CONFIG_DIR", context.config_dir);
    var_row("LORV_WS", context.ws);
    var_row("LORV_PANE", context.pane);

    // The JSON says only whether each variable is set; the values themselves appear in the table
    // alone.
    Json ctx = Json::object();
    ctx["config_dir"] = context.config_dir.has_value();
    ctx["workspace"] = context.ws.has_value();
    ctx["pane"] = context.pane.has_value();
    Json server = Json::object();
    // These stay empty when the server is unreachable, and the "hooks" object still gets its three
    // keys.
    Json lists[3] = {Json::array(), Json::array(), Json::array()};  // installed, outdated, not installed

    auto hello = backend.hello();
    bool reachable = hello.has_value();
    if (!reachable) {
        rows.push_back({"server", "unreachable — " + hello.error().to_string()});
        server["reachable"] = false;
    } else {
        // Both numbers must be equal, so a newer server is a mismatch just like an older one. A
        // mismatch is only reported: the checks below still run.
        bool dialect_ok = hello->control_version == kControl && hello->protocol_version == kProtocol;
        std::string dialect =
            dialect_ok ? "ok (control v" + std::to_string(kControl) + ", protocol v" + std::to_string(kProtocol) + ")"
                       : "MISMATCH (server speaks control v" + std::to_string(hello->control_version) + " protocol v" +
                             std::to_string(hello->protocol_version) + ", this build v" + std::to_string(kControl) +
                             "/v" + std::to_string(kProtocol) + ")";
        rows.push_back({"server", "ok (build " + hello->build + ")"});
        rows.push_back({"dialect", dialect});

        auto s = LORV_TRY(backend.control(control::req::Status{}));
        auto* status = std::get_if<control::reply::Status>(&s);
        if (!status) return fail(wrong_reply("Status", s));
        const auto& st = status->status;
        rows.push_back({"status", "pid " + std::to_string(st.pid) + ", up " + std::to_string(st.uptime_secs) + "s, " +
                                      std::to_string(st.panes) + " panes"});
        if (st.layout_write_error) rows.push_back({"layout saving", unsaved_layout_text(*st.layout_write_error)});
        auto r = LORV_TRY(backend.control(control::req::Routes{}));
        auto* routes = std::get_if<control::reply::Routes>(&r);
        if (!routes) return fail(wrong_reply("Routes", r));
        std::size_t connected = 0;
        Json route_list = Json::array();
        for (const auto& route : routes->routes) {
            // The flag is added as 0 or 1: three routes of which two are connected read "3 known,
            // 2 connected".
            connected += route.connected;
            route_list.push_back(lorv_core::base::json::to_value(route));
        }
        rows.push_back({"machine links", std::to_string(routes->routes.size()) + " known, " +
                                             std::to_string(connected) + " connected"});

        // `read` counts the agents whose state was obtained, so it equals up + old + missing. It
        // tells "nothing installed" from "nothing could be read".
        std::vector<std::string> up, old;
        std::size_t missing = 0, read = 0;
        for (auto agent : hooks::kHookAgents) {
            auto state = backend.agent_hooks_state(agent);
            // An unreadable state goes into no list and is not counted as missing.
            if (!state) continue;
            ++read;
            std::string slug(hooks::slug(agent));
            if (*state == hooks::HooksState::Installed) {
                up.emplace_back(hooks::label(agent));
                lists[0].push_back(slug);
            } else if (*state == hooks::HooksState::Outdated) {
                old.emplace_back(hooks::label(agent));
                lists[1].push_back(slug);
            } else {
                // The table gives only the number of these agents; their slugs are in the JSON
                // list.
                ++missing;
                lists[2].push_back(slug);
            }
        }
        std::string hooks_text;
        if (read == 0) {
            hooks_text = "unknown — hooks are a local install, and this check could not read them";
        } else {
            // With A installed, B outdated and two others missing this gives "A up to date; B
            // OUTDATED; 2 not installed (Settings → Agents)". The hint is left out when at least
            // one agent is up to date and none is outdated, even if some are missing.
            hooks_text = up.empty() ? "none up to date" : joined(up) + " up to date";
            if (!old.empty()) hooks_text += "; " + joined(old) + " OUTDATED";
            if (missing) hooks_text += "; " + std::to_string(missing) + " not installed";
            if (up.empty() || !old.empty()) hooks_text += " (Settings → Agents)";
        }
        rows.push_back({"agent hooks", hooks_text});

        server["reachable"] = true;
        server["dialect_ok"] = dialect_ok;
        server["build"] = hello->build;
        // `st` refers into the reply `s`, which ends with this branch, so the server's JSON has to
        // be filled in here.
        server["status"] = lorv_core::base::json::to_value(st);
        server["routes"] = std::move(route_list);
    }
    // The layout tree's file is a local one: nothing to say about another
    // machine's.
    std::optional<Json> recovery;
    // This stands outside the branch above because it reads a local file: a recovered layout is
    // reported even when the server is unreachable.
    if (!backend.machine())
        if (auto found = layout_recovery()) {
            rows.push_back(std::move(found->first));
            recovery = std::move(found->second);
        }
    std::string text = output::table({"CHECK", "RESULT"}, rows);
    // LORV_WS is not consulted: with only that one set, the hint is still printed.
    if (!context.pane && !context.config_dir)
        text += "\nnot inside a lorv shell — address commands need an explicit %pane/@tab/workspace\n";
    Json j = Json::object();
    j["context"] = std::move(ctx);
    j["server"] = std::move(server);
    Json h = Json::object();
    h["installed"] = std::move(lists[0]);
    h["outdated"] = std::move(lists[1]);
    h["not_installed"] = std::move(lists[2]);
    j["hooks"] = std::move(h);
    // The key is absent, not null, when there was no recovery.
    if (recovery) j["layout_recovery"] = std::move(*recovery);
    Verdict v;
    v.report.text = std::move(text);
    v.report.json = std::move(j);
    // The whole report is still returned along with the failure. Nothing else found above, be it a
    // dialect mismatch, outdated hooks or a recovered layout, changes the exit code.
    if (!reachable) {
        stdio::err_line("lorv: doctor: the server is unreachable");
        v.exit = 1;
    }
    return v;
}

}  // namespace lorv_cli::commands
