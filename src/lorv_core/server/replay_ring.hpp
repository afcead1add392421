#pragma once
// A pane's most recent output, segmented by the window size it was produced
// at, so that a later subscriber can be shown the screen as it was.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/server/scrollback.hpp"

namespace lorv_core::server::pane {

using wire::protocol::Bytes;
using wire::protocol::WinSize;
using SegmentList = std::vector<scrollback::Segment>;

inline constexpr std::size_t kRingBudget = 8u << 20;
inline constexpr std::size_t kRingMaxSegments = 64;
inline constexpr std::size_t kScrollbackSnapshot = 256u << 10;

struct RingSegment {
    std::deque<std::uint8_t> bytes;
    WinSize size{};
    Bytes to_vec() const { return Bytes(bytes.begin(), bytes.end()); }
};

class ReplayRing {
public:
    explicit ReplayRing(WinSize size) { segments_.push_back({{}, size}); }
    static ReplayRing seeded(const SegmentList& list, WinSize size);

    void append(std::string_view bytes);
    void resize(WinSize size);
    SegmentList snapshot() const;

    const std::deque<RingSegment>& segments() const { return segments_; }
    std::size_t total() const { return total_; }
    std::uint64_t appended() const { return appended_; }
    WinSize newest_size() const { return segments_.back().size; }

private:
    std::deque<RingSegment> segments_;
    std::size_t total_ = 0;
    std::uint64_t appended_ = 0;
};

// Undoes whatever mode a restored screen left behind, then shows `banner`
// as a dim line when it has text.
std::string restore_preamble(const std::optional<std::string>& banner);

// The newest kScrollbackSnapshot bytes of `blocks`, cut from the oldest.
void trim_to_snapshot(SegmentList& blocks);

}  // namespace lorv_core::server::pane
