/*
 * Merges the host blocks of an ssh configuration into the saved profiles and words the outcome for
 * a notice and a log line. The merge runs in two passes: the first adds, updates or leaves
 * profiles by name, the second links jump hosts once the profiles of the first are in place.
 * Membership of the import's group decides which saved profiles may be changed. The profile list
 * is edited in memory only, and password moves in the keychain are returned as steps for the
 * caller to run. The texts are built from the counts and lists in the result.
 */
#include "lorv_app/settings/ssh/host_import.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace base_text = lorv_core::base::text;
namespace kc = lorv_core::config::keychain;
using lorv_app::ssh::HostBlock;
using lorv_app::ssh::kImportedGroup;

namespace {

// Keywords in this list are not reported as ignored. Being listed only silences the report: the
// values are read elsewhere, by profiles_from_blocks. The comparison is exact, so an entry must be
// spelled the way the block's keyword field holds it.
constexpr std::string_view kKnownKeys[] = {
    "user",
    "port",
    "macs",
    "ciphers",
    "hostname",
    "proxyjump",
    "forwardx11",
    "controlpath",
    "compression",
    "identityfile",
    "proxycommand",
    "forwardagent",
    "localforward",
    "kexalgorithms",
    "controlmaster",
    "remoteforward",
    "connecttimeout",
    "controlpersist",
    "dynamicforward",
    "hostkeyalgorithms",
    "serveraliveinterval",
    "serveralivecountmax",
    "stricthostkeychecking",
    "pubkeyacceptedalgorithms",
};
// How many ignored options the notice names before it sums up the rest as a number.
constexpr std::size_t kListedOptions = 5;

// Tells a plain alias from a pattern: "web1" passes, while "*", "web?", "!web1" and an empty text
// do not.
bool concrete(std::string_view pattern) {
    return !pattern.empty() && !pattern.starts_with('!') && pattern.find_first_of("*?[]") == std::string_view::npos;
}

// A profile that is in no group, or was moved to another one, counts as the user's own and is not
// overwritten by a later import.
bool imported(const SshProfile& p) { return p.group && *p.group == kImportedGroup; }

// Compares the same six fields that take_basics copies, and the two must stay in step: a field
// only copied there would never be refreshed when it alone differs. The jump host is left out
// because the second pass of merge_import handles it.
bool same_basics(const SshProfile& a, const SshProfile& b) {
    return a.host == b.host && a.port == b.port && a.user == b.user && a.identity_files == b.identity_files &&
           a.proxy_command == b.proxy_command && a.agent_forward == b.agent_forward;
}

void take_basics(SshProfile& into, const SshProfile& from) {
    into.host = from.host;
    into.port = from.port;
    into.user = from.user;
    into.identity_files = from.identity_files;
    into.proxy_command = from.proxy_command;
    into.agent_forward = from.agent_forward;
}

bool safe(const SshProfile& p) { return sp::check_ssh_word("host", p.host) && sp::check_ssh_word("user", p.user); }

// The pointer leads into the vector, so it is void after the next push_back. by_id has the same
// limit.
SshProfile* named(std::vector<SshProfile>& profiles, std::string_view name) {
    auto it = std::ranges::find(profiles, name, &SshProfile::name);
    return it == profiles.end() ? nullptr : &*it;
}

// The profile a hop names (by name, or by host in any ASCII case), made as
// a stub of the import's group when none does.
std::optional<Uuid> hop_profile(std::vector<SshProfile>& profiles, std::string_view hop) {
    auto qc = sp::parse_quick_connect(hop);
    if (!qc) return std::nullopt;
    const std::string lower = base_text::ascii_lower(qc->host);
    // The first profile in list order that matches either way wins, so an earlier match by host
    // comes before a later one by name.
    for (const auto& p : profiles)
        if (p.name == qc->host || base_text::ascii_lower(p.host) == lower) return p.id;
    auto stub = sp::jumper_stub_from_text(hop);
    if (!stub) return std::nullopt;
    stub->group = std::string(kImportedGroup);
    profiles.push_back(std::move(*stub));
    // An id is returned rather than a pointer because a later hop may append another stub and move
    // the vector's storage.
    return profiles.back().id;
}

std::vector<std::string> split_list_commas(std::string_view chain) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final part, which no comma ends,
    // is emitted too. Blank parts are dropped: "a, ,b" gives "a" and "b".
    for (std::size_t i = 0; i <= chain.size(); ++i)
        if (i == chain.size() || chain[i] == ',') {
            if (auto part = base_text::trim(chain.substr(start, i - start)); !part.empty()) out.emplace_back(part);
            start = i + 1;
        }
    return out;
}

SshProfile* by_id(std::vector<SshProfile>& profiles, const Uuid& id) {
    auto it = std::ranges::find(profiles, id, &SshProfile::id);
    return it == profiles.end() ? nullptr : &*it;
}

}  // namespace

std::vector<IgnoredOption> ignored_options(const std::vector<HostBlock>& blocks) {
    std::map<std::string, IgnoredOption> found;
    for (const auto& block : blocks) {
        std::vector<std::string> aliases;
        for (const auto& p : block.patterns)
            if (concrete(p)) aliases.push_back(p);
        // A block with nothing but patterns, such as "Host *", names no alias to report against,
        // so its options are not listed.
        if (aliases.empty()) continue;
        for (const auto& o : block.options) {
            if (std::ranges::find(kKnownKeys, std::string_view(o.keyword)) != std::end(kKnownKeys)) continue;
            // The map key joins uses of one keyword across blocks and also fixes the order of the
            // result. The spelling shown is that of the first use.
            auto [it, fresh] = found.try_emplace(o.keyword);
            if (fresh) it->second.key = o.written;
            it->second.aliases.insert(it->second.aliases.end(), aliases.begin(), aliases.end());
        }
    }
    std::vector<IgnoredOption> out;
    for (auto& [_, o] : found) {
        // Sorting comes first because std::unique only drops neighbouring duplicates; an alias
        // that sets the same option twice is then listed once.
        std::ranges::sort(o.aliases);
        o.aliases.erase(std::unique(o.aliases.begin(), o.aliases.end()), o.aliases.end());
        out.push_back(std::move(o));
    }
    return out;
}

ImportResult merge_import(std::vector<SshProfile>& profiles, const std::vector<HostBlock>& blocks) {
    ImportResult r;
    r.ignored = ignored_options(blocks);
    auto importable = lorv_app::ssh::profiles_from_blocks(blocks);
    r.importable = importable.size();
    // Jump chains wait here until every profile is merged. A chain may name an alias that comes
    // later in the list, and resolving it at once would create a stub for it.
    std::vector<std::pair<std::string, std::string>> jumps;
    for (auto& item : importable) {
        SshProfile& fresh = item.profile;
        if (!safe(fresh)) {
            ++r.refused;
            continue;
        }
        // "none" in any case is ssh's way of saying no jump, so it must not be looked up as a
        // host.
        const bool jumps_via_chain = item.jump && base_text::ascii_lower(base_text::trim(*item.jump)) != "none";
        SshProfile* saved = named(profiles, fresh.name);
        if (saved && !imported(*saved)) {
            ++r.skipped;
            continue;
        }
        // Placed after the refused and skipped exits but before the unchanged one, so a profile
        // whose basics are the same still gets its jump host linked again.
        if (jumps_via_chain) jumps.emplace_back(fresh.name, *item.jump);
        if (!saved) {
            fresh.proxy_jump = jumps_via_chain;
            profiles.push_back(std::move(fresh));
            ++r.added;
            continue;
        }
        if (same_basics(*saved, fresh)) {
            ++r.unchanged;
            continue;
        }
        ++r.updated;
        const std::string from = kc::endpoint_account(saved->user, saved->host, saved->port);
        const std::string to = kc::endpoint_account(fresh.user, fresh.host, fresh.port);
        // The copy keeps the old endpoint, which take_basics overwrites and the search for other
        // users of that endpoint needs.
        const SshProfile before = *saved;
        take_basics(*saved, fresh);
        if (from != to) {
            // Another profile on the old endpoint still needs its password.
            const bool shared = std::ranges::any_of(profiles, [&](const SshProfile& o) {
                return o.id != saved->id && o.user == before.user && o.host == before.host && o.port == before.port;
            });
            // The stored password follows the profile to its new endpoint. With two profiles on
            // the old one and only one of them changed, keep_source is true and the old entry
            // stays for the other.
            r.moves.push_back({.service = std::string(kc::kPasswordService), .account = to, .move_from = from, .keep_source = shared});
        }
    }
    for (const auto& [alias, chain] : jumps) {
        // Each hop jumps through the one before it; the last hop is the
        // alias's own jump host.
        std::vector<Uuid> hops;
        // One hop that cannot be resolved drops the links of the whole chain, since a partial
        // chain would lead by another route.
        bool whole = true;
        for (const auto& part : split_list_commas(chain)) {
            auto id = hop_profile(profiles, part);
            if (!id) {
                whole = false;
                break;
            }
            hops.push_back(*id);
        }
        if (!whole || hops.empty()) continue;
        // For the chain "a,b,c", b jumps through a, c through b, and the alias through c. Hops
        // outside the import's group keep their own settings, and the id checks keep a profile
        // from jumping through itself. Profiles are looked up again by id because stubs may have
        // moved the vector.
        for (std::size_t i = 1; i < hops.size(); ++i)
            if (SshProfile* hop = by_id(profiles, hops[i]); hop && imported(*hop) && hop->id != hops[i - 1]) {
                hop->jump_host = hops[i - 1];
                hop->proxy_jump = true;
            }
        if (SshProfile* p = named(profiles, alias); p && imported(*p) && p->id != hops.back()) {
            p->jump_host = hops.back();
            p->proxy_jump = true;
        }
    }
    return r;
}

ImportNotice import_notice(const ImportResult& r, bool read_ok, const std::string& path, bool not_saved) {
    // The order of the checks matters: an unreadable file also has no importable hosts, and must
    // be reported as the read error.
    if (!read_ok) return {ImportNotice::Kind::Error, {}, i18n::fill_once(i18n::t(msg::SshImportCouldNotRead), {{"path", path}})};
    if (r.importable == 0) return {ImportNotice::Kind::Warning, {}, i18n::fill_once(i18n::t(msg::SshImportNoHosts), {{"path", path}})};
    if (not_saved) return {ImportNotice::Kind::Error, {}, std::string(i18n::t(msg::SshImportNotSaved))};
    ImportNotice n;
    const std::string updated = std::to_string(r.updated), unchanged = std::to_string(r.unchanged);
    n.title = i18n::t_plural(msg::SshImportAdded, r.added, {{"updated", updated}, {"unchanged", unchanged}});
    std::vector<std::string> parts;
    if (!r.ignored.empty()) {
        std::string options;
        for (std::size_t i = 0; i < r.ignored.size() && i < kListedOptions; ++i) {
            if (i) options += ", ";
            options += r.ignored[i].key;
        }
        // With seven ignored options, five are named and the plural text is given the remaining
        // two.
        if (r.ignored.size() > kListedOptions)
            options += ", " + i18n::t_plural(msg::SshImportMoreOptions, r.ignored.size() - kListedOptions, {});
        parts.push_back(i18n::t_plural(msg::SshImportIgnored, r.ignored.size(), {{"options", options}}));
    }
    if (r.skipped) parts.push_back(i18n::t_plural(msg::SshImportSkipped, r.skipped, {}));
    if (r.refused) parts.push_back(i18n::t_plural(msg::SshImportRefused, r.refused, {}));
    for (std::size_t i = 0; i < parts.size(); ++i) n.message += (i ? " " : "") + parts[i];
    return n;
}

std::string import_log_line(const ImportResult& r, const std::string& path, std::size_t files_read) {
    std::string ignored;
    // Unlike the notice, the log names every ignored option with its aliases, in the form "Key (a,
    // b); Other (c)".
    for (std::size_t i = 0; i < r.ignored.size(); ++i) {
        if (i) ignored += "; ";
        ignored += r.ignored[i].key + " (";
        for (std::size_t k = 0; k < r.ignored[i].aliases.size(); ++k) ignored += (k ? ", " : "") + r.ignored[i].aliases[k];
        ignored += ")";
    }
    return "imported " + std::to_string(r.importable) + " alias(es) from " + path + " (" + std::to_string(files_read) +
           " file(s) read): " + std::to_string(r.added) + " added, " + std::to_string(r.updated) + " updated, " +
           std::to_string(r.unchanged) + " unchanged; no lorv setting for: [" + ignored + "]";
}

std::vector<std::string> unlinked_aliases(const std::vector<std::string>& aliases, const std::vector<SshProfile>& profiles) {
    // The set borrows the names from profiles, which outlives it, so no strings are copied. The
    // result keeps the order of aliases.
    std::set<std::string_view> names;
    for (const auto& p : profiles) names.insert(p.name);
    std::vector<std::string> out;
    for (const auto& a : aliases)
        if (!names.contains(a)) out.push_back(a);
    return out;
}

}  // namespace lorv_app::settings::ssh
