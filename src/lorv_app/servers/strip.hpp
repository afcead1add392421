#pragma once
// The status strip of a window whose workspace lives on another machine:
// the window's status (the supervisor's, the window's own connection
// attempt and whether the target still resolves, put together), its words,
// its one button and what the button does, and the progress of a server
// installation. Recomputed on every paint; interface thread only.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_app/servers/host_choices.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/wire/install.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::servers {

using lorv_core::wire::install::InstallPhase;

struct ProfileGone {
    bool operator==(const ProfileGone&) const = default;
};
// The machine answered that it holds no lorv server.
struct NoServer {
    bool operator==(const NoServer&) const = default;
};
// The machine cannot run this build's server (its C library is too old or
// not glibc): the reason, in the user's words.
struct ServerUnfit {
    std::string reason;
    bool operator==(const ServerUnfit&) const = default;
};
// The supervisor's statuses and three more: the target resolves no more,
// the machine has no server of ours, and it could not run this one.
using StripStatus = std::variant<RemoteStatus, ProfileGone, NoServer, ServerUnfit>;

struct StripAction {
    enum class Kind : std::uint8_t { Retry,
                                     ReplaceServer,
                                     InstallServer,
                                     OpenSshTab,
                                     SavePassword } kind = Kind::Retry;
    // For all but Retry: the machine, its label and (to replace) the
    // button's wording.
    std::optional<RemoteTarget> target;
    std::string machine;
    bool replace = false;  // "Replace Server" (else "Update Server")
    bool operator==(const StripAction&) const = default;
};

// What the strip's inputs are, gathered for a window (or given by a test).
struct StripFacts {
    std::optional<RemoteStatus> supervisor;
    bool resolvable = true;
    // The window's own attempt to reach the same target.
    std::optional<bool> flow_connecting;  // true connecting, false failed
    std::string flow_error;
    // The last route to the machine found no server there.
    bool server_missing = false;
    // Why this build's server cannot run there, when the machine said so.
    std::optional<std::string> server_unfit;
};

// None for a workspace of this computer.
std::optional<StripStatus> strip_status(const StripFacts& facts);
std::optional<StripStatus> window_strip_status(App& app, lorv::ui::WindowId window, const WorkspaceId& ws);

// None for Online: no strip. `locked_key`: the route's key that needs its
// passphrase, said instead of ssh's refusal.
std::optional<std::string> strip_message(const StripStatus& status, const std::string& machine,
                                         const std::optional<std::string>& locked_key = std::nullopt);
// The button's label and action, or none.
std::optional<std::pair<std::string, StripAction>> strip_action(const StripStatus& status,
                                                                const std::optional<RemoteTarget>& target,
                                                                const std::string& machine);
// What a status whose ssh was refused sign-in offers beside its button:
// Open SSH Tab, and Save Password… when the route has a password to type
// (`password_savable`: not when the key is what is locked); nothing for any
// other status.
std::vector<std::pair<std::string, StripAction>> sign_in_actions(const StripStatus& status,
                                                                 const std::optional<RemoteTarget>& target,
                                                                 const std::string& machine, bool password_savable);
// The same for the window's workspace now.
std::vector<StripAction> offered_sign_in(App& app, lorv::ui::WindowId window, const WorkspaceId& ws);
// "this computer" for a local workspace, else the route's label.
std::string remote_machine_label(App& app, const WorkspaceId& ws);
std::optional<InstallPhase> remote_strip_progress(App& app, const WorkspaceId& ws);

std::string install_phase_caption(const InstallPhase& phase);
// The share of the bar filled: done / total capped at 1; 0 without a
// known total and while starting.
float install_fill(const InstallPhase& phase);
lorv::ui::AnyElement install_progress_bar(const InstallPhase& phase, lorv::ui::App& app);
lorv::ui::AnyElement status_message(std::string text);

// The strip with its button (element id `action_id`); none when the
// workspace has no strip.
std::optional<lorv::ui::AnyElement> remote_strip(App& app, lorv::ui::WindowId window, const WorkspaceId& ws,
                                                 std::string_view action_id);

// What the strip's button does; the connection and the replacement run
// through the hooks the window's features install.
struct StripHooks {
    // Runs the window's connection attempt again for its choice.
    std::function<void(App&, lorv::ui::WindowId, HostChoice)> connect;
    // Asks before putting this build's server on the machine in place of
    // the one running there, which hands its shells over.
    std::function<void(App&, lorv::ui::WindowId, RemoteTarget, std::string machine, bool replace)> confirm_replace;
    // Asks before installing this build's server on the machine.
    std::function<void(App&, lorv::ui::WindowId, RemoteTarget, std::string machine)> confirm_install;
    // Opens an SSH tab of this computer to the machine.
    std::function<void(App&, lorv::ui::WindowId, RemoteTarget)> open_ssh_tab;
    // Asks for the machine's password (a hidden line) and saves it.
    std::function<void(App&, lorv::ui::WindowId, RemoteTarget, std::string machine)> ask_password;
    static StripHooks& of(App& app);
};
void run_strip_action(App& app, lorv::ui::WindowId window, const WorkspaceId& ws, const StripAction& action);
// The install the window's strip offers now (its machine holds no server),
// or none.
std::optional<StripAction> offered_install(App& app, lorv::ui::WindowId window, const WorkspaceId& ws);
// The update the window's strip offers now (its machine's server is another
// build), or none.
std::optional<StripAction> offered_update(App& app, lorv::ui::WindowId window, const WorkspaceId& ws);

}  // namespace lorv_app::servers
