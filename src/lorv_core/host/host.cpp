#include "lorv_core/base/hash.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::host {

HostId HostId::from_connection_key(std::string_view key) {
    const std::uint64_t h = base::fnv1a64(key);
    return HostId{h == 0 ? 1 : h};
}

}  // namespace lorv_core::host

#include "lorv_core/git/git.hpp"

namespace lorv_core::host {

std::string Output::stdout_trimmed() const {
    return std::string(base::text::trim(base::text::lossy(stdout_bytes)));
}

std::string Output::stderr_trimmed() const {
    return std::string(base::text::trim(base::text::lossy(stderr_bytes)));
}

std::string default_join(std::string_view base, std::string_view name, char separator) {
    std::string out = base::text::lossy(base);
    if (out.empty()) return std::string(name);
    if (out.back() != separator && out.back() != '/') out += separator;
    out.append(name);
    return out;
}

base::Result<std::optional<std::int32_t>> Host::git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                          const LineCallback& on_line) const {
    auto out = LORV_TRY(git(dir, args));
    git::LineSplitter splitter;
    splitter.push(out.stdout_bytes, on_line);
    splitter.finish(on_line);
    return out.status;
}

}  // namespace lorv_core::host

#include <openssl/evp.h>

#include "lorv_core/base/json.hpp"

namespace lorv_core::base::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    auto i = kAlphabet.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

}  // namespace

std::string encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Only the canonical form: padded to a multiple of four, '=' only at the
// end, and no bits set beyond the last whole byte.
base::Result<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return base::fail(base::ErrorKind::InvalidData, "Invalid padding");
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    for (std::size_t i = 0; i + pad < text.size(); ++i)
        if (sextet(text[i]) < 0)
            return base::fail(base::ErrorKind::InvalidData, "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                                                                ", offset " + std::to_string(i) + ".");
    if (pad > 0) {
        std::size_t last = text.size() - 1 - pad;
        int mask = pad == 2 ? 0x0f : 0x03;
        if (sextet(text[last]) & mask)
            return base::fail(base::ErrorKind::InvalidData,
                              "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                                  ", offset " + std::to_string(last) + ".");
    }
    if (text.empty()) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return base::fail(base::ErrorKind::InvalidData, "Invalid byte sequence");
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

json::Value serialize(std::string_view bytes) { return json::Value(encode(bytes)); }

base::Result<std::string> deserialize(const json::Value& value) {
    if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a base64 string"));
    auto out = decode(value.get_ref<const std::string&>());
    if (!out) return std::unexpected(json::custom(out.error().message()));
    return out;
}

}  // namespace lorv_core::base::base64

namespace lorv_core::base::json {

Result<host::Output> Codec<host::Output>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Output"));
    host::Output out;
    // A missing status reads as "ended without one".
    if (auto status = v.find("status"); status != v.end())
        out.status = LORV_TRY(Codec<std::optional<std::int32_t>>::read(*status));
    for (auto [key, field] : {std::pair{"stdout", &out.stdout_bytes}, std::pair{"stderr", &out.stderr_bytes}}) {
        auto it = v.find(key);
        if (it == v.end()) return std::unexpected(missing_field(key));
        *field = LORV_TRY(base64::deserialize(*it));
    }
    return out;
}

Value Codec<host::Output>::write(const host::Output& o) {
    Value v = Value::object();
    v["status"] = Codec<std::optional<std::int32_t>>::write(o.status);
    v["stdout"] = base64::serialize(o.stdout_bytes);
    v["stderr"] = base64::serialize(o.stderr_bytes);
    return v;
}

}  // namespace lorv_core::base::json
