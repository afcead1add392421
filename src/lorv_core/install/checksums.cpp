/*
 * Decides whether downloaded bytes are the ones a checksum list names for an asset. verify first
 * has expected_digest scan the list line by line, then hashes the bytes with sha256 and compares
 * the two results. The listed and the computed digest both pass through parse_digest, so they are
 * compared as 32 raw bytes rather than as text. A failure is returned as one alternative of
 * ChecksumError, which message turns into text.
 */
#include "lorv_core/install/checksums.hpp"

#include <fmt/format.h>

#include "lorv_core/base/overload.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/digest.hpp"

namespace lorv_core::install::checksums {

namespace {

namespace text = lorv_core::base::text;

// Takes exactly 64 characters, two per byte with the high half first: "9f" becomes 9 << 4 | 15 =
// 159. One bad digit rejects the whole field.
std::optional<Digest> parse_digest(std::string_view field) {
    if (field.size() != 64) return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = text::hex_value(field[2 * i]), lo = text::hex_value(field[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        d[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return d;
}

// The line's first white-space character, counted from its very start.
std::optional<std::pair<std::size_t, std::size_t>> first_space(std::string_view line) {
    // Gives the offset and the byte length of the white space, since one such character may take
    // several bytes and the caller has to skip it whole.
    for (std::size_t i = 0; i < line.size();) {
        if (std::size_t n = text::space_at(line, i)) return std::pair{i, n};
        std::size_t len = 1;
        text::decode_utf8(line.substr(i), len);
        i += len;
    }
    return std::nullopt;
}

}  // namespace

std::string ChecksumError::message() const {
    return std::visit(
        lorv_core::base::Overload{
            [](const Missing& m) {
                return fmt::format("checksums.txt has no entry for {}; refusing to install an unverified binary",
                                   m.asset);
            },
            [](const Malformed& m) {
                return fmt::format(
                    "checksums.txt entry for {} is malformed ({}); refusing to install an unverified binary", m.asset,
                    text::quoted(m.line));
            },
            [](const Mismatch& m) {
                return fmt::format(
                    "{} failed sha256 verification: release says {}, downloaded bytes are {}. Install aborted; the "
                    "downloaded asset was not installed",
                    m.asset, m.expected, m.actual);
            },
        },
        what);
}

std::expected<Digest, ChecksumError> expected_digest(std::string_view list, std::string_view asset) {
    while (!list.empty()) {
        auto nl = list.find('\n');
        std::string_view line = list.substr(0, nl);
        list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        // Only the skip test uses the trimmed text. The fields are cut from the untrimmed line, so
        // " a.tar" yields an empty digest for "a.tar" and ends as Malformed.
        auto body = text::trim_start(line);
        if (body.empty() || body.front() == '#') continue;
        auto space = first_space(line);
        if (!space) continue;
        std::string_view digest = line.substr(0, space->first);
        // sha256sum puts a second space or a "*" before the name; both are dropped before the
        // exact comparison.
        std::string_view name = text::trim_start(line.substr(space->first + space->second));
        while (name.starts_with('*')) name.remove_prefix(1);
        if (name != asset) continue;
        // Returns at the first matching name even when its digest is bad, so a later duplicate
        // cannot replace it.
        if (auto d = parse_digest(digest)) return *d;
        return std::unexpected(ChecksumError{Malformed{std::string(asset), std::string(line)}});
    }
    return std::unexpected(ChecksumError{Missing{std::string(asset)}});
}

std::optional<Digest> sha256(std::string_view bytes) {
    auto hex = lorv_core::platform::hex_digest(lorv_core::platform::Digest::Sha256, bytes);
    if (!hex) return std::nullopt;
    return parse_digest(*hex);
}

std::expected<void, ChecksumError> verify(std::string_view list, std::string_view asset, std::string_view bytes) {
    auto expected = expected_digest(list, asset);
    if (!expected) return std::unexpected(std::move(expected.error()));
    auto actual = sha256(bytes);
    // A missing actual digest must not pass, so its presence is tested before the comparison.
    if (actual && *actual == *expected) return {};
    return std::unexpected(ChecksumError{Mismatch{std::string(asset), text::hex(*expected),
                                                  actual ? text::hex(*actual) : std::string()}});
}

}  // namespace lorv_core::install::checksums
