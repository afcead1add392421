#pragma once
// Firing a pane's password triggers: on each output wake-up the pane's new
// output goes through its matcher; when a rule fires, its secret is read
// from the system keychain on the host-operation pool (a keychain that
// waits for the user never holds up a frame) and typed into the pane when
// it arrives, unless the pane has printed something since or no longer
// reads a hidden line. Secrets are
// never logged; log lines name the rule's credential only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/terminal/text/password_trigger.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/base/error.hpp"

namespace lorv_app::terminal::text {

// What firing reaches outside the matcher.
struct TriggerIo {
    // The secret stored under a service and account, none when the keychain
    // holds none. Runs off the interface thread.
    std::function<lorv_core::base::Result<std::optional<std::string>>(std::string_view service,
                                                                      std::string_view account)>
        read_secret;
    // Types bytes into the pane as one input message.
    std::function<void(std::string bytes)> send;
    // Posts to the interface thread; callable from any thread.
    lorv_app::hosts::Post post;
};

// The system keychain's reader.
lorv_core::base::Result<std::optional<std::string>> keychain_secret(std::string_view service, std::string_view account);

class PasswordTriggers : public std::enable_shared_from_this<PasswordTriggers> {
public:
    static std::shared_ptr<PasswordTriggers> create(TriggerIo io);

    // One output wake-up: the chunk the pane collected (nothing for an
    // empty one) and the rules as the configuration holds them now.
    void on_output(std::string_view chunk, const std::vector<PasswordTrigger>& rules, TriggerClock::time_point now);

    // The pane's echo state as its server reports it (see
    // PasswordTriggerMatcher::note_echo); before each output wake-up.
    void note_echo(std::optional<bool> hidden) { matcher_.note_echo(hidden); }
    // The same for a pane whose foreground may be an ssh hop: there the local
    // terminal is in ssh's raw mode whatever the far program asks, so its
    // echo state tells nothing and the matcher's line guards decide alone.
    void note_terminal(std::optional<bool> hidden, bool in_ssh_hop) { note_echo(in_ssh_hop ? std::optional<bool>(true) : hidden); }

    // What the user sent to the pane (see PasswordTriggerMatcher).
    void note_input(std::string_view bytes) { matcher_.note_input(bytes); }

    const PasswordTriggerMatcher& matcher() const { return matcher_; }

private:
    explicit PasswordTriggers(TriggerIo io) : io_(std::move(io)) {}
    void land(const FiredTrigger& fired, std::uint64_t mark, lorv_core::base::Result<std::optional<std::string>> secret);

    TriggerIo io_;
    PasswordTriggerMatcher matcher_;
};

}  // namespace lorv_app::terminal::text
