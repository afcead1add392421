#include "lorv_text/layout.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "lorv_text/graphemes.hpp"

namespace lorv::text {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// x of a character boundary of a shaped line: the x of the first glyph at or
// after it in the text, the line's width past the last.
class XIndex {
public:
    explicit XIndex(const ShapedLine& line) : width_(line.width) {
        for (const auto& r : line.runs)
            for (const auto& g : r.glyphs) xs_.emplace_back(g.index, g.x);
        std::stable_sort(xs_.begin(), xs_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    float at(std::size_t i) const {
        auto it = std::lower_bound(xs_.begin(), xs_.end(), i, [](const auto& p, std::size_t v) { return p.first < v; });
        return it == xs_.end() ? width_ : it->second;
    }

private:
    std::vector<std::pair<std::size_t, float>> xs_;
    float width_;
};

// Wraps one paragraph (no line feed) starting at `base` in the whole text.
void wrap_paragraph(std::string_view text, std::size_t base, float wrap_width, const ShapeFn& shape,
                    WrappedText& out) {
    auto emit = [&](std::size_t start, std::size_t end) {
        std::size_t vis = end;
        while (vis > start && is_space(text[vis - 1])) --vis;
        out.lines.push_back(WrappedLine{base + start, base + end, shape(text.substr(start, vis - start))});
        out.width = std::max(out.width, out.lines.back().shaped->width);
    };
    if (text.empty()) {
        emit(0, 0);
        return;
    }
    const auto whole = shape(text);
    // A paragraph that fits is one line; its break opportunities (and the
    // line-break rules they are read from) are not needed.
    if (whole->width <= wrap_width) {
        emit(0, text.size());
        return;
    }
    const XIndex x(*whole);
    const auto breaks = line_break_opportunities(text);
    std::vector<std::size_t> clusters;  // computed only when a word has to be split
    std::size_t start = 0;
    std::size_t fit = 0;  // the furthest break that fits, 0 for none
    auto width_to = [&](std::size_t end) {
        while (end > start && is_space(text[end - 1])) --end;
        return x.at(end) - x.at(start);
    };
    for (std::size_t k = 0; k < breaks.size();) {
        const std::size_t b = breaks[k];
        if (b <= start) {
            ++k;
            continue;
        }
        if (width_to(b) <= wrap_width) {
            fit = b;
            ++k;
            continue;
        }
        if (fit > start) {
            emit(start, fit);
            start = fit;
            continue;
        }
        // One word wider than the line: split it between grapheme clusters,
        // keeping at least one cluster per line.
        if (clusters.empty()) clusters = grapheme_boundaries(text);
        auto it = std::upper_bound(clusters.begin(), clusters.end(), start);
        std::size_t cut = *it;
        for (; it != clusters.end() && *it < b && x.at(*it) - x.at(start) <= wrap_width; ++it) cut = *it;
        emit(start, cut);
        start = cut;
        fit = start;
    }
    if (start < text.size() || out.lines.empty()) emit(start, text.size());
}

// The thread's line-break iterator, set to each text in turn: opening one
// loads ICU's line rules again, which took most of wrapping a label.
UBreakIterator* line_breaker() {
    struct Close {
        void operator()(UBreakIterator* b) const { ubrk_close(b); }
    };
    thread_local const std::unique_ptr<UBreakIterator, Close> breaker = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<UBreakIterator, Close> b(ubrk_open(UBRK_LINE, "", nullptr, 0, &err));
        if (U_FAILURE(err)) b.reset();
        return b;
    }();
    return breaker.get();
}

}  // namespace

std::vector<std::size_t> line_break_opportunities(std::string_view text) {
    std::vector<std::size_t> out;
    UErrorCode err = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    UBreakIterator* bi = U_SUCCESS(err) ? line_breaker() : nullptr;
    if (bi && U_SUCCESS(err)) ubrk_setUText(bi, ut, &err);
    if (bi && U_SUCCESS(err)) {
        for (int32_t p = ubrk_first(bi); p != UBRK_DONE; p = ubrk_next(bi))
            if (p > 0) out.push_back(static_cast<std::size_t>(p));
    } else {
        // Without ICU's rules: after every run of spaces.
        for (std::size_t i = 1; i < text.size(); ++i)
            if (is_space(text[i - 1]) && !is_space(text[i])) out.push_back(i);
    }
    if (ut) utext_close(ut);
    if (out.empty() || out.back() != text.size()) out.push_back(text.size());
    return out;
}

WrappedText wrap_lines(std::string_view text, float wrap_width, float line_height, const ShapeFn& shape) {
    WrappedText out;
    out.line_height = line_height;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        const std::size_t para_end = end > start && text[end - 1] == '\r' ? end - 1 : end;
        wrap_paragraph(text.substr(start, para_end - start), start, wrap_width, shape, out);
        // The line feed (and a carriage return before it) belongs to the
        // paragraph's last line.
        if (nl != std::string_view::npos) out.lines.back().end = nl + 1;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string truncate_text(std::string_view text, float max_width, Truncate where, const MeasureFn& measure) {
    if (measure(text) <= max_width) return std::string(text);
    const auto b = grapheme_boundaries(text);
    const std::size_t n = b.size() - 1;  // clusters
    auto candidate = [&](std::size_t kept) {
        std::string s;
        if (where == Truncate::End) {
            s.append(text.substr(0, b[kept]));
            s.append(kEllipsis);
        } else {
            const std::size_t head = (kept + 1) / 2, tail = kept - head;
            s.append(text.substr(0, b[head]));
            s.append(kEllipsis);
            s.append(text.substr(b[n - tail]));
        }
        return s;
    };
    // The most clusters kept (fewer than all) whose candidate fits.
    std::size_t lo = 0, hi = n == 0 ? 0 : n - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(candidate(mid)) <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? std::string(kEllipsis) : candidate(lo);
}

}  // namespace lorv::text
