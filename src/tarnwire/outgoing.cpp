#include "tarnwire/outgoing.hpp"

#include <algorithm>

namespace tarnwire {

namespace {

// A cut-short write cannot happen from an empty 2186-byte buffer, which
// holds any header plus a fully escaped 1024-byte subpacket.
Result<void> whole(Result<WriteStatus> st) {
    if (!st) return fail(st.error());
    if (*st != WriteStatus::Complete) return fail(ErrorKind::OutOfMemory);
    return {};
}

}  // namespace

void Outgoing::advance(std::size_t n) {
    cursor_ += std::min(n, writer_.size() - cursor_);
    if (cursor_ == writer_.size()) {
        writer_.clear();
        cursor_ = 0;
    }
}

Result<void> Outgoing::ready() const {
    if (!drained()) return fail(ErrorKind::Backpressure);
    return {};
}

Result<void> Outgoing::header(const Header& h) {
    if (auto ok = ready(); !ok) return ok;
    return whole(h.write(writer_));
}

Result<void> Outgoing::raw(std::span<const std::uint8_t> bytes) {
    if (auto ok = ready(); !ok) return ok;
    return whole(writer_.write(bytes));
}

Result<void> Outgoing::subpacket(const Header* h, std::uint8_t end, std::span<const std::uint8_t> data) {
    if (auto ok = ready(); !ok) return ok;
    if (h)
        if (auto ok = whole(h->write(writer_)); !ok) return ok;
    return whole(write_subpacket(writer_, end, data));
}

}  // namespace tarnwire
