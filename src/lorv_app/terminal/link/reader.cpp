// The reader thread: its start, its loop over the socket (framing, the
// synchronized-update deadline, tracing) and how it ends.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "lorv_app/terminal/link/reader_impl.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_ui/frame_trace.hpp"

namespace lorv_app::terminal::link {

namespace threads = lorv_core::base::threads;
namespace log = lorv_core::base::log;
using lorv_core::base::ErrorKind;
using protocol::DaemonMsg;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kReaderLog = "lorv_app::terminal::link";

// Unset, empty, "0" or text that is not valid UTF-8 leaves tracing off; other values turn it on,
// so "false" does too.
bool trace_enabled() {
    const char* v = std::getenv("LORV_TRACE");
    if (!v) return false;
    std::string_view s(v);
    return !s.empty() && s != "0" && lorv_core::base::text::is_valid_utf8(s);
}

// One decimal is kept: 1,540,000 ns prints as "1.5ms".
std::string millis(std::chrono::nanoseconds d) {
    return fmt::format("{:.1f}ms", std::chrono::duration<double, std::milli>(d).count());
}

}  // namespace

// The reader is built here, on the caller's thread, and shared with the new thread's closure,
// which keeps it alive while run() goes on. A thread that cannot be created comes back as an
// error, but the setup has been moved from by then, so a caller cannot try again with the same
// one.
Result<std::thread> spawn_reader(ReaderSetup setup) {
    try {
        return threads::spawn_named("lorv-remote-reader",
                                    [reader = std::make_shared<PaneReader>(std::move(setup))] { reader->run(); });
    } catch (const std::system_error& e) {
        return lorv_core::base::fail(Error::os(e.code().value(), "start the pane's reader thread"));
    }
}

// closing_ is taken through state_ and not through s.state, which is already moved from at that
// point; state_ therefore has to be initialized before closing_.
PaneReader::PaneReader(ReaderSetup s)
    : term_(std::move(s.term)),
      proxy_(std::move(s.proxy)),
      socket_(std::move(s.socket)),
      state_(std::move(s.state)),
      closing_(state_->closing),
      decode_(std::move(s.decode)),
      seat_(std::move(s.seat)),
      agent_replay_mark_(s.attached) {
    if (s.keep_banner) kept_.emplace(std::move(*s.keep_banner));
    // Bytes that came in behind the server's first answer go in first, so the first cut_frames()
    // handles them ahead of anything read from the socket.
    frames_.feed(s.pending);
}

void PaneReader::run() {
    threads::promote_to_user_interactive();
    // The decode worker's callback gets its own copy of the proxy, so a finished wake-up does not
    // go through proxy_, which this reader uses itself.
    EventProxy wake_proxy = proxy_;
    decoder_.emplace(lorv_app::terminal::images::DecodeWorker::spawn_with_decoder(std::make_shared<lorv_app::terminal::images::DecodeInbox>(), state_->images, decode_,
                                                                                  [wake_proxy]() mutable { wake_proxy.send_event(lorv_vt::event::Wakeup{}); }));
    trace_.on = trace_enabled();
    trace_.since = Clock::now();
    // Whatever way the thread ends, the loop is not handed a dead link.
    struct Ended {
        // Runs on each return out of run(): thread_ended() marks the seat ended, after which
        // read_on_loop() does nothing.
        ReadSeat* seat;
        ~Ended() {
            if (seat) seat->thread_ended();
        }
    } ended{seat_.get()};

    // The order of a pass matters: buffered frames, the batch and held text are dealt with before
    // the link may be handed over or the thread sleeps. Waiting first would leave frames that are
    // already buffered lying there until the socket brought something new.
    while (!closing()) {
        if (cut_frames() == Flow::End) return;
        if (!batch_.empty() && flush() == Flow::End) return;
        if (release_held() == Flow::End) return;
        // Every whole frame is handled: the rest may be read by the loop.
        if (seat_ && seat_->loop_wanted()) {
            // The thread sleeps in park() while the interface thread runs loop_step() on this same
            // object, so the members need no lock of their own between the two. Coming back true,
            // the pass starts over, because the loop may have changed the buffer, the batch and
            // the deadline.
            if (!seat_->park(socket_.fd(), [this] { return loop_step(); })) return;
            continue;
        }
        std::optional<std::chrono::milliseconds> timeout;
        // Either the update is ended here because its time has come, or timeout is set so that the
        // poll below wakes for it.
        if (parser_.sync_deadline()) {
            if (end_sync_if_due(timeout) == Flow::End) return;
            if (!parser_.sync_deadline()) continue;  // ended: look at the frames again
        }
        // A burst lent by the loop is over once a frame passes with nothing
        // to read: handed back at the first empty socket, the link would
        // wait, unread, for a loop still painting what the burst brought.
        if (seat_ && seat_->lent()) {
            if (socket_readable()) {
                dry_since_.reset();
            } else if (last_read_ > 0 && last_read_ < kLineRead && dry_since_ &&
                       Clock::now() - *dry_since_ >= kBurstEnded) {
                // A short read after a pause, leaving the socket empty, ends
                // the burst at once: what follows it (a prompt, an answer's
                // effect) is the loop's to read and draw in its own turn.
                // Inside a burst the socket is empty only for moments, and
                // the link handed back there would lie unread through the
                // loop's next paint.
                dry_since_.reset();
                seat_->give_back();
                continue;
            } else {
                const auto now = Clock::now();
                if (!dry_since_) dry_since_ = now;
                // Rounded up so that the poll does not wake early and spin: 3.2 ms left waits 4
                // ms. Once the quiet time is passed by 0.3 ms the result is 0, and the link is
                // given back.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(kBurstQuiet - (now - *dry_since_));
                if (left <= std::chrono::milliseconds::zero()) {
                    dry_since_.reset();
                    // This only changes what the seat wants; the next pass sees it in
                    // loop_wanted() and parks. If the pane lost the loop meanwhile, the call does
                    // nothing and the thread reads on.
                    seat_->give_back();
                    continue;
                }
                // The earlier of the two wins: with a synchronized update due in 5 ms and 8 ms of
                // quiet left, the poll waits 5 ms.
                timeout = std::min(timeout.value_or(left), left);
            }
        } else {
            dry_since_.reset();
        }
        // Without this cap an idle link would sleep past the time of its next report.
        if (trace_.on) timeout = std::min(timeout.value_or(kTraceEvery), kTraceEvery);
        if (trace_.on && Clock::now() - trace_.since >= kTraceEvery) report_trace();
        auto started = Clock::now();
        wait_for_input(timeout);
        if (trace_.on) trace_.read_wait += Clock::now() - started;
        // Called whatever ended the wait. After a timeout or a wake-up with no input, the read
        // finds nothing and returns Go, and the next pass looks at deadlines and the seat.
        if (read_now() == Flow::End) return;
    }
}

// No timeout means waiting without limit. Without a seat the second descriptor is -1, which poll()
// ignores. The result is dropped because read_now() finds out by itself whether there is input;
// the wake-up stays readable until loop_wanted() clears it.
void PaneReader::wait_for_input(std::optional<std::chrono::milliseconds> timeout) {
    // Input alone is waited for: a thread blocked in read() on a Unix
    // socket is also woken each time the peer takes in what this side wrote.
    std::array<pollfd, 2> fds{pollfd{socket_.fd(), POLLIN, 0}, pollfd{seat_ ? seat_->wake_fd() : -1, POLLIN, 0}};
    (void)::poll(fds.data(), fds.size(), timeout ? int(timeout->count()) : -1);
}

// Asks without waiting. A hang-up or an error counts as readable too, so a closed link is not
// taken for a quiet one and the next read finds its end.
bool PaneReader::socket_readable() const {
    pollfd fd{socket_.fd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

// Reads without blocking, through MSG_DONTWAIT on the call, so neither the reader thread nor the
// interface loop can get stuck here. Nothing to read is Go; end of file or a real error reports
// the link dead and returns End.
PaneReader::Flow PaneReader::read_now() {
    struct Now final : protocol::ByteReader {
        int fd;
        explicit Now(int f) : fd(f) {}
        Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
            const ssize_t n = ::recv(fd, out.data(), out.size(), MSG_DONTWAIT);
            if (n < 0) return std::unexpected(Error::last_os());
            return std::size_t(n);
        }
    } now{socket_.fd()};
    // Cleared first, so that a read that brings nothing is not judged by the size of the one
    // before it.
    last_read_ = 0;
    auto n = frames_.fill(now);
    if (!n) {
        auto kind = n.error().kind();
        if (kind == ErrorKind::WouldBlock || kind == ErrorKind::TimedOut || kind == ErrorKind::Interrupted) return Flow::Go;
        link_died("read failed: " + n.error().to_string());
        return Flow::End;
    }
    if (*n == 0) {
        link_died("the far end closed it (EOF)");
        return Flow::End;
    }
    last_read_ = *n;
    lorv::ui::frame_trace::mark("pane-read");
    if (trace_.on) {
        ++trace_.reads;
        trace_.bytes += *n;
    }
    return Flow::Go;
}

// Runs on the interface thread, through the seat, while the reader thread is parked. A result with
// go false makes the seat end, and the parked thread then leaves run().
ReadSeat::Stepped PaneReader::loop_step() {
    // One read a turn: a pane that pours output leaves the loop its other
    // work between reads.
    const auto ended = ReadSeat::Stepped{false, std::nullopt};
    if (closing()) return ended;
    if (parser_.sync_deadline()) {
        // The wait is not needed here: the deadline itself goes back to the seat, which sets a
        // timer for it.
        std::optional<std::chrono::milliseconds> unused;
        if (end_sync_if_due(unused) == Flow::End) return ended;
    }
    if (read_now() == Flow::End || cut_frames() == Flow::End) return ended;
    if (!batch_.empty() && flush() == Flow::End) return ended;
    if (release_held() == Flow::End) return ended;
    // A large read is a burst by itself; a middling one only if more is waiting. A read below
    // kLineRead stays with the loop even when more has come in, and so does a step run by a timer
    // that read nothing.
    const bool bulk = last_read_ >= kBurstRead || (last_read_ >= kLineRead && socket_readable());
    // The seat arms its timer from the deadline only if the read was no burst; after a burst the
    // thread takes the link and watches the deadline in run().
    return {true, parser_.sync_deadline(), bulk};
}

// Handles buffered frames until only a partial one, or none, is left. Bytes that cannot be framed
// or decoded end the link, since the start of the next frame can no longer be relied on.
PaneReader::Flow PaneReader::cut_frames() {
    for (;;) {
        auto frame = frames_.take_buffered();
        if (!frame) {
            link_died("unframeable bytes on the link: " + frame.error().to_string());
            return Flow::End;
        }
        if (!*frame) return Flow::Go;
        auto msg = DaemonMsg::from_frame((*frame)->kind, std::move((*frame)->payload));
        if (!msg) {
            link_died("undecodable frame on the link: " + msg.error().to_string());
            return Flow::End;
        }
        // closing() is asked after each frame, so a closing pane does not work through the rest of
        // a full buffer.
        if (handle(std::move(*msg)) == Flow::End || closing()) return Flow::End;
    }
}

// The caller must have checked that a deadline is set, as it is dereferenced at once. timeout is
// written only while the deadline is still ahead.
PaneReader::Flow PaneReader::end_sync_if_due(std::optional<std::chrono::milliseconds>& timeout) {
    auto deadline = *parser_.sync_deadline();
    auto now = Clock::now();
    if (now >= deadline) {
        {
            auto t = term_->lock();
            // Asked again under the lock, because the pane may have begun to close while this
            // thread waited for it.
            if (closing()) return Flow::End;
            parser_.stop_sync(*t);
        }
        wake();
        return closing() ? Flow::End : Flow::Go;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    // At least 1 ms, so 0.2 ms left does not become a zero timeout that makes the poll spin.
    timeout = std::max(left, std::chrono::milliseconds(1));
    return Flow::Go;
}

// Does nothing once the pane is closing. No reason means an ordinary exit, which is not logged as
// a warning.
void PaneReader::link_died(std::optional<std::string> reason) {
    if (closing()) return;
    if (reason) log::warn(kReaderLog, "a pane's link died: {}", *reason);
    {
        auto t = term_->lock();
        // What a pane off screen held back is its last words: shown, not lost.
        if (const auto held = take_held(); !held.empty()) parser_.advance(*t, held);
        t->exit();
    }
    // Set before the wake and the Exit event, so whoever handles either can already see that the
    // link is lost.
    state_->link_lost->store(true, std::memory_order_release);
    wake();
    proxy_.send_event(lorv_vt::event::Exit{});
}

// Prints the figures since the last report and starts a new count: 30,000,000 bytes over 2 s print
// as 15.0 MB/s. Zero time or zero reads give 0 instead of a division by zero.
void PaneReader::report_trace() {
    auto now = Clock::now();
    double secs = std::chrono::duration<double>(now - trace_.since).count();
    double rate = secs > 0 ? double(trace_.bytes) / secs / 1e6 : 0;
    std::fprintf(stderr, "[trace client] %.1f MB/s | %llu reads (%llu B/read) %llu frames | read wait %s lock wait %s advance %s\n",
                 rate, (unsigned long long)trace_.reads,
                 (unsigned long long)(trace_.reads ? trace_.bytes / trace_.reads : 0), (unsigned long long)trace_.frames,
                 millis(trace_.read_wait).c_str(), millis(trace_.lock_wait).c_str(), millis(trace_.advance).c_str());
    bool on = trace_.on;
    trace_ = Trace{};
    trace_.on = on;
    trace_.since = now;
}

PaneReader::Flow PaneReader::handle(DaemonMsg msg) {
    // While a kept screen's banner is pending, hold_for_kept() sees the message first; if it
    // returns true, the message is dealt with and flow is the answer.
    if (Flow flow = Flow::Go; kept_ && hold_for_kept(msg, flow)) return flow;
    // What the screen's state depends on sees every byte before it; the
    // pane's other records do not wait for held text.
    auto flushed = [&](bool screen) {
        // With an empty batch but text held back, a Size still flushes, while a Cwd goes straight
        // on.
        if (screen) return batch_.empty() && !holding() ? Flow::Go : flush(false);
        return batch_.empty() ? Flow::Go : flush();
    };
    return std::visit(
        [&](auto& m) -> Flow {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, DaemonMsg::Output>) {
                on_output(std::move(m.bytes));
                return Flow::Go;
            } else if constexpr (std::is_same_v<M, DaemonMsg::Spawned> || std::is_same_v<M, DaemonMsg::PaneList> ||
                                 std::is_same_v<M, DaemonMsg::Error> || std::is_same_v<M, DaemonMsg::LoopbackForward> ||
                                 std::is_same_v<M, DaemonMsg::Version> || std::is_same_v<M, DaemonMsg::Procs> ||
                                 std::is_same_v<M, DaemonMsg::InputAck>) {
                return Flow::Go;  // not for a pane's stream
            } else {
                // Everything else sees the output before it in stream order.
                constexpr bool screen = std::is_same_v<M, DaemonMsg::Size> || std::is_same_v<M, DaemonMsg::Snapshot> ||
                                        std::is_same_v<M, DaemonMsg::Prompt> || std::is_same_v<M, DaemonMsg::Exited> ||
                                        std::is_same_v<M, DaemonMsg::Image> || std::is_same_v<M, DaemonMsg::DeleteImage>;
                if (flushed(screen) == Flow::End) return Flow::End;
                if constexpr (std::is_same_v<M, DaemonMsg::Size>) {
                    return on_size(m.size);
                } else if constexpr (std::is_same_v<M, DaemonMsg::Snapshot>) {
                    return on_snapshot(m.bytes);
                } else if constexpr (std::is_same_v<M, DaemonMsg::Cwd>) {
                    state_->cwd.set(std::filesystem::path(m.path));
                } else if constexpr (std::is_same_v<M, DaemonMsg::RemoteContext>) {
                    // The old directory is dropped with the change of context; a later Cwd record
                    // sets it again.
                    state_->cwd.set(std::nullopt);
                    state_->remote_context.set(m.context);
                } else if constexpr (std::is_same_v<M, DaemonMsg::Prompt>) {
                    return on_prompt(m);
                } else if constexpr (std::is_same_v<M, DaemonMsg::EchoState>) {
                    // One number carries both facts, so a reader cannot see a mix of two records:
                    // foreground 1234 gives 2468, or 2469 with hidden set. A negative foreground
                    // counts as 0, which keeps -1 for "no foreground".
                    state_->echo_state.store(m.foreground ? std::max<std::int64_t>(*m.foreground, 0) * 2 + m.hidden : -1,
                                             std::memory_order_release);
                } else if constexpr (std::is_same_v<M, DaemonMsg::Agent>) {
                    state_->foreground_agent.set(m.agent);
                } else if constexpr (std::is_same_v<M, DaemonMsg::AgentStatus>) {
                    // After an attach only the first status carries the mark; it is cleared right
                    // after.
                    state_->agent_slot.set(AgentSlot{m.state, agent_replay_mark_});
                    agent_replay_mark_ = false;
                } else if constexpr (std::is_same_v<M, DaemonMsg::ClipboardWrite>) {
                    on_clipboard_write(m.bytes);
                    return Flow::Go;
                } else if constexpr (std::is_same_v<M, DaemonMsg::Exited>) {
                    // The status goes in before the release store of exited, so a thread that sees
                    // exited with an acquire load also sees the status. An exit without a code
                    // counts as 0.
                    state_->exit_status.store(m.code.value_or(0), std::memory_order_relaxed);
                    state_->exited.store(true, std::memory_order_release);
                    link_died(std::nullopt);
                    return Flow::End;
                } else if constexpr (std::is_same_v<M, DaemonMsg::Image>) {
                    return on_image(std::move(m.bytes));
                } else if constexpr (std::is_same_v<M, DaemonMsg::DeleteImage>) {
                    on_delete_image(m.bytes);
                    return Flow::Go;
                }
                // Reached by the records that only changed the pane's state; the branches that
                // return above do not pass through this wake.
                wake();
                return Flow::Go;
            }
        },
        msg.msg);
}

}  // namespace lorv_app::terminal::link
