/*
 * Keeps a pane's output as a deque of segments, one per window size, and turns it into a flat list
 * and back. append writes into the newest segment and then trims from the oldest, resize opens a
 * new segment, snapshot copies out what is held, and seeded rebuilds a ring from such a list. They
 * share the rule that segments_ is never empty, because append, resize and newest_size use back()
 * unchecked, and that total_ equals both the bytes summed over the segments and entered_ minus
 * dropped_. restore_preamble and trim_to_snapshot work on plain text and lists, without a ring.
 */
#include "lorv_core/server/replay_ring.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "lorv_core/base/text.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::server::pane {

Bytes RingSegment::to_vec() const {
    Bytes out;
    wire::protocol::reserve_payload(out, bytes);
    for_each([&](std::span<const std::uint8_t> run) { out.insert(out.end(), run.begin(), run.end()); });
    return out;
}

namespace {

// Appends a run of bytes (of either byte type) to a segment.
template <class Range>
void push_run(RingSegment& seg, const Range& data) {
    // The size tested against kRingChunk includes bytes trim_front has already skipped in that
    // chunk, since they stay in the vector until the whole chunk goes. With 16000 bytes in the
    // last chunk, 384 more still fit and 385 start a new one.
    auto& chunks = seg.chunks;
    if (data.empty()) return;
    seg.bytes += data.size();
    if (!chunks.empty() && chunks.back().size() + data.size() <= kRingChunk) {
        chunks.back().insert(chunks.back().end(), data.begin(), data.end());
        return;
    }
    // The chunk that is full now keeps no spare capacity for its life in
    // the ring.
    if (!chunks.empty() && chunks.back().capacity() > chunks.back().size() + chunks.back().size() / 4)
        chunks.back().shrink_to_fit();
    chunks.emplace_back(data.begin(), data.end());
}

}  // namespace

void RingSegment::push(std::span<const std::uint8_t> data) { push_run(*this, data); }

// With chunks of 10 and 20 bytes and skip 4, trimming 9 drops the 6 left in the first chunk, then
// sets skip to 3 in the second. A chunk used up exactly is popped, so skip stays below the size of
// the front chunk.
std::size_t RingSegment::trim_front(std::size_t n) {
    std::size_t dropped = 0;
    while (n > 0 && !chunks.empty()) {
        std::size_t held = chunks.front().size() - skip;
        if (held > n) {
            skip += n;
            dropped += n;
            break;
        }
        n -= held;
        dropped += held;
        chunks.pop_front();
        skip = 0;
    }
    bytes -= dropped;
    return dropped;
}

ReplayRing ReplayRing::seeded(const SegmentList& list, WinSize size) {
    ReplayRing ring(size);
    if (list.empty()) return ring;
    // The constructor's empty segment goes first, otherwise it would sit in front of the seed. An
    // empty list returns before this, which keeps segments_ from ending up empty.
    ring.segments_.clear();
    for (const auto& s : list) {
        RingSegment seg;
        seg.size = s.size;
        seg.push(s.bytes);
        ring.segments_.push_back(std::move(seg));
        ring.total_ += s.bytes.size();
    }
    // The seed counts as entered but not as appended, so appended() starts at 0 here. The resize
    // afterwards continues the last seeded segment when its size matches and opens a new one when
    // it does not.
    ring.entered_ = ring.total_;
    ring.resize(size);
    return ring;
}

void ReplayRing::append(std::string_view text) {
    std::size_t n = text.size();
    appended_ = (appended_ > UINT64_MAX - n) ? UINT64_MAX : appended_ + n;
    entered_ += n;
    // Input that fills the budget alone replaces everything held, so only its last kRingBudget
    // bytes are copied. The size is read before clear() because the new segment has to carry it
    // on, and dropped_ is derived from entered_, which already includes n.
    if (n >= kRingBudget) {
        WinSize size = segments_.back().size;
        segments_.clear();
        RingSegment seg;
        seg.size = size;
        push_run(seg, text.substr(n - kRingBudget));
        segments_.push_back(std::move(seg));
        dropped_ = entered_ - kRingBudget;
        total_ = kRingBudget;
        return;
    }
    push_run(segments_.back(), text);
    total_ += n;
    if (total_ <= kRingBudget) return;
    std::size_t excess = total_ - kRingBudget;
    // An excess of 100 over a front segment of 40 bytes trims 40, pops that segment and takes 60
    // from the next. When the excess runs out exactly, the emptied segment stays in place;
    // snapshot passes over it.
    while (excess > 0) {
        std::size_t gone = segments_.front().trim_front(excess);
        excess -= gone;
        dropped_ += gone;
        if (excess == 0) break;
        if (segments_.size() > 1)
            segments_.pop_front();
        else
            break;
    }
    total_ = kRingBudget;
}

void ReplayRing::resize(WinSize size) {
    auto& newest = segments_.back();
    if (newest.size == size) return;
    // Nothing was produced at the old size, so the segment is relabelled; a run of resizes without
    // output adds no segments.
    if (newest.empty()) {
        newest.size = size;
        return;
    }
    // At the limit the two oldest segments become one, which keeps the second's size, so 64 become
    // 63 before the push. A segment has a single skip, valid for its first chunk only. Both
    // trimmed prefixes are therefore erased before the chunks are joined, or bytes already dropped
    // would show up again and disagree with the byte count.
    if (segments_.size() >= kRingMaxSegments) {
        auto oldest = std::move(segments_.front());
        segments_.pop_front();
        auto& second = segments_.front();
        if (!second.chunks.empty() && second.skip > 0) {
            second.chunks.front().erase(second.chunks.front().begin(),
                                        second.chunks.front().begin() + std::ptrdiff_t(second.skip));
            second.skip = 0;
        }
        if (!oldest.chunks.empty() && oldest.skip > 0) {
            oldest.chunks.front().erase(oldest.chunks.front().begin(),
                                        oldest.chunks.front().begin() + std::ptrdiff_t(oldest.skip));
        }
        second.chunks.insert(second.chunks.begin(), std::make_move_iterator(oldest.chunks.begin()),
                             std::make_move_iterator(oldest.chunks.end()));
        second.bytes += oldest.bytes;
    }
    segments_.push_back(RingSegment{{}, 0, 0, size});
}

SegmentList ReplayRing::snapshot() const {
    SegmentList out;
    for (const auto& s : segments_)
        if (!s.empty()) out.push_back({s.size, s.to_vec()});
    return out;
}

namespace {

// Columns a terminal gives UTF-8 text: wide characters two, combining
// marks none.
std::size_t columns_of(std::string_view s) {
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(p, left, &c);
        // An invalid byte is measured as U+FFFD and stepped over singly. utf8proc reports it with
        // a negative length, which would otherwise move p backwards.
        if (len <= 0) {
            len = 1;
            c = 0xFFFD;
        }
        n += std::size_t(std::max(utf8proc_charwidth(c), 0));
        p += len;
        left -= len;
    }
    return n;
}

// `line` as lines of at most `columns`, broken at spaces; a word wider than
// that keeps a line of its own.
std::vector<std::string> wrap_words(std::string_view line, std::size_t columns) {
    // A line that fits is returned with its spacing intact; only the wrapping path below reduces
    // runs of spaces to one.
    if (columns == 0 || columns_of(line) <= columns) return {std::string(line)};
    std::vector<std::string> out;
    std::string current;
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view word = line.substr(at, end - at);
        const std::size_t width = columns_of(word);
        // The 1 is the joining space. At 10 columns, "aa bbb cccc dd" reaches 6 after "bbb";
        // "cccc" would make 11, so "aa bbb" is pushed and "cccc dd" follows. An empty current
        // skips the test, so an overlong word is placed whole instead of pushing an empty line.
        if (!current.empty() && used + 1 + width > columns) {
            out.push_back(std::move(current));
            current.clear();
            used = 0;
        }
        if (!current.empty()) {
            current += ' ';
            ++used;
        }
        current += word;
        used += width;
        at = end;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

}  // namespace

std::string restore_preamble(const std::optional<std::string>& banner, std::size_t columns) {
    std::string out =
        "\x1b[?1049l\x1b[?25h\x1b[?7h\x1b[0m\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l"
        "\x1b[?1006l\x1b[?1015l\x1b[?1016l\x1b[?1004l\x1b[?2004l\x1b[?1l\x1b[=0;1u";
    if (banner) {
        std::string text(base::text::trim(*banner));
        if (!text.empty()) {
            // wrap_words breaks at spaces alone, so a line break inside the banner would be
            // counted as part of a word and upset the layout.
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
            out += "\r\n\x1b[2m";
            bool first = true;
            // The rules and their spaces add 6 columns and are wrapped along with the text: a
            // 15-column banner makes 21 and no longer fits in 20.
            for (const auto& line : wrap_words("\u2500\u2500 " + text + " \u2500\u2500", columns)) {
                if (!first) out += "\r\n";
                first = false;
                out += line;
            }
            out += "\x1b[0m\r\n";
        }
    }
    return out;
}

void trim_to_snapshot(SegmentList& blocks) {
    std::size_t total = 0;
    for (const auto& b : blocks) total += b.bytes.size();
    if (total <= kScrollbackSnapshot) return;
    std::size_t excess = total - kScrollbackSnapshot;
    // Blocks of 100, 200 and 100 KiB are 144 over: the first goes whole, then 44 KiB come off the
    // second, leaving 156 + 100. The last block is never removed, so front() below is valid.
    while (blocks.size() > 1 && excess >= blocks.front().bytes.size()) {
        excess -= blocks.front().bytes.size();
        blocks.erase(blocks.begin());
    }
    auto& first = blocks.front().bytes;
    first.erase(first.begin(), first.begin() + std::ptrdiff_t(std::min(excess, first.size())));
}

}  // namespace lorv_core::server::pane
