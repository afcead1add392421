/*
 * Hashes a byte string through OpenSSL functions looked up by name at run time. The first request
 * loads the library and resolves the functions it needs; the outcome, success or failure, stays in
 * a function static that later requests reuse, so a failed load is not tried again.
 */
#include "lorv_core/platform/digest.hpp"

#include <openssl/evp.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/shared_library.hpp"

namespace lorv_core::platform {

namespace {

// The library's name of OpenSSL 3, the ABI these declarations come from.
constexpr const char* kLibcrypto = "libcrypto.so.3";

struct Libcrypto {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_sha512) sha512 = nullptr;
};

// Loaded once and kept for the process's life; nothing when it cannot be.
const Libcrypto* libcrypto() {
    static const std::optional<Libcrypto> loaded = []() -> std::optional<Libcrypto> {
        void* handle = load_library(kLibcrypto);
        if (!handle) return std::nullopt;
        Libcrypto c{library_symbol<decltype(c.digest)>(handle, "EVP_Digest"),
                    library_symbol<decltype(c.sha256)>(handle, "EVP_sha256"),
                    library_symbol<decltype(c.sha512)>(handle, "EVP_sha512")};
        // All or nothing: callers check one pointer, then call through the three members
        // unchecked.
        if (!c.digest || !c.sha256 || !c.sha512) return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace

std::optional<std::string> hex_digest(Digest kind, std::string_view bytes) {
    const Libcrypto* c = libcrypto();
    if (!c) return std::nullopt;
    // EVP_MAX_MD_SIZE fits either digest; `len` then says how much was filled: 32 bytes for
    // SHA-256, giving 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const EVP_MD* md = kind == Digest::Sha256 ? c->sha256() : c->sha512();
    if (!c->digest(bytes.data(), bytes.size(), digest, &len, md, nullptr)) return std::nullopt;
    return base::text::hex(std::span<const std::uint8_t>(digest, len));
}

}  // namespace lorv_core::platform
