#pragma once
// An OpenSSH command line typed into the palette, read into a profile that
// opens as an SSH tab: the shell words are split, the options lorv acts on
// are read (-J, -i, -l, -p and -o User/Port/ProxyJump), and the host is
// looked up as an alias of the user's SSH configuration.
//
// A jump host stays a jump host (ssh -J): it is never turned into a proxy
// command that a shell would run. Hosts, users and jump hosts that ssh
// could read as an option are refused.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::ssh {

using lorv_core::config::ssh_profile::SshProfile;

struct TypedSsh {
    SshProfile profile;
    // The jump hosts the profile's chain names, the one reached first first;
    // handed to the opener beside the saved profiles.
    std::vector<SshProfile> jumps;
};

// The user's SSH configuration block for an alias.
using AliasLookup = std::function<std::optional<lorv_app::ssh::ImportedProfile>(std::string_view)>;

// The message in the user's words on the first problem found.
std::expected<TypedSsh, std::string> parse_typed_ssh(std::string_view text, const AliasLookup& lookup);

// The shell words of the text: quotes join, a backslash inside quotes
// takes the next character; none when a quote is left open.
std::optional<std::vector<std::string>> typed_ssh_words(std::string_view text);

}  // namespace lorv_app::ssh
