/*
 * Turns the bytes of a sender's session into checked file data, replies and events. feed_incoming
 * passes input to the header reader or, while state_ is FileInfo or Data, to read_subpacket, which
 * gathers up to 1024 bytes in data_ and checks their CRC. Good file information starts a file;
 * good file data waits with phase_ Complete until advance_file has counted it off, after which
 * offset_ moves on. The caller has to alternate feeding with draining replies, data and events,
 * since a backlog of these stops the feed.
 */
#include "tarnwire/receiver.hpp"

#include <algorithm>
#include <cstring>

#include "tarnwire/crc.hpp"

namespace tarnwire {

namespace {

bool is_end(std::uint8_t b) { return b == ZCRCE || b == ZCRCG || b == ZCRCQ || b == ZCRCW; }

}  // namespace

void Receiver::push_event(ReceiverEvent e) {
    // A full queue drops the new event. feed_incoming avoids this by starting a step only with a
    // slot free, and a step pushes at most one event.
    if (count_ == events_.size()) return;
    events_[(head_ + count_) % events_.size()] = e;
    ++count_;
}

std::optional<ReceiverEvent> Receiver::poll_event() {
    if (count_ == 0) return std::nullopt;
    ReceiverEvent e = events_[head_];
    head_ = (head_ + 1) % events_.size();
    --count_;
    return e;
}

// Resets what the last subpacket left behind but keeps crc32_, which the frame's header chose and
// which holds for every subpacket in that frame. The 32-bit CRC starts from all ones, the 16-bit
// one from zero.
void Receiver::begin_subpacket() {
    phase_ = Phase::Data;
    len_ = 0;
    drained_ = 0;
    data_escape_ = false;
    crc_escape_ = false;
    crc_count_ = 0;
    running32_ = 0xffffffffu;
    running16_ = 0;
}

std::span<const std::uint8_t> Receiver::drain_file() const {
    // Bytes still being collected or checked stay hidden; the caller sees data only once its CRC
    // has matched.
    if (phase_ != Phase::Complete) return {};
    return std::span(data_.data() + drained_, len_ - drained_);
}

Result<std::size_t> Receiver::feed_incoming(std::span<const std::uint8_t> bytes) {
    Input in{bytes};
    // Every step that queues output ends the loop, so nothing ever meets
    // Backpressure here.
    while (!in.done() && out_.drained() && phase_ != Phase::Complete && count_ < events_.size()) {
        if (state_ == State::FileInfo || state_ == State::Data) {
            if (auto ok = read_subpacket(in); !ok) return fail(ok.error());
            continue;
        }
        auto h = reader_.read(in);
        if (!h) {
            (void)hex(Frame::ZNAK);
            return fail(h.error());
        }
        // No whole header yet: the reader keeps its place and the next call goes on from there.
        if (!*h) break;
        if (auto ok = on_header(**h); !ok) return fail(ok.error());
    }
    return in.pos;
}

Result<void> Receiver::on_header(const Header& h) {
    switch (h.frame) {
        case Frame::ZRQINIT:
            if (state_ == State::Idle) return out_.header(kRinit);
            return {};
        case Frame::ZFILE:
            if (state_ == State::Idle || state_ == State::Ready) {
                state_ = State::FileInfo;
                crc32_ = h.encoding == ZBIN32;
                begin_subpacket();
            }
            return {};
        case Frame::ZDATA:
            if (state_ == State::Idle) return out_.header(kRinit);
            if (state_ == State::Ready || state_ == State::BetweenFrames) {
                // Data from any other position would leave a gap or a repeat, so the frame is not
                // entered and the sender is told where to resume.
                if (h.offset() != offset_) return hex(Frame::ZRPOS, offset_);
                state_ = State::Data;
                crc32_ = h.encoding == ZBIN32;
                begin_subpacket();
            }
            return {};
        case Frame::ZEOF:
            // An empty file's ZEOF follows the ZRPOS directly, with no data
            // frame between.
            if (in_file_ && (state_ == State::BetweenFrames || state_ == State::Ready) && h.offset() == offset_) {
                // The reply is queued before any state changes, so a failure here leaves the file
                // open.
                if (auto ok = out_.header(kRinit); !ok) return ok;
                in_file_ = false;
                state_ = State::Ready;
                push_event(ReceiverEvent::FileComplete);
            }
            return {};
        case Frame::ZFIN:
            if (state_ == State::Ready || state_ == State::BetweenFrames) {
                if (auto ok = hex(Frame::ZFIN); !ok) return ok;
                state_ = State::Finished;
                push_event(ReceiverEvent::SessionComplete);
            }
            return {};
        case Frame::ZABORT:
        case Frame::ZCAN:
            // Taken in any state, also from the middle of a subpacket, whose partial data is given
            // up by clearing phase_.
            state_ = State::Finished;
            phase_ = Phase::None;
            push_event(ReceiverEvent::SessionAborted);
            return {};
        default:
            return {};
    }
}

Result<void> Receiver::read_subpacket(Input& in) {
    auto bytes = in.bytes;
    while (in.pos < bytes.size()) {
        if (phase_ == Phase::Data && !data_escape_) {
            // A run of plain bytes goes in at once.
            std::size_t start = in.pos;
            // Looks one byte past the room left. With len_ at 1000 there is room for 24 bytes and
            // 25 are searched: a ZDLE in the 25th place may still begin the end code, while a
            // plain byte there makes n 25 and is refused as too long.
            std::size_t limit = std::min(bytes.size(), start + (kSubpacket - len_) + 1);
            auto* hit = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + start, ZDLE, limit - start));
            std::size_t stop = hit ? static_cast<std::size_t>(hit - bytes.data()) : limit;
            std::size_t n = stop - start;
            if (n > 0) {
                if (n > kSubpacket - len_) {
                    phase_ = Phase::None;
                    state_ = State::BetweenFrames;
                    in.pos = stop;
                    return fail(ErrorKind::OutOfMemory);
                }
                auto run = bytes.subspan(start, n);
                std::copy(run.begin(), run.end(), data_.begin() + static_cast<std::ptrdiff_t>(len_));
                len_ += n;
                if (crc32_)
                    running32_ = crc::crc32_update(running32_, run);
                else
                    for (auto b : run) running16_ = crc::crc16_update(running16_, b);
                // These bytes never pass through cancel_.push, so the run of cancel bytes has to
                // be broken by hand.
                cancel_.reset();
                in.pos = stop;
                continue;
            }
        }
        std::uint8_t b = bytes[in.pos++];
        if (cancel_.push(b)) return on_header(Header{ZHEX, Frame::ZCAN, {}});
        bool escaped = false;
        // The escape flags are members because input may stop between a ZDLE and the byte it
        // escapes; the next call then picks up the pair.
        if (phase_ == Phase::Data ? data_escape_ : crc_escape_) {
            (phase_ == Phase::Data ? data_escape_ : crc_escape_) = false;
            escaped = true;
        } else if (b == ZDLE) {
            (phase_ == Phase::Data ? data_escape_ : crc_escape_) = true;
            continue;
        }
        if (phase_ == Phase::Data) {
            // An end code counts only after a ZDLE; the same value unescaped is file data. It is
            // included in the CRC but not stored in data_.
            if (escaped && is_end(b)) {
                end_ = b;
                if (crc32_)
                    running32_ = crc::crc32_update(running32_, b);
                else
                    running16_ = crc::crc16_update(running16_, b);
                phase_ = Phase::Crc;
                crc_count_ = 0;
                continue;
            }
            if (escaped) b = unescape(b);
            // Only escaped bytes get this far in the data phase, as the run above takes the plain
            // ones. This is their own check that data_ has room.
            if (len_ == kSubpacket) {
                phase_ = Phase::None;
                state_ = State::BetweenFrames;
                return fail(ErrorKind::OutOfMemory);
            }
            data_[len_++] = b;
            if (crc32_)
                running32_ = crc::crc32_update(running32_, b);
            else
                running16_ = crc::crc16_update(running16_, b);
            continue;
        }
        // CRC bytes are escaped like data, so they are counted after unescaping: four for a ZBIN32
        // frame, otherwise two.
        crc_bytes_[crc_count_++] = escaped ? unescape(b) : b;
        if (crc_count_ < (crc32_ ? 4u : 2u)) continue;
        // The 32-bit CRC arrives inverted, low byte first: a running value of 0x12345678 is
        // matched by 87 A9 CB ED, and the two XOR to all ones. The 16-bit one arrives high byte
        // first and is compared as it is.
        bool good = crc32_ ? (running32_ ^ (static_cast<std::uint32_t>(crc_bytes_[0]) |
                                            static_cast<std::uint32_t>(crc_bytes_[1]) << 8 |
                                            static_cast<std::uint32_t>(crc_bytes_[2]) << 16 |
                                            static_cast<std::uint32_t>(crc_bytes_[3]) << 24)) == 0xffffffffu
                           : static_cast<std::uint16_t>(crc_bytes_[0] << 8 | crc_bytes_[1]) == running16_;
        if (!good) {
            // Ask for the data again from what was last stored; a broken
            // file information waits for the sender to repeat it.
            phase_ = Phase::None;
            len_ = 0;
            if (state_ == State::Data) {
                state_ = State::BetweenFrames;
                (void)hex(Frame::ZRPOS, offset_);
            } else {
                state_ = in_file_ ? State::BetweenFrames : State::Ready;
            }
            return fail(crc32_ ? ErrorKind::UnexpectedCrc32 : ErrorKind::UnexpectedCrc16);
        }
        // Returns with the rest of the input unread, so data_ is not overwritten before the caller
        // has stored it.
        return subpacket_verified();
    }
    return {};
}

Result<void> Receiver::subpacket_verified() {
    if (state_ == State::FileInfo) return accept_file_info();
    phase_ = Phase::Complete;
    drained_ = 0;
    // An empty subpacket gives the caller nothing to drain, so it is finished here; otherwise the
    // session would wait for an advance_file that has no bytes to report.
    if (len_ == 0) return finish_subpacket(end_);
    return {};
}

// Parses a name, a zero byte, then a decimal size that ends at a space, a zero byte or the end of
// the data. "a.txt", zero, "1024 10 100644" gives a size of 1024; a missing size counts as 0. The
// members describing the file are set only after parsing succeeds.
Result<void> Receiver::accept_file_info() {
    auto info = std::span<const std::uint8_t>(data_.data(), len_);
    // Done before parsing, so that malformed information leaves the receiver ready for another
    // ZFILE. info still points at the bytes in data_, which clearing len_ does not touch.
    phase_ = Phase::None;
    len_ = 0;
    state_ = State::Ready;
    auto nul = std::ranges::find(info, std::uint8_t{0});
    auto name = std::span(info.begin(), nul);
    if (info.empty() || name.empty()) return fail(ErrorKind::MalformedFileName);
    String n;
    if (!n.assign(name)) return fail(ErrorKind::OutOfMemory);
    std::uint64_t size = 0;
    if (nul != info.end()) {
        auto rest = std::span(nul + 1, info.end());
        auto field_end = std::ranges::find(rest, std::uint8_t{0});
        auto field = std::span(rest.begin(), field_end);
        auto text_end = std::ranges::find(field, std::uint8_t{' '});
        for (auto c : std::span(field.begin(), text_end)) {
            if (c < '0' || c > '9') return fail(ErrorKind::MalformedFileSize);
            size = size * 10 + (c - '0');
            // Checked at each digit, so size cannot overflow its 64 bits however long the field
            // is. 4294967295 passes, 4294967296 does not.
            if (size > 0xffffffffu) return fail(ErrorKind::MalformedFileSize);
        }
    }
    name_ = n;
    size_ = static_cast<std::uint32_t>(size);
    offset_ = 0;
    in_file_ = true;
    if (auto ok = hex(Frame::ZRPOS, 0); !ok) return ok;
    push_event(ReceiverEvent::FileStart);
    return {};
}

Result<void> Receiver::advance_file(std::size_t n) {
    if (phase_ != Phase::Complete) {
        if (n == 0) return {};
        return fail(ErrorKind::InvalidState);
    }
    // Counting off more than is left changes nothing. Of 1024 bytes, 1000 and then 24 may be
    // reported; the second call finishes the subpacket.
    if (n > len_ - drained_) return fail(ErrorKind::InvalidState);
    drained_ += n;
    if (drained_ < len_) return {};
    return finish_subpacket(end_);
}

Result<void> Receiver::finish_subpacket(std::uint8_t end) {
    if (phase_ != Phase::Complete) return fail(ErrorKind::InvalidState);
    offset_ += static_cast<std::uint32_t>(len_);
    // Cleared before the ZACK is tried: if that fails, phase_ stays Complete and the retry adds 0
    // to offset_ instead of counting the data twice.
    len_ = 0;
    drained_ = 0;
    if (end == ZCRCQ || end == ZCRCW)
        if (auto ok = hex(Frame::ZACK, offset_); !ok) return ok;  // retried by advance_file(0)
    // ZCRCQ and ZCRCG continue the same frame with another subpacket; after ZCRCE and ZCRCW a new
    // header must come.
    if (end == ZCRCQ || end == ZCRCG) {
        begin_subpacket();
    } else {
        phase_ = Phase::None;
        state_ = State::BetweenFrames;
    }
    return {};
}

}  // namespace tarnwire
