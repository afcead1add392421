// SSH profiles from ssh_config resolutions, and the cached alias check.

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::ssh {

namespace fs = std::filesystem;
namespace base_text = lorv_core::base::text;

namespace {

bool iequal(std::string_view a, std::string_view b) { return base_text::ascii_lower(a) == base_text::ascii_lower(b); }

}  // namespace

std::optional<std::string> apply_resolved(SshProfile& p, std::string_view alias, const ResolvedHost& r) {
    p.host = r.hostname ? expand_hostname_tokens(*r.hostname, alias) : std::string(alias);
    p.user = r.user.value_or("");
    p.port = r.port.value_or(22);
    p.identity_files = r.identity_files;
    p.proxy_command = r.proxy_command;
    p.agent_forward = r.forward_agent.value_or(false);
    p.x11 = r.forward_x11.value_or(false);
    p.keepalive_interval_s = r.server_alive_interval;
    p.keepalive_count_max = r.server_alive_count_max;
    p.connect_timeout_s = r.connect_timeout;
    p.verify_host_keys = r.strict_host_key_checking;
    p.algorithms.kex = r.kex_algorithms.value_or(std::vector<std::string>{});
    p.algorithms.cipher = r.ciphers.value_or(std::vector<std::string>{});
    p.algorithms.mac = r.macs.value_or(std::vector<std::string>{});
    p.algorithms.hostkey = r.host_key_algorithms.value_or(std::vector<std::string>{});
    p.algorithms.compression = r.compression.value_or(false)
                                   ? std::vector<std::string>{"zlib@openssh.com", "zlib", "none"}
                                   : std::vector<std::string>{};
    p.forwards = r.forwards;
    p.ssh_options = r.extra_options;
    return r.proxy_jump;
}

std::vector<ImportedProfile> profiles_from_blocks(const std::vector<HostBlock>& blocks) {
    std::vector<ImportedProfile> out;
    for (const auto& name : concrete_aliases(blocks)) {
        auto profile = SshProfile::with_name(name);
        profile.group = std::string(kImportedGroup);
        auto jump = apply_resolved(profile, name, resolve_alias(name, blocks));
        out.push_back({std::move(profile), std::move(jump)});
    }
    return out;
}

std::vector<ImportedProfile> import_profiles() {
    auto home = home_dir();
    if (!home) return {};
    return profiles_from_blocks(parse_config(top_file(*home), *home).blocks);
}

std::optional<ImportedProfile> resolve_alias_to_profile(std::string_view alias) {
    auto home = home_dir();
    if (!home) return std::nullopt;
    auto parsed = parse_config(top_file(*home), *home);
    if (!alias_resolves_in(parsed.blocks, alias)) return std::nullopt;
    auto profile = SshProfile::with_name(std::string(alias));
    auto jump = apply_resolved(profile, alias, resolve_alias(alias, parsed.blocks));
    return ImportedProfile{std::move(profile), std::move(jump)};
}

void fill_optional_from_ssh_config(SshProfile& p) {
    std::vector<std::string> candidates;
    for (std::string_view c : {base_text::trim(p.name), base_text::trim(p.host)})
        if (!c.empty()) candidates.emplace_back(c);
    if (candidates.empty()) return;
    auto home = home_dir();
    if (!home) return;
    auto blocks = parse_config(top_file(*home), *home).blocks;

    std::optional<std::string> alias;
    for (const auto& c : candidates) {
        for (const auto& block : blocks) {
            bool named = std::ranges::any_of(block.patterns, [&](const std::string& pat) {
                return concrete(pat, "*?") && iequal(pat, c);
            });
            if (named && block_matches(block, c)) {
                alias = c;
                break;
            }
        }
        if (alias) break;
    }
    for (std::size_t i = 0; !alias && i < candidates.size(); ++i) {
        for (const auto& block : blocks) {
            for (const auto& option : block.options) {
                if (option.keyword != "hostname") continue;
                auto words = split_words(option.value);
                if (words.empty()) continue;
                for (const auto& pat : block.patterns) {
                    if (concrete(pat, "*?") && iequal(expand_hostname_tokens(words[0], pat), candidates[i])) {
                        alias = pat;
                        break;
                    }
                }
                if (alias) break;
            }
            if (alias) break;
        }
    }
    if (!alias) return;

    auto scratch = SshProfile::with_name(*alias);
    apply_resolved(scratch, *alias, resolve_alias(*alias, blocks));
    if (base_text::trim(p.name).empty() || base_text::trim(p.name) == base_text::trim(p.host)) p.name = *alias;
    if (p.user.empty()) p.user = scratch.user;
    if (p.identity_files.empty()) p.identity_files = scratch.identity_files;
    if (p.port == 22 && scratch.port != 22) p.port = scratch.port;
    if (!p.proxy_command || base_text::is_blank(*p.proxy_command)) p.proxy_command = scratch.proxy_command;
    if (!p.agent_forward) p.agent_forward = scratch.agent_forward;
    if (!p.connect_timeout_s) p.connect_timeout_s = scratch.connect_timeout_s;
    if (!p.keepalive_interval_s) p.keepalive_interval_s = scratch.keepalive_interval_s;
    if (!p.keepalive_count_max) p.keepalive_count_max = scratch.keepalive_count_max;
    if (!p.x11) p.x11 = scratch.x11;
    if (!p.verify_host_keys) p.verify_host_keys = scratch.verify_host_keys;
    if (p.forwards.empty()) p.forwards = scratch.forwards;
    for (auto list : {&lorv_core::config::ssh_profile::Algorithms::cipher, &lorv_core::config::ssh_profile::Algorithms::mac,
                      &lorv_core::config::ssh_profile::Algorithms::kex, &lorv_core::config::ssh_profile::Algorithms::hostkey,
                      &lorv_core::config::ssh_profile::Algorithms::compression})
        if ((p.algorithms.*list).empty()) p.algorithms.*list = scratch.algorithms.*list;
    if (p.ssh_options.empty()) p.ssh_options = scratch.ssh_options;
}

std::vector<Stamp> stamps_of(const std::vector<fs::path>& paths) {
    std::vector<Stamp> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        std::error_code ec;
        auto time = fs::last_write_time(path, ec);
        out.emplace_back(path, ec ? std::nullopt : std::optional(time));
    }
    return out;
}

namespace {

struct AliasCache {
    std::string home;
    std::vector<Stamp> stamps;
    std::vector<HostBlock> blocks;
    std::vector<std::string> aliases;
    bool valid = false;
};

// Runs `f` on the blocks of ~/.ssh/config under the lock, read again only
// when HOME or a file that was read (or the missing top file) changed.
template <class F>
auto with_cached_blocks(F&& f) -> decltype(f(std::declval<const AliasCache&>())) {
    static std::mutex mutex;
    static std::optional<AliasCache> CACHE;
    auto home = home_dir();
    if (!home) return f(AliasCache{});
    std::lock_guard lock(mutex);
    if (!CACHE) CACHE.emplace();
    std::vector<fs::path> read;
    for (const auto& [path, _] : CACHE->stamps) read.push_back(path);
    if (!CACHE->valid || CACHE->home != *home || stamps_of(read) != CACHE->stamps) {
        fs::path top = top_file(*home);
        auto parsed = parse_config(top, *home);
        auto files = parsed.files;
        if (std::ranges::find(files, top) == files.end()) files.push_back(top);
        CACHE->home = *home;
        CACHE->stamps = stamps_of(files);
        CACHE->blocks = std::move(parsed.blocks);
        CACHE->aliases = concrete_aliases(CACHE->blocks);
        CACHE->valid = true;
    }
    return f(*CACHE);
}

}  // namespace

bool alias_still_resolves(std::string_view alias) {
    return with_cached_blocks([&](const AliasCache& c) { return alias_resolves_in(c.blocks, alias); });
}

std::vector<std::string> concrete_aliases_cached() {
    return with_cached_blocks([](const AliasCache& c) { return c.aliases; });
}

}  // namespace lorv_app::ssh
