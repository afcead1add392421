/*
 * Flattens a terminal's rows into text with byte offsets for the caret and the selection, and
 * serves it to accessibility clients. pane_accessible builds the pane's node and gives it a
 * PaneAccessText, whose getters all read through current(). That method reuses a recent snapshot
 * or rebuilds it with pane_text under the emulator's lock. The terminal is held weakly, so the
 * node does not keep it alive.
 */
#include "lorv_app/terminal/view/pane_access.hpp"

#include "lorv_app/hosts/path_display.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/terminal/view/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"

#include <cstdlib>

#include <algorithm>
#include <functional>
#include <vector>

namespace lorv_app::terminal::view {

namespace {

constexpr auto kFresh = std::chrono::milliseconds(50);

void trim_end(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

}  // namespace

PaneText pane_text(const lorv_vt::Terminal& term, int history_rows) {
    PaneText out;
    // History rows count down from -1 and the screen starts at 0: with 5000 rows of history and a
    // limit of 2000, `first` is -2000. A negative limit counts as none.
    const int first = -std::min(term.history_size(), std::max(0, history_rows));
    const int last = term.screen_lines() - 1;
    const int cols = term.columns();
    if (last < 0 || cols <= 0) return out;
    // The text of row `line` up to column `col` (excluded), the blanks the
    // cells' text leaves out at its end put back (a character a column).
    auto prefix = [&](int line, int col) {
        // Column 0 has nothing before it, and the range below would end at column -1.
        if (col <= 0) return std::string();
        col = std::min(col, cols);
        std::string s = term.bounds_to_string({line, 0}, {line, col - 1});
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        int shown = 0;
        // Continuation bytes of UTF-8 are skipped, so this counts characters, not bytes. A row
        // showing "$" with the cursor at column 2 is filled up to "$ ".
        for (char c : s) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (shown < col) s.append(static_cast<std::size_t>(col - shown), ' ');
        return s;
    };
    const lorv_vt::Point cursor = term.cursor();
    const auto range = term.selection_range();
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(last - first + 1));
    for (int line = first; line <= last; ++line) {
        std::string row = term.bounds_to_string({line, 0}, {line, cols - 1});
        trim_end(row);
        // The cursor's row keeps the blanks up to the cursor (a prompt's
        // trailing space): the caret stands inside the text.
        if (line == cursor.line) {
            std::string head = prefix(line, cursor.col);
            if (head.size() > row.size()) row = std::move(head);
        }
        rows.push_back(std::move(row));
    }
    // Empty rows at the end are dropped, but not the cursor's row or the selection's last one, as
    // their offsets need a row to point into. The first row stays in any case.
    int keep = last;
    while (keep > first && keep > cursor.line && (!range || keep > range->end.line) &&
           rows[static_cast<std::size_t>(keep - first)].empty())
        --keep;
    std::vector<int> starts;
    for (int line = first; line <= keep; ++line) {
        // The byte offset at which each row begins: rows "ab" and "cd" begin at 0 and 3, the
        // newline counted.
        starts.push_back(static_cast<int>(out.text.size()));
        out.text += rows[static_cast<std::size_t>(line - first)];
        if (line < keep) out.text += '\n';
    }
    auto offset = [&](lorv_vt::Point p) {
        const int line = std::clamp(p.line, first, keep);
        const int len = static_cast<int>(rows[static_cast<std::size_t>(line - first)].size());
        // A point above the first row maps to the start of the text. The cap at the row's length
        // covers a selection that runs over trimmed blanks.
        const int in_row = p.line < first ? 0 : std::min(len, static_cast<int>(prefix(line, p.col).size()));
        return starts[static_cast<std::size_t>(line - first)] + in_row;
    };
    if (cursor.line >= first && cursor.line <= keep) out.caret = offset(cursor);
    // The selection's last cell is included in it, hence the + 1: columns 0 to 2 of a first row
    // "abc" give 0 and 3.
    if (range) out.selection = std::pair(offset(range->start), offset({range->end.line, range->end.col + 1}));
    return out;
}

const PaneAccessText::Snapshot& PaneAccessText::current() const {
    const auto now = std::chrono::steady_clock::now();
    // The flag makes the first call build a snapshot whatever the clock reads.
    if (taken_once_ && now - taken_ < kFresh) return snapshot_;
    taken_once_ = true;
    taken_ = now;
    auto term = term_.lock();
    if (!term) {
        // With the terminal gone the text is empty, the caret -1 and the revision 0.
        snapshot_ = Snapshot{};
        return snapshot_;
    }
    PaneText t;
    {
        // The lock is held for the reading alone; the hashing below works on the copy.
        auto guard = term->lock();
        t = pane_text(*guard, kHistoryRows);
    }
    // The caret and selection are mixed in, so a moved cursor changes the value even when the text
    // stays. It is a hash, not a counter: compare it for equality, not order. It must be computed
    // before the text is moved out below.
    const std::uint64_t rev = std::hash<std::string>{}(t.text) ^
                              (static_cast<std::uint64_t>(t.caret + 1) * 0x9e3779b97f4a7c15ull) ^
                              (t.selection ? static_cast<std::uint64_t>(t.selection->first * 31 + t.selection->second) << 32 : 0);
    snapshot_ = Snapshot{std::move(t.text), t.caret, t.selection, rev};
    return snapshot_;
}

std::string PaneAccessText::text() const { return current().text; }
int PaneAccessText::caret() const { return current().caret; }
std::optional<std::pair<int, int>> PaneAccessText::selection() const { return current().selection; }
std::uint64_t PaneAccessText::revision() const { return current().revision; }

lorv::ui::Accessible pane_accessible(const TerminalView& view) {
    namespace i18n = lorv_app::i18n;
    namespace msg = lorv_app::i18n::msg;
    const std::optional<std::string_view> stated = view.stated_title();
    const std::string title = stated ? std::string(*stated) : std::string(i18n::t(msg::PaneAccessUntitled));
    std::string name = title;
    if (const auto cwd = view.cwd()) {
        const char* home = std::getenv("HOME");
        // Without HOME there is no home folder to shorten the path by.
        const std::string folder = hosts::abbreviate_home(cwd->string(), home ? std::optional<std::string_view>(home) : std::nullopt);
        // Without a known directory the name stays the title alone.
        name = i18n::fill_once(i18n::t(msg::PaneAccessName), {{"title", title}, {"folder", folder}});
    }
    return lorv::ui::Accessible(lorv::ui::AccessRole::Terminal, std::move(name))
        .state(lorv::ui::access_state::Multiline)
        .state(lorv::ui::access_state::ReadOnly)
        .with_text(std::make_shared<PaneAccessText>(view.terminal.term));
}

}  // namespace lorv_app::terminal::view
