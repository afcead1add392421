#pragma once
// Shell history for a pane: the commands of the user's shell history files
// and of the system's own store, as distinct commands with use counts,
// working directories and their last time and exit status. A history scope
// keeps the commands of one machine apart from another's.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_app/terminal/text/history_formats.hpp"

namespace lorv_app::terminal::text {

inline constexpr std::size_t kMaxHistoryEntries = 5000;

// The global scope (no name) or a named one: an SSH hop's target, or
// "host-{id}" for a pane of a workspace on another machine.
struct Scope {
    std::optional<std::string> name;

    static Scope global() { return {}; }
    static Scope named(std::string n) { return {std::move(n)}; }
    bool operator==(const Scope&) const = default;
};

// The scope's store file under the configuration directory, none without
// one: "history.d/global" for the global scope ("history" there is the
// server's directory of per-pane histories), else in "history.d" a name
// made of the scope's safe characters (at most 48) and its FNV-1a hash.
std::optional<std::filesystem::path> store_file(const Scope& scope);
std::string store_file_name(std::string_view scope_name);

struct EntryMeta {
    std::optional<std::uint64_t> time;
    std::optional<std::int32_t> exit;
    bool operator==(const EntryMeta&) const = default;
};

struct History {
    // Distinct commands, oldest first (by their most recent use).
    std::vector<std::string> entries;
    std::map<std::string, std::uint32_t> counts;
    std::map<std::string, std::set<std::string>> dirs;
    // The time and exit status of the most recent use that had either.
    std::map<std::string, EntryMeta> meta;
    bool operator==(const History&) const = default;
};

// Raw entries, in any order, as one history (at most kMaxHistoryEntries).
History normalize(std::vector<RawEntry> raw);

// A shell history file read elsewhere: its name and bytes.
using ShellFile = std::pair<std::string, std::string>;

// The history of a scope: for the global scope the user's shell history
// files on this computer (HISTFILE, ~/.zsh_history, ~/.bash_history and
// fish's), for a named one the files given; then the scope's store. What
// cannot be read contributes nothing; a load never fails.
History load_with_shell_files(const Scope& scope, const std::vector<ShellFile>& files);

// Appends one line to a store file, creating its directory (0700) and the
// file (0600) when missing; commands hold secrets now and then.
bool append_store_line(const std::filesystem::path& file, std::string_view line);

}  // namespace lorv_app::terminal::text
