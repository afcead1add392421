#include "lorv_core/wire/frame.hpp"

#include <poll.h>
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

Error eof() { return Error(ErrorKind::UnexpectedEof, "failed to fill whole buffer"); }
Error too_large() { return Error(ErrorKind::InvalidData, "frame payload exceeds MAX_FRAME"); }

// Reads until `out` is full; `got_any` tells whether any byte arrived.
Result<void> read_exact(ByteReader& in, std::span<std::uint8_t> out, bool* got_any = nullptr) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto n = in.read_some(out.subspan(filled));
        if (!n) {
            if (n.error().kind() == ErrorKind::Interrupted) continue;
            return std::unexpected(std::move(n.error()));
        }
        if (*n == 0) return std::unexpected(eof());
        filled += *n;
        if (got_any) *got_any = true;
    }
    return {};
}

Result<Frame> read_rest(ByteReader& in, const std::array<std::uint8_t, 4>& head) {
    std::uint32_t len = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                        std::uint32_t(head[3]) << 24;
    if (len > MAX_FRAME) return std::unexpected(too_large());
    Frame f;
    LORV_TRY_VOID(read_exact(in, std::span(&f.kind, 1)));
    std::size_t filled = 0;
    while (filled < len) {
        std::size_t step = std::min<std::size_t>(len - filled, std::max(kGrowStep, filled));
        f.payload.resize(filled + step);
        LORV_TRY_VOID(read_exact(in, std::span(f.payload).subspan(filled, step)));
        filled += step;
    }
    return f;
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

Result<std::size_t> DeadlineReader::read_some(std::span<std::uint8_t> out) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        if (r < 0 && errno != EINTR) return std::unexpected(Error::last_os());
        if (r > 0) return FdStream(fd_).read_some(out);
    }
    return std::unexpected(Error(ErrorKind::TimedOut, "the peer sent no complete opening message in time"));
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

Result<Frame> read_frame(ByteReader& in) {
    std::array<std::uint8_t, 4> head{};
    LORV_TRY_VOID(read_exact(in, head));
    return read_rest(in, head);
}

Result<std::optional<Frame>> read_frame_or_end(ByteReader& in) {
    std::array<std::uint8_t, 4> head{};
    bool got_any = false;
    auto r = read_exact(in, head, &got_any);
    if (!r) {
        if (!got_any && r.error().kind() == ErrorKind::UnexpectedEof) return std::optional<Frame>();
        return std::unexpected(std::move(r.error()));
    }
    return std::optional<Frame>(LORV_TRY(read_rest(in, head)));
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
