/*
 * Folds what is learned about a pane into one PaneFacts and notifies subscribers of the changes.
 * Facts come by two paths: apply_signals takes what was sniffed from the pane's output, and
 * apply_probes takes what was read from the terminal's foreground process. A directory reported by
 * the shell outranks one found in a title or by a probe, and a remote context keeps local agent
 * and directory probes out. ProbePacer spaces the probes, and observed_facts reduces the result to
 * a snapshot that facts_changed can compare. Nothing here locks, so calls on the same PaneFacts
 * must not overlap.
 */
#include "lorv_core/server/pane_facts.hpp"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/platform/pty.hpp"
#include "lorv_core/server/ssh_invocation.hpp"

namespace lorv_core::server::pane {

namespace cli_agent = config::cli_agent;
namespace tab_view = layout::tab_view;
using wire::protocol::DaemonMsg;

namespace {

// Path components: empty and "." components do not count.
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    // The root counts as a component, so "/srv" and "srv" differ. "/srv//app/./" gives "/", "srv"
    // and "app"; ".." is kept as it is written. The views point into p.
    if (p.starts_with('/')) out.emplace_back("/");
    while (!p.empty()) {
        std::size_t slash = p.find('/');
        std::string_view c = p.substr(0, slash);
        if (!c.empty() && c != ".") out.push_back(c);
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    return out;
}

// Compares spelling alone, without touching the file system; links are followed by resolved()
// where that matters.
bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

// The text before the first '@': "ann@box" gives "ann". A title without '@', or starting with it,
// has no user.
std::optional<std::string> user_of(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::size_t at = title->find('@');
    if (at == std::string::npos || at == 0) return std::nullopt;
    return title->substr(0, at);
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

const std::optional<std::string>& title_or_local(const PaneFacts& p) {
    return p.osc_title ? p.osc_title : p.local_title;
}

void set_cwd(PaneFacts& p, std::string path, const Notify& notify) {
    // The message is built before the path is moved from. No comparison is made here, so callers
    // check for a real change first.
    notify(DaemonMsg{DaemonMsg::Cwd{path}});
    p.cwd = std::move(path);
}

// True when the title is an identity and nothing more, with no text around it.
bool is_identity(const std::string& title) { return tab_view::identity_from_title(title) == title; }

void apply_host(PaneFacts& p, const std::string& host) {
    // The host signal carries no user, so one is borrowed from a title, the OSC title before the
    // local one. The first that yields an identity wins; if neither does, the host is dropped.
    for (const auto* title : {&p.osc_title, &p.local_title}) {
        auto user = user_of(*title);
        if (!user) continue;
        auto identity = tab_view::connection_identity(*user, host);
        if (!identity) continue;
        if (identity != p.osc_title) p.osc_title = std::move(identity);
        return;
    }
}

void apply_title(PaneFacts& p, const std::string& title, const Notify& notify) {
    auto identity = tab_view::identity_from_title(title);
    if (!p.cwd_from_shell) {
        if (auto path = tab_view::cwd_from_title(title)) {
            // The user named by this title goes before the one already known. With user "ann", "~"
            // becomes "/home/ann" and "~/src" becomes "/home/ann/src"; without a user the path
            // keeps its tilde.
            auto user = user_of(identity ? identity : p.osc_title);
            std::string resolved = *path;
            if (user && *path == "~")
                resolved = "/home/" + *user;
            else if (user && path->starts_with("~/"))
                resolved = "/home/" + *user + "/" + path->substr(2);
            if (!p.cwd || !same_path(*p.cwd, resolved)) set_cwd(p, std::move(resolved), notify);
        }
    }
    if (identity) {
        p.osc_title = *identity;
        // Not updated while remote, so it still holds the local identity that apply_remote_context
        // puts back when the remote context ends.
        if (!p.remote) p.local_title = std::move(identity);
        return;
    }
    // Without an agent, an ordinary title does not displace a known identity. With one, the title
    // is taken as it comes, and an empty title clears the field.
    if (!p.agent && p.osc_title && is_identity(*p.osc_title)) return;
    p.osc_title = title.empty() ? std::nullopt : std::optional<std::string>(title);
}

void apply_prompt(PaneFacts& p, const sniff::ShellState& snap, const cli_agent::AgentAliases& aliases, const Notify& notify) {
    if (snap.command) {
        auto words = cli_agent::command_argv(*snap.command);
        if (auto inv = remote::parse_ssh_invocation(words)) {
            apply_remote_context(p, wire::protocol::RemoteContext{wire::protocol::RemoteKind::Ssh, inv->argv, inv->destination},
                                 notify);
        }
        // Read after the remote context is applied, since that may have changed the title the user
        // is taken from.
        auto user = user_of(title_or_local(p));
        if (auto id = tab_view::identity_from_ssh_command(*snap.command, view(user))) p.osc_title = std::move(id);
        if (auto id = tab_view::identity_from_user_switch_command(*snap.command, view(title_or_local(p)))) {
            p.osc_title = std::move(id);
        }
    }
    // In a remote pane the agent is recognised by the command line, because apply_probes skips
    // agents there. A change to no command, or to one that is no agent, clears the agent. This
    // must come before p.command is overwritten below.
    if (p.remote && (p.command || snap.command) && p.command != snap.command) {
        std::optional<AgentProbe> probe;
        if (snap.command) {
            if (auto agent = cli_agent::detect_from_command_with(*snap.command, aliases)) {
                probe = AgentProbe{*agent, cli_agent::command_argv(*snap.command)};
            }
        }
        apply_agent(p, probe, notify);
    }
    p.command = snap.command;
    p.last_exit = snap.last_exit;
    p.shell_active = snap.active;
    p.at_prompt = snap.at_prompt;
    p.mark_at_prompt = snap.mark_at_prompt;
    notify(DaemonMsg{DaemonMsg::Prompt{snap.active, snap.at_prompt, snap.last_exit}});
}

void apply_agent_events(PaneFacts& p, const sniff::SniffSignals& s, const Notify& notify) {
    // Kept for comparison, so that a batch of events sends at most one AgentStatus, and none if
    // the session ends up as it was.
    auto before = p.agent_session;
    for (const auto& event : s.agent_events) {
        // An event can name the agent when none is known, but does not replace a known one.
        if (!p.agent && event.agent) {
            p.agent = event.agent;
            notify(DaemonMsg{DaemonMsg::Agent{p.agent}});
        }
        if (!p.agent_session) p.agent_session.emplace();
        p.agent_session->apply_event(event);
    }
    // A bare notification is read as the agent waiting for the user, unless the session is marked
    // rich; then its status is left to the events.
    if (s.notification && p.agent && !(p.agent_session && p.agent_session->rich)) {
        if (!p.agent_session) p.agent_session.emplace();
        p.agent_session->status = cli_agent::AgentStatus::Waiting;
        p.agent_session->message = *s.notification;
    }
    if (p.agent_session && !p.agent_session->launch_argv && p.agent_argv) p.agent_session->launch_argv = p.agent_argv;
    if (p.agent_session && p.agent_session != before) notify(DaemonMsg{DaemonMsg::AgentStatus{p.agent_session}});
}

}  // namespace

void apply_signals(PaneFacts& p, const sniff::SniffSignals& s, const cli_agent::AgentAliases& aliases, const Notify& notify) {
    if (s.cwd) {
        // Set before the title is handled, so a path in the title of the same batch cannot
        // override the shell's own report. It is set even when the directory is unchanged.
        p.cwd_from_shell = true;
        if (!p.cwd || !same_path(*p.cwd, *s.cwd)) set_cwd(p, *s.cwd, notify);
    }
    if (s.remote_host) apply_host(p, *s.remote_host);
    if (s.title) apply_title(p, *s.title, notify);
    for (const auto& snap : s.prompts) apply_prompt(p, snap, aliases, notify);
    if (!s.agent_events.empty() || s.notification) apply_agent_events(p, s, notify);
}

// An empty probe means no agent: the session is withdrawn first, then the agent. Repeating the
// same probe sends nothing.
void apply_agent(PaneFacts& p, const std::optional<AgentProbe>& probe, const Notify& notify) {
    if (!probe) {
        if (!p.agent) return;
        if (p.agent_session) {
            p.agent_session.reset();
            notify(DaemonMsg{DaemonMsg::AgentStatus{std::nullopt}});
        }
        p.agent_argv.reset();
        notify(DaemonMsg{DaemonMsg::Agent{std::nullopt}});
        p.agent.reset();
        return;
    }
    const auto& [agent, argv] = *probe;
    if (p.agent != agent) {
        notify(DaemonMsg{DaemonMsg::Agent{agent}});
        p.agent = agent;
    }
    // A probe without arguments keeps those already known.
    if (!argv.empty() && p.agent_argv != argv) {
        p.agent_argv = argv;
        if (p.agent_session && p.agent_session->launch_argv != argv) {
            p.agent_session->launch_argv = argv;
            notify(DaemonMsg{DaemonMsg::AgentStatus{p.agent_session}});
        }
    }
}

ObservedFacts observed_facts(const PaneFacts& p) {
    ObservedFacts f;
    if (p.cwd) f.cwd = base::text::lossy(*p.cwd);
    f.osc_title = p.osc_title;
    f.shell = p.shell;
    if (p.agent) {
        layout::machine::AgentFacts a;
        a.agent = *p.agent;
        if (p.agent_session) {
            a.session_id = p.agent_session->session_id;
            a.status = p.agent_session->status;
            a.launch_argv = p.agent_session->launch_argv;
        }
        // The session's own launch arguments go first; the probed ones fill in when it has none or
        // there is no session.
        if (!a.launch_argv) a.launch_argv = p.agent_argv;
        f.agent = std::move(a);
    }
    return f;
}

bool facts_changed(const ObservedFacts& before, const ObservedFacts& after) { return before != after; }

// --- foreground process -------------------------------------------------------

std::optional<pid_t> pty_foreground_pgid(int master) { return platform::pty::foreground_group(master); }

std::optional<std::string> foreground_cwd(int master, std::optional<pid_t> shell_pid) {
    // The group id is used as a pid, which names the group's leader. If there is no such group or
    // its directory cannot be read, the shell's directory is used.
    if (auto pg = pty_foreground_pgid(master); pg && *pg >= 1) {
        if (auto cwd = platform::proc_info::cwd(*pg)) return cwd;
    }
    if (shell_pid && *shell_pid >= 1) return platform::proc_info::cwd(*shell_pid);
    return std::nullopt;
}

std::optional<AgentProbe> foreground_agent(int master, const cli_agent::AgentAliases& aliases) {
    auto pg = pty_foreground_pgid(master);
    if (!pg) return std::nullopt;
    auto argv = remote::foreground_argv(*pg);
    if (!argv) return std::nullopt;
    auto agent = cli_agent::detect_from_argv_with(*argv, aliases);
    if (!agent) return std::nullopt;
    return AgentProbe{*agent, std::move(*argv)};
}

ForegroundHop hop_from_argv(const std::optional<std::vector<std::string>>& argv) {
    if (!argv || argv->empty()) return {};
    std::string_view first = argv->front();
    // Only the last path component counts, and it must match exactly: "/usr/bin/ssh" is ssh,
    // "autossh" is not.
    if (std::size_t slash = first.rfind('/'); slash != std::string_view::npos) first.remove_prefix(slash + 1);
    if (first != "ssh") return {ForegroundHop::Kind::NotSsh, std::nullopt};
    ForegroundHop hop{ForegroundHop::Kind::Ssh, std::nullopt};
    // An ssh command line that does not parse still gives kind Ssh, but without a context;
    // adopt_probed_remote then neither starts nor ends a remote context.
    if (auto inv = remote::parse_ssh_invocation(*argv)) {
        hop.context = wire::protocol::RemoteContext{wire::protocol::RemoteKind::Ssh, std::move(inv->argv), std::move(inv->destination)};
    }
    return hop;
}

ForegroundHop inspect_foreground_hop(int master) {
    auto pg = pty_foreground_pgid(master);
    if (!pg) return {};
    return hop_from_argv(remote::foreground_argv(*pg));
}

namespace {
bool other_group_owns(std::optional<pid_t> shell_pid, std::optional<pid_t> fg_pgid) {
    // Shell 400 with foreground group 412 means a job has the terminal; 400 with 400 is the shell
    // itself. If either is unknown the answer is false.
    return shell_pid && fg_pgid && *fg_pgid >= 1 && *fg_pgid != *shell_pid;
}
}  // namespace

bool prompt_marks_relayed(const sniff::SniffSignals& s, bool remote_unset, std::optional<pid_t> shell_pid,
                          std::optional<pid_t> fg_pgid) {
    // A prompt mark seen while another group has the terminal did not come from the waiting local
    // shell but through the program in front.
    return s.any_at_prompt() && remote_unset && other_group_owns(shell_pid, fg_pgid);
}

bool probes_due(const sniff::SniffSignals& s, bool remote_unset, std::optional<pid_t> shell_pid,
                std::optional<pid_t> fg_pgid) {
    // In a remote pane a prompt is the only occasion for probing; in a local one a foreground job
    // is enough too.
    return s.any_at_prompt() || (remote_unset && other_group_owns(shell_pid, fg_pgid));
}

bool ProbePacer::due(bool at_prompt, std::optional<pid_t> fg_pgid, Clock::time_point now) {
    // Put off only if all of this holds: no prompt, an earlier probe, the same foreground group
    // and less than kEvery since that probe. A prompt or a new group goes through at once and
    // restarts the interval.
    if (!at_prompt && probed_ && fg_pgid == fg_ && now - at_ < kEvery) {
        owed_ = true;
        return false;
    }
    probed_ = true;
    owed_ = false;
    fg_ = fg_pgid;
    at_ = now;
    return true;
}

std::optional<ProbePacer::Clock::time_point> ProbePacer::owed() const {
    if (!owed_) return std::nullopt;
    // Counted from the last probe made, not from the refused call, so repeated refusals do not
    // push it back.
    return at_ + kEvery;
}

// --- remote context -----------------------------------------------------------

void apply_remote_context(PaneFacts& p, const std::optional<wire::protocol::RemoteContext>& next, const Notify& notify) {
    if (!p.remote && !next) return;
    // Only the target is compared; the same target with other ssh arguments is no change, and the
    // stored context stays.
    if (p.remote && next && p.remote->target == next->target) return;
    // The old directory belongs to the other machine. Clearing the flag as well lets titles, or
    // probes once local again, supply a directory until a shell reports one.
    p.cwd.reset();
    p.cwd_from_shell = false;
    p.remote_prompt_seen = false;
    if (!next) {
        if (p.local_title) p.osc_title = p.local_title;
    } else {
        std::string_view target = base::text::trim(next->target);
        if (!target.empty()) {
            std::optional<std::string> user;
            std::string_view host = target;
            // "ann@box" gives user "ann" and host "box". A bare "box" borrows the user of the
            // current title, so with "bob@desk" showing it is "bob"; with no user at all the title
            // stays.
            if (std::size_t at = target.find('@'); at != std::string_view::npos) {
                user = std::string(target.substr(0, at));
                host = target.substr(at + 1);
            } else if (const auto& title = title_or_local(p); title && title->find('@') != std::string::npos) {
                user = title->substr(0, title->find('@'));
            }
            if (user) {
                if (auto id = tab_view::connection_identity(*user, host)) p.osc_title = std::move(id);
            }
        }
    }
    notify(DaemonMsg{DaemonMsg::RemoteContext{next}});
    p.remote = next;
}

void adopt_probed_remote(PaneFacts& p, const ForegroundHop& hop, const Notify& notify) {
    // While remote, a probe can only end the context, and only by finding a program that is not
    // ssh. Another ssh target found here does not replace the current one.
    if (p.remote) {
        if (hop.kind == ForegroundHop::Kind::NotSsh) apply_remote_context(p, std::nullopt, notify);
        return;
    }
    if (hop.kind == ForegroundHop::Kind::Ssh && hop.context) apply_remote_context(p, hop.context, notify);
}

namespace {
std::optional<std::string> resolved(const std::string& path) {
    char buf[PATH_MAX];
    // Follows links and needs the path to exist; a path that cannot be resolved gives none.
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}
}  // namespace

void apply_probes(PaneFacts& p, const ForegroundProbes& found, const Notify& notify) {
    // The hop goes first because it may set or clear p.remote, which decides whether the agent and
    // directory probes below apply.
    if (found.hop) adopt_probed_remote(p, *found.hop, notify);
    if (!p.remote) apply_agent(p, found.agent, notify);
    apply_probed_cwd(p, found.cwd, notify);
}

void apply_probed_cwd(PaneFacts& p, const std::optional<std::string>& probed, const Notify& notify) {
    if (!probed || p.cwd_from_shell || p.remote) return;
    if (p.cwd) {
        if (same_path(*p.cwd, *probed)) return;
        // The same directory may be known by a path through a link and probed by its real path;
        // that is no change. If either cannot be resolved, they count as different.
        auto a = resolved(*p.cwd), b = resolved(*probed);
        if (a && b && same_path(*a, *b)) return;
    }
    set_cwd(p, *probed, notify);
}

}  // namespace lorv_core::server::pane
