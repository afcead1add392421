#pragma once
// The reading side of a pane: what the server keeps per pane to take its
// output (sniffers, the pieces of the pane it touches), and the one loop
// that reads every pane's pseudo-terminal through epoll.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/server/pane_facts.hpp"
#include "lorv_core/server/pane_session.hpp"
#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_core/server/sniff/pane_sniff.hpp"

namespace lorv_core::server::pane {

struct MasterSlot {
    std::mutex mu;
    std::optional<AdoptedMaster> master;
};

// Everything the reader holds of a pane; never the pane itself, so the
// pane's teardown never runs on the reader.
struct ReaderParts {
    std::uint64_t pane_id = 0;
    std::optional<int> child_pid;
    // Runs a probe on the PTY master's descriptor under the master's lock;
    // none once the master is gone.
    template <class F>
    auto on_master(F&& probe) const -> decltype(probe(0)) {
        std::lock_guard lock(master->mu);
        if (!master->master) return std::nullopt;
        return probe(master->master->raw());
    }
    std::shared_ptr<MasterSlot> master;
    std::shared_ptr<std::mutex> state_mu;
    std::shared_ptr<PaneState> state;
    std::shared_ptr<ControllerView> view;
    std::shared_ptr<OutputGate> gate;
    platform::UniqueFd reader;
    std::function<void(std::string_view)> reply;
    std::shared_ptr<std::atomic<bool>> killed;
    std::shared_ptr<DeathReporter> death;
    std::shared_ptr<ReadPause> pause;
};

// One pane as the loop serves it: its parts and the stream state its
// sniffers carry from one chunk to the next.
class PaneReader {
public:
    explicit PaneReader(ReaderParts parts);
    // Passes one chunk read from the PTY through the sniffers, the replay
    // ring and out to the subscribers; takes the state lock once. With
    // `may_hold`, a chunk of plain output (no image, clipboard write or
    // shell mark in it) is held instead, behind those held before it, until
    // `release` or a chunk that cannot wait: the loop holds a burst's reads
    // while the terminal has more, so the burst costs one pass (the lock,
    // the foreground and echo looks, one message and at most one wake-up of
    // a subscriber's writer), not one a read.
    void take(std::string_view chunk, bool may_hold = false);
    // Passes what is held, as the last read's pass would have.
    void release();
    // Output is held for `release`.
    bool holding() const { return !held_.empty(); }
    std::size_t held() const { return held_.size(); }
    // What may be held before it is passed without waiting for the burst's
    // end: about a frame of the fastest stream, and one message.
    static constexpr std::size_t kHoldMost = 64 << 10;
    ReaderParts& parts() { return parts_; }
    // When the foreground probes a read held back are owed (none while
    // nothing is); `settle` runs them then if no read has meanwhile.
    std::optional<std::chrono::steady_clock::time_point> probe_owed() const { return pacer_.owed(); }
    void settle(std::chrono::steady_clock::time_point now);
    // When the echo state is owed another look (none while echo is on):
    // a program may start or stop reading a hidden line without a byte of
    // output. Looked at every 20 ms for 2 s after output or a change, then
    // every 250 ms while echo stays off.
    std::optional<std::chrono::steady_clock::time_point> echo_owed() const { return echo_due_; }
    void look_at_echo(std::chrono::steady_clock::time_point now);

    static constexpr std::chrono::milliseconds kEchoFastLook{20};
    static constexpr std::chrono::milliseconds kEchoSlowLook{250};
    static constexpr std::chrono::seconds kEchoFastFor{2};

private:
    // The state pass of `filtered` behind what is held: the foreground
    // looks, the ring, the modes, the subscribers and the pane's facts.
    void pass(sniff::FilteredChunk filtered, sniff::SniffSignals signals);
    void schedule_echo_look(bool echo_off, bool busy, std::chrono::steady_clock::time_point now);
    ForegroundProbes probe_foreground(const config::cli_agent::AgentAliases& aliases) const;
    // Runs `apply` on the pane's state under its lock; the machine layout
    // hears of the facts when they changed.
    template <class Apply>
    void change_state(bool may_change, Apply&& apply);

    ReaderParts parts_;
    sniff::clipboard::ClipboardSniffer clipboard_;
    sniff::kitty_graphics::GraphicsSniffer graphics_;
    sniff::OscSniffer osc_;
    bool remote_unset_ = true;
    // Plain output read and not yet passed (see `take`).
    std::string held_;
    ProbePacer pacer_;
    std::optional<std::chrono::steady_clock::time_point> echo_due_;
    std::chrono::steady_clock::time_point echo_fast_until_{};
    // LORV_TRACE: reads and time spent per second.
    bool trace_ = false;
    std::chrono::steady_clock::time_point window_start_;
    std::chrono::steady_clock::time_point last_chunk_;
    std::uint64_t reads_ = 0, bytes_read_ = 0;
    std::chrono::nanoseconds pty_wait_{0}, dispatch_{0};
};

// Hands the pane's reader to the loop (started on first use, a thread
// named `lorv-daemon-pane-reader`). The loop reads it until its PTY ends,
// then reports the death; the pane's pause and gate reach it through their
// wakers.
base::Result<void> serve(std::unique_ptr<PaneReader> reader);

}  // namespace lorv_core::server::pane
