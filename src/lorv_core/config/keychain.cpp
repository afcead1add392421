#include "lorv_core/config/keychain.hpp"

#include <fmt/format.h>

#include "lorv_core/platform/digest.hpp"

namespace lorv_core::config::keychain {

std::string endpoint_account(std::string_view user, std::string_view host, std::uint16_t port) {
    return fmt::format("{}@{}:{}", user, host, port);
}

std::string key_account_from_contents(std::string_view bytes) {
    return platform::hex_digest(platform::Digest::Sha512, bytes).value_or(std::string());
}

}  // namespace lorv_core::config::keychain
