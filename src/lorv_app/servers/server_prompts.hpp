#pragma once
// The questions a window asks about the local server: restarting it, quitting
// and stopping it, and what to do with a server of another version.

#include <string>
#include <vector>

#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/i18n/l10n_key.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/install.hpp"

namespace lorv_app::servers {

struct ServerPrompt {
    std::string title;
    std::string detail;
    // A confirmation's first is Cancel, the default button.
    std::vector<std::string> buttons;
};

// "Restart Server?" for a server of another version: Quit lorv (0) or
// Restart Server (1), the detail naming what the server speaks.
ServerPrompt mismatch_prompt(const lorv_core::server::spawn::DaemonMismatch& mismatch);
// The restart confirmation: Cancel (0) or Restart (1); the detail says
// whether the shells survive (an in-place hand-off) or end.
ServerPrompt restart_prompt(bool handoff);
// "Quit and Stop Server?": Cancel (0) or Quit and Stop (1).
ServerPrompt quit_stop_prompt();

// What another machine's server was found running: its version, the
// executable it runs from, both, or neither.
std::string running_build_text(const lorv_core::wire::install::MismatchedRemoteDaemon& entry);
// "Update lorv's server on ...?" for a machine whose server speaks another
// dialect: Cancel (0) or Update Server (1).
ServerPrompt remote_mismatch_prompt(const lorv_core::wire::install::MismatchedRemoteDaemon& entry);
// "Install lorv's server on ...?" naming the place, version, size, source
// and SHA-256 of what would be written: Cancel (0) or Install (1).
ServerPrompt install_consent_prompt(const lorv_app::hosts::ServerOffer& offer, const std::string& machine);
// "Update lorv's server on ...?" with the same facts, and that the server
// running there hands its shells over in place: Cancel (0) or `confirm`
// ("Update Server" or "Replace Server", 1).
ServerPrompt update_consent_prompt(const lorv_app::hosts::ServerOffer& offer, const std::string& machine,
                                   lorv_app::i18n::L10nKey confirm);
// An update that failed, its error as the detail, with OK alone.
ServerPrompt not_updated_prompt(const std::string& machine, const std::string& error);
// An install that failed, its error as the detail, with OK alone.
ServerPrompt not_installed_prompt(const std::string& machine, const std::string& error);
// A replacement of a machine's server that failed, with OK alone.
ServerPrompt remote_not_restarted_prompt(const std::string& machine, const std::string& error);

}  // namespace lorv_app::servers
