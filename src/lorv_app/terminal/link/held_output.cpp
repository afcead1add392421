#include "lorv_app/terminal/link/held_output.hpp"

#include <algorithm>
#include <cstring>

namespace lorv_app::terminal::link {

namespace {

constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';

// The first continuation byte's range after a lead byte, as the parser
// takes it (no overlong forms, no surrogates, nothing past U+10FFFF).
struct Lead {
    std::uint8_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xbf;
};

Lead lead_of(std::uint8_t b) {
    if (b >= 0xc2 && b <= 0xdf) return {1};
    if (b == 0xe0) return {2, 0xa0, 0xbf};
    if (b == 0xed) return {2, 0x80, 0x9f};
    if (b >= 0xe1 && b <= 0xef) return {2};
    if (b == 0xf0) return {3, 0x90, 0xbf};
    if (b == 0xf4) return {3, 0x80, 0x8f};
    if (b >= 0xf1 && b <= 0xf3) return {3};
    return {};
}

bool is_param(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';' || b == ':'; }

bool is_printable(std::uint8_t b) { return b >= 0x20 && b < 0x7f; }

}  // namespace

bool PlainScan::scan(std::span<const std::uint8_t> bytes, std::size_t& line_feeds) {
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
            case State::Unknown:
                return false;
            case State::Ground:
                if (utf8_ != 0) {
                    if (b < lo_ || b > hi_) break;
                    // 0xC2 0x80-0x9F is a C1 control.
                    if (c2_ && b <= 0x9f) break;
                    c2_ = false;
                    lo_ = 0x80;
                    hi_ = 0xbf;
                    --utf8_;
                    continue;
                }
                if (is_printable(b)) {
                    // The rest of a run of printable ASCII, most of any
                    // text, without going round the states for each byte.
                    while (i + 1 < n && is_printable(bytes[i + 1])) ++i;
                    continue;
                }
                if (b == kLf) {
                    ++line_feeds;
                    continue;
                }
                if (b == kCr || b == '\b' || b == '\t' || b == 0x7f) continue;
                if (b == kEsc) {
                    state_ = State::Escape;
                    continue;
                }
                if (b >= 0x80) {
                    const Lead l = lead_of(b);
                    if (l.need == 0) break;
                    utf8_ = l.need;
                    lo_ = l.lo;
                    hi_ = l.hi;
                    c2_ = b == 0xc2;
                    continue;
                }
                break;
            case State::Escape:
                if (b != '[') break;
                state_ = State::Csi;
                continue;
            case State::Csi:
                if (is_param(b)) continue;
                if (b != 'm' && b != 'K') break;
                state_ = State::Ground;
                continue;
        }
        state_ = State::Unknown;
        return false;
    }
    return true;
}

void HeldOutput::start(std::size_t keep_lines) {
    chunks_.clear();
    pen_.clear();
    bytes_ = line_feeds_ = 0;
    keep_lines_ = keep_lines;
    holding_ = true;
}

bool HeldOutput::add(std::span<const std::uint8_t> bytes, std::size_t line_feeds, bool settled) {
    if (!bytes.empty()) {
        chunks_.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), line_feeds, settled});
        bytes_ += bytes.size();
        line_feeds_ += line_feeds;
    }
    // Dropped in halves, so each held byte is looked at about once more.
    if (line_feeds_ >= 2 * keep_lines_ + 2) drop_unseen();
    return bytes_ <= kMaxHeld && pen_.size() <= kMaxPen;
}

std::vector<std::uint8_t> HeldOutput::take() {
    std::vector<std::uint8_t> out;
    out.reserve(size());
    out.insert(out.end(), pen_.begin(), pen_.end());
    for (const auto& c : chunks_) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    chunks_.clear();
    pen_.clear();
    bytes_ = line_feeds_ = 0;
    holding_ = false;
    return out;
}

std::vector<std::uint8_t> HeldOutput::take_settled() {
    std::size_t count = chunks_.size();
    while (count > 0 && !chunks_[count - 1].settled) --count;
    if (count == chunks_.size()) return take();
    std::vector<std::uint8_t> out;
    if (count == 0) return out;
    out.insert(out.end(), pen_.begin(), pen_.end());
    pen_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = chunks_.front();
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
        bytes_ -= c.bytes.size();
        line_feeds_ -= c.line_feeds;
        chunks_.pop_front();
    }
    return out;
}

void HeldOutput::drop_unseen() {
    // The last carriage return with at least keep_lines_ line feeds after
    // it: every line above it has left the history by the run's end.
    std::size_t after = line_feeds_;
    std::size_t cut_chunk = 0, cut_at = 0, cut_after = 0;
    bool found = false;
    for (std::size_t i = 0; i < chunks_.size() && after >= keep_lines_; ++i) {
        const auto& c = chunks_[i].bytes;
        for (std::size_t j = 0; j < c.size(); ++j) {
            if (c[j] == kLf) {
                if (--after < keep_lines_) break;
            } else if (c[j] == kCr) {
                // The return itself is kept: the text after it starts at
                // the first column, wherever the dropped part left the cursor.
                cut_chunk = i;
                cut_at = j;
                cut_after = after;
                found = true;
            }
        }
    }
    if (!found) return;
    for (std::size_t i = 0; i < cut_chunk; ++i) {
        keep_pen(chunks_.front().bytes);
        bytes_ -= chunks_.front().bytes.size();
        chunks_.pop_front();
    }
    auto& first = chunks_.front();
    keep_pen(std::span(first.bytes).first(cut_at));
    first.bytes.erase(first.bytes.begin(), first.bytes.begin() + std::ptrdiff_t(cut_at));
    bytes_ -= cut_at;
    // The line feeds left are those after the cut.
    line_feeds_ = cut_after;
    std::size_t rest = 0;
    for (std::size_t i = 1; i < chunks_.size(); ++i) rest += chunks_[i].line_feeds;
    first.line_feeds = line_feeds_ - rest;
    if (first.bytes.empty()) chunks_.pop_front();
}

void HeldOutput::keep_pen(std::span<const std::uint8_t> dropped) {
    // Every sequence in held bytes is a whole SGR or EL: a dropped part
    // starts and ends between sequences.
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        // Most dropped text holds no sequence at all.
        const void* esc = std::memchr(dropped.data() + i, kEsc, dropped.size() - i);
        if (!esc) break;
        i = std::size_t(static_cast<const std::uint8_t*>(esc) - dropped.data());
        std::size_t end = i + 2;
        while (end < dropped.size() && is_param(dropped[end])) ++end;
        if (end >= dropped.size()) break;
        if (dropped[end] == 'm') {
            // A first parameter of 0 (or none) resets the pen: what came
            // before it no longer counts.
            std::size_t p = i + 2;
            while (p < end && dropped[p] == '0') ++p;
            if (p == end || dropped[p] == ';') pen_.clear();
            pen_.insert(pen_.end(), dropped.begin() + std::ptrdiff_t(i), dropped.begin() + std::ptrdiff_t(end + 1));
        }
        i = end;
    }
}

}  // namespace lorv_app::terminal::link
