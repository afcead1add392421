/*
 * Turns version texts into comparable keys, then uses them to tell whether a candidate is newer
 * and which asset name carries the greatest version. An asset name is cut down to its version
 * text, parse_version makes a VersionKey of it, and the key's defaulted <=> does the ordering.
 * Text that does not parse yields an empty optional or false.
 */
#include "lorv_core/install/version.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_core::install::version {

namespace {

std::optional<std::uint64_t> number(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps: with n at 1844674407370955161 a next digit
        // of 5 still fits, while 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// Splits at every `sep`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

}  // namespace

std::optional<VersionKey> parse_version(std::string_view text) {
    text = lorv_core::base::text::trim(text);
    if (text.starts_with('v')) text.remove_prefix(1);
    // The build part must go before the dash is looked for, or "1.2.3+a-b" would count as a
    // pre-release.
    text = text.substr(0, text.find('+'));
    VersionKey key;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        key.is_release = false;
        // Identifiers that are not plain numbers are dropped: "rc.2" leaves {2}, "rc2" leaves
        // nothing.
        for (auto piece : split(text.substr(dash + 1), '.'))
            if (auto n = number(piece)) key.prerelease.push_back(*n);
        text = text.substr(0, dash);
    }
    // Empty text still gives one empty piece, which number() refuses, so "" and "1." both fail.
    auto core = split(text, '.');
    if (core.size() > 3) return std::nullopt;
    std::uint64_t* fields[] = {&key.major, &key.minor, &key.patch};
    for (std::size_t i = 0; i < core.size(); ++i) {
        auto n = number(core[i]);
        if (!n) return std::nullopt;
        *fields[i] = *n;  // NOLINT(clang-analyzer-core.NullDereference): i < core.size() <= 3, checked above
    }
    return key;
}

bool is_update_available(std::string_view candidate, std::string_view current) {
    auto c = parse_version(candidate), o = parse_version(current);
    return c && o && *c > *o;
}

std::optional<std::string> version_from_asset_name(std::string_view name) {
    constexpr std::string_view kPrefix = "lorv-";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    for (std::string_view os : {"-macos-", "-linux-", "-windows-"}) {
        auto at = name.find(os);
        if (at == std::string_view::npos) continue;
        auto text = name.substr(0, at);
        if (!parse_version(text)) return std::nullopt;
        return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> version_from_assets(std::span<const std::string> names) {
    std::optional<std::pair<VersionKey, std::string>> best;
    for (const auto& name : names) {
        auto text = version_from_asset_name(name);
        if (!text) continue;
        // The dereference relies on version_from_asset_name returning only text that parses.
        std::pair<VersionKey, std::string> candidate{*parse_version(*text), *text};
        if (!best || candidate > *best) best = std::move(candidate);
    }
    if (!best) return std::nullopt;
    return best->second;
}

}  // namespace lorv_core::install::version
