#include "lorv_app/terminal/text/password_firing.hpp"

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

void PasswordTriggers::on_output(std::string_view chunk, const std::vector<PasswordTrigger>& rules,
                                 TriggerClock::time_point now) {
    if (chunk.empty()) return;
    auto fired = matcher_.scan(chunk, rules, now);
    if (!fired) return;
    const std::uint64_t mark = matcher_.output_mark();
    lorv_app::hosts::HostOps::run(
        io_.post, weak_from_this(),
        [read = io_.read_secret, account = fired->credential] {
            return read(lorv_core::config::keychain::kPasswordTriggerService, account);
        },
        [fired = *fired, mark](PasswordTriggers& self, lorv_core::base::Result<std::optional<std::string>> secret) {
            self.land(fired, mark, std::move(secret));
        });
}

void PasswordTriggers::land(const FiredTrigger& fired, std::uint64_t mark,
                            lorv_core::base::Result<std::optional<std::string>> secret) {
    namespace log = lorv_core::base::log;
    if (!secret) {
        log::warn(kPasswordFiringLog, "password trigger '{}' could not read the keychain: {}", fired.credential,
                  secret.error().to_string());
        return;
    }
    if (!*secret) {
        log::warn(kPasswordFiringLog, "password trigger '{}' matched but has no keychain entry", fired.credential);
        return;
    }
    if (matcher_.output_mark() != mark) {
        log::info(kPasswordFiringLog, "password trigger '{}' not typed: the pane printed more since its prompt", fired.credential);
        return;
    }
    if (!matcher_.input_hidden()) {
        log::info(kPasswordFiringLog, "password trigger '{}' not typed: the terminal shows typed text again", fired.credential);
        return;
    }
    std::string bytes = std::move(**secret);
    if (fired.send_enter) bytes.push_back('\r');
    if (bytes.empty()) return;
    io_.send(std::move(bytes));
}

}  // namespace lorv_app::terminal::text
