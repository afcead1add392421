#include "lorv_core/config/keychain.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

namespace lorv_core::config::keychain {

std::string endpoint_account(std::string_view user, std::string_view host, std::uint16_t port) {
    return fmt::format("{}@{}:{}", user, host, port);
}

std::string key_account_from_contents(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha512(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xF]);
    }
    return out;
}

}  // namespace lorv_core::config::keychain
