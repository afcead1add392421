#include "lorv_core/git/read.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"

namespace lorv_core::git {

namespace {

struct SubcommandSwitches {
    std::string_view command;
    std::vector<std::string_view> switches;
};

// What each subcommand the interface reads with needs of its own. A diff
// that looks into a submodule's working tree runs git there, under that
// submodule's own configuration, whose filters this guard never listed;
// "dirty" keeps a submodule's new commit and skips its working tree.
const std::array<SubcommandSwitches, 4>& subcommand_switches() {
    static const std::array<SubcommandSwitches, 4> table{{
        {"diff", {"--no-ext-diff", "--no-textconv", "--ignore-submodules=dirty", "--submodule=short"}},
        {"log", {"--no-ext-diff", "--no-textconv", "--submodule=short"}},
        {"show", {"--no-ext-diff", "--no-textconv", "--submodule=short"}},
        {"status", {"--ignore-submodules=dirty"}},
    }};
    return table;
}

// The name between a key's section and its variable ("filter.<name>.clean"),
// or nothing for a key without one ("protocol.allow").
std::optional<std::string_view> subsection(std::string_view key) {
    auto first = key.find('.');
    auto last = key.rfind('.');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    return key.substr(first + 1, last - first - 1);
}

void add_config(std::vector<std::string>& out, std::string setting) {
    out.emplace_back("-c");
    out.push_back(std::move(setting));
}

}  // namespace

base::Result<std::vector<std::string>> guard_options(std::string_view listing) {
    std::set<std::string> filters, protocols;
    while (!listing.empty()) {
        auto end = listing.find('\0');
        std::string_view record = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        std::string_view key = record.substr(0, record.find('\n'));
        auto name = subsection(key);
        if (!name) continue;
        // `-c` takes everything up to the first '=' as the key.
        if (name->find('=') != std::string_view::npos)
            return base::fail(base::ErrorKind::InvalidData,
                              fmt::format("the repository's configuration names \"{}\" ({}), which lorv cannot switch "
                                          "off for a read: git was not run",
                                          base::text::lossy(*name), base::text::lossy(key)));
        (key.starts_with("filter.") ? filters : protocols).emplace(*name);
    }
    // No hook runs for a read, wherever the repository's configuration (or
    // a file it includes) puts them: a value given here outranks them all.
    // A diff that finds files touched but unchanged writes the refreshed
    // index back, which is a write and starts post-index-change; without the
    // refresh it still compares their contents and leaves the index alone.
    // What is only optional (the index refresh of a status) is not locked
    // or written either.
    std::vector<std::string> out{"--no-pager", "--no-optional-locks"};
    add_config(out, "core.hooksPath=/dev/null");
    add_config(out, "diff.autoRefreshIndex=false");
    add_config(out, "core.fsmonitor=false");
    add_config(out, "log.showSignature=false");
    // A read never reaches the network; this is what stops a partial
    // clone's lazy fetch from starting a transport.
    add_config(out, "protocol.allow=never");
    for (const auto& p : protocols) add_config(out, fmt::format("protocol.{}.allow=never", p));
    // An empty command is no command; a filter that is required would
    // otherwise make the read fail. The file is then compared as it is on
    // disk, so one that needs its filter shows as changed.
    for (const auto& f : filters)
        for (std::string_view setting : {"clean=", "smudge=", "process=", "required=false"})
            add_config(out, fmt::format("filter.{}.{}", f, setting));
    return out;
}

std::vector<std::string> guarded_args(const std::vector<std::string>& guard, const std::vector<std::string>& args) {
    std::vector<std::string> out = guard;
    std::size_t at = 0;
    while (at + 1 < args.size() && args[at] == "-c") at += 2;
    out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, args.size())));
    if (at < args.size()) {
        const auto& table = subcommand_switches();
        auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.command == args[at]; });
        if (row != table.end())
            for (std::string_view s : row->switches)
                if (std::find(args.begin(), args.end(), s) == args.end()) out.emplace_back(s);
        out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(at + 1), args.end());
    }
    return out;
}

host::ReadLimits Reader::scope_limits() const {
    if (limits_.stop) return limits_;
    // A read started for a view inherits the end of that view.
    const host::ReadLimits* outer = host::ReadScope::current();
    return {limits_.limit, outer ? outer->stop : nullptr};
}

const Reader::Guard& Reader::guard() const {
    std::call_once(once_, [this] {
        const host::ReadScope scope(scope_limits());
        auto listed = host_.git(dir_, {"--no-pager", "config", "-z", "--get-regexp", std::string(kGuardedKeys)});
        if (!listed) {
            guard_.error = std::move(listed.error());
            return;
        }
        // 1: no key matched.
        if (listed->status == 1)
            listed->stdout_bytes.clear();
        else if (listed->status != 0) {
            guard_.refused = std::move(*listed);
            return;
        }
        auto options = guard_options(listed->stdout_bytes);
        if (options)
            guard_.options = std::move(*options);
        else
            guard_.error = std::move(options.error());
    });
    return guard_;
}

base::Result<host::Output> Reader::run(const std::vector<std::string>& args) const {
    const Guard& g = guard();
    if (g.error) return std::unexpected(*g.error);
    if (g.refused) return *g.refused;
    const host::ReadScope scope(scope_limits());
    return host_.git(dir_, guarded_args(g.options, args));
}

std::expected<const std::vector<std::string>*, base::Result<std::optional<std::int32_t>>> Reader::streamable() const {
    const Guard& g = guard();
    using Answer = base::Result<std::optional<std::int32_t>>;
    if (g.error) return std::unexpected<Answer>(std::unexpected(*g.error));
    if (g.refused) return std::unexpected<Answer>(g.refused->status);
    return &g.options;
}

base::Result<std::optional<std::int32_t>> Reader::lines(const std::vector<std::string>& args,
                                                        const host::LineCallback& on_line) const {
    auto options = streamable();
    if (!options) return options.error();
    const host::ReadScope scope(scope_limits());
    return host_.git_lines(dir_, guarded_args(**options, args), on_line);
}

base::Result<std::optional<std::int32_t>> Reader::chunks(const std::vector<std::string>& args,
                                                         const host::ChunkCallback& on_chunk) const {
    auto options = streamable();
    if (!options) return options.error();
    const host::ReadScope scope(scope_limits());
    return host_.git_chunks(dir_, guarded_args(**options, args), on_chunk);
}

std::optional<std::string> Reader::text(const std::vector<std::string>& args) const {
    auto out = run(args);
    if (!out || out->status != 0 || !base::text::is_valid_utf8(out->stdout_bytes)) return std::nullopt;
    return std::move(out->stdout_bytes);
}

}  // namespace lorv_core::git
