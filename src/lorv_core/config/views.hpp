#pragma once
// Naming workspaces and the machines they live on, and the record of which
// window shows which workspace (views.json).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/window_state.hpp"

namespace lorv_core::config::ssh_profile {
struct SshProfile;
}

namespace lorv_core::config::session {

// The identity of a workspace, compared and hashed by value.
struct WorkspaceId {
    base::Uuid uuid;

    static WorkspaceId new_v4() { return WorkspaceId{base::Uuid::new_v4()}; }
    // Any standard UUID text form, either letter case.
    static base::Result<WorkspaceId> parse(std::string_view text);
    // 36 lower-case hyphenated characters.
    std::string to_string() const { return uuid.to_string(); }
    // "WorkspaceId(…)".
    std::string debug() const { return "WorkspaceId(" + to_string() + ")"; }

    auto operator<=>(const WorkspaceId&) const = default;
};

// Where a remote workspace lives.
struct RemoteTarget {
    struct Profile {  // a saved SSH profile
        base::Uuid id;
        bool operator==(const Profile&) const = default;
    };
    struct Alias {  // a host alias of the user's SSH configuration
        std::string alias;
        bool operator==(const Alias&) const = default;
    };
    struct Direct {
        std::string user;  // may be empty
        std::string host;
        std::uint16_t port = 22;
        bool operator==(const Direct&) const = default;
    };
    struct LocalStdio {  // a local program whose stdin/stdout carry the link
        std::string program;
        std::vector<std::string> args;
        bool operator==(const LocalStdio&) const = default;
    };

    std::variant<Profile, Alias, Direct, LocalStdio> kind;

    // Stable key of the machine ("ssh-profile:…", "ssh-alias:…",
    // "ssh-direct:user@host:port", "local-stdio:program args").
    std::string connection_key() const;
    // FNV-1a of the connection key; never this computer's 0.
    HostId host_id() const;
    // Text for people.
    std::string display() const;

    bool operator==(const RemoteTarget&) const = default;
};

// A copy of a saved profile's endpoint, kept beside a reference.
struct RouteSnapshot {
    std::string name;
    std::string user;
    std::string host;
    std::uint16_t port = 22;

    static RouteSnapshot of_profile(const ssh_profile::SshProfile& profile);
    // [user@]host[:port], the port only when it is not 22.
    std::string endpoint() const;

    bool operator==(const RouteSnapshot&) const = default;
};

// A window's reference to a workspace on a remote machine.
struct RemoteRef {
    RemoteTarget target;
    WorkspaceId workspace;
    std::optional<RouteSnapshot> via;

    std::string route_label(std::string_view fallback) const;
    std::string store_key() const { return workspace.to_string(); }

    bool operator==(const RemoteRef&) const = default;
};

// One window's workspace. Default construction gives the values a stored
// view takes for missing keys (fresh id, closed, time 0); new_local() is
// the view a new window claims.
struct WindowView {
    WorkspaceId id = WorkspaceId::new_v4();
    std::optional<window_state::WindowState> window;
    bool open = false;
    std::uint64_t last_active = 0;
    std::optional<RemoteRef> host;
    std::optional<std::string> label;
    std::optional<std::string> subject;
    bool synced = false;
    // Which pane of each tab had the focus (tab id, the server's pane id),
    // so that a relaunch focuses the same split. Files written before it
    // lack the key; an entry that does not read is left out.
    std::map<base::Uuid, std::uint64_t> focused_panes;

    // A new open view of a local workspace, stamped now.
    static WindowView new_local();
    // The same for a workspace on a remote machine.
    static WindowView on_remote(RemoteRef ref);

    bool operator==(const WindowView&) const = default;
};

struct WindowViews {
    std::vector<WindowView> views;
    std::optional<WorkspaceId> active;

    // views.json, or nothing when there is no usable file (a file that does
    // not parse is logged and a copy kept aside).
    static std::optional<WindowViews> load();
    // Writes views.json; failures are logged.
    void save() const;

    std::optional<WorkspaceId> workspace_to_restore() const;
    std::vector<WorkspaceId> workspaces_via_profile(const base::Uuid& profile_id) const;

    bool operator==(const WindowViews&) const = default;
};

}  // namespace lorv_core::config::session

template <>
struct std::hash<lorv_core::config::session::WorkspaceId> {
    std::size_t operator()(const lorv_core::config::session::WorkspaceId& id) const noexcept {
        return std::hash<lorv_core::base::Uuid>{}(id.uuid);
    }
};

namespace lorv_core::base::json {

template <>
struct Codec<config::session::WorkspaceId> {
    static Result<config::session::WorkspaceId> read(const Value& v);
    static Value write(const config::session::WorkspaceId& id);
};

// {"kind": "profile"|"alias"|"direct"|"local_stdio", fields...}
template <>
struct Codec<config::session::RemoteTarget> {
    static Result<config::session::RemoteTarget> read(const Value& v);
    static Value write(const config::session::RemoteTarget& t);
};

template <>
struct Describe<config::session::RouteSnapshot> {
    using T = config::session::RouteSnapshot;
    static constexpr std::string_view name = "RouteSnapshot";
    static constexpr auto fields = std::make_tuple(field("name", &T::name).required(), field("user", &T::user),
                                                   field("host", &T::host).required(), field("port", &T::port));
};

template <>
struct Describe<config::session::RemoteRef> {
    using T = config::session::RemoteRef;
    static constexpr std::string_view name = "RemoteRef";
    static constexpr auto fields = std::make_tuple(field("target", &T::target).required(),
                                                   field("workspace", &T::workspace).required(),
                                                   field("via", &T::via).skip_if_none());
};

// "synced" is written only when true; absent optionals are left out.
template <>
struct Codec<config::session::WindowView> {
    static Result<config::session::WindowView> read(const Value& v);
    static Value write(const config::session::WindowView& view);
};

template <>
struct Describe<config::session::WindowViews> {
    using T = config::session::WindowViews;
    static constexpr std::string_view name = "WindowViews";
    static constexpr auto fields =
        std::make_tuple(field("views", &T::views), field("active", &T::active).skip_if_none());
};

}  // namespace lorv_core::base::json
