/*
 * Moves one ZMODEM transfer forward by a step each time bytes arrive or the caller asks. A pump
 * appends the new bytes to the pending buffer, picks a routine by the session's state, and returns
 * the bytes to send with an outcome. The routines loop over the engine: they take its queued
 * output, act on its file data and events, and feed it pending bytes only when nothing else moved.
 * A feed that consumes nothing ends the loop with Continue. Engine and file errors come back as
 * errors, while an abort by the far side is a Failed outcome.
 */
#include "lorv_app/terminal/transfer/zmodem_session.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/fs.hpp"

namespace lorv_app::terminal::transfer {

using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

namespace {

// Pump errors share one kind, so only the message tells them apart.
std::unexpected<Error> pump_error(std::string message) { return fail(ErrorKind::Other, std::move(message)); }

std::unexpected<Error> engine_error(std::string_view what, const tarnwire::Error& e) {
    return pump_error(fmt::format("{}: {}", what, e.debug()));
}

// Appends the engine's queued output to `out`, then reports the count back so that the next drain
// does not return the same bytes. `moved` is written on either result, and the callers loop on it.
void move_out(auto& engine, Bytes& out, bool& moved) {
    auto o = engine.drain_outgoing();
    moved = !o.empty();
    out.insert(out.end(), o.begin(), o.end());
    engine.advance_outgoing(o.size());
}

}  // namespace

// The name goes out as the string's own bytes, with no terminator and no re-encoding.
tarnwire::Result<void> offer_file(tarnwire::Sender& sender, const SendFile& file) {
    const auto name = std::span(reinterpret_cast<const std::uint8_t*>(file.name.data()), file.name.size());
    return sender.start_file(name, file.size, tarnwire::FileAttributes{file.mtime, file.mode});
}

Bytes opening_header(Kind kind) {
    // A standalone writer makes the header, so no engine object is needed. Any kind other than
    // Receive gets the sender's header.
    tarnwire::BufferWriter w;
    (void)(kind == Kind::Receive ? tarnwire::Receiver::kRinit : tarnwire::Sender::kRqinit).write(w);
    // Copied, because the writer and its buffer end with this function.
    return Bytes(w.bytes().begin(), w.bytes().end());
}

// The engine may take only part of what it is offered. The consumed prefix is erased and the rest
// stays in order: with 100 bytes pending and 60 taken, 40 remain at the front. On an error
// `pending` is left as it was.
Result<std::size_t> ZmodemSession::feed_pending(auto& engine) {
    auto n = engine.feed_incoming(pending);
    if (!n) return engine_error("zmodem feed", n.error());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*n));
    return *n;
}

Result<Pumped> ZmodemSession::pump(std::span<const std::uint8_t> received, Clock::time_point now) {
    pending.insert(pending.end(), received.begin(), received.end());
    // The oldest bytes give way: at 4 MiB plus 10 bytes, the first 10 are dropped. The buffer
    // grows chiefly while the folder picker is open, since that state feeds nothing to the engine.
    if (pending.size() > kPendingLimit)
        pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(kPendingLimit));
    Pumped p{{}, Continue{}};
    Result<Outcome> outcome = Continue{};
    if (std::holds_alternative<AwaitingFolder>(kind)) {
        // Bytes wait unread, but the sender's abort is noticed: five CANs in
        // a row. CAN is also ZDLE, the escape every header and subpacket
        // holds, so a count over the whole buffer would take a sender's
        // repeated opening for an abort.
        if (std::ranges::search_n(pending, 5, tarnwire::CAN).begin() != pending.end())
            outcome = Failed{"remote aborted while waiting for download folder"};
    } else if (std::holds_alternative<AwaitingFiles>(kind)) {
        outcome = pump_awaiting_files(p.out);
    } else if (std::holds_alternative<Send>(kind)) {
        outcome = pump_send(p.out);
    } else {
        outcome = pump_receive(p.out);
    }
    // An error discards `p`, including output gathered earlier in this call, and leaves
    // last_activity unchanged.
    if (!outcome) return fail(std::move(outcome.error()));
    p.outcome = std::move(*outcome);
    // Received bytes alone count as activity only in a running transfer. While a picker is open, a
    // far side that merely repeats its opening does not refresh the time unless the engine answers
    // it.
    bool transferring = std::holds_alternative<Receive>(kind) || std::holds_alternative<Send>(kind);
    if (!p.out.empty() || !std::holds_alternative<Continue>(p.outcome) || (!received.empty() && transferring))
        last_activity = now;
    return p;
}

// Keeps the handshake answered while the user chooses files. An abort ends it; other events are
// taken and dropped, as there is no file to act on yet.
Result<Outcome> ZmodemSession::pump_awaiting_files(Bytes& out) {
    auto& w = std::get<AwaitingFiles>(kind);
    if (!w.sender) return pump_error("zmodem send lost its handshake state");
    auto& s = *w.sender;
    for (;;) {
        bool moved = false;
        move_out(s, out, moved);
        if (moved) continue;
        if (auto e = s.take_event()) {
            if (*e == tarnwire::SenderEvent::SessionAborted) return Failed{"remote aborted while waiting for file picker"};
            continue;
        }
        // What the engine makes of consumed bytes is handled on the next
        // round; nothing consumed (or nothing left) ends the pump.
        auto fed = feed_pending(s);
        if (!fed) return fail(std::move(fed.error()));
        if (*fed == 0) return Continue{};
    }
}

// Expects the first file to have been offered already: this routine offers a file only after
// FileDone for the one before it.
Result<Outcome> ZmodemSession::pump_send(Bytes& out) {
    auto& st = std::get<Send>(kind);
    auto& s = st.sender;
    std::array<std::uint8_t, tarnwire::Receiver::kSubpacket> buf;
    for (;;) {
        // Queued output goes first: file data is only taken into a drained
        // buffer.
        bool moved = false;
        move_out(s, out, moved);
        if (moved) continue;
        if (auto req = s.file_request(); req.wanted) {
            if (!st.current_file) return pump_error("zmodem file request with no open file");
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(req.max, buf.size()));
            // Reads at the offset the engine names, not at a file position, so a request to go
            // back and resend needs no seek. A short read is fine: the engine gets what came, and
            // the next round looks at its request afresh.
            ssize_t got = ::pread(st.current_file->file.get(), buf.data(), n, req.offset);
            if (got < 0) return pump_error(fmt::format("read: {}", Error::last_os().to_string()));
            // The engine still wants data but the file has ended, for instance because it was
            // truncated after its size was offered.
            if (got == 0) return pump_error("unexpected EOF while sending");
            if (auto ok = s.feed_file(std::span(buf.data(), static_cast<std::size_t>(got))); !ok)
                return engine_error("zmodem feed_file", ok.error());
            // Set from the offset and not summed, so a resend moves it back: 1024 bytes read at
            // offset 4096 give 5120, whatever was sent before.
            progress.done = req.offset + static_cast<std::uint64_t>(got);
            continue;
        }
        if (auto e = s.take_event()) {
            switch (*e) {
                case tarnwire::SenderEvent::FileDone:
                    st.current_file.reset();
                    ++progress.files_done;
                    // Clears the name, size and byte count but carries over the count of finished
                    // files, already raised by one.
                    progress = {{}, 0, 0, progress.files_done};
                    if (st.queue.empty()) {
                        // The transfer is not done yet: the loop goes on until the engine reports
                        // SessionCompleted.
                        if (auto ok = s.finish_session(); !ok) return engine_error("zmodem finish", ok.error());
                        continue;
                    }
                    {
                        SendFile next = std::move(st.queue.front());
                        st.queue.pop_front();
                        if (auto ok = offer_file(s, next); !ok)
                            return engine_error("zmodem start_file", ok.error());
                        // Copied before `next` is moved from below.
                        progress.file = next.name;
                        progress.size = next.size;
                        st.current_file = std::move(next);
                    }
                    continue;
                case tarnwire::SenderEvent::SessionCompleted:
                    return Done{"upload complete"};
                case tarnwire::SenderEvent::SessionAborted:
                    return Failed{"remote aborted the transfer"};
            }
        }
        // What the engine makes of consumed bytes is handled on the next
        // round; nothing consumed (or nothing left) ends the pump.
        auto fed = feed_pending(s);
        if (!fed) return fail(std::move(fed.error()));
        if (*fed == 0) return Continue{};
    }
}

// Each round writes file data before it polls for an event, so data already waiting reaches the
// open file before FileComplete closes it.
Result<Outcome> ZmodemSession::pump_receive(Bytes& out) {
    auto& st = std::get<Receive>(kind);
    auto& r = st.receiver;
    for (;;) {
        bool progressed = false;
        if (auto data = r.drain_file(); !data.empty()) {
            if (!st.file) return pump_error("zmodem file data before FileStart");
            std::string_view chunk(reinterpret_cast<const char*>(data.data()), data.size());
            if (auto ok = lorv_core::platform::write_all(st.file.get(), chunk); !ok)
                return pump_error(fmt::format("write download: {}", ok.error().to_string()));
            progress.done += data.size();
            // The engine is told to let go of the data only after all of it has been written.
            if (auto ok = r.advance_file(data.size()); !ok) return engine_error("zmodem advance_file", ok.error());
            progressed = true;
        }
        bool moved = false;
        move_out(r, out, moved);
        if (auto e = r.poll_event()) {
            switch (*e) {
                case tarnwire::ReceiverEvent::FileStart: {
                    auto d = create_download(st.folder, r.file_name().bytes());
                    if (!d) return pump_error(d.error().to_string());
                    st.current_path = d->path;
                    // Unlike current_path, this outlives FileComplete, because the closing message
                    // names the last file received.
                    st.last_saved = d->path;
                    st.file = std::move(d->file);
                    progress.file = r.file_name().display();
                    progress.size = r.file_size();
                    progress.done = 0;
                    continue;
                }
                case tarnwire::ReceiverEvent::FileComplete:
                    // The result of the sync is ignored: a file that could not be synced still
                    // counts as complete.
                    if (st.file) (void)lorv_core::platform::full_sync(st.file.get());
                    st.file.reset();
                    st.current_path.reset();
                    ++progress.files_done;
                    continue;
                case tarnwire::ReceiverEvent::SessionComplete:
                    return Done{st.last_saved ? fmt::format("saved {}", st.last_saved->string()) : "transfer complete"};
                default:
                    return Failed{"remote aborted the transfer"};
            }
        }
        // New input is fed only in a round with no file data, no output and no event.
        if (progressed || moved) continue;
        auto fed = feed_pending(r);
        if (!fed) return fail(std::move(fed.error()));
        if (*fed == 0) return Continue{};
    }
}

}  // namespace lorv_app::terminal::transfer
