#include "lorv_app/ssh/private_keys.hpp"

#include <cstdint>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::ssh {

namespace {

constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
// A key file is a few kilobytes; anything longer is no key of ours to read.
constexpr std::uint64_t kMaxKeyBytes = 64 * 1024;

// The cipher an OpenSSH key names, none when it does not parse.
std::optional<std::string> openssh_cipher(std::string_view text) {
    const auto begin = text.find(kOpenSshBegin);
    const auto end = text.find(kOpenSshEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return std::nullopt;
    std::string body;
    for (char c : text.substr(begin + kOpenSshBegin.size(), end - begin - kOpenSshBegin.size()))
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
    auto bytes = lorv_core::base::base64::decode_strict(body);
    if (!bytes || !bytes->starts_with(kMagic) || bytes->size() < kMagic.size() + 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data() + kMagic.size());
    const std::size_t len = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    if (bytes->size() < kMagic.size() + 4 + len) return std::nullopt;
    return bytes->substr(kMagic.size() + 4, len);
}

}  // namespace

bool needs_passphrase(std::string_view key_text) {
    if (auto cipher = openssh_cipher(key_text)) return *cipher != "none";
    return key_text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
           key_text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

std::optional<std::string> locked_key(const std::vector<std::string>& files, bool all) {
    std::optional<std::string> first;
    for (const auto& f : files) {
        // A regular file only: a FIFO put where a key belongs holds nothing.
        auto text = lorv_core::platform::read_regular_file(lorv_core::config::ssh_profile::expand_tilde(f).c_str(), kMaxKeyBytes);
        if (!text) continue;
        if (!needs_passphrase(*text)) {
            if (all) return std::nullopt;
            continue;
        }
        if (!first) first = f;
        if (!all) return first;
    }
    return first;
}

}  // namespace lorv_app::ssh
