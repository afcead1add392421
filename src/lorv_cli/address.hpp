#pragma once
// Addresses of panes (%N), tabs (@N or a tab id) and workspaces (an id, a
// name or an id prefix), and the client context that supplies "here".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_cli::address {

using lorv_core::base::Result;
using lorv_core::config::session::WorkspaceId;

// LORV_PANE, LORV_WS and LORV_CONFIG_DIR as the process found them; a
// variable that is unset or not valid UTF-8 is absent.
struct Context {
    std::optional<std::string> pane{};
    std::optional<std::string> ws{};
    std::optional<std::string> config_dir{};

    static Context from_env();
};

struct TabOrdinal {
    std::uint64_t n = 0;
    bool operator==(const TabOrdinal&) const = default;
};
struct TabIdText {
    std::string id{};  // 36 characters, as written
    bool operator==(const TabIdText&) const = default;
};
using TabAddress = std::variant<TabOrdinal, TabIdText>;

// A workspace id, or a text tried as a name and then as an id prefix.
using WorkspaceAddress = std::variant<WorkspaceId, std::string>;

inline constexpr std::string_view kNotInShell = "not inside a lorv shell — pass an explicit %pane/@tab/workspace";

// An environment variable's value; none when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

Result<std::uint64_t> parse_pane(std::string_view text);
Result<TabAddress> parse_tab(std::string_view text);
WorkspaceAddress parse_workspace(std::string_view text);

// The pane of LORV_PANE, for verbs given no pane address.
Result<std::uint64_t> pane_from_env(const Context& context);

}  // namespace lorv_cli::address
