#include "lorv_core/server/replay_ring.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_core::server::pane {

ReplayRing ReplayRing::seeded(const SegmentList& list, WinSize size) {
    ReplayRing ring(size);
    if (list.empty()) return ring;
    ring.segments_.clear();
    for (const auto& s : list) {
        ring.segments_.push_back({std::deque<std::uint8_t>(s.bytes.begin(), s.bytes.end()), s.size});
        ring.total_ += s.bytes.size();
    }
    ring.resize(size);
    return ring;
}

void ReplayRing::append(std::string_view bytes) {
    std::size_t n = bytes.size();
    appended_ = (appended_ > UINT64_MAX - n) ? UINT64_MAX : appended_ + n;
    if (n >= kRingBudget) {
        WinSize size = segments_.back().size;
        segments_.clear();
        auto tail = bytes.substr(n - kRingBudget);
        segments_.push_back({std::deque<std::uint8_t>(tail.begin(), tail.end()), size});
        total_ = kRingBudget;
        return;
    }
    auto& newest = segments_.back().bytes;
    newest.insert(newest.end(), bytes.begin(), bytes.end());
    total_ += n;
    if (total_ <= kRingBudget) return;
    std::size_t excess = total_ - kRingBudget;
    while (excess > 0) {
        auto& oldest = segments_.front().bytes;
        if (oldest.size() > excess) {
            oldest.erase(oldest.begin(), oldest.begin() + std::ptrdiff_t(excess));
            excess = 0;
            break;
        }
        excess -= oldest.size();
        oldest.clear();
        if (segments_.size() > 1) segments_.pop_front();
        else break;
    }
    total_ = kRingBudget;
}

void ReplayRing::resize(WinSize size) {
    auto& newest = segments_.back();
    if (newest.size == size) return;
    if (newest.bytes.empty()) {
        newest.size = size;
        return;
    }
    if (segments_.size() >= kRingMaxSegments) {
        auto oldest = std::move(segments_.front());
        segments_.pop_front();
        auto& second = segments_.front().bytes;
        second.insert(second.begin(), oldest.bytes.begin(), oldest.bytes.end());
    }
    segments_.push_back({{}, size});
}

SegmentList ReplayRing::snapshot() const {
    SegmentList out;
    for (const auto& s : segments_)
        if (!s.bytes.empty()) out.push_back({s.size, s.to_vec()});
    return out;
}

std::string restore_preamble(const std::optional<std::string>& banner) {
    std::string out =
        "\x1b[?1049l\x1b[?25h\x1b[?7h\x1b[0m\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l"
        "\x1b[?1006l\x1b[?1015l\x1b[?1016l\x1b[?1004l\x1b[?2004l\x1b[?1l\x1b[=0;1u";
    if (banner) {
        std::string text(base::text::trim(*banner));
        if (!text.empty()) {
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
            out += "\r\n\x1b[2m\u2500\u2500 " + text + " \u2500\u2500\x1b[0m\r\n";
        }
    }
    return out;
}

void trim_to_snapshot(SegmentList& blocks) {
    std::size_t total = 0;
    for (const auto& b : blocks) total += b.bytes.size();
    if (total <= kScrollbackSnapshot) return;
    std::size_t excess = total - kScrollbackSnapshot;
    while (blocks.size() > 1 && excess >= blocks.front().bytes.size()) {
        excess -= blocks.front().bytes.size();
        blocks.erase(blocks.begin());
    }
    auto& first = blocks.front().bytes;
    first.erase(first.begin(), first.begin() + std::ptrdiff_t(std::min(excess, first.size())));
}

}  // namespace lorv_core::server::pane
