#pragma once
// The text formats of shell history: the user's zsh, bash and fish history
// files (read, never written) and the lines of the system's own store, one
// recorded command each: time, exit status, working directory and command,
// separated by TABs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_app::terminal::text {

// One command as a source gives it.
struct RawEntry {
    std::optional<std::uint64_t> time;  // seconds since the Unix epoch
    std::string command;
    std::optional<std::string> dir;
    std::optional<std::int32_t> exit;
    bool operator==(const RawEntry&) const = default;
};

// Appends the commands of one shell history file: "fish_history" in the
// fish format, any other name as zsh (extended lines) or bash ("#time").
void parse_history_file(std::string_view name, std::string_view text, std::vector<RawEntry>& out);

// An absolute path as the store writes it: beginning with "/" or "\", or
// with an ASCII letter and ":".
bool is_store_absolute(std::string_view path);

// One line of the store (without its line feed).
RawEntry parse_store_line(std::string_view line);
// Appends every line of a store file's text.
void parse_store(std::string_view text, std::vector<RawEntry>& out);

// The store line of a command (line feed included), or none for a command
// that holds a line feed. A working directory that is not absolute or holds
// a TAB, CR or LF is left empty.
std::optional<std::string> format_store_line(std::uint64_t time, std::optional<std::int32_t> exit,
                                             std::optional<std::string_view> dir, std::string_view command);

}  // namespace lorv_app::terminal::text
