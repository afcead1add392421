#pragma once
// Firing a pane's password triggers: on each output wake-up the pane's new
// output goes through its matcher; when a rule fires, its secret is read
// from the system keychain on the host-operation pool (a keychain that
// waits for the user never holds up a frame) and typed into the pane when
// it arrives, unless the pane has printed something since or its
// foreground no longer reads a hidden line. Secrets are never logged; log
// lines name the rule's credential only.

#include <cstdint>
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

// A secret is typed only into the program that asked for it: the one that
// waits in a read of the hidden line when the prompt is printed, or the
// first to begin one after it with nothing printed in between; the same
// program still when the secret arrives, once per prompt. A program that
// turned echo off and sleeps or works gets nothing.
//
// A pane whose foreground is an ssh hop is another matter: the local
// terminal is in ssh's raw mode whatever the far program asks, so nothing
// tells a far password prompt from text that only looks like one (ssh's
// own question, before it logs in, reads a hidden line here and is typed
// into as any other). There a matching prompt never types by itself: it opens an offer, which Enter
// takes (the secret is typed unless the pane printed more since) and Esc,
// or anything else typed, puts away.
class PasswordTriggers : public std::enable_shared_from_this<PasswordTriggers> {
public:
    static std::shared_ptr<PasswordTriggers> create(TriggerIo io);

    // One output wake-up: the chunk the pane collected (maybe nothing, when
    // only the echo state changed) and the rules as the configuration holds
    // them now.
    void on_output(std::string_view chunk, const std::vector<PasswordTrigger>& rules, TriggerClock::time_point now);

    // Before each output wake-up: the echo state (none when the server does
    // not report which program reads) and the host of the ssh hop the pane's
    // foreground is, if it is one.
    void note_terminal(std::optional<EchoSeen> echo, std::optional<std::string> ssh_host);

    // What the user sent to the pane (see PasswordTriggerMatcher); an open
    // offer is put away.
    void note_input(std::string_view bytes);

    // The host an open offer names; none while no offer is open.
    const std::optional<std::string>& offer() const { return offer_host_; }
    // Enter on the offer: the secret is read and typed; Esc: put away.
    void accept_offer();
    void dismiss_offer();

    const PasswordTriggerMatcher& matcher() const { return matcher_; }
    // How many secrets were asked of the keychain: each one lands later,
    // typed or not.
    std::size_t secrets_asked() const { return asked_; }

private:
    struct Firing {
        FiredTrigger trigger;
        std::uint64_t mark = 0;
        // The foreground group the prompt was read by; none for an offer
        // taken by the user.
        std::optional<std::int64_t> foreground;
    };
    explicit PasswordTriggers(TriggerIo io) : io_(std::move(io)) {}
    void fire(Firing firing);
    void land(const Firing& firing, lorv_core::base::Result<std::optional<std::string>> secret);

    TriggerIo io_;
    PasswordTriggerMatcher matcher_;
    std::optional<EchoSeen> echo_;
    std::optional<std::string> ssh_host_;
    bool reading_began_ = false;
    std::optional<std::string> offer_host_;
    std::optional<Firing> offered_;
    std::size_t asked_ = 0;
};

}  // namespace lorv_app::terminal::text
