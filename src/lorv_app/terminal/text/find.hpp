#pragma once
// Find in a pane: the matches of the find bar's query in the whole buffer
// (scrollback and screen), one of them current, kept in step with the
// pane's output. The pane view owns one FindBar and draws the bar and the
// highlights from it; every call that takes the terminal expects the
// emulator's lock held.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_vt/search.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::text {

using SearchMatch = lorv_vt::Match;

inline constexpr std::size_t kMaxMatches = 10000;
// The bar covers about this many pixels at the top of the pane.
inline constexpr float kFindBarHeight = 42.0f;

// Rows of the viewport under the bar: ceil(42 / cell height), 0 without a height.
int find_bar_margin(float cell_height);

// The query as a pattern that matches its text literally.
std::string escape_plain(std::string_view query);

struct ScanResult {
    std::vector<SearchMatch> matches;  // buffer order, at most kMaxMatches
    int history = 0;                   // scrollback rows at the scan
    bool invalid = false;              // the pattern did not compile
};
ScanResult scan_matches(const lorv_vt::Terminal& term, std::string_view query, bool match_case, bool regex);

// The last match that begins at or before the viewport's last cell, else 0.
std::optional<std::size_t> match_nearest_the_viewport(const lorv_vt::Terminal& term,
                                                      const std::vector<SearchMatch>& matches);

// Scrolls so that row `row` shows: on the bottom row when below the
// viewport, `margin` rows from the top when above it or under the bar.
void scroll_match_into_view(lorv_vt::Terminal& term, int row, int margin);

class FindBar {
public:
    struct Opened {
        bool newly = false;  // false: the bar was open already
        std::string query;   // the query field's text
    };

    bool is_open() const { return open_.has_value(); }
    // Opens the bar seeded with a one-line selection (kept) or the last
    // query, and scans; an open bar only asks for focus again.
    Opened open(lorv_vt::Terminal& term, int margin);
    // The query is kept for the next opening; the toggles stay.
    void close();

    // The query field's text changed.
    void set_query(lorv_vt::Terminal& term, std::string query, int margin);
    const std::string& query() const;
    void toggle_match_case(lorv_vt::Terminal& term, int margin);
    void toggle_regex(lorv_vt::Terminal& term, int margin);
    bool match_case() const { return match_case_; }
    bool regex() const { return regex_; }

    // Moves the current match (wrapping) and scrolls it into view:
    // forward to the next newer match, else to the next older one.
    void step(lorv_vt::Terminal& term, bool forward, int margin);
    // Whether the last step went round the end, and to which match; a new
    // search forgets it.
    enum class Wrap : std::uint8_t { None,
                                     ToNewest,
                                     ToOldest };
    Wrap wrapped() const { return open_ ? open_->wrapped : Wrap::None; }
    // Rescan after an edit: the selection is cleared and the nearest match
    // scrolled into view.
    void recompute(lorv_vt::Terminal& term, int margin);
    // Rescan after output: the current match stays when its text stayed in
    // place, counted from the oldest row; nothing scrolls.
    void refresh_after_output(const lorv_vt::Terminal& term);

    // The output hook: shifts the matches by the rows that went into the
    // scrollback. True when the caller must start the debounce task.
    bool note_output(const lorv_vt::Terminal& term);
    // The debounce task: begin, then after each 120 ms wait ask whether the
    // rescan is due (at the first quiet wait, at the latest the fourth);
    // when it is, the pending flag is cleared and the caller rescans with
    // refresh_after_output.
    struct Debounce {
        std::uint64_t seen = 0;
        int tries = 0;
    };
    Debounce debounce_begin() const { return {output_seq_, 0}; }
    bool debounce_due(Debounce& d);
    bool refresh_pending() const { return refresh_pending_; }

    const std::vector<SearchMatch>& matches() const;
    std::optional<std::size_t> current() const;
    bool invalid() const { return invalid_; }
    bool focused() const { return focused_; }
    void set_focused(bool focused) { focused_ = focused; }
    // "{current}/{count}", a "+" after a count at the cap; empty for an
    // empty query.
    std::string count_label() const;

private:
    struct Open {
        std::string query;
        std::optional<std::size_t> current;
        std::vector<SearchMatch> matches;
        int history_at_scan = 0;
        Wrap wrapped = Wrap::None;
    };
    void store(const ScanResult& scan);

    std::optional<Open> open_;
    std::string last_query_;
    bool match_case_ = false;
    bool regex_ = false;
    bool focused_ = false;
    bool invalid_ = false;
    bool refresh_pending_ = false;
    std::uint64_t output_seq_ = 0;
};

}  // namespace lorv_app::terminal::text
