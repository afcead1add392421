// lorv wait: polls the server until a pane reaches one of the states asked
// for, exits, cannot be judged, or the time-out passes.

#include <algorithm>
#include <chrono>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::commands {

using cli::WaitState;
using lorv_core::base::fail;
namespace control = lorv_core::wire::control;
namespace protocol = lorv_core::wire::protocol;
using Clock = std::chrono::steady_clock;

// Polls the server until a pane reaches an awaited state, exits, proves impossible to judge or
// runs out of time. Each round of wait reads the agent states, and if being free is awaited and
// the agent's status does not already match, judge_free turns a process snapshot into free, busy
// or undecided. Variables declared before the loop carry what earlier rounds saw, which is how a
// change is told from a state that was there all along. The loop only picks an ending; the switch
// after it builds the report and sets the exit code for the endings that did not match.
Probe judge_free(const protocol::PaneProcs& p) {
    // none_of is true for an empty list, so without the first test an empty process tree would
    // read as a free pane.
    bool no_fg = !p.procs.empty() &&
                 std::none_of(p.procs.begin(), p.procs.end(), [](const auto& e) { return e.foreground; });
    // Without a context only the process tree is left to go by, so an empty tree cannot be
    // decided.
    if (!p.context) {
        if (no_fg) return {Freeness::Free, {}};
        if (!p.procs.empty()) return {Freeness::Busy, {}};
        return {Freeness::Undecided,
                "this server is too old to say where the pane's session lives, and its process tree came back empty"};
    }
    const auto& c = *p.context;
    if (!c.remote && c.local_pty) {
        // Either sign is enough for a local pane: no foreground process, or a shell that says it
        // is at its prompt. An unset at_prompt does not compare equal to true, so silence is not
        // taken for a prompt.
        if (no_fg || c.at_prompt == true) return {Freeness::Free, {}};
        if (p.procs.empty() && !c.at_prompt)
            return {Freeness::Undecided,
                    "the pane's process tree came back empty and its shell has sent no prompt marks, so there is "
                    "nothing here to read freeness off — check `lorv procs` on this pane"};
        return {Freeness::Busy, {}};
    }
    std::string label = c.remote ? "connected to " + c.remote->target : "not backed by a pty on this machine";
    // For a pane that is not purely local, a prompt mark is the main evidence. The process tree
    // counts only when a connection runs on a local pty and nothing is in the foreground there.
    if (c.at_prompt == true || (c.remote && c.local_pty && no_fg)) return {Freeness::Free, {}};
    // "Not at the prompt" means busy only once a remote prompt has been seen. Before that, the
    // mark may just reflect the local shell having started the connecting command.
    if (!c.at_prompt || !c.remote_prompt_seen)
        return {Freeness::Undecided,
                "this pane is " + label +
                    ", so its local process tree describes this end of the connection, not what is running on the far "
                    "one — and the far shell has sent no prompt mark, so nothing here can tell an idle remote prompt "
                    "from a running remote command. Install lorv's shell integration on the remote host, or wait on "
                    "something observable from here (`--until exit`, or an agent status)"};
    return {Freeness::Busy, {}};
}

namespace {

bool holds(const std::vector<WaitState>& list, WaitState s) { return std::find(list.begin(), list.end(), s) != list.end(); }

WaitState of_status(lorv_core::config::cli_agent::AgentStatus s) {
    // The cast needs both enums to begin with the same values in the same order; inserting one
    // ahead of them would silently shift the result.
    return static_cast<WaitState>(static_cast<int>(s));  // idle, working, waiting, done lead both lists
}

}  // namespace

Outcome wait(const cli::WaitArgs& args, const address::Context& context, Backend& backend) {
    std::uint64_t pane = LORV_TRY(target_pane(args.target, context));
    // A pane that never existed must not read as one that has exited.
    LORV_TRY_VOID(require_pane(backend, pane));
    // No deadline means waiting without limit.
    std::optional<Clock::time_point> deadline;
    if (args.timeout) {
        auto now = Clock::now();
        auto max_secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
        // A time-out too long for the clock to represent is treated as none, because adding it to
        // now would overflow.
        if (*args.timeout < static_cast<std::uint64_t>(max_secs)) deadline = now + std::chrono::seconds(*args.timeout);
    }
    const auto& until = args.until;
    bool wants_free = holds(until, WaitState::Free);
    // When nothing but free or exit is awaited, a pane whose freeness cannot be judged is worth
    // giving up on. If an agent status is awaited too, that may still arrive, so the wait goes on.
    bool only_free_exit = std::all_of(until.begin(), until.end(),
                                      [](WaitState s) { return s == WaitState::Free || s == WaitState::Exit; });

    // The first poll's view: no agent, or an agent's status and activity.
    std::optional<std::optional<std::pair<WaitState, std::uint64_t>>> baseline;
    std::uint64_t misses = 0;
    std::uint64_t undecided = 0;
    std::optional<std::string> last_reason;
    bool seen_running = false;

    enum class End { Reached,
                     Exited,
                     Undecidable,
                     TimedOut } end;
    WaitState current = WaitState::NoAgent;
    bool changed = false;
    std::optional<control::PaneAgentState> entry;

    while (true) {
        auto r = LORV_TRY(backend.control(control::req::AgentStates{}));
        auto* states = std::get_if<control::reply::AgentStates>(&r);
        if (!states) return fail(wrong_reply("AgentStates", r));
        // Clearing the entry each round keeps a vanished agent's message and session out of the
        // report.
        entry.reset();
        for (const auto& s : states->states)
            if (s.pane_id == pane) {
                entry = s;
                break;
            }
        auto probe_free = [&]() -> Result<void> {
            auto procs = LORV_TRY(backend.procs(pane));
            auto p = judge_free(procs);
            // Only a free verdict overwrites current. Busy and undecided leave the agent's status
            // or NoAgent in place, and that is what a time-out then reports.
            if (p.verdict == Freeness::Free) {
                current = WaitState::Free;
                // Being free counts as a change only if an earlier round saw the pane busy.
                changed = seen_running;
                last_reason.reset();
                undecided = 0;
            } else if (p.verdict == Freeness::Busy) {
                seen_running = true;
                last_reason.reset();
                undecided = 0;
            } else {
                // The counter grows over undecided probes in a row, since a clear verdict resets
                // it along with the reason.
                last_reason = p.reason;
                ++undecided;
            }
            return {};
        };
        // No agent entry can mean a pane without an agent or a pane that is gone, so liveness has
        // to be asked for.
        if (!entry) {
            bool live = LORV_TRY(pane_is_live(backend, pane));
            // The outer optional says whether a first view was taken; the inner one is empty if
            // that view had no agent.
            if (!baseline) baseline.emplace(std::nullopt);
            changed = baseline->has_value();
            current = live ? WaitState::NoAgent : WaitState::Exit;
            if (live && wants_free && !holds(until, WaitState::NoAgent)) LORV_TRY_VOID(probe_free());
        } else {
            current = of_status(entry->state.status);
            if (!baseline) baseline.emplace(std::pair{current, entry->state.activity});
            // A differing activity number counts as a change even when the status is the same.
            // From idle with activity 4 to idle with activity 5 is a change, which catches work
            // that began and ended between two polls.
            changed = !baseline->has_value() || (*baseline)->first != current ||
                      (*baseline)->second != entry->state.activity;
            if (wants_free && !holds(until, current)) LORV_TRY_VOID(probe_free());
        }
        // With --changed, an awaited state that already held at the start is not enough, and
        // polling goes on.
        if (holds(until, current) && (changed || !args.changed)) {
            end = End::Reached;
            break;
        }
        ++misses;
        // A listed agent does not prove that its pane still runs, so liveness is checked on every
        // fourth miss to spare requests. At an interval of 250 ms that is about once a second.
        // Panes without an entry were already checked above.
        if (entry && misses % 4 == 0) {
            bool live = LORV_TRY(pane_is_live(backend, pane));
            if (!live) {
                current = WaitState::Exit;
                end = holds(until, WaitState::Exit) ? End::Reached : End::Exited;
                break;
            }
        }
        if (current == WaitState::Exit) {
            end = End::Exited;
            break;
        }
        // Two undecided probes are needed, so a single empty snapshot does not end the wait.
        if (only_free_exit && undecided >= 2) {
            end = End::Undecidable;
            break;
        }
        // The deadline is tested after the state check, so even a time-out of 0 gets one full look
        // at the pane.
        auto now = Clock::now();
        if (deadline && now >= *deadline) {
            end = End::TimedOut;
            break;
        }
        auto nap = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(args.interval));
        // The last nap is cut to the time that remains: with 300 ms left and an interval of 1000
        // ms it sleeps 300 ms, and one more round runs before the time-out is declared.
        if (deadline && *deadline - now < nap) nap = *deadline - now;
        lorv_core::base::sleep_for(nap);
    }

    std::string id = std::to_string(pane);
    std::string state(cli::wait_state_name(current));
    Json j = Json::object();
    j["pane"] = pane;
    // The endings share these three fields, which become null when the last round found no agent
    // entry.
    auto tail = [&](Json& o) {
        o["activity"] = entry ? Json(entry->state.activity) : Json(nullptr);
        o["message"] = entry && entry->state.message ? Json(*entry->state.message) : Json(nullptr);
        o["session_id"] = entry && entry->state.session_id ? Json(*entry->state.session_id) : Json(nullptr);
    };
    Verdict v;
    switch (end) {
        case End::Reached: {
            std::string text = "pane %" + id + ": " + state;
            if (entry && entry->state.message) text += " — " + output::inline_text(*entry->state.message);
            // An unchanged match still succeeds, but the text and the "stale" field say that it
            // held from the start.
            if (!changed)
                text += current == WaitState::Free ? " (already free — nothing ran while we watched)"
                                                   : " (unchanged since the wait began)";
            j["state"] = state;
            j["matched"] = true;
            j["stale"] = !changed;
            tail(j);
            v.report.text = text;
            break;
        }
        case End::Exited: {
            stdio::err_line("lorv: pane %" + id + " exited before reaching the awaited state");
            j["state"] = "exit";
            j["matched"] = false;
            j["stale"] = !changed;
            tail(j);
            v.report.text = "pane %" + id + " exited before reaching the awaited state";
            v.exit = 1;
            break;
        }
        case End::Undecidable: {
            stdio::err_line("lorv: pane %" + id + ": cannot determine whether it is free");
            std::string reason = last_reason.value_or("no reason recorded");
            j["state"] = "unknown";
            j["matched"] = false;
            j["stale"] = !changed;
            j["free_unknown"] = reason;
            tail(j);
            v.report.text = "pane %" + id + ": cannot determine whether it is free — " + reason;
            v.exit = 1;
            break;
        }
        case End::TimedOut: {
            std::string text = "pane %" + id + ": still " + state + " — timed out";
            // The hint is for someone awaiting an agent status in a pane where no agent reports,
            // which would otherwise look like a plain time-out.
            if (!wants_free && current == WaitState::NoAgent)
                text += "\nnothing is reporting agent status in this pane — for a plain command wait `--until free`, and "
                        "for an agent check `lorv agents` for a missing status hook";
            if (last_reason) text += "\ncould not determine whether this pane is free — " + *last_reason;
            // A free pane can time out only when --changed held the match back because no round
            // had seen it busy.
            if (current == WaitState::Free && !seen_running)
                text += "\nnothing was ever seen running here — either the command never started, or it finished inside "
                        "one --interval. Poll faster (--interval 100) or drop --changed";
            stdio::err_line("lorv: pane %" + id + ": still " + state + " — timed out");
            j["state"] = state;
            j["matched"] = false;
            j["stale"] = !changed;
            j["timed_out"] = true;
            j["free_unknown"] = last_reason ? Json(*last_reason) : Json(nullptr);
            tail(j);
            v.report.text = text;
            // 124 is also what the timeout command returns, and it lets scripts tell running out
            // of time from the other failures, which give 1.
            v.exit = 124;
            break;
        }
    }
    v.report.json = std::move(j);
    return v;
}

}  // namespace lorv_cli::commands
