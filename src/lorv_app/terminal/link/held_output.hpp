#pragma once
// Output of a pane that is off screen, held back from the emulator: a tab
// pouring text nobody sees costs the window its reading, not its parsing.
//
// Only bytes whose whole effect is the screen's text may wait: printable
// text, CR, LF, BS, HT, and CSI sequences of SGR (the pen) and EL (erase in
// line). Anything else (a bell, a title, a query the program waits to have
// answered, a mode, a cursor motion, a C1 control) is an effect of its
// moment: the held bytes and it are parsed at once, so nothing the pane
// does beyond its text is late or lost. When the pane comes on screen the
// interface thread parses the held bytes itself, under the emulator's lock
// and before the frame that shows the pane is drawn (see take_settled);
// the reader parses what that leaves.
//
// Held text that would scroll past the end of the history before the
// held run ends can never be seen: once more lines follow a carriage
// return than the screen and the history hold twice over, everything
// before that return is dropped, its SGR sequences kept (the pen is the
// only state such bytes leave behind). The emulator then ends exactly as
// if it had parsed every byte, with less than a screen and a history of
// text to parse. That holds only while every line feed scrolls the whole
// screen: the run is started only with no scroll region, no selection and
// the view at the bottom.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace lorv_app::terminal::link {

// Follows a stream's escape state, byte by byte, far enough to tell the
// bytes that may wait from those that may not.
class PlainScan {
public:
    // The stream is between sequences (the parser said so, or the scan saw it).
    void at_rest() {
        state_ = State::Ground;
        utf8_ = 0;
        c2_ = false;
    }
    // The stream's state is not known: bytes were parsed past the scan.
    void lose_track() { state_ = State::Unknown; }
    // Scans `bytes`, counting their line feeds; true when every one of them
    // may wait. At the first that may not, the state is lost: the caller
    // parses the bytes and asks the parser where the stream stands.
    bool scan(std::span<const std::uint8_t> bytes, std::size_t& line_feeds);
    // The bytes scanned so far end between characters and sequences: a
    // parser at rest takes what follows afresh.
    bool settled() const { return state_ == State::Ground && utf8_ == 0; }

private:
    enum class State : std::uint8_t { Unknown,
                                      Ground,
                                      Escape,
                                      Csi };
    State state_ = State::Unknown;
    // Continuation bytes the current UTF-8 character still needs, and the
    // range the next one must lie in (narrower after some lead bytes, as
    // the parser takes them: no overlong forms, surrogates or values past
    // U+10FFFF).
    std::uint8_t utf8_ = 0;
    std::uint8_t lo_ = 0x80, hi_ = 0xbf;
    // The last byte was 0xC2: a C1 control may follow.
    bool c2_ = false;
};

class HeldOutput {
public:
    // Held bytes beyond this are parsed: a line that never ends is not
    // kept whole, and a pane coming on screen parses at most this much.
    static constexpr std::size_t kMaxHeld = 1u << 20;
    // A pen carried over dropped text longer than this is parsed instead.
    static constexpr std::size_t kMaxPen = 64u << 10;

    bool empty() const { return bytes_ == 0 && pen_.empty(); }
    bool holding() const { return holding_; }
    // Starts a run; `keep_lines`: the line feeds after a dropped part's end
    // that make sure it scrolled out of the history.
    void start(std::size_t keep_lines);
    // Adds bytes the scan let wait, with their line feeds and whether the
    // stream is settled after them; false when the run is full (the caller
    // parses it and them).
    bool add(std::span<const std::uint8_t> bytes, std::size_t line_feeds, bool settled = true);
    // Everything held, in stream order (the kept pen first), and the run ends.
    std::vector<std::uint8_t> take();
    // What a parser at rest may take now, for a parser other than the
    // reader's: everything up to the end of the last bytes added while the
    // stream was settled (the run ends when that is all). Since a run
    // starts with the reader's parser at rest, and that parser takes
    // nothing before the run's bytes, a fresh parser given these bytes
    // leaves the emulator where the reader's would, and the rest (a
    // character or a sequence cut by a read) is the reader's to parse.
    std::vector<std::uint8_t> take_settled();
    std::size_t size() const { return bytes_ + pen_.size(); }

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t line_feeds = 0;
        bool settled = true;
    };
    void drop_unseen();
    void keep_pen(std::span<const std::uint8_t> dropped);

    std::deque<Chunk> chunks_;
    std::vector<std::uint8_t> pen_;
    std::size_t bytes_ = 0;
    std::size_t line_feeds_ = 0;
    std::size_t keep_lines_ = 0;
    bool holding_ = false;
};

}  // namespace lorv_app::terminal::link
