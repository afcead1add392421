#pragma once
// The reader thread's own state and steps (reader*.cpp): the loop over the
// socket, the messages, the output path and the images. Only the reader
// thread touches a PaneReader.

#include <chrono>
#include <optional>
#include <string>

#include "lorv_app/terminal/link/held_output.hpp"
#include "lorv_app/terminal/link/kept_screen.hpp"
#include "lorv_app/terminal/link/notifications.hpp"
#include "lorv_app/terminal/link/reader.hpp"
#include "lorv_core/server/sniff/osc.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_vt/processor.hpp"

namespace lorv_app::terminal::link {

class PaneReader {
public:
    static constexpr std::size_t kReceiveBuffer = 262144;
    // An idle pane's reader sleeps in its wait until the server sends
    // something, the link dies, the pane closes, or the loop asks for the
    // link: every close shuts the socket down (the pane's writer does, and
    // there is no reader without one), which ends the wait at once. Only an
    // open synchronized update bounds the wait, by its deadline, and
    // tracing by its once-a-second report.
    static constexpr std::chrono::milliseconds kTraceEvery{1000};
    // A read of the loop at least this large is a burst's (more than a
    // screenful: a file printed, a full-screen program drawn again), which
    // the thread parses instead: the loop's paint of what came, the first
    // frame of new glyphs most of all, would otherwise keep everything
    // behind it unread, since a parked thread reads nothing.
    static constexpr std::size_t kBurstRead = 4096;
    // A read longer than a line that finds more already waiting is a
    // burst's as well: output coming faster than the loop takes it.
    static constexpr std::size_t kLineRead = 256;
    // A burst ends when the socket stays empty this long: a frame.
    static constexpr std::chrono::milliseconds kBurstQuiet{16};
    // A short read after the socket was empty this long ends it at once.
    static constexpr std::chrono::milliseconds kBurstEnded{2};

    explicit PaneReader(ReaderSetup setup);
    void run();
    // One read for the interface loop, while the thread is parked.
    ReadSeat::Stepped loop_step();

    // Whether the thread goes on after a step.
    enum class Flow : std::uint8_t { Go,
                                     End };

    // Message handling, public for the handlers' files.
    Flow handle(protocol::DaemonMsg msg);

private:
    struct Trace {
        bool on = false;
        std::uint64_t reads = 0, bytes = 0, frames = 0;
        std::chrono::nanoseconds read_wait{}, lock_wait{}, advance{};
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    };

    // The flag of this reader's link, taken at its start: a relink gives the
    // pane a new one and leaves this reader with its own, set.
    bool closing() const { return closing_->load(std::memory_order_acquire); }
    void wake() { proxy_.send_event(lorv_vt::event::Wakeup{}); }
    Flow cut_frames();
    Flow end_sync_if_due(std::optional<std::chrono::milliseconds>& timeout);
    void link_died(std::optional<std::string> reason);
    // Reads what the socket holds now, without waiting; Go when nothing
    // was there.
    Flow read_now();
    // Waits until the socket or the seat has something, or `timeout` passes.
    void wait_for_input(std::optional<std::chrono::milliseconds> timeout);
    bool socket_readable() const;
    void report_trace();

    // Output path.
    void on_output(Bytes payload);
    // Parses the batch (after what was held); off screen, plain text may
    // wait instead when `may_hold`.
    Flow flush(bool may_hold = true);
    // Off screen: the batch waits with the held output (true), or it and
    // what was held are to be parsed now.
    bool hold_off_screen();
    // The line feeds after which held text has surely left the history, or
    // none when the screen is in a state where a line feed may not scroll
    // it whole. Takes the terminal's lock.
    std::optional<std::size_t> hold_lines();
    // Once the pane is on screen again: what was held is parsed.
    Flow release_held();
    // Whether a run of held text is open (PaneState::held).
    bool holding() const;
    // What was held, for this reader's parser; the caller holds the
    // terminal's lock.
    std::vector<std::uint8_t> take_held();
    void on_vi_mark(std::string_view body);
    void on_mark(std::string_view body);

    // Other messages.
    Flow on_size(const protocol::WinSize& size);
    Flow on_snapshot(const Bytes& bytes);
    // While the window's screen is kept: the replay is held; true when the
    // message was taken.
    bool hold_for_kept(protocol::DaemonMsg& msg, Flow& flow);
    Flow settle_kept();
    Flow on_prompt(const protocol::DaemonMsg::Prompt& prompt);
    Flow reset_leftover_modes(bool& fed);
    void on_clipboard_write(const Bytes& payload);
    Flow on_image(Bytes payload);
    void on_delete_image(const Bytes& payload);

    SharedTerm term_;
    EventProxy proxy_;
    UnixStream socket_;
    protocol::FrameReader frames_{protocol::FrameReader::Mode::Buffered, kReceiveBuffer};
    std::shared_ptr<PaneState> state_;
    std::shared_ptr<std::atomic<bool>> closing_;
    lorv_app::terminal::images::ImageDecoder decode_;
    Bytes batch_;
    lorv_vt::Processor parser_;
    PlainScan plain_;
    OscNotifyScanner notify_;
    lorv_core::server::sniff::osc::OscTokenizer vi_marks_{{"133"}};
    lorv_core::server::sniff::osc::OscTokenizer marks_{{"133"}};
    std::optional<lorv_app::terminal::images::DecodeWorker> decoder_;
    std::shared_ptr<ReadSeat> seat_;
    bool agent_replay_mark_ = false;
    std::optional<KeptScreen> kept_;
    // Bytes the last read took from the socket.
    std::size_t last_read_ = 0;
    // Since when a lent link's socket has been empty.
    std::optional<std::chrono::steady_clock::time_point> dry_since_;
    Trace trace_;
};

}  // namespace lorv_app::terminal::link
