// Agent read marks, the git status of the pane's directory, and the
// pane's state tick that drives both after the pane's events.

#include "lorv_app/terminal/view/pane_status.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/terminal/view/notices.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::view {

using namespace std::chrono_literals;
using lorv::ui::Instant;
using lorv_core::config::cli_agent::AgentStatus;
namespace registry = lorv_app::hosts;

namespace {

// Two missing directories are the same, a missing one and a present one are not. Paths are
// compared part by part, so "/a//b" equals "/a/b"; the disk is not asked, so a symlink and its
// target differ.
bool same_dir(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return std::equal(a->begin(), a->end(), b->begin(), b->end());
}

// Where the probe times of a directory are kept: its repository when known.
std::filesystem::path probe_key(const GitStatusCache& cache, HostId host, const std::filesystem::path& dir) {
    // A null pointer means the directory was not probed yet, an empty optional that no repository
    // was found. In both cases the directory itself is the key. Directories of one known
    // repository share a key, and with it the throttle.
    const auto* root = cache.repo_by_dir.get(host, dir);
    return root && *root ? **root : dir;
}

}  // namespace

// --- the shared git status cache ------------------------------------------------------

bool begin_git_probe(GitStatusCache& cache, HostId host, const std::filesystem::path& dir, bool throttle, Instant now) {
    // A caller that gets true must start a probe and end it with land_git_probe. Until then the
    // pair counts as being probed, and further requests for it are turned away.
    const GitStatusCache::Pair pair{host, dir};
    if (throttle) {
        // A throttled request may be lost: it is neither queued nor repeated.
        if (cache.probing.contains(pair)) return false;
        const auto key = probe_key(cache, host, dir);
        // The time belongs to the repository, so a recent probe from one of its other directories
        // refuses this one too.
        if (const auto* at = cache.probed_at.get(host, key); at && now - *at < kGitThrottle) return false;
        // The time is set at the start as well as at the landing, so requests from other
        // directories of the repository are held off while this probe runs.
        cache.probed_at.insert(host, key, now);
        cache.probing.insert(pair);
        return true;
    }
    // An unthrottled request must not be lost, as the running probe may have read the repository
    // before the change. It is noted here, and however many arrive meanwhile, the landing asks for
    // one more probe.
    if (!cache.probing.insert(pair).second) {
        cache.probe_again.insert(pair);
        return false;
    }
    return true;
}

bool land_git_probe(GitStatusCache& cache, HostId host, const std::filesystem::path& dir,
                    const std::optional<lorv_core::git::RepoSnapshot>& snapshot, Instant now) {
    const GitStatusCache::Pair pair{host, dir};
    cache.probing.erase(pair);
    // Erasing the note also reads it, so each landing answers the requests made during its own
    // probe.
    const bool again = cache.probe_again.erase(pair) > 0;
    if (!snapshot) {
        // This must come before the next line, which forgets the directory's repository: the time
        // is still filed under the old root. An empty snapshot may also stand for a probe that
        // threw.
        cache.probed_at.insert(host, probe_key(cache, host, dir), now);
        cache.repo_by_dir.insert(host, dir, std::nullopt);
        return again;
    }
    const std::filesystem::path top(snapshot->toplevel);
    cache.probed_at.insert(host, top, now);
    // The old status is looked up first, because from_snapshot builds on it and the insert then
    // replaces it.
    const auto* previous = cache.status_by_repo.get(host, top);
    cache.status_by_repo.insert(host, top, lorv_core::git::GitStatus::from_snapshot(*snapshot, previous));
    cache.home_by_repo.insert(host, top, std::filesystem::path(snapshot->home));
    cache.repo_by_dir.insert(host, dir, top);
    return again;
}

// Two levels of answer: an empty outer optional means the directory was not probed, an empty inner
// one that a probe found no repository there.
std::optional<std::optional<GitStatusCache::Path>> GitStatusCache::known_repo_for(HostId host, const Path& dir) const {
    const auto* root = repo_by_dir.get(host, dir);
    if (!root) return std::nullopt;
    return *root;
}

std::optional<lorv_core::git::GitStatus> cached_git_status(const GitStatusCache& cache, HostId host,
                                                           const std::filesystem::path& dir) {
    const auto* root = cache.repo_by_dir.get(host, dir);
    // Not probed yet and no repository look alike to the caller; known_repo_for tells them apart.
    if (!root || !*root) return std::nullopt;
    const auto* status = cache.status_by_repo.get(host, **root);
    return status ? std::optional(*status) : std::nullopt;
}

// --- read marks -------------------------------------------------------------------

void TerminalView::record_agent_read_mark(std::uint64_t seq, App& app) {
    // The marks live in an app global, so they can outlast this view. poll_tick looks there when a
    // replayed status arrives.
    if (!app.has_global<AgentReadMarks>()) app.set_global(AgentReadMarks{});
    app.update_global<AgentReadMarks>([&](AgentReadMarks& marks, App&) {
        marks.marks[{host_id, pane_id}] =
            AgentReadMark{agent_session_key.session_id, agent_session_key.argv, seq, agent_result_unread, agent_status_seen};
    });
}

void TerminalView::note_agent_result_unread(App& app) {
    auto* marks = app.try_global<AgentReadMarks>();
    // Tested first because operator[] below would create a mark without a session or a turn. A
    // pane without a mark is left without one.
    if (!marks || !marks->marks.contains({host_id, pane_id})) return;
    app.update_global<AgentReadMarks>([&](AgentReadMarks& m, App&) { m.marks[{host_id, pane_id}].unread = agent_result_unread; });
}

// --- git status --------------------------------------------------------------------

namespace {

using Snapshot = std::optional<lorv_core::git::RepoSnapshot>;
// After a landing: the directory probed, whether one more probe was asked
// for meanwhile, and the repository found.
using Landed = std::function<void(App&, bool again, const std::optional<std::filesystem::path>& root)>;

std::shared_ptr<lorv_core::host::Host> connected_host(App& app, HostId id) {
    // A registry that was not set is looked up as an empty one. The result is null for an unknown
    // host and for one that is not connected, and callers then skip the probe.
    const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
    auto host = registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, id);
    return host && host->is_connected() ? host : nullptr;
}

// Runs the probe in the background, then files its result and calls `landed` with the App. The
// caller must have been told to start by begin_git_probe.
void spawn_git_probe(App& app, std::shared_ptr<lorv_core::host::Host> host, HostId id, const std::filesystem::path& dir,
                     Landed landed) {
    app.spawn_background<Snapshot>(
           [host = std::move(host), path = dir]() -> Snapshot {
               try {
                   return lorv_core::git::probe(*host, path.string());
               } catch (const std::exception& e) {
                   // The failure becomes an empty snapshot, so the landing still runs and clears
                   // the pair. Without that the directory would count as being probed for good.
                   lorv_core::base::log::warn("lorv_app::terminal::view", "git status of {} failed: {}", path.string(), e.what());
                   return std::nullopt;
               }
           },
           [id, path = dir, landed = std::move(landed)](Snapshot snapshot, App& a) {
               if (!a.has_global<GitStatusCache>()) a.set_global(GitStatusCache{});
               bool again = false;
               // `again` is carried out of the update, so `landed` runs after it has ended and can
               // start a new probe, which updates the same cache.
               a.update_global<GitStatusCache>([&](GitStatusCache& cache, App& app2) { again = land_git_probe(cache, id, path, snapshot, app2.now()); });
               landed(a, again, snapshot ? std::optional<std::filesystem::path>(snapshot->toplevel) : std::nullopt);
           })
        .detach();
}

}  // namespace

void refresh_repository_summary(App& app, HostId host, const std::filesystem::path& root) {
    // The host is checked before begin_git_probe, so no pair is marked as being probed without a
    // probe to clear it.
    auto h = connected_host(app, host);
    if (!h) return;
    if (!app.has_global<GitStatusCache>()) app.set_global(GitStatusCache{});
    bool start = false;
    app.update_global<GitStatusCache>([&](GitStatusCache& cache, App& a) { start = begin_git_probe(cache, host, root, false, a.now()); });
    if (!start) return;
    // Asked by the repository's own refresh, so its landing tells nobody
    // back: that would refresh the repository again, for good.
    spawn_git_probe(app, std::move(h), host, root, [host, root](App& a, bool again, const std::optional<std::filesystem::path>&) {
        // This repeats as long as somebody asked during the last probe, and stops at the first
        // landing without a request.
        if (again) refresh_repository_summary(a, host, root);
    });
}

void TerminalView::refresh_git_status(std::optional<std::filesystem::path> dir, bool throttle, Context<TerminalView>& cx) {
    // Compared before git_cwd is overwritten below.
    const bool same = same_dir(dir, git_cwd);
    // An SSH hop's directories are not on this pane's machine.
    if (is_ssh_hop()) {
        if (!same) cx.notify();
        return;
    }
    // Stored even when no probe starts, for want of a host or because of the throttle, so
    // poll_tick does not take the directory for a new one at its next tick.
    git_cwd = dir;
    if (!same) cx.notify();
    if (!dir) return;
    auto& app = cx.app();
    const HostId id{host_id};
    auto host = connected_host(app, id);
    if (!host) return;
    if (!app.has_global<GitStatusCache>()) app.set_global(GitStatusCache{});
    bool start = false;
    app.update_global<GitStatusCache>([&](GitStatusCache& cache, App& a) { start = begin_git_probe(cache, id, *dir, throttle, a.now()); });
    if (!start) return;
    // The view is held weakly, since the pane may close while the probe runs. The cache is filled
    // in any case, as that does not depend on the view.
    spawn_git_probe(app, std::move(host), id, *dir,
                    [weak = cx.weak_entity(), id, path = *dir](App& a, bool again, const std::optional<std::filesystem::path>& root) {
                        // What shows more of the repository than this summary
                        // (the Source Control tab, an open diff) hears that the
                        // pane's command may have changed it: the repository's
                        // watch sees no working-tree edit.
                        if (root) lorv_app::hooks::Seams::of(a).git.pane_read_repository(a, id, *root);
                        if (!again) return;
                        weak.update(a, [&](TerminalView& v, Context<TerminalView>& cx) {
                            // The probe is repeated if the pane still stands in that directory;
                            // after a move the new directory has asked for its own.
                            if (v.git_cwd && same_dir(v.git_cwd, path)) v.refresh_git_status(path, false, cx);
                        });
                    });
}

// --- the state tick ------------------------------------------------------------------

void TerminalView::poll_tick(Window& window, Context<TerminalView>& cx) {
    if (terminal.lost_seen) return;
    auto& app = cx.app();
    // Read once, so that the steps below agree on whether the shell is at its prompt.
    const bool at = terminal.at_prompt();
    auto& pane_hist = pane_history(cx);

    // A command is recorded once the shell has shown its next prompt.
    if (at && pane_hist.pending() && terminal.prompt_seq() > pane_hist.pending()->prompt_seq) {
        // The pending command carries the prompt number of its start: one noted at 7 is recorded
        // when the number has passed 7.
        pane_hist.flush_pending();
        cx.notify();
    }
    if (const auto dir = cwd()) {
        // The ranking depends on the directory, so it is redone on a move and not at each tick.
        const auto& ranked = pane_hist.ranked_dir();
        if (!ranked || !same_dir(std::filesystem::path(*ranked), dir)) {
            pane_hist.rerank(dir->string());
            cx.notify();
        }
    }
    if (notice_text && terminal.shell_active()) {
        notice_text.reset();
        cx.notify();
    }
    if (at != poll.at_prompt_seen) {
        poll.at_prompt_seen = at;
        cx.notify();
    }
    // Follow-ups wait for the prompt, so they do not go to a running program.
    if (at && !follow_ups.empty()) {
        flush_clone_follow_up();
        cx.notify();
    }

    const auto* config = app.try_global<lorv_app::config::Config>();
    // Without a config, notices come for an inactive window and from 10 seconds up.
    const auto mode = config ? config->notify_on_command_finish : lorv_core::config::NotifyMode::Unfocused;
    const std::uint64_t threshold = config ? config->notify_threshold_secs : 10;
    const bool notices = mode == lorv_core::config::NotifyMode::Always ||
                         (mode == lorv_core::config::NotifyMode::Unfocused && !window.is_window_active());
    const auto whole_secs = [&](Instant since) {
        // Fractions are cut off: 9.9 seconds count as 9 and stay under a threshold of 10.
        return std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(app.now() - since).count());
    };

    // A command ends when the shell is back at its prompt.
    bool command_finished = false;
    if (!at) {
        // The agent is remembered once it has been seen, as it is no longer in the foreground by
        // the time the prompt returns.
        if (!poll.command_agent) poll.command_agent = terminal.foreground_agent();
        if (auto line = lorv_app::terminal::link::command_line_text(terminal.running_command()); !line.empty())
            poll.command_line = std::move(line);
        // Entered once per command, at the first tick that finds the shell away from its prompt.
        // The start time is therefore that tick's, not the command's exact one.
        if (!poll.command_started) {
            poll.command_started = app.now();
            poll.command_title = title;
            poll.command_agent = terminal.foreground_agent();
            // The command the shell reported running is recorded at its next prompt.
            if (auto command = terminal.running_command(); !command.empty()) {
                const auto wall = std::chrono::system_clock::now().time_since_epoch();
                // Read now and not at the next prompt, as the command may change the directory.
                const auto dir = cwd();
                pane_hist.set_pending({std::move(command), dir ? std::optional(dir->string()) : std::nullopt,
                                       std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(wall).count()),
                                       terminal.prompt_seq()});
            }
        }
    } else if (poll.command_started) {
        const auto secs = whole_secs(*poll.command_started);
        poll.command_title.clear();
        // The exchanges take the values and leave the fields empty, so the next command does not
        // inherit a line or an agent.
        const auto command_line = std::exchange(poll.command_line, {});
        const auto agent = std::exchange(poll.command_agent, std::nullopt);
        poll.command_started.reset();
        command_finished = true;
        // A plain command must reach the threshold. An agent's run is announced whatever its
        // length, unless its session is rich: then the turns are announced further down, and a
        // notice here would be a second one.
        if (notices && !agent && secs >= threshold)
            notify_command_finished(command_line, secs, cx);
        else if (notices && agent && !poll.agent_rich)
            notify_pane(std::string(lorv_core::config::cli_agent::label(*agent)), finished_after_body(secs), cx);
    }

    // Replayed agent status: taken over without a notice.
    bool replayed = false;
    std::optional<lorv_core::config::cli_agent::AgentSessionState> replay_state;
    terminal.state->agent_slot.with([&](lorv_app::terminal::link::AgentSlot& slot) {
        if (!slot.from_replay) return;
        // Cleared as it is read, so one replay is handled by one tick. The state is copied out for
        // the steps that follow.
        slot.from_replay = false;
        replayed = true;
        replay_state = slot.state;
    });
    const auto* marks = app.try_global<AgentReadMarks>();
    const bool has_mark = marks && marks->marks.contains({host_id, pane_id});
    // Without a mark the replayed status counts as already seen, so the comparison below finds no
    // change and stays silent. With a mark the seen status is left as it is, and the mark decides
    // whether the turn is unread.
    if (replayed && !has_mark) agent_status_seen = replay_state ? std::optional(replay_state->status) : std::nullopt;

    const auto state = terminal.agent_session();
    // The flag holds through a gap in the session state while the agent is still in the
    // foreground, and falls when both are gone.
    if (state && state->rich)
        poll.agent_rich = true;
    else if (!state && !terminal.foreground_agent())
        poll.agent_rich = false;
    AgentSessionKey key{state ? state->session_id : std::nullopt, state ? state->launch_argv : std::nullopt};
    if (key != agent_session_key) {
        // Set before the read marks are written, as record_agent_read_mark copies the session from
        // this key.
        agent_session_key = std::move(key);
        cx.emit(AgentSessionChanged{});
    }
    if (replayed && !has_mark) record_agent_read_mark(replay_state ? replay_state->turns : 0, app);

    // Agent status: a finished turn is unread unless the pane has the focus.
    bool turn_completed = false;
    const auto status = state ? std::optional(state->status) : std::nullopt;
    // True when the status differs from the one last seen, including a session that appears or
    // goes away; false when both are empty.
    if ((status || agent_status_seen) && !(state && status == agent_status_seen && agent_status_seen)) {
        const bool focused = focus_handle.is_focused(window);
        const auto* mark = marks ? [&]() -> const AgentReadMark* {
            auto it = marks->marks.find({host_id, pane_id});
            return it == marks->marks.end() ? nullptr : &it->second;
        }()
            : nullptr;
        // The finished turn is the one already marked if the session, its arguments and its turn
        // count all match. A turn count of 4 against a marked 3 is new.
        const bool seen_before = mark && status == AgentStatus::Done && mark->status_seen == AgentStatus::Done &&
                                 mark->session_id == agent_session_key.session_id && mark->session_argv == agent_session_key.argv &&
                                 state && mark->seen_seq == state->turns;
        // A view that has seen no status yet takes the unread state from the mark, so a turn the
        // user has read does not become unread again and does not count as completed now.
        if (!agent_status_seen && seen_before) {
            agent_result_unread = mark->unread && !focused;
        } else {
            agent_result_unread = status == AgentStatus::Done && !focused;
            turn_completed = status == AgentStatus::Done;
        }
        // Kept because agent_status_seen is overwritten below; a finished turn is announced if it
        // follows working or waiting.
        const auto previous = agent_status_seen;
        const auto agent_name = [&] {
            const auto agent = terminal.foreground_agent();
            return std::string(agent ? lorv_core::config::cli_agent::label(*agent) : "Agent");
        };
        if (state && status == AgentStatus::Working) {
            // Each change to working restarts the clock, also after a wait: working at 0 s,
            // waiting at 20, working at 60 and done at 75 is announced as 15 seconds.
            poll.turn_started = app.now();
        } else if (state && status == AgentStatus::Waiting && notices && poll.agent_rich) {
            notify_pane(agent_name(), state->message ? *state->message : agent_waiting_body(), cx);
        } else if (state && status == AgentStatus::Done && notices && poll.agent_rich &&
                   (previous == AgentStatus::Working || previous == AgentStatus::Waiting)) {
            const auto started = std::exchange(poll.turn_started, std::nullopt);
            // If the start was not seen, the body names no time.
            notify_pane(agent_name(), started ? finished_after_body(whole_secs(*started)) : turn_finished_body(), cx);
        }
        agent_status_seen = status;
        keep_unread_on_focus = false;
        // Must follow the updates above, because the mark copies the unread flag and the seen
        // status.
        record_agent_read_mark(state ? state->turns : 0, app);
        cx.notify();
    }
    bool activity_changed = false;
    const auto activity = state ? state->activity : 0;
    // Activity within a turn leads to a throttled refresh below, without a change of status.
    activity_changed = activity != poll.agent_activity;
    poll.agent_activity = activity;

    // Git status of the directory the pane stands in.
    std::optional<std::filesystem::path> dir;
    // On an SSH hop the directory is still passed on, but refresh_git_status does not probe it. On
    // the pane's own host the agent's directory goes before the shell's. In any other case the
    // directory stays empty.
    if (is_ssh_hop())
        dir = cwd();
    else if (cwd_is_on_host())
        dir = state && state->cwd ? std::optional<std::filesystem::path>(*state->cwd) : cwd();
    // Every prompt after the first ends a command, however quick.
    const auto prompts = terminal.prompt_seq();
    // The number also catches a command that began and ended between two ticks, for which no start
    // was noted.
    const bool prompted = at && prompts != poll.prompt_seq;
    poll.prompt_seq = prompts;
    // The first match decides. A finished command or turn, a new prompt or a move asks for a probe
    // that must not be lost; activity inside a turn can come often, so it is throttled.
    if (command_finished || turn_completed || prompted)
        refresh_git_status(dir, false, cx);
    else if (!same_dir(dir, git_cwd))
        refresh_git_status(dir, false, cx);
    else if (activity_changed)
        refresh_git_status(dir, true, cx);
    follow_history_scope(cx);
}

}  // namespace lorv_app::terminal::view
