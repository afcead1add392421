// A pane's output on its way out: the reader's pause, the gate that holds
// it back for slow subscribers, fan-out to subscribers and the replay an
// attach gets first.

#include "lorv_core/server/pane_session.hpp"
#include "lorv_core/platform/pty.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::server::pane {

// --- read pause --------------------------------------------------------------

bool ReadPause::pause() {
    {
        std::lock_guard lock(mu_);
        if (ended_) return false;
        requested_ = true;
    }
    wake();
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return paused_ || ended_; });
    return paused_;
}

void ReadPause::resume() {
    {
        std::lock_guard lock(mu_);
        if (!requested_) return;
        requested_ = false;
    }
    wake();
}

bool ReadPause::wait_ended(std::chrono::milliseconds bound) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, bound, [&] { return ended_; });
}

void ReadPause::on_change(std::function<void()> waker) {
    std::lock_guard lock(mu_);
    waker_ = std::move(waker);
}

bool ReadPause::requested() {
    std::lock_guard lock(mu_);
    return requested_;
}

void ReadPause::set_paused(bool paused) {
    std::lock_guard lock(mu_);
    paused_ = paused;
    cv_.notify_all();
}

void ReadPause::reader_ended() {
    std::lock_guard lock(mu_);
    ended_ = true;
    paused_ = false;
    cv_.notify_all();
}

void ReadPause::wake() {
    std::function<void()> waker;
    {
        std::lock_guard lock(mu_);
        waker = waker_;
    }
    if (waker) waker();
}

// --- output gate -------------------------------------------------------------

void OutputGate::sub(std::int64_t n) {
    std::int64_t before = in_flight_.fetch_sub(n);
    if (before >= kHighWater && before - n < kHighWater) lowered();
}

void OutputGate::reset() {
    in_flight_.store(0);
    lowered();
}

void OutputGate::on_lowered(std::function<void()> waker) {
    std::lock_guard lock(mu_);
    waker_ = std::move(waker);
}

void OutputGate::lowered() {
    std::lock_guard lock(mu_);
    if (waker_) waker_();
}

// --- fan-out -----------------------------------------------------------------

void notify(PaneState& state, const DaemonMsg& msg) {
    if (state.controller) (void)state.controller->send(msg);
    std::erase_if(state.observers, [&](const Observer& o) {
        if (o.gate->in_flight() >= kObserverLimit) return true;
        return !o.sender.send(msg);
    });
}

bool note_echo_state(PaneState& state, int master) {
    auto seen = platform::pty::hidden_read(master);
    if (!seen) return false;
    if (seen->reading != state.input_hidden || seen->foreground != state.hidden_foreground) {
        state.input_hidden = seen->reading;
        state.hidden_foreground = seen->foreground;
        if (state.controller && state.controller_watches_echo) (void)state.controller->send(echo_message(state));
    }
    return seen->echo_off;
}

DaemonMsg::EchoState echo_message(const PaneState& state) {
    if (!state.controller_echo_foreground) return {state.input_hidden, std::nullopt};
    return {state.input_hidden, state.hidden_foreground};
}

namespace {

// Sends one counted message. The bytes are counted before the message is
// queued: the writer lowers the count once it has written them, so counting
// after the send would let it lower the count first (and a reader see bytes
// not yet counted). A message that is not queued takes its count back.
// Output that went to the socket directly was never in flight.
bool send_counted(const MsgSender& sender, const DaemonMsg& msg, std::int64_t length, OutputGate& gate) {
    gate.add(length);
    if (const auto* out = msg.get<DaemonMsg::Output>()) {
        auto sent = sender.send_output(*out);
        if (sent != MsgSender::Sent::Queued) gate.sub(length);
        return sent != MsgSender::Sent::Failed;
    }
    if (sender.send(msg)) return true;
    gate.sub(length);
    return false;
}

}  // namespace

void fan_out_one(PaneState& state, const DaemonMsg& msg, std::int64_t length, OutputGate& gate) {
    if (state.controller) (void)send_counted(*state.controller, msg, length, gate);
    std::erase_if(state.observers, [&](const Observer& o) {
        if (o.gate->in_flight() + length > kObserverLimit) return true;
        return !send_counted(o.sender, msg, length, *o.gate);
    });
}

void fan_out_output(PaneState& state, std::string_view output, const std::vector<sniff::GraphicsFrame>& frames,
                    OutputGate& gate) {
    auto counted = [&](const DaemonMsg& msg, const Bytes& bytes) {
        fan_out_one(state, msg, std::int64_t(bytes.size()), gate);
    };
    if (frames.empty()) {
        if (!output.empty()) {
            DaemonMsg msg = DaemonMsg::Output{Bytes(output.begin(), output.end())};
            fan_out_one(state, msg, std::int64_t(output.size()), gate);
        }
        return;
    }
    for (const auto& frame : frames) {
        if (auto* o = std::get_if<DaemonMsg::Output>(&frame)) {
            if (!o->bytes.empty()) counted(*o, o->bytes);
        } else if (auto* i = std::get_if<DaemonMsg::Image>(&frame)) {
            counted(*i, i->bytes);
        } else if (auto* d = std::get_if<DaemonMsg::DeleteImage>(&frame)) {
            notify(state, *d);
        } else if (auto* c = std::get_if<DaemonMsg::ClipboardWrite>(&frame)) {
            if (state.controller) (void)send_counted(*state.controller, *c, std::int64_t(c->bytes.size()), gate);
        }
    }
}

const sniff::term_modes::TerminalModes& ReplayedModes::follow(const ReplayRing& ring) {
    if (!valid || dropped != ring.dropped() || upto > ring.entered()) {
        modes = {};
        dropped = ring.dropped();
        upto = ring.dropped();
        valid = true;
    }
    ring.for_each_newest(std::size_t(ring.entered() - upto),
                         [&](std::span<const std::uint8_t> run) { modes.feed(run); });
    upto = ring.entered();
    return modes;
}

void replay_state(PaneState& state, const MsgSender& sender, bool foreground_job_running) {
    // The modes the retained output sets by itself need no restoring.
    if (auto restore = state.modes.restore_bytes_beyond(state.replayed.follow(state.ring).set()))
        (void)sender.send(DaemonMsg::Snapshot{Bytes(restore->begin(), restore->end())});
    // Each segment is one size and one snapshot, an empty one too: a reader
    // takes every snapshot for a segment of its own. A segment is at most
    // the ring's budget, well within a frame.
    static_assert(kRingBudget < wire::protocol::MAX_FRAME);
    for (const auto& seg : state.ring.segments()) {
        (void)sender.send(DaemonMsg::Size{seg.size});
        (void)sender.send(DaemonMsg::Snapshot{seg.to_vec()});
    }
    if (state.cwd) (void)sender.send(DaemonMsg::Cwd{*state.cwd});
    if (state.shell_active)
        (void)sender.send(DaemonMsg::Prompt{true, state.at_prompt && !foreground_job_running, state.last_exit});
    if (state.remote) (void)sender.send(DaemonMsg::RemoteContext{state.remote});
    if (state.agent) (void)sender.send(DaemonMsg::Agent{state.agent});
    if (state.agent_session) (void)sender.send(DaemonMsg::AgentStatus{state.agent_session});
    if (!state.alive) (void)sender.send(DaemonMsg::Exited{state.exit_code});
}

}  // namespace lorv_core::server::pane
