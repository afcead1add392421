#pragma once
// A fresh shell in a pane whose window still shows the old shell's screen
// (the server died and took the shell with it): the window keeps what it
// shows, grid and scrollback, and puts the restored banner below it. The
// server starts the new pane with its own saved copy of the old screen,
// which may be up to a save interval old, and replays it first on the new
// link; that copy is dropped unless it holds more lines than the window.
// The reader thread holds the replay here until it can choose.

#include <optional>
#include <string>
#include <vector>

#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_app::terminal::link {

class KeptScreen {
public:
    explicit KeptScreen(std::string banner) : banner_(std::move(banner)) {}

    // A replayed segment: its size, then its bytes.
    void note_size(lorv_core::wire::protocol::WinSize size) { size_ = size; }
    void hold(std::vector<std::uint8_t> bytes);
    // The server's restored copy and its banner have been replayed whole:
    // what follows is the new shell's.
    bool past_restored() const { return restored_end_.has_value(); }

    struct Piece {
        std::optional<lorv_core::wire::protocol::WinSize> size;
        std::vector<std::uint8_t> bytes;
    };
    struct Choice {
        // The emulator is emptied first: the server's copy has more.
        bool reset = false;
        std::vector<Piece> feed;
    };
    // What the emulator is fed, given the lines of output it holds and its
    // width (the banner is wrapped to it).
    Choice choose(int kept_lines, int kept_columns) const;

    // The lines of output a screen holds: its history and its rows down to
    // the cursor.
    static int lines_held(int history, int cursor_line) { return history + cursor_line + 1; }

private:
    struct Held {
        lorv_core::wire::protocol::WinSize size;
        std::vector<std::uint8_t> bytes;
    };
    // Where the server's restored part ends: the piece and the offset just
    // past its banner; and where that banner's preamble starts.
    struct Mark {
        std::size_t piece = 0;
        std::size_t start = 0;
        std::size_t end = 0;
    };
    int server_lines(const Mark& mark) const;

    std::string banner_;
    lorv_core::wire::protocol::WinSize size_{80, 24, 0, 0};
    std::vector<Held> held_;
    std::optional<Mark> restored_end_;
};

}  // namespace lorv_app::terminal::link
