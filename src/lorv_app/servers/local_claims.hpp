#pragma once
// The workspaces of this computer that windows show, claimed on the
// interface's control link to the local server, so that `lorv ls` names
// this interface as their holder. A window that closes or moves to another
// workspace lets its claim go; a new link (the server restarted or was
// started again) is claimed on afresh. A workspace another client took
// over is not claimed back while it stays shown: taking it back would
// fight that client; the server gives it back to this interface when that
// client lets go (`lorv ws attach` ends). Interface thread only.

#include <memory>
#include <set>
#include <string>

#include "lorv_ui/app.hpp"

namespace lorv_core::client::control {
class ControlClient;
}

namespace lorv_app::servers {

struct LocalClaims {
    // The link the claims below were made on.
    std::shared_ptr<lorv_core::client::control::ControlClient> client;
    std::set<std::string> held;
    std::set<std::string> yielded;
    lorv::ui::Subscription store_watch;
    bool installed = false;

    // Follows the workspace store from now on.
    static void install(lorv::ui::App& app);
    // Claims what the windows show and releases the rest.
    static void sync(lorv::ui::App& app);
    // Another client took the workspace (the server's id text) over.
    static void taken_over(lorv::ui::App& app, const std::string& workspace);
    static LocalClaims& of(lorv::ui::App& app);
};

}  // namespace lorv_app::servers
