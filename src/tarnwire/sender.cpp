/*
 * Drives the sending side of a session from the receiver's headers. start_file stores a file's
 * name and size, and its ZFILE goes out at once or when the first ZRINIT arrives. The receiver's
 * ZRPOS or ZACK then sets request_, which the caller answers through feed_file, piece by piece,
 * until a window is sent and the next ZACK is due. An offset at the end of the file leads to ZEOF,
 * and the ZRINIT after it completes the file. Output must be drained between steps, because
 * headers are read and data is accepted only with nothing queued.
 */
#include "tarnwire/sender.hpp"

#include <algorithm>
#include <utility>

namespace tarnwire {

namespace {

constexpr std::uint64_t kMaxSubpacket = 1024;
// Subpackets sent before waiting for an answer when the receiver names no buffer size but allows
// overlapped I/O.
constexpr std::uint64_t kOverlapWindow = 10;

Header hex(Frame f) { return Header::with_offset(ZHEX, f, 0); }

}  // namespace

// Copies the name, which may be up to 256 bytes, so the caller's buffer need not outlive the call.
// If the ZFILE cannot be queued the state stays Ready and the call can be repeated.
Result<void> Sender::start_file(std::span<const std::uint8_t> name, std::uint32_t size,
                                std::optional<FileAttributes> attributes) {
    if (state_ != State::WaitingRinit && state_ != State::Ready) return fail(ErrorKind::InvalidState);
    if (name.size() > name_.size()) return fail(ErrorKind::OutOfMemory);
    std::copy(name.begin(), name.end(), name_.begin());
    name_len_ = name.size();
    size_ = size;
    attributes_ = attributes;
    file_pending_ = true;
    request_ = {};
    subpackets_left_ = 0;
    if (state_ == State::Ready) {
        if (auto ok = queue_zfile(); !ok) return ok;
        state_ = State::FileSent;
    }
    return {};
}

// Builds the file information as name, zero byte, numbers, zero byte. A size of 1024, an mtime of
// 8 and a mode of 0100644 give "1024 10 100644". It closes with ZCRCW, which ends the frame, and
// the receiver's answer decides where the data starts.
Result<void> Sender::queue_zfile() {
    if (!out_.drained()) return fail(ErrorKind::Backpressure);
    static constexpr std::uint8_t nul[] = {0};
    info_.clear();
    if (auto ok = info_.append(std::span(name_.data(), name_len_)); !ok) return ok;
    if (auto ok = info_.append(nul); !ok) return ok;
    if (auto ok = info_.append_number(size_, 10); !ok) return ok;
    // "length mtime mode", the time and the mode in octal, as the file
    // header has them.
    if (attributes_) {
        static constexpr std::uint8_t space[] = {' '};
        for (std::uint64_t field : {attributes_->mtime, std::uint64_t{attributes_->mode}}) {
            if (auto ok = info_.append(space); !ok) return ok;
            if (auto ok = info_.append_number(field, 8); !ok) return ok;
        }
    }
    if (auto ok = info_.append(nul); !ok) return ok;
    Header h = Header::with_offset(ZBIN32, Frame::ZFILE, 0);
    return out_.subpacket(&h, ZCRCW, info_.bytes());
}

Result<void> Sender::queue_fin() {
    if (auto ok = out_.header(hex(Frame::ZFIN)); !ok) return ok;
    // Set only once the ZFIN is queued, so a failure can be tried again from the old state.
    state_ = State::FinSent;
    return {};
}

Result<std::size_t> Sender::feed_incoming(std::span<const std::uint8_t> bytes) {
    Input in{bytes};
    while (!in.done() && out_.drained() && !request_.wanted && state_ != State::Done) {
        auto h = reader_.read(in);
        if (!h) {
            (void)out_.header(hex(Frame::ZNAK));
            return fail(h.error());
        }
        if (!*h) break;
        if (auto ok = on_header(**h); !ok) return fail(ok.error());
    }
    return in.pos;
}

// Works out the subpacket size and how many may go out per answer. The buffer size is sent low
// byte first: 0x00, 0x04 is 1024. A buffer of 4096 with overlap gives four subpackets of 1024; one
// of 512 gives a single subpacket of 512. The window is at least 1, as a subpacket is never larger
// than a nonzero buffer.
void Sender::take_limits(const Header& h) {
    std::uint64_t buffer = h.data[0] + 256u * h.data[1];
    bool overlap = ((h.data[2] | h.data[3]) & CANOVIO) != 0;
    if (buffer == 0) {
        subpacket_size_ = kMaxSubpacket;
        window_ = overlap ? kOverlapWindow : 1;
    } else {
        subpacket_size_ = std::min(buffer, kMaxSubpacket);
        window_ = overlap ? buffer / subpacket_size_ : 1;
    }
}

// Starts a new window at the offset the receiver named. For 5000 bytes from offset 0, the division
// rounds up to 5 subpackets and a window of 4 cuts that to 4. An offset at or past the end sends
// ZEOF instead, which is also how an empty file ends without any data.
void Sender::resume_at(std::uint32_t offset) {
    if (offset < size_) {
        std::uint64_t rest = size_ - offset;
        subpackets_left_ = std::min((rest + subpacket_size_ - 1) / subpacket_size_, window_);
        // The position may have jumped, so the next piece has to open a new ZDATA frame carrying
        // its offset.
        header_needed_ = true;
        request_ = {true, offset, std::min(rest, subpacket_size_)};
        state_ = State::SendingData;
        return;
    }
    request_ = {};
    (void)out_.header(Header::with_offset(ZBIN32, Frame::ZEOF, offset));
    state_ = State::EofSent;
}

Result<void> Sender::on_header(const Header& h) {
    switch (h.frame) {
        case Frame::ZRINIT:
            take_limits(h);
            if (state_ == State::WaitingRinit) {
                if (file_pending_) {
                    if (auto ok = queue_zfile(); !ok) return ok;
                    state_ = State::FileSent;
                } else {
                    state_ = State::Ready;
                    if (finishing_) return queue_fin();
                }
            } else if (state_ == State::EofSent) {
                event_ = SenderEvent::FileDone;
                file_pending_ = false;
                state_ = State::Ready;
                if (finishing_) return queue_fin();
            } else if (state_ == State::FinSent) {
                // A receiver that answers the ZFIN with a ZRINIT is treated as having answered
                // with ZFIN, so the session still closes.
                return on_header(Header{h.encoding, Frame::ZFIN, {}});
            }
            return {};
        // Both carry the offset the receiver has reached, so an acknowledgement and a request to
        // go back are handled alike.
        case Frame::ZRPOS:
        case Frame::ZACK:
            if (state_ == State::FileSent || state_ == State::SendingData || state_ == State::WaitingAck)
                resume_at(h.offset());
            else if (state_ == State::WaitingRinit)
                return out_.header(hex(Frame::ZRQINIT));
            return {};
        case Frame::ZSKIP:
            // Relies on the order of the enumerators: FileSent, SendingData, WaitingAck and
            // EofSent must stay next to each other.
            if (state_ >= State::FileSent && state_ <= State::EofSent) {
                file_pending_ = false;
                request_ = {};
                subpackets_left_ = 0;
                event_ = SenderEvent::FileDone;
                state_ = State::Ready;
            }
            return {};
        case Frame::ZABORT:
        case Frame::ZCAN:
            request_ = {};
            event_ = SenderEvent::SessionAborted;
            state_ = State::Done;
            return {};
        case Frame::ZFIN:
            if (state_ == State::FinSent) {
                static constexpr std::uint8_t over[] = {'O', 'O'};
                if (auto ok = out_.raw(over); !ok) return ok;
                event_ = SenderEvent::SessionCompleted;
                state_ = State::Done;
            }
            return {};
        default:
            if (state_ == State::WaitingRinit) return out_.header(hex(Frame::ZRQINIT));
            return {};
    }
}

Result<void> Sender::feed_file(std::span<const std::uint8_t> data) {
    if (state_ != State::SendingData || !request_.wanted) return fail(ErrorKind::InvalidState);
    std::uint64_t remaining = size_ - request_.offset;
    if (data.empty() || data.size() > request_.max || data.size() > remaining) return fail(ErrorKind::UnexpectedEof);
    if (!out_.drained()) return fail(ErrorKind::Backpressure);
    std::uint64_t next = request_.offset + data.size();
    if (next > 0xffffffffu) return fail(ErrorKind::OutOfMemory);
    // The frame goes on only after a full piece with window and file left. With 5000 bytes and a
    // window of 4, the pieces at 0, 1024 and 2048 end in ZCRCG and the one at 3072 in ZCRCW; the
    // ZACK for 4096 then asks for the last 904. A short piece ends the frame early.
    bool streaming = data.size() == request_.max && subpackets_left_ > 1 && !finished_file_by(next);
    Header h = Header::with_offset(ZBIN32, Frame::ZDATA, request_.offset);
    // The request and counters change only after this succeeds, so a failed piece can be fed
    // again.
    if (auto ok = out_.subpacket(header_needed_ ? &h : nullptr, streaming ? ZCRCG : ZCRCW, data); !ok) return ok;
    header_needed_ = false;
    if (subpackets_left_ > 0) --subpackets_left_;
    if (streaming) {
        request_ = {true, static_cast<std::uint32_t>(next), std::min<std::uint64_t>(size_ - next, subpacket_size_)};
    } else {
        // With no request wanted, feed_incoming reads headers again and can take the ZACK.
        request_ = {};
        subpackets_left_ = 0;
        state_ = State::WaitingAck;
    }
    return {};
}

// Only a Ready sender closes at once. Otherwise finishing_ is remembered, and the ZRINIT that
// opens the session or confirms the file queues the ZFIN.
Result<void> Sender::finish_session() {
    finishing_ = true;
    if (state_ == State::Ready) return queue_fin();
    return {};
}

// Taking the event empties the slot, so it is reported once.
std::optional<SenderEvent> Sender::take_event() { return std::exchange(event_, std::nullopt); }

}  // namespace tarnwire
