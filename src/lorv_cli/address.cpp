/*
 * Turns the address words of the command line, and the variables a shell carries, into typed
 * values. Parsing checks only the form of an address, not whether such a pane, tab or workspace
 * exists. Context::from_env reads the environment into a plain struct, and pane_from_env works
 * from that struct alone.
 */
#include "lorv_cli/address.hpp"

#include <cstdlib>

#include "lorv_cli/words.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/uuid.hpp"

namespace lorv_cli::address {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

namespace {


bool is_hex(char c) { return lorv_core::base::text::hex_value(c) >= 0; }

}  // namespace

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !lorv_core::base::text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

Context Context::from_env() {
    Context c;
    c.pane = env_text("LORV_PANE");
    c.ws = env_text("LORV_WS");
    c.config_dir = env_text("LORV_CONFIG_DIR");
    return c;
}

// The percent sign is optional: %42 and 42 both give 42.
Result<std::uint64_t> parse_pane(std::string_view text) {
    std::string_view rest = text;
    if (rest.starts_with('%')) rest.remove_prefix(1);
    if (auto v = words::decimal_u64(rest)) return *v;
    return fail(ErrorKind::InvalidInput, "'" + std::string(text) + "' is not a pane address — panes look like %42");
}

Result<TabAddress> parse_tab(std::string_view text) {
    std::string_view rest = text;
    if (rest.starts_with('@')) rest.remove_prefix(1);
    auto bad = [&] {
        return fail(ErrorKind::InvalidInput, "'" + std::string(text) +
                                                 "' is not a tab address — @7 as numbered by `lorv ls`, or a full tab id");
    };
    if (rest.empty()) return bad();
    bool all_digits = true;
    for (char c : rest)
        if (c < '0' || c > '9') all_digits = false;
    // Digits alone are taken as an ordinal and never retried as an id, so @7 and 7 are both tab 7.
    if (all_digits) {
        if (auto v = words::decimal_u64(rest)) return TabAddress{TabOrdinal{*v}};
        return bad();
    }
    if (rest.size() != 36) return bad();
    for (std::size_t i = 0; i < 36; ++i) {
        // The dashes split the id into groups of 8, 4, 4, 4 and 12.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? rest[i] != '-' : !is_hex(rest[i])) return bad();
    }
    return TabAddress{TabIdText{std::string(rest)}};
}

// This cannot fail: a text that does not parse as an id is passed on for lookup.
WorkspaceAddress parse_workspace(std::string_view text) {
    if (auto id = lorv_core::base::Uuid::parse(text)) return WorkspaceId{*id};
    return std::string(text);
}

Result<std::uint64_t> pane_from_env(const Context& context) {
    if (!context.pane) return fail(ErrorKind::NotFound, std::string(kNotInShell));
    auto p = parse_pane(*context.pane);
    // The inner message is replaced so that the user learns which variable holds the bad value.
    if (!p)
        return fail(ErrorKind::InvalidInput,
                    "LORV_PANE='" + *context.pane + "' is not a pane id; unset it or pass %pane explicitly");
    return *p;
}

}  // namespace lorv_cli::address
