#pragma once
// Reading the user's OpenSSH client configuration (~/.ssh/config and the
// files its Include lines name; never written) into host blocks, and the
// aliases it names. Nothing here reports errors: a file that cannot be read
// contributes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::config::ssh_config {

struct HostOption {
    std::string keyword;  // folded to ASCII lower case
    std::string written;  // as written
    std::string value;

    bool operator==(const HostOption&) const = default;
};

// One Host section, or the catch-all section of options outside any.
struct HostBlock {
    std::vector<std::string> patterns;
    std::vector<HostOption> options;

    bool operator==(const HostBlock&) const = default;
};

struct ParsedConfig {
    std::vector<HostBlock> blocks;
    // Every file read, depth first.
    std::vector<std::filesystem::path> files;
    // The top file itself was read.
    bool read_ok = false;
};

// Reads `top` and what it includes: at most 9 levels deep, at most 256
// files, each file once. `Match` sections are skipped, not evaluated.
ParsedConfig parse_config(const std::filesystem::path& top, const std::string& home);

std::vector<std::string> split_words(std::string_view value);
std::string expand_path(std::string_view path, const std::string& home);
std::vector<std::filesystem::path> expand_include(std::string_view word, const std::filesystem::path& base_dir,
                                                  const std::string& home);
// "*" any run of bytes, "?" one byte; case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);
bool block_matches(const HostBlock& block, std::string_view alias);
bool alias_resolves_in(const std::vector<HostBlock>& blocks, std::string_view alias);

// A pattern that names one host: not empty, none of the wildcards, no
// negation.
bool concrete(std::string_view pattern, std::string_view wildcards = "*?[]");
// The concrete patterns of the blocks, sorted, each once.
std::vector<std::string> concrete_aliases(const std::vector<HostBlock>& blocks);

// $HOME, when set and not empty.
std::optional<std::string> home_dir();
// "{home}/.ssh/config".
std::filesystem::path top_file(const std::string& home);
// The concrete aliases of $HOME/.ssh/config; none without HOME.
std::vector<std::string> user_aliases();

}  // namespace lorv_core::config::ssh_config
