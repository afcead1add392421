/*
 * Turns a pane id and a host label into an ssh argument list that can be run again. pane_ssh_line
 * asks the local server for the pane's processes and reads the command line of each foreground
 * one. ssh_line_of then takes the first that parses as ssh and has the wanted label, and
 * without_local_commands filters it. Nothing is kept between calls, and failures come back as the
 * error of the Result.
 */
#include "lorv_app/agents/ssh_line.hpp"

#include <array>
#include <chrono>

#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/host/ssh_fs.hpp"
#include "lorv_core/server/ssh_invocation.hpp"

namespace lorv_app::agents {

namespace {

namespace msg = lorv_app::i18n::msg;
namespace base_text = lorv_core::base::text;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;

// Lower case, because runs_local_command folds the key to lower case before comparing.
constexpr std::array<std::string_view, 3> kLocalCommandKeys{"proxycommand", "localcommand", "permitlocalcommand"};
// The ssh option letters that take a value. A letter missing here would pass for a plain flag, and
// its value would then be examined as a word of its own.
constexpr std::string_view kValueOptions = "BDEFIJLOQRSWbceilmopw";

// "Key=value" or "Key value": whether the key runs a local command.
bool runs_local_command(std::string_view option) {
    option = base_text::trim(option);
    // "ProxyCommand=nc h 22" and "ProxyCommand nc h 22" both give the key "proxycommand"; without
    // a separator the whole text is the key.
    const auto end = option.find_first_of("= \t");
    const std::string key = base_text::ascii_lower(option.substr(0, end));
    for (auto k : kLocalCommandKeys)
        if (key == k) return true;
    return false;
}

}  // namespace

Argv without_local_commands(const Argv& argv) {
    Argv out;
    if (argv.empty()) return out;
    out.push_back(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        // The host, a lone "-" and "--" hold no flags and are copied unchanged.
        if (w.size() < 2 || w[0] != '-' || w == "--") {
            out.push_back(w);
            continue;
        }
        // A cluster of flags; the first that takes a value takes the rest
        // of the word, or the next word.
        std::size_t at = 1;
        while (at < w.size() && kValueOptions.find(w[at]) == std::string_view::npos) ++at;
        if (at >= w.size()) {
            out.push_back(w);
            continue;
        }
        // "-oKey=v" carries its value in the same word, "-o" followed by "Key=v" in the next. With
        // neither, the value is empty and the word is kept.
        const bool value_here = at + 1 < w.size();
        const bool has_next = i + 1 < argv.size();
        const std::string_view value = value_here ? std::string_view(w).substr(at + 1)
                                       : has_next ? std::string_view(argv[i + 1])
                                                  : std::string_view();
        if (w[at] == 'o' && runs_local_command(value)) {
            // For "-vo ProxyCommand=x" the index is 2, so "-v" is kept and the next word is
            // skipped with the option.
            if (at > 1) out.push_back(w.substr(0, at));  // the flags before -o stay
            if (!value_here && has_next) ++i;
            continue;
        }
        out.push_back(w);
        // The value is copied together with its option, so one that begins with "-" is not taken
        // for a cluster of flags on the next turn.
        if (!value_here && has_next) out.push_back(argv[++i]);
    }
    return out;
}

lorv_core::base::Result<Argv> ssh_line_of(const std::vector<Argv>& foreground, std::string_view label) {
    for (const Argv& words : foreground) {
        auto inv = lorv_core::server::remote::parse_ssh_invocation(words);
        if (!inv) continue;
        auto seen = lorv_core::host::ssh_fs::agent_hooks_host_label(inv->argv, inv->destination, std::nullopt);
        // Another label is no error yet: a later foreground process may still match.
        if (!seen || *seen != label) continue;
        return without_local_commands(inv->argv);
    }
    // The tab no longer runs ssh to that machine: as good as no tab.
    return std::unexpected(Error(ErrorKind::NotFound, std::string(lorv_app::i18n::t(msg::AgentHooksNoSshTab))));
}

lorv_core::base::Result<Argv> pane_ssh_line(std::uint64_t pane_id, std::string_view label) {
    using lorv_core::client::pane::PaneClient;
    PaneClient client(PaneClient::Local{}, std::chrono::seconds(5));
    auto procs = client.procs(pane_id);
    if (!procs) return std::unexpected(procs.error());
    std::vector<Argv> foreground;
    for (const auto& p : procs->procs) {
        if (!p.foreground) continue;
        // A process whose command line cannot be had is left out, and the others still count.
        if (auto argv = lorv_core::server::remote::foreground_argv(static_cast<pid_t>(p.pid)))
            foreground.push_back(std::move(*argv));
    }
    return ssh_line_of(foreground, label);
}

}  // namespace lorv_app::agents
