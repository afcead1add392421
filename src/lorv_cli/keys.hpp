#pragma once
// Key names for `send --key`: the bytes a terminal sends for each key.

#include <expected>
#include <string>
#include <string_view>

namespace lorv_cli::keys {

struct Key {
    std::string label{};  // canonical name ("enter", "c-c", "m-x")
    std::string bytes{};  // written to the pane as they are
    bool operator==(const Key&) const = default;
};

// One key from its name, or the message that says why it is none.
std::expected<Key, std::string> parse(std::string_view argument);

// The known names, for help texts and the not-a-key message.
std::string vocabulary();

// The aliases, in the order the help lists them.
std::string aliases();

}  // namespace lorv_cli::keys
