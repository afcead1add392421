#pragma once
// Resolving a host alias against the blocks of the user's OpenSSH client
// configuration (read in lorv_core/config/ssh_config), and turning
// resolutions into SSH profiles.
// Nothing here reports errors: a file that cannot be read contributes
// nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/config/ssh_config.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::ssh {

using lorv_core::config::ssh_profile::ForwardKind;
using lorv_core::config::ssh_profile::ForwardRule;
using lorv_core::config::ssh_profile::HostPort;
using lorv_core::config::ssh_profile::SshProfile;

// The reading of the files is lorv_core's; its names serve here too.
using namespace lorv_core::config::ssh_config;

// What one alias obtains from the blocks that match it; the first usable
// value wins.
struct ResolvedHost {
    std::vector<std::string> identity_files;
    std::vector<ForwardRule> forwards;
    std::vector<std::string> extra_options;  // "Name=value", one per name
    std::optional<std::string> hostname, user, proxy_jump, proxy_command;
    std::optional<std::vector<std::string>> ciphers, macs, kex_algorithms, host_key_algorithms;
    std::optional<std::uint32_t> connect_timeout, server_alive_interval, server_alive_count_max;
    std::optional<std::uint16_t> port;
    bool strict_seen = false;
    std::optional<bool> forward_agent, compression, forward_x11;
    std::optional<bool> strict_host_key_checking;  // only ever unset or false
};

ResolvedHost resolve_alias(std::string_view alias, const std::vector<HostBlock>& blocks);

std::optional<std::vector<std::string>> parse_algorithm_list(std::string_view value);
std::optional<ForwardRule> parse_forward_rule(ForwardKind kind, std::string_view value);
std::optional<HostPort> parse_forward_endpoint(std::string_view word);
bool yes_no(std::string_view word);
// "%h" -> the alias, "%%" -> "%", any other "%x" kept.
std::string expand_hostname_tokens(std::string_view hostname, std::string_view alias);

// --- profiles ------------------------------------------------------------------

inline constexpr std::string_view kImportedGroup = "Imported from ssh_config";

struct ImportedProfile {
    SshProfile profile;
    std::optional<std::string> jump;  // the raw ProxyJump value
};

// Overwrites the profile's connection settings from the resolution and
// returns the ProxyJump text.
std::optional<std::string> apply_resolved(SshProfile& profile, std::string_view alias, const ResolvedHost& resolved);
// One profile per concrete alias (no wildcard, no negation), sorted by name.
std::vector<ImportedProfile> profiles_from_blocks(const std::vector<HostBlock>& blocks);

// The operations below read ~/.ssh/config under HOME; without HOME they
// find nothing.
std::vector<ImportedProfile> import_profiles();
std::optional<ImportedProfile> resolve_alias_to_profile(std::string_view alias);
// Fills only the fields the user left unset, from the alias the profile's
// name or host names (or whose HostName is its host).
void fill_optional_from_ssh_config(SshProfile& profile);

using Stamp = std::pair<std::filesystem::path, std::optional<std::filesystem::file_time_type>>;
std::vector<Stamp> stamps_of(const std::vector<std::filesystem::path>& paths);
// Whether the alias still resolves, re-reading the configuration only when
// a file that was read (or the missing top file) changed.
bool alias_still_resolves(std::string_view alias);
// The concrete aliases of the configuration, sorted, with the same cache.
std::vector<std::string> concrete_aliases_cached();

}  // namespace lorv_app::ssh
