#pragma once
// Turning the aliases of ~/.ssh/config into saved hosts: one profile per
// concrete alias, kept in the group "Imported from ssh_config". A second
// import refreshes the connection basics of the profiles of that group and
// adds what is new; a host made by hand that carries an alias's name is
// left as it is (counted as skipped). A ProxyJump chain becomes a chain of
// jump hosts, each hop jumping through the one before it. An alias whose
// host or user ssh could read as an option is refused. Pure, over a parsed
// configuration; the caller saves and reports.

#include <cstddef>
#include <string>
#include <vector>

#include "lorv_app/settings/ssh/host_secrets.hpp"
#include "lorv_app/ssh/ssh_config.hpp"

namespace lorv_app::settings::ssh {

struct IgnoredOption {
    std::string key;  // as written where first met
    std::vector<std::string> aliases;
    bool operator==(const IgnoredOption&) const = default;
};

struct ImportResult {
    std::size_t importable = 0, added = 0, updated = 0, unchanged = 0, skipped = 0, refused = 0;
    // Keys without a host setting, ordered by their lower-cased form.
    std::vector<IgnoredOption> ignored;
    // A refreshed profile's endpoint changed: its stored password moves.
    std::vector<SecretStep> moves;
};

// Options of blocks with a concrete alias that no host setting takes.
std::vector<IgnoredOption> ignored_options(const std::vector<lorv_app::ssh::HostBlock>& blocks);

ImportResult merge_import(std::vector<SshProfile>& profiles, const std::vector<lorv_app::ssh::HostBlock>& blocks);

struct ImportNotice {
    enum class Kind : std::uint8_t { Error,
                                     Warning,
                                     Success };
    Kind kind = Kind::Success;
    std::string title;
    std::string message;
};
// The notice of a run: the file unread, no hosts in it, or what was added.
ImportNotice import_notice(const ImportResult& result, bool read_ok, const std::string& path_shown, bool not_saved);
std::string import_log_line(const ImportResult& result, const std::string& path_shown, std::size_t files_read);

// The concrete aliases of the file that no saved profile is named after,
// by name.
std::vector<std::string> unlinked_aliases(const std::vector<std::string>& aliases, const std::vector<SshProfile>& profiles);

}  // namespace lorv_app::settings::ssh
