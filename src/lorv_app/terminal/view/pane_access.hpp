#pragma once
// A pane as a screen reader reads it: its text is the last stretch of its
// history and its screen, one row a line, the caret at the cursor and the
// pane's selection as the text's selection. It is read from the emulator
// when a client asks (under the emulator's lock), at most once per 50 ms,
// so a client reading it piece by piece sees one state of it.
//
// Only what the screen shows is there: what a program reads with echo off
// never reaches the screen, so it is never told.

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_ui/accessibility.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace lorv_app::terminal::view {

class PaneAccessText final : public lorv::ui::AccessText {
public:
    // At most this many rows of history come before the screen's rows.
    static constexpr int kHistoryRows = 2000;

    explicit PaneAccessText(std::weak_ptr<link::SharedTerm::element_type> term) : term_(std::move(term)) {}

    std::string text() const override;
    int caret() const override;
    std::optional<std::pair<int, int>> selection() const override;
    std::uint64_t revision() const override;

private:
    struct Snapshot {
        std::string text;
        int caret = -1;
        std::optional<std::pair<int, int>> selection;
        std::uint64_t revision = 0;
    };
    const Snapshot& current() const;

    std::weak_ptr<link::SharedTerm::element_type> term_;
    mutable Snapshot snapshot_;
    mutable std::chrono::steady_clock::time_point taken_{};
    mutable bool taken_once_ = false;
};

// What the text of a terminal's rows reads: rows from `first` (negative:
// history) to the last screen row, trailing blanks and empty rows at the
// end dropped, but the cursor's row kept up to the cursor, which is given
// as a byte offset; and the selection's ends likewise.
struct PaneText {
    std::string text;
    int caret = -1;
    std::optional<std::pair<int, int>> selection;
};
PaneText pane_text(const lorv_vt::Terminal& term, int history_rows);

class TerminalView;
// The pane's node: a terminal named by its tab's title and its folder.
lorv::ui::Accessible pane_accessible(const TerminalView& view);

}  // namespace lorv_app::terminal::view
