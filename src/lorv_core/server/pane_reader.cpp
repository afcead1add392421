// What the reader does with one chunk of a pane's output: the stream's side
// channels, the replay ring, the subscribers and the pane's facts.

#include "lorv_core/server/pane_reader.hpp"

#include <unistd.h>

#include <cstdlib>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/server/pane_procs.hpp"
#include "lorv_core/server/sniff/pane_output.hpp"

namespace lorv_core::server::pane {

using namespace std::chrono_literals;

namespace {

// Takes the largest unit the value reaches, so 1500000 ns prints as 1.5ms and 999 ns as 999ns;
// zero falls to the last branch as 0ns.
std::string format_duration(std::chrono::nanoseconds d) {
    double ns = double(d.count());
    if (ns >= 1e9) return fmt::format("{}s", ns / 1e9);
    if (ns >= 1e6) return fmt::format("{}ms", ns / 1e6);
    if (ns >= 1e3) return fmt::format("{}\u00b5s", ns / 1e3);
    return fmt::format("{}ns", d.count());
}

// Unset, empty, 0 and invalid UTF-8 mean off; other values turn tracing on, even LORV_TRACE=false.
// The constructor asks once per reader, so later changes of the environment don't reach it.
bool tracing_enabled() {
    const char* v = std::getenv("LORV_TRACE");
    if (!v) return false;
    std::string_view s(v);
    return !s.empty() && s != "0" && base::text::is_valid_utf8(s);
}

}  // namespace

PaneReader::PaneReader(ReaderParts parts) : parts_(std::move(parts)), trace_(tracing_enabled()) {
    {
        std::lock_guard lock(*parts_.state_mu);
        remote_unset_ = !parts_.state->remote.has_value();
    }
    window_start_ = last_chunk_ = std::chrono::steady_clock::now();
}

void PaneReader::take(std::string_view chunk, bool may_hold) {
    ReaderParts& p = parts_;
    if (trace_) {
        auto now = std::chrono::steady_clock::now();
        pty_wait_ += now - last_chunk_;
        ++reads_;
        bytes_read_ += chunk.size();
        auto span = now - window_start_;
        // Closes on the first chunk to arrive after a second, so a quiet pane prints nothing.
        // Rates divide by the real span: 50000000 bytes over 2 s print as 25.0 MB/s.
        if (span >= 1s) {
            double secs = std::chrono::duration<double>(span).count();
            std::string line = fmt::format(
                "[trace daemon] {:.1f} MB/s | {} reads ({} B/read) | pty wait {} dispatch {}\n",
                double(bytes_read_) / secs / 1e6, reads_, reads_ ? bytes_read_ / reads_ : 0,
                format_duration(pty_wait_), format_duration(dispatch_));
            (void)!::write(2, line.data(), line.size());
            window_start_ = now;
            reads_ = bytes_read_ = 0;
            pty_wait_ = dispatch_ = {};
        }
    }

    // The state lock is taken once per pass, below; what comes before it
    // reads the controller through its view, and the remote context, which
    // only the reader changes, from the last pass.
    auto seen = p.view->load();
    bool attached = seen.attached;
    // A new controller drops a clipboard write begun for the previous one.
    clipboard_.set_controller(attached ? std::optional<std::string>(std::to_string(seen.token)) : std::nullopt,
                              seen.allow_remote_clipboard_write);
    // Only a local program may name files of this machine for an image.
    graphics_.parser().allow_file_media = remote_unset_;
    // The OSC sniffer gets what the filter leaves, not the raw chunk, so these calls can't change
    // places. Both carry state across chunks and so run even for a chunk that is then held.
    sniff::FilteredChunk filtered = sniff::filter_chunk(clipboard_, graphics_, chunk, attached, p.reply);
    sniff::SniffSignals signals = osc_.feed(filtered.output);
    if (may_hold && filtered.frames.empty() && signals == sniff::SniffSignals{}) {
        held_.append(filtered.output);
        // Tested after the append, so the hold can pass the limit by part of a chunk: 60000 bytes
        // held plus 8000 make 68000, over 65536, and all of it goes out now.
        if (held_.size() < kHoldMost) {
            if (trace_) last_chunk_ = std::chrono::steady_clock::now();
            return;
        }
        // This chunk already sits at the end of held_; left in output as well, it would reach the
        // ring and the subscribers twice.
        filtered.output.clear();
    }
    pass(std::move(filtered), std::move(signals));
}

void PaneReader::release() {
    if (held_.empty()) return;
    pass({}, {});
}

void PaneReader::pass(sniff::FilteredChunk filtered, sniff::SniffSignals signals) {
    ReaderParts& p = parts_;
    const config::cli_agent::AgentAliases& aliases = config::agent_commands_cached();
    std::optional<pid_t> fg;
    if (remote_unset_) fg = p.on_master(pty_foreground_pgid);
    // Comes before the probe test and any_at_prompt, so both judge only the marks that remain once
    // relayed ones are suppressed.
    if (prompt_marks_relayed(signals, remote_unset_, p.child_pid, fg))
        signals = sniff::suppress_relayed_prompt_marks(std::move(signals));
    if (remote_unset_ && !fg) fg = p.on_master(pty_foreground_pgid);
    std::optional<ForegroundProbes> found;
    // The pacer is asked only when a probe is called for. If it declines, found stays empty and
    // settle can make up the look later.
    if (probes_due(signals, remote_unset_, p.child_pid, fg) &&
        pacer_.due(signals.any_at_prompt(), fg, std::chrono::steady_clock::now()))
        found = probe_foreground(aliases);

    // What was held goes first: with the chunk as one message when the chunk
    // has no frames, before the chunk's frames otherwise.
    std::string held;
    held.swap(held_);
    // With ab held and cd in the chunk, held becomes abcd, the swap moves that into output, and
    // clear drops the leftover cd so the held branch below is skipped.
    if (!held.empty() && filtered.frames.empty()) {
        held.append(filtered.output);
        filtered.output.swap(held);
        held.clear();
    }
    auto t1 = std::chrono::steady_clock::now();
    bool echo_off = false;
    // Gates the before and after copies of the facts in change_state. A signal that can alter a
    // fact has to be listed here, or the machine layout won't hear of it.
    bool may_change = signals.cwd || signals.remote_host || signals.title || !signals.prompts.empty() ||
                      !signals.agent_events.empty() || signals.notification || found;
    change_state(may_change, [&](PaneState& st, const Notify& to_subscribers) {
        // Before the output, so a prompt arrives after the echo state it was printed in.
        echo_off = note_echo_state(st, p.reader.get());
        if (!held.empty()) {
            st.ring.append(held);
            st.modes.feed(held);
            fan_out_output(st, held, {}, *p.gate);
        }
        // Ring, modes and subscribers take the same bytes in the same order under one lock, which
        // keeps the replay in step with the live stream.
        st.ring.append(filtered.output);
        st.modes.feed(filtered.output);
        fan_out_output(st, filtered.output, filtered.frames, *p.gate);
        apply_signals(st, signals, aliases, to_subscribers);
        if (found) apply_probes(st, *found, to_subscribers);
        if (st.remote && signals.any_mark_at_prompt()) st.remote_prompt_seen = true;
    });
    // A prompt printed with echo off is mostly read right after it.
    schedule_echo_look(echo_off, true, std::chrono::steady_clock::now());
    if (trace_) {
        last_chunk_ = std::chrono::steady_clock::now();
        dispatch_ += last_chunk_ - t1;
    }
}

void PaneReader::schedule_echo_look(bool echo_off, bool busy, std::chrono::steady_clock::time_point now) {
    if (!echo_off) {
        echo_due_.reset();
        return;
    }
    if (busy) echo_fast_until_ = now + kEchoFastFor;
    // After output at 0 s the fast period ends at 2 s: a look at 1.99 s sets the next for 2.01 s,
    // and that one, if nothing changed, the next for 2.26 s.
    echo_due_ = now + (now < echo_fast_until_ ? kEchoFastLook : kEchoSlowLook);
}

void PaneReader::look_at_echo(std::chrono::steady_clock::time_point now) {
    ReaderParts& p = parts_;
    // The echo state goes out after the output read before it.
    release();
    if (!p.reader) {
        echo_due_.reset();
        return;
    }
    bool echo_off = false;
    bool changed = false;
    {
        // The release above locks this same non-recursive mutex through pass, so it has to return
        // before the lock is taken here.
        std::lock_guard lock(*p.state_mu);
        const bool was = p.state->input_hidden;
        const std::int64_t was_fg = p.state->hidden_foreground;
        echo_off = note_echo_state(*p.state, p.reader.get());
        // A new hidden_foreground counts as a change even while input_hidden stays true, and so
        // restarts the fast looks.
        changed = was != p.state->input_hidden || was_fg != p.state->hidden_foreground;
    }
    schedule_echo_look(echo_off, changed, now);
}

void PaneReader::settle(std::chrono::steady_clock::time_point now) {
    ReaderParts& p = parts_;
    release();
    std::optional<pid_t> fg;
    if (remote_unset_) fg = p.on_master(pty_foreground_pgid);
    if (!probes_due(sniff::SniffSignals{}, remote_unset_, p.child_pid, fg)) {
        pacer_.forgive();
        return;
    }
    // The release above may have probed already, so the pacer decides whether another look is due.
    if (!pacer_.due(false, fg, now)) return;
    ForegroundProbes found = probe_foreground(config::agent_commands_cached());
    change_state(true, [&](PaneState& st, const Notify& to_subscribers) { apply_probes(st, found, to_subscribers); });
}

ForegroundProbes PaneReader::probe_foreground(const config::cli_agent::AgentAliases& aliases) const {
    const ReaderParts& p = parts_;
    ForegroundProbes found;
    // Each probe locks the master separately, so it can vanish between them and leave only the
    // later answers empty. The hop is wrapped in an optional because on_master needs a type that
    // can say none.
    found.hop = p.on_master([](int fd) { return std::optional<ForegroundHop>(inspect_foreground_hop(fd)); });
    if (found.hop && found.hop->kind == ForegroundHop::Kind::Unknown) found.hop.reset();
    found.agent = p.on_master([&](int fd) { return foreground_agent(fd, aliases); });
    found.cwd = p.on_master([&](int fd) { return foreground_cwd(fd, p.child_pid); });
    return found;
}

// Copies the facts around `apply` under the lock but tells the store after unlocking, so a slow
// store doesn't hold up the pane's state. `apply` runs with the lock held and must not take it
// again.
template <class Apply>
void PaneReader::change_state(bool may_change, Apply&& apply) {
    ReaderParts& p = parts_;
    std::optional<ObservedFacts> before, after;
    bool alive = true;
    {
        std::lock_guard lock(*p.state_mu);
        PaneState& st = *p.state;
        Notify to_subscribers = [&st](const DaemonMsg& msg) { notify(st, msg); };
        if (may_change) before = observed_facts(st);
        apply(st, to_subscribers);
        if (may_change) after = observed_facts(st);
        alive = st.alive;
        // Refreshes the reader's own copy, which the next chunk uses without the lock to allow
        // image files and foreground looks.
        remote_unset_ = !st.remote.has_value();
    }
    if (!p.killed->load() && before && after && facts_changed(*before, *after)) {
        if (auto store = layout::machine::observed_store()) store->note_pane_facts(p.pane_id, *after, alive);
    }
}

}  // namespace lorv_core::server::pane
