/*
 * Turns a grid point into a link by trying sources in a fixed order and returning the first hit: a
 * hyperlink attached to the cells, a URL in the text, a file path the probe cache accepts, then a
 * loopback address. The text steps work on one logical line, whose character indexes lead back to
 * grid cells through `cells`. When nothing matches, a candidate that looks like a path is reported
 * as unresolved.
 */
#include "lorv_app/terminal/text/link_resolve.hpp"

#include <algorithm>

#include "lorv_app/terminal/text/file_candidates.hpp"
#include "lorv_app/terminal/text/logical_line.hpp"
#include "lorv_app/terminal/text/url.hpp"

namespace lorv_app::terminal::text {

namespace {

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// The first path of the candidate that the cache accepts, with whether it
// is a file; `pending` is set when a path is not answered yet.
std::optional<std::pair<std::string, bool>> accepted_path(const FileCandidate& cand, const LinkRoots& roots,
                                                          LinkProbeCache& probes, bool& pending,
                                                          Clock::time_point now) {
    for (const auto& path : candidate_paths(roots, cand.path)) {
        const auto check = probes.check(path, cand.line.has_value(), now);
        // No early return here: a later path may already be accepted, and the flag stays set
        // across candidates for the unresolved result.
        if (!check.answered) pending = true;
        if (check.accepted) return std::pair{path, probes.known(path) == Existence::File};
    }
    return std::nullopt;
}

std::optional<LinkMatch> loopback_link(const LogicalLine& l, const ResolveInputs& in) {
    const std::u32string& t = l.text;
    const Span w = word_at(t, l.clicked);
    std::size_t s = w.start;
    std::size_t e = w.end + 1;  // exclusive
    while (s < e && is_one_of(t[s], U"\"'(<[{")) ++s;
    while (e > s && is_one_of(t[e - 1], U"\"')>,;]}")) --e;
    // Trimming can pass the click or leave nothing: if the word is `(localhost:80),` a click on
    // the closing bracket finds no link, one on the port does.
    if (s == e || l.clicked < s || l.clicked >= e) return std::nullopt;
    auto url = in.loopback(to_utf8(std::u32string_view(t).substr(s, e - s)));
    if (!url) return std::nullopt;
    return LinkMatch{UrlLink{std::move(*url)}, l.cells[s], l.cells[e - 1]};
}

}  // namespace

std::optional<std::uint32_t> line_clause(std::u32string_view line, std::size_t after) {
    std::u32string_view w = line.substr(std::min(after, line.size()), kLineLookaheadChars);
    std::size_t i = 0;
    while (i < w.size() && (is_space(w[i]) || is_one_of(w[i], U"\"'),:]"))) ++i;
    if (i + 4 >= w.size()) return std::nullopt;
    for (std::size_t k = 0; k < 4; ++k)
        if (ascii_lower(w[i + k]) != U"line"[k]) return std::nullopt;
    i += 4;
    if (!is_space(w[i])) return std::nullopt;
    while (i < w.size() && is_space(w[i])) ++i;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < w.size() && w[i] >= U'0' && w[i] <= U'9'; ++i, ++digits) {
        v = v * 10 + (w[i] - U'0');
        // Checked per digit, so `v` is at most UINT32_MAX before the next multiplication and
        // cannot overflow 64 bits.
        if (v > UINT32_MAX) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return std::uint32_t(v);
}

LinkResolution resolve_link(const lorv_vt::Terminal& term, int col, int row, LinkProbeCache& probes,
                            const ResolveInputs& in, Clock::time_point now) {
    // Rows scrolled back have negative lines: row 0 at a display offset of 5 is line -5.
    const int line = row - term.display_offset();
    const auto& g = term.grid();
    if (line < -g.history() || line >= g.lines() || col < 0 || col >= g.cols()) return {};
    if (auto run = hyperlink_run(term, col, line)) return LinkMatch{UrlLink{run->uri, true}, run->start, run->end};
    auto l = logical_line_at(term, col, line, true);
    if (!l) return {};
    const std::u32string& t = l->text;
    const std::size_t at = l->clicked;

    if (auto url = url_span_at(t, at)) return LinkMatch{UrlLink{url->url}, l->cells[url->span.start], l->cells[url->span.end]};

    std::optional<LinkRoots> roots;
    bool pending = false;
    std::vector<FileCandidate> candidates;
    if (in.cwd_is_on_host) {
        roots = in.roots ? in.roots() : LinkRoots{};
        candidates = file_candidates_at(t, at);
        for (const auto& cand : candidates) {
            auto found = accepted_path(cand, *roots, probes, pending, now);
            if (!found) continue;
            FileLink link{found->first, cand.line, cand.column};
            // The text after the name is consulted for a known file without its own line number.
            // The span's end is inclusive, hence the + 1.
            if (found->second && !link.line) link.line = line_clause(t, cand.span.end + 1);
            return LinkMatch{std::move(link), l->cells[cand.span.start], l->cells[cand.span.end]};
        }
    }
    if (in.loopback) {
        if (auto m = loopback_link(*l, in)) return *m;
    }
    if (!roots) return {};
    const bool windows = roots->style == PathStyle::Windows;
    // Goes from the last candidate back. A bare word such as `hello`, with no separator or leading
    // `~`, is not reported.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const std::string& p = it->path;
        if (p.starts_with('~') || p.find('/') != std::string::npos || (windows && p.find('\\') != std::string::npos))
            return UnresolvedLink{p, it->line, it->column, pending};
    }
    return {};
}

}  // namespace lorv_app::terminal::text
