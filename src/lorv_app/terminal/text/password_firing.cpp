#include "lorv_app/terminal/text/password_firing.hpp"

#include <utility>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/platform/secret_store.hpp"

namespace lorv_app::terminal::text {

namespace {
constexpr std::string_view kPasswordFiringLog = "lorv_app::terminal::text";
}

lorv_core::base::Result<std::optional<std::string>> keychain_secret(std::string_view service, std::string_view account) {
    return lorv_core::platform::secret_get(service, account);
}

std::shared_ptr<PasswordTriggers> PasswordTriggers::create(TriggerIo io) {
    return std::shared_ptr<PasswordTriggers>(new PasswordTriggers(std::move(io)));
}

void PasswordTriggers::note_terminal(std::optional<EchoSeen> echo, std::optional<std::string> ssh_host) {
    if (ssh_host != ssh_host_) dismiss_offer();
    ssh_host_ = std::move(ssh_host);
    if (echo && echo->hidden && (!echo_ || *echo_ != *echo)) reading_began_ = true;
    echo_ = echo;
    // In an ssh hop the lines decide alone, and only offer.
    matcher_.note_echo(ssh_host_ ? true : echo_ && echo_->hidden);
}

void PasswordTriggers::note_input(std::string_view bytes) {
    matcher_.note_input(bytes);
    if (!bytes.empty()) dismiss_offer();
}

void PasswordTriggers::on_output(std::string_view chunk, const std::vector<PasswordTrigger>& rules,
                                 TriggerClock::time_point now) {
    const bool began = std::exchange(reading_began_, false);
    std::optional<FiredTrigger> fired;
    if (!chunk.empty()) {
        fired = matcher_.scan(chunk, rules, now);
        if (offered_ && matcher_.output_mark() != offered_->mark) dismiss_offer();
    } else if (began && echo_) {
        // The prompt's program is the first to read a hidden line after it
        // with nothing printed in between: which group is in front while it
        // prints says little, as a shell's builtin prompt may be seen while
        // the command before its read still holds the terminal.
        fired = matcher_.retest(rules, now);
    }
    if (!fired) return;
    Firing firing{std::move(*fired), matcher_.output_mark(), std::nullopt};
    // ssh itself asking for its password reads a hidden line here.
    if (ssh_host_ && !(echo_ && echo_->hidden)) {
        lorv_core::base::log::info(kPasswordFiringLog, "password trigger '{}' offered inside the ssh hop to {}",
                                   firing.trigger.credential, *ssh_host_);
        offer_host_ = ssh_host_;
        offered_ = std::move(firing);
        return;
    }
    firing.foreground = echo_ ? echo_->foreground : 0;
    fire(std::move(firing));
}

void PasswordTriggers::accept_offer() {
    if (!offered_) return;
    Firing firing = std::move(*offered_);
    dismiss_offer();
    fire(std::move(firing));
}

void PasswordTriggers::dismiss_offer() {
    offered_.reset();
    offer_host_.reset();
}

void PasswordTriggers::fire(Firing firing) {
    ++asked_;
    lorv_app::hosts::HostOps::run(
        io_.post, weak_from_this(),
        [read = io_.read_secret, account = firing.trigger.credential] {
            return read(lorv_core::config::keychain::kPasswordTriggerService, account);
        },
        [firing](PasswordTriggers& self, lorv_core::base::Result<std::optional<std::string>> secret) {
            self.land(firing, std::move(secret));
        });
}

void PasswordTriggers::land(const Firing& firing, lorv_core::base::Result<std::optional<std::string>> secret) {
    namespace log = lorv_core::base::log;
    const FiredTrigger& fired = firing.trigger;
    if (!secret) {
        log::warn(kPasswordFiringLog, "password trigger '{}' could not read the keychain: {}", fired.credential,
                  secret.error().to_string());
        return;
    }
    if (!*secret) {
        log::warn(kPasswordFiringLog, "password trigger '{}' matched but has no keychain entry", fired.credential);
        return;
    }
    if (matcher_.output_mark() != firing.mark) {
        log::info(kPasswordFiringLog, "password trigger '{}' not typed: the pane printed more since its prompt", fired.credential);
        return;
    }
    if (firing.foreground && !(echo_ && echo_->hidden && echo_->foreground == *firing.foreground)) {
        log::info(kPasswordFiringLog, "password trigger '{}' not typed: the program that asked no longer reads a hidden line",
                  fired.credential);
        return;
    }
    std::string bytes = std::move(**secret);
    if (fired.send_enter) bytes.push_back('\r');
    if (bytes.empty()) return;
    io_.send(std::move(bytes));
}

}  // namespace lorv_app::terminal::text
