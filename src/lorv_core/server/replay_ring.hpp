#pragma once
// A pane's most recent output, segmented by the window size it was produced
// at, so that a later subscriber can be shown the screen as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/server/scrollback.hpp"

namespace lorv_core::server::pane {

using wire::protocol::Bytes;
using wire::protocol::WinSize;
using SegmentList = std::vector<scrollback::Segment>;

inline constexpr std::size_t kRingBudget = 8u << 20;
inline constexpr std::size_t kRingMaxSegments = 64;
inline constexpr std::size_t kScrollbackSnapshot = 256u << 10;

// Small appends share a chunk up to this size; a larger read is a chunk of
// its own.
inline constexpr std::size_t kRingChunk = 16u << 10;
// The output of one window size, as the chunks it arrived in: trimming the
// oldest bytes drops whole chunks and moves an offset into the first.
struct RingSegment {
    std::deque<Bytes> chunks;
    std::size_t skip = 0;   // bytes of the first chunk already trimmed
    std::size_t bytes = 0;  // bytes held
    WinSize size{};

    bool empty() const { return bytes == 0; }
    // Calls `f` with each run of held bytes, oldest first.
    template <class F>
    void for_each(F&& f) const {
        std::size_t from = skip;
        for (const auto& c : chunks) {
            if (c.size() > from) f(std::span<const std::uint8_t>(c).subspan(from));
            from = 0;
        }
    }
    Bytes to_vec() const;
    void push(std::span<const std::uint8_t> data);
    // Drops up to `n` of the oldest bytes; the count dropped.
    std::size_t trim_front(std::size_t n);
};

class ReplayRing {
public:
    explicit ReplayRing(WinSize size) { segments_.push_back(RingSegment{{}, 0, 0, size}); }
    static ReplayRing seeded(const SegmentList& list, WinSize size);

    void append(std::string_view bytes);
    void resize(WinSize size);
    SegmentList snapshot() const;

    const std::deque<RingSegment>& segments() const { return segments_; }
    std::size_t total() const { return total_; }
    std::uint64_t appended() const { return appended_; }
    WinSize newest_size() const { return segments_.back().size; }
    // Every byte that ever entered the ring (a seed included), and every
    // byte trimmed from its front: the ring holds [dropped, entered).
    std::uint64_t entered() const { return entered_; }
    std::uint64_t dropped() const { return dropped_; }
    // Calls `f` with each run of the newest `n` bytes held, oldest first.
    template <class F>
    void for_each_newest(std::size_t n, F&& f) const {
        std::size_t skip = total_ - std::min(n, total_);
        for (const auto& seg : segments_)
            seg.for_each([&](std::span<const std::uint8_t> run) {
                if (skip >= run.size()) {
                    skip -= run.size();
                    return;
                }
                f(run.subspan(skip));
                skip = 0;
            });
    }

private:
    std::deque<RingSegment> segments_;
    std::size_t total_ = 0;
    std::uint64_t appended_ = 0;
    std::uint64_t entered_ = 0;
    std::uint64_t dropped_ = 0;
};

// Undoes whatever mode a restored screen left behind, then shows `banner`
// as a dim line when it has text. A banner wider than `columns` (0: no
// limit) is broken at spaces into lines of at most that many columns, so a
// narrow pane does not cut it mid-word.
std::string restore_preamble(const std::optional<std::string>& banner, std::size_t columns = 0);

// The newest kScrollbackSnapshot bytes of `blocks`, cut from the oldest.
void trim_to_snapshot(SegmentList& blocks);

}  // namespace lorv_core::server::pane
