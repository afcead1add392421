#pragma once
// Per-pane shell history files: each zsh or bash pane keeps its history in
// "history/pane-{id}" and, when it ends, hands only its own commands back to
// the user's history file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace lorv_core::server::history {

std::optional<std::filesystem::path> path_for(std::uint64_t pane_id);
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);
// ("LORV_HISTFILE", path) when the shell keeps a per-pane history.
std::optional<std::pair<std::string, std::string>> env_for(std::uint64_t pane_id, std::string_view shell_program);
void carry(std::uint64_t from, std::uint64_t to);
void retire(std::uint64_t pane_id);
void sweep(const std::set<std::uint64_t>& keep);

}  // namespace lorv_core::server::history
