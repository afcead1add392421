/*
 * Scans the terminal's buffer for the query and keeps the matches usable while output moves the
 * rows. Edits and toggles rescan at once and scroll to the nearest match. Output instead shifts
 * the stored rows by the growth of the scrollback and leaves the full rescan to a debounce that
 * the caller runs. Rows count from 0 at the top of the screen, with the scrollback negative, so a
 * stored row means something only together with the history size it was taken at.
 */
#include "lorv_app/terminal/text/find.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace lorv_app::terminal::text {

using lorv_vt::Point;

int find_bar_margin(float cell_height) {
    // Written as a negation so that NaN gives 0 as well as zero and negative heights. A height of
    // 20 gives 42 / 20 = 2.1, so 3 rows.
    if (!(cell_height > 0.0f)) return 0;
    return int(std::ceil(kFindBarHeight / cell_height));
}

std::string escape_plain(std::string_view query) {
    std::string out;
    out.reserve(query.size());
    for (char c : query) {
        // Going byte by byte is sound for UTF-8, because the bytes of a multi-byte character are
        // not ASCII and cannot equal one of these.
        if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

ScanResult scan_matches(const lorv_vt::Terminal& term, std::string_view query, bool match_case, bool regex) {
    if (query.empty()) return {};
    std::string pattern = regex ? std::string(query) : escape_plain(query);
    if (match_case) pattern = "(?-i)" + pattern;
    auto re = lorv_vt::RegexSearch::compile(pattern);
    // The history of 0 does no harm here, since there are no matches whose rows depend on it.
    if (!re) return {{}, 0, true};
    return {re->all(term, kMaxMatches), term.history_size(), false};
}

std::optional<std::size_t> match_nearest_the_viewport(const lorv_vt::Terminal& term,
                                                      const std::vector<SearchMatch>& matches) {
    if (matches.empty()) return std::nullopt;
    // With 24 rows, 80 columns and an offset of 10, the viewport shows rows -10 to 13 and its last
    // cell is row 13, column 79. The binary search needs the matches in buffer order.
    const Point last{term.screen_lines() - 1 - term.display_offset(), term.columns() - 1};
    auto after = std::upper_bound(matches.begin(), matches.end(), last,
                                  [](const Point& p, const SearchMatch& m) { return p < m.start; });
    if (after == matches.begin()) return 0;
    return std::size_t(after - matches.begin() - 1);
}

void scroll_match_into_view(lorv_vt::Terminal& term, int row, int margin) {
    const int d = term.display_offset();
    const int h = term.screen_lines();
    const int s = term.history_size();
    // With 24 rows and an offset of 10, row 20 is below the viewport; 23 - 20 = 3 puts it on the
    // bottom row. With a margin of 3, row -30 needs offset 33. The clamp limits this to the
    // scrollback there is, so a match near the oldest or newest end may land elsewhere.
    if (row > h - 1 - d) {
        term.scroll_to(std::clamp(h - 1 - row, 0, s));
    } else if (row < margin - d) {
        term.scroll_to(std::clamp(margin - row, 0, s));
    }
}

FindBar::Opened FindBar::open(lorv_vt::Terminal& term, int margin) {
    if (open_) return {false, open_->query};
    std::string seed = last_query_;
    std::optional<lorv_vt::Selection> kept;
    // Read before the scan because recompute clears the selection; the copy taken here is put back
    // afterwards. Line breaks at the ends are ignored, but one inside the text makes the last
    // query the seed.
    std::string selected = term.selection_to_string();
    std::string_view rest = selected;
    while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    if (!rest.empty() && rest.find('\n') == std::string_view::npos) {
        seed = std::string(rest);
        kept = term.selection;
    }
    open_ = Open{seed, std::nullopt, {}, 0};
    recompute(term, margin);
    if (kept) term.selection = kept;
    return {true, seed};
}

void FindBar::close() {
    if (!open_) return;
    // A pending refresh is left pending: the flag is cleared by debounce_due, so a running
    // debounce must still be carried to its end after closing.
    last_query_ = open_->query;
    open_.reset();
    focused_ = false;
    invalid_ = false;
}

const std::string& FindBar::query() const {
    // Static, so that a reference can be returned while no bar is open.
    static const std::string empty;
    return open_ ? open_->query : empty;
}

void FindBar::set_query(lorv_vt::Terminal& term, std::string query, int margin) {
    if (!open_) return;
    open_->query = std::move(query);
    recompute(term, margin);
}

void FindBar::toggle_match_case(lorv_vt::Terminal& term, int margin) {
    if (!open_) return;
    match_case_ = !match_case_;
    recompute(term, margin);
}

void FindBar::toggle_regex(lorv_vt::Terminal& term, int margin) {
    if (!open_) return;
    regex_ = !regex_;
    recompute(term, margin);
}

// Needs an open bar. The current index is left as it was and may not fit the new matches, so both
// callers set it right afterwards.
void FindBar::store(const ScanResult& scan) {
    open_->matches = scan.matches;
    open_->history_at_scan = scan.history;
    invalid_ = scan.invalid;
}

void FindBar::recompute(lorv_vt::Terminal& term, int margin) {
    if (!open_) return;
    store(scan_matches(term, open_->query, match_case_, regex_));
    open_->current = match_nearest_the_viewport(term, open_->matches);
    open_->wrapped = Wrap::None;
    term.selection.reset();
    if (open_->current) scroll_match_into_view(term, open_->matches[*open_->current].start.line, margin);
}

void FindBar::refresh_after_output(const lorv_vt::Terminal& term) {
    if (!open_) return;
    ScanResult scan = scan_matches(term, open_->query, match_case_, regex_);
    std::optional<std::size_t> current;
    if (open_->current) {
        const SearchMatch& old = open_->matches[*open_->current];
        // Adding the history size gives a row number counted from the oldest row, which stays the
        // same as the scrollback grows: row 5 with 100 history rows and row 2 with 103 are both
        // 105. The old match is compared before store replaces the list it lives in.
        const long from_oldest = long(old.start.line) + open_->history_at_scan;
        for (std::size_t i = 0; i < scan.matches.size(); ++i) {
            const auto& m = scan.matches[i];
            if (m.start.col == old.start.col && long(m.start.line) + scan.history == from_oldest) {
                current = i;
                break;
            }
        }
    }
    if (!current) current = match_nearest_the_viewport(term, scan.matches);
    store(scan);
    open_->current = current;
}

bool FindBar::note_output(const lorv_vt::Terminal& term) {
    if (!open_) return false;
    const int now = term.history_size();
    const int delta = now - open_->history_at_scan;
    // A smaller scrollback means rows were removed, so a shift cannot place the matches and they
    // are searched again at once.
    if (delta < 0) {
        refresh_after_output(term);
    } else if (delta > 0) {
        auto& ms = open_->matches;
        // Matches that would lie above the oldest row are cut from the front, which buffer order
        // allows. The current index drops by the same number, or is lost with its match.
        auto keep = std::find_if(ms.begin(), ms.end(), [&](const SearchMatch& m) { return m.start.line - delta >= -now; });
        const std::size_t dropped = std::size_t(keep - ms.begin());
        ms.erase(ms.begin(), keep);
        for (auto& m : ms) {
            m.start.line -= delta;
            m.end.line -= delta;
        }
        if (open_->current) {
            if (*open_->current < dropped)
                open_->current.reset();
            else
                *open_->current -= dropped;
        }
        // Updated together with the rows, so that row plus history stays constant and the next
        // call shifts only by newer growth.
        open_->history_at_scan = now;
    }
    // Counted even while a refresh is pending, because the running debounce compares this number
    // to see whether output has gone quiet. The flag keeps a second debounce from being started.
    ++output_seq_;
    if (refresh_pending_) return false;
    refresh_pending_ = true;
    return true;
}

bool FindBar::debounce_due(Debounce& d) {
    ++d.tries;
    // Under steady output the first three calls only record the latest number and the fourth is
    // due regardless. The caller must keep asking until true, or the flag stays set and
    // note_output asks for no new debounce.
    if (d.tries > 3 || output_seq_ == d.seen) {
        refresh_pending_ = false;
        return true;
    }
    d.seen = output_seq_;
    return false;
}

void FindBar::step(lorv_vt::Terminal& term, bool forward, int margin) {
    if (!open_ || open_->matches.empty()) return;
    const std::size_t n = open_->matches.size();
    const std::size_t base = open_->current.value_or(0);
    // Adding n before subtracting keeps the unsigned value from wrapping below zero. With 3
    // matches, forward from 2 gives 0 (ToOldest) and back from 0 gives 2 (ToNewest). A single
    // match steps onto itself and reports no wrap.
    const std::size_t next = forward ? (base + 1) % n : (base + n - 1) % n;
    // Matches are in buffer order: the oldest first.
    open_->wrapped = forward && next < base    ? Wrap::ToOldest
                     : !forward && next > base ? Wrap::ToNewest
                                               : Wrap::None;
    open_->current = next;
    scroll_match_into_view(term, open_->matches[next].start.line, margin);
}

const std::vector<SearchMatch>& FindBar::matches() const {
    static const std::vector<SearchMatch> none;
    return open_ ? open_->matches : none;
}

std::optional<std::size_t> FindBar::current() const { return open_ ? open_->current : std::nullopt; }

std::string FindBar::count_label() const {
    if (!open_ || open_->query.empty()) return {};
    const std::size_t n = open_->matches.size();
    // Shown counting from 1, with 0 when no match is current: "0/0" without matches, "0/5" when
    // output removed the current one.
    const std::size_t shown = open_->current && n > 0 ? *open_->current + 1 : 0;
    return fmt::format("{}/{}{}", shown, n, n >= kMaxMatches ? "+" : "");
}

}  // namespace lorv_app::terminal::text
