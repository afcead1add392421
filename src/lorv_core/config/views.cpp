#include "lorv_core/base/overload.hpp"
#include "lorv_core/config/views.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <system_error>

#include "lorv_core/base/json_keys.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::config::session {

namespace {

constexpr std::string_view kTarget = "lorv_core::config";
constexpr std::string_view kViewsFile = "views.json";

using lorv_core::base::Overload;

std::string endpoint_text(std::string_view user, std::string_view host, std::uint16_t port) {
    std::string out;
    if (!user.empty()) out = fmt::format("{}@", user);
    out += host;
    if (port != 22) out += fmt::format(":{}", port);
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

base::Result<WorkspaceId> WorkspaceId::parse(std::string_view text) {
    auto u = base::Uuid::parse(text);
    if (!u) return std::unexpected(std::move(u.error()));
    return WorkspaceId{*u};
}

std::string RemoteTarget::connection_key() const {
    return std::visit(
        Overload{
            [](const Profile& p) { return "ssh-profile:" + p.id.to_string(); },
            [](const Alias& a) { return "ssh-alias:" + a.alias; },
            [](const Direct& d) { return fmt::format("ssh-direct:{}@{}:{}", d.user, ascii_lower(d.host), d.port); },
            [](const LocalStdio& l) { return fmt::format("local-stdio:{} {}", l.program, fmt::join(l.args, " ")); },
        },
        kind);
}

HostId RemoteTarget::host_id() const { return HostId::from_connection_key(connection_key()); }

std::string RemoteTarget::display() const {
    return std::visit(Overload{
                          [](const Profile& p) { return p.id.to_string(); },
                          [](const Alias& a) { return a.alias; },
                          [](const Direct& d) { return endpoint_text(d.user, d.host, d.port); },
                          // The program's name is what the user gave the machine.
                          [](const LocalStdio& l) { return shells::basename(l.program); },
                      },
                      kind);
}

RouteSnapshot RouteSnapshot::of_profile(const ssh_profile::SshProfile& p) {
    return RouteSnapshot{p.name, p.user, p.host, p.port};
}

std::string RouteSnapshot::endpoint() const { return endpoint_text(user, host, port); }

std::string RemoteRef::route_label(std::string_view fallback) const {
    if (via) {
        auto name = base::text::trim(via->name);
        if (!name.empty()) return std::string(name);
        return via->endpoint();
    }
    if (std::holds_alternative<RemoteTarget::Profile>(target.kind)) return std::string(fallback);
    return target.display();
}

WindowView WindowView::new_local() {
    WindowView v;
    v.open = true;
    v.last_active = config::unix_now();
    return v;
}

WindowView WindowView::on_remote(RemoteRef ref) {
    WindowView v = new_local();
    v.host = std::move(ref);
    return v;
}

std::optional<WindowViews> WindowViews::load() {
    auto path = config::config_path(kViewsFile);
    if (!path) return std::nullopt;
    auto bytes = platform::read_text_file(*path);
    if (!bytes) return std::nullopt;
    auto views = base::json::from_str<WindowViews>(config::strip_bom(*bytes));
    if (!views) {
        base::log::warn(kTarget, "failed to parse views at {}: {}; quarantining it", path->string(),
                        views.error().to_string());
        config::quarantine(*path);
        return std::nullopt;
    }
    return std::move(*views);
}

void WindowViews::save() const {
    auto path = config::config_path(kViewsFile);
    if (!path) return;
    auto dir = path->parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) {
        base::log::warn(kTarget, "failed to create views dir {}: {}", dir.string(), ec.message());
        return;
    }
    auto bytes = base::json::to_string(*this, true);
    if (auto r = config::write_atomic_mode(*path, bytes, false); !r)
        base::log::warn(kTarget, "failed to write views to {}: {}", path->string(), r.error().to_string());
}

std::optional<WorkspaceId> WindowViews::workspace_to_restore() const {
    if (active) {
        for (const auto& v : views) {
            if (v.id != *active) continue;
            if (v.open) return v.id;
            break;
        }
    }
    // The latest by last_active among the views that pass; ties go to the
    // later one in the list.
    auto latest = [&](auto pass) -> std::optional<WorkspaceId> {
        const WindowView* best = nullptr;
        for (const auto& v : views)
            if (pass(v) && (!best || v.last_active >= best->last_active)) best = &v;
        if (!best) return std::nullopt;
        return best->id;
    };
    if (auto id = latest([](const WindowView& v) { return v.open; })) return id;
    return latest([](const WindowView& v) { return !v.synced; });
}

std::vector<WorkspaceId> WindowViews::workspaces_via_profile(const base::Uuid& profile_id) const {
    std::vector<WorkspaceId> out;
    const RemoteTarget wanted{RemoteTarget::Profile{profile_id}};
    for (const auto& v : views)
        if (v.host && v.host->target == wanted) out.push_back(v.id);
    return out;
}

}  // namespace lorv_core::config::session

namespace lorv_core::base::json {

using config::session::RemoteTarget;
using config::session::WindowView;
using config::session::WorkspaceId;

Result<WorkspaceId> Codec<WorkspaceId>::read(const Value& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a UUID string"));
    auto id = WorkspaceId::parse(v.get_ref<const std::string&>());
    if (!id) return std::unexpected(custom(id.error().message()));
    return *id;
}

Value Codec<WorkspaceId>::write(const WorkspaceId& id) { return id.to_string(); }

namespace {

constexpr std::string_view kTargetKinds[] = {"profile", "alias", "direct", "local_stdio"};

Result<RemoteTarget> read_target_body(std::string_view kind, const Value& v) {
    if (kind == "profile") {
        RemoteTarget::Profile p;
        LORV_TRY_VOID(read_required_key(v, "id", p.id));
        return RemoteTarget{p};
    }
    if (kind == "alias") {
        RemoteTarget::Alias a;
        LORV_TRY_VOID(read_required_key(v, "alias", a.alias));
        // An alias ends up as an ssh destination.
        LORV_TRY_VOID(config::ssh_profile::check_ssh_word("alias", a.alias));
        return RemoteTarget{a};
    }
    if (kind == "direct") {
        RemoteTarget::Direct d;
        LORV_TRY_VOID(read_key(v, "user", d.user));
        LORV_TRY_VOID(read_required_key(v, "host", d.host));
        LORV_TRY_VOID(read_key(v, "port", d.port));
        LORV_TRY_VOID(config::ssh_profile::check_ssh_word("user", d.user));
        LORV_TRY_VOID(config::ssh_profile::check_ssh_word("host", d.host));
        return RemoteTarget{d};
    }
    if (kind == "local_stdio") {
        RemoteTarget::LocalStdio l;
        LORV_TRY_VOID(read_required_key(v, "program", l.program));
        LORV_TRY_VOID(read_required_key(v, "args", l.args));
        return RemoteTarget{l};
    }
    return std::unexpected(unknown_variant(kind, std::data(kTargetKinds), std::size(kTargetKinds)));
}

}  // namespace

Result<RemoteTarget> Codec<RemoteTarget>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "internally tagged enum RemoteTarget"));
    std::string kind;
    LORV_TRY_VOID(read_required_key(v, "kind", kind));
    return read_target_body(kind, v);
}

Value Codec<RemoteTarget>::write(const RemoteTarget& t) {
    Value o = Value::object();
    o["kind"] = std::string(kTargetKinds[t.kind.index()]);
    std::visit(config::session::Overload{
                   [&](const RemoteTarget::Profile& p) { o["id"] = to_value(p.id); },
                   [&](const RemoteTarget::Alias& a) { o["alias"] = a.alias; },
                   [&](const RemoteTarget::Direct& d) {
                       o["user"] = d.user;
                       o["host"] = d.host;
                       o["port"] = d.port;
                   },
                   [&](const RemoteTarget::LocalStdio& l) {
                       o["program"] = l.program;
                       o["args"] = to_value(l.args);
                   },
               },
               t.kind);
    return o;
}

Result<WindowView> Codec<WindowView>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct WindowView"));
    WindowView w;
    LORV_TRY_VOID(read_key(v, "id", w.id));
    LORV_TRY_VOID(read_key(v, "window", w.window));
    LORV_TRY_VOID(read_key(v, "open", w.open));
    LORV_TRY_VOID(read_key(v, "last_active", w.last_active));
    LORV_TRY_VOID(read_key(v, "host", w.host));
    LORV_TRY_VOID(read_key(v, "label", w.label));
    LORV_TRY_VOID(read_key(v, "subject", w.subject));
    LORV_TRY_VOID(read_key(v, "synced", w.synced));
    if (auto it = v.find("focused_panes"); it != v.end() && it->is_object())
        for (const auto& [tab, pane] : it->items()) {
            auto id = base::Uuid::parse(tab);
            if (id && pane.is_number_unsigned()) w.focused_panes[*id] = pane.get<std::uint64_t>();
        }
    return w;
}

Value Codec<WindowView>::write(const WindowView& w) {
    Value o = Value::object();
    o["id"] = to_value(w.id);
    if (w.window) o["window"] = to_value(*w.window);
    o["open"] = w.open;
    o["last_active"] = w.last_active;
    if (w.host) o["host"] = to_value(*w.host);
    if (w.label) o["label"] = *w.label;
    if (w.subject) o["subject"] = *w.subject;
    if (w.synced) o["synced"] = true;
    if (!w.focused_panes.empty()) {
        Value panes = Value::object();
        for (const auto& [tab, pane] : w.focused_panes) panes[tab.to_string()] = pane;
        o["focused_panes"] = std::move(panes);
    }
    return o;
}

}  // namespace lorv_core::base::json
