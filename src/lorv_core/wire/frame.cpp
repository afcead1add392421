#include "lorv_core/wire/frame.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "lorv_core/platform/socket.hpp"

namespace lorv_core::wire::protocol {

using base::Error;
using base::ErrorKind;

namespace {

// Payload buffers grow by at least this much per step.
constexpr std::size_t kGrowStep = 64 * 1024;
// Payloads up to this size are given their whole buffer when they start.
constexpr std::size_t kReserveUpTo = 16u << 20;

Error eof() { return Error(ErrorKind::UnexpectedEof, "failed to fill whole buffer"); }
Error too_large() { return Error(ErrorKind::InvalidData, "frame payload exceeds MAX_FRAME"); }

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

Result<std::size_t> FdStream::read_some(std::span<std::uint8_t> out) {
    ssize_t n = ::read(fd_, out.data(), out.size());
    if (n < 0) return std::unexpected(Error::last_os());
    return static_cast<std::size_t>(n);
}

Result<std::size_t> FdStream::write_some(std::span<const iovec> bufs) {
    ssize_t n = platform::gather_send(fd_, bufs.data(), static_cast<int>(bufs.size()));
    if (n < 0) return std::unexpected(Error::last_os());
    return static_cast<std::size_t>(n);
}

Result<void> DeadlineReader::wait_readable() {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        if (r < 0 && errno != EINTR) return std::unexpected(Error::last_os());
        if (r > 0) return {};
    }
    return std::unexpected(Error(ErrorKind::TimedOut, "the peer sent no complete opening message in time"));
}

Result<std::size_t> DeadlineReader::read_some(std::span<std::uint8_t> out) {
    LORV_TRY_VOID(wait_readable());
    return FdStream(fd_).read_some(out);
}

Result<std::size_t> VecWriter::write_some(std::span<const iovec> bufs) {
    std::size_t total = 0;
    for (const auto& b : bufs) {
        const auto* p = static_cast<const std::uint8_t*>(b.iov_base);
        out_.insert(out_.end(), p, p + b.iov_len);
        total += b.iov_len;
    }
    return total;
}

// A fresh buffer of megabytes costs a page fault per 4 KiB when it is
// filled (two thousand for a replay ring); with huge pages, a handful. The
// advice is a hint: it may reach past the buffer's own mapping, where it
// changes nothing that is read or written.
void reserve_payload(Bytes& b, std::size_t n) {
    constexpr std::size_t kHugeFrom = 4u << 20;
    constexpr std::uintptr_t kHuge = 2u << 20;
    b.reserve(n);
    if (n < kHugeFrom) return;
    auto at = reinterpret_cast<std::uintptr_t>(b.data());
    auto begin = at & ~(kHuge - 1);
    auto end = (at + b.capacity() + kHuge - 1) & ~(kHuge - 1);
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// --- FrameReader ---------------------------------------------------------------

Result<std::size_t> FrameReader::read_some(ByteReader& in, std::span<std::uint8_t> out) {
    for (;;) {
        auto n = in.read_some(out);
        if (!n && n.error().kind() == ErrorKind::Interrupted) continue;
        return n;
    }
}

Result<bool> FrameReader::advance() {
    if (!partial_) {
        // The length is judged before the kind byte is asked for.
        if (head_.size() - pos_ < 4) return false;
        const auto* p = head_.data() + pos_;
        std::uint32_t len = le32(p);
        if (len > MAX_FRAME) return std::unexpected(too_large());
        if (head_.size() - pos_ < kFrameHeader) return false;
        partial_.emplace();
        partial_->kind = p[4];
        // A payload of ordinary size gets its whole buffer at once: growing
        // it in steps would copy it again at each step. Nothing of it is
        // resident until bytes are written to it.
        if (len > kGrowStep && len <= kReserveUpTo) reserve_payload(partial_->payload, len);
        want_ = len;
        filled_ = 0;
        pos_ += kFrameHeader;
    }
    std::size_t take = std::min<std::size_t>(want_ - filled_, head_.size() - pos_);
    if (take > 0) {
        auto& payload = partial_->payload;
        payload.resize(filled_);
        const auto* from = head_.data() + pos_;
        payload.insert(payload.end(), from, from + take);
        pos_ += take;
        filled_ += take;
    }
    if (pos_ == head_.size()) {
        head_.clear();
        pos_ = 0;
    }
    return filled_ == want_;
}

Result<std::optional<Frame>> FrameReader::take_buffered() {
    if (!LORV_TRY(advance())) return std::optional<Frame>();
    Frame f = std::move(*partial_);
    f.payload.resize(want_);
    partial_.reset();
    want_ = 0;
    filled_ = 0;
    return std::optional<Frame>(std::move(f));
}

Result<std::size_t> FrameReader::fill(ByteReader& in) {
    if (partial_) {
        std::size_t missing = want_ - filled_;
        // A large rest goes straight into the payload, in steps that grow
        // with what arrived.
        if (mode_ == Mode::Exact || missing >= chunk_) {
            std::size_t step = std::min(missing, std::max(kGrowStep, filled_));
            auto& payload = partial_->payload;
            if (payload.size() < filled_ + step) payload.resize(filled_ + step);
            auto n = LORV_TRY(read_some(in, std::span(payload).subspan(filled_, step)));
            filled_ += n;
            return n;
        }
    }
    if (pos_ > 0) {
        head_.erase(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    if (mode_ == Mode::Exact) {
        std::array<std::uint8_t, kFrameHeader> header{};
        std::size_t want = (head_.size() < 4 ? 4 : kFrameHeader) - head_.size();
        auto n = LORV_TRY(read_some(in, std::span(header).first(want)));
        head_.insert(head_.end(), header.begin(), header.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    // Read into scratch and append what arrived: growing the buffer by a
    // chunk per read would zero-fill it for every keystroke. Uninitialised:
    // only the bytes reads fill are ever touched.
    if (!scratch_) scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_);
    auto n = LORV_TRY(read_some(in, std::span(scratch_.get(), chunk_)));
    head_.insert(head_.end(), scratch_.get(), scratch_.get() + n);
    return n;
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) { head_.insert(head_.end(), bytes.begin(), bytes.end()); }

Result<std::optional<Frame>> FrameReader::next(ByteReader& in) {
    for (;;) {
        if (auto f = LORV_TRY(take_buffered())) return f;
        bool empty = pending() == 0;
        if (LORV_TRY(fill(in)) == 0) {
            if (empty) return std::optional<Frame>();
            return std::unexpected(eof());
        }
    }
}

std::size_t FrameReader::pending() const { return head_.size() - pos_ + (partial_ ? kFrameHeader + filled_ : 0); }

std::optional<std::uint8_t> FrameReader::pending_kind() const {
    if (partial_) return partial_->kind;
    if (head_.size() - pos_ >= kFrameHeader) return head_[pos_ + 4];
    return std::nullopt;
}

void FrameReader::release() {
    Bytes().swap(head_);
    pos_ = 0;
    partial_.reset();
    want_ = 0;
    filled_ = 0;
    scratch_.reset();
}

Result<Frame> read_frame(ByteReader& in) {
    auto f = LORV_TRY(read_frame_or_end(in));
    if (!f) return std::unexpected(eof());
    return std::move(*f);
}

Result<std::optional<Frame>> read_frame_or_end(ByteReader& in) {
    FrameReader exact(FrameReader::Mode::Exact);
    return exact.next(in);
}

Result<void> write_frame(ByteWriter& out, std::uint8_t kind, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> tail) {
    std::size_t total = head.size() + tail.size();
    if (total > MAX_FRAME) return std::unexpected(too_large());
    auto len = static_cast<std::uint32_t>(total);
    std::array<std::uint8_t, kFrameHeader> header{std::uint8_t(len), std::uint8_t(len >> 8), std::uint8_t(len >> 16),
                                                  std::uint8_t(len >> 24), kind};
    std::array<iovec, 3> bufs{};
    std::size_t count = 0;
    for (auto piece : {std::span<const std::uint8_t>(header), head, tail})
        if (!piece.empty()) bufs[count++] = iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()};
    std::size_t first = 0;
    while (first < count) {
        auto n = out.write_some(std::span<const iovec>(bufs.data() + first, count - first));
        if (!n) {
            if (n.error().kind() == ErrorKind::Interrupted) continue;
            return std::unexpected(std::move(n.error()));
        }
        if (*n == 0) return std::unexpected(Error(ErrorKind::WriteZero, "the frame could not be written in full"));
        std::size_t taken = *n;
        while (first < count && taken >= bufs[first].iov_len) {
            taken -= bufs[first].iov_len;
            ++first;
        }
        if (first < count && taken > 0) {
            bufs[first].iov_base = static_cast<std::uint8_t*>(bufs[first].iov_base) + taken;
            bufs[first].iov_len -= taken;
        }
    }
    return {};
}

Result<void> write_frame(ByteWriter& out, std::uint8_t kind, std::span<const std::uint8_t> payload) {
    return write_frame(out, kind, payload, {});
}

Result<void> write_frame(Bytes& out, std::uint8_t kind, std::span<const std::uint8_t> payload) {
    VecWriter w(out);
    return write_frame(w, kind, payload);
}

}  // namespace lorv_core::wire::protocol
