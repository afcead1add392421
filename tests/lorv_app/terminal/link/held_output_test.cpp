// A pane off screen: its plain text waits unparsed, what it does beyond its
// text (a bell, a title, an answer to a query) happens at once, and once it
// is on screen again its screen, history, cursor and modes are those of an
// emulator that parsed every byte.

#include "lorv_app/terminal/link/held_output.hpp"

#include <fmt/format.h>

#include "lorv_vt/modes.hpp"
#include "lorv_vt/processor.hpp"
#include "peer.hpp"

// A namespace of its own: the folder's tests share one unity unit.
namespace held_output_cases {

using namespace pane_testing;
namespace ev = lorv_vt::event;

std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every line the emulator keeps, cell by cell, then the cursor and modes;
// the first difference between two of them, or nothing.
std::string state_of(const lorv_vt::Terminal& t) {
    std::string out = fmt::format("cursor {},{} pending {} mode {:x} history {} lines {}\n", t.cursor().line,
                                  t.cursor().col, t.wrap_pending(), t.mode(), t.history_size(), t.screen_lines());
    for (int l = -t.history_size(); l < t.screen_lines(); ++l) {
        const auto line = t.grid().line(l);
        out += fmt::format("{:6} {}:", l, line.wrapped());
        for (int c = 0; c < t.columns(); ++c) {
            const auto cell = line.cell(c);
            out += fmt::format(" {:x}.{:x}.{:x}", cell.word, cell.fg, cell.bg);
        }
        out += '\n';
    }
    return out;
}

std::string first_difference(const std::string& a, const std::string& b) {
    if (a == b) return {};
    std::size_t at = 0, line_start = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        if (a[at] == '\n') line_start = at + 1;
        ++at;
    }
    auto line = [&](const std::string& s) { return s.substr(line_start, std::min<std::size_t>(s.find('\n', line_start) - line_start, 240)); };
    return fmt::format("first differing line:\n  got  {}\n  want {}", line(a), line(b));
}

struct Reference {
    lorv_vt::Terminal term;
    lorv_vt::Processor parser;
    explicit Reference(const lorv_vt::Terminal& like)
        : term(like.screen_lines(), like.columns(), like.config(), nullptr) {}
    void feed(std::string_view s) { parser.advance(term, s); }
};

// The pane's text in this many outputs of at most 64 KiB, as the server cuts a flood.
void send_in_pieces(Peer& p, const std::string& s) {
    constexpr std::size_t kPiece = 65536;
    for (std::size_t at = 0; at < s.size(); at += kPiece) p.send({DaemonMsg::Output{bytes(s.substr(at, kPiece))}});
}

struct Case {
    std::string name;
    std::string before;  // parsed on screen
    std::string hidden;  // poured while off screen
    // Whether the hidden bytes may wait unparsed.
    bool waits = true;
};

TEST(HeldOutput, AHiddenPaneIsShownExactlyAsIfEveryByteHadBeenParsed) {
    const std::string many_lines = [] {
        std::string s;
        for (int i = 0; i < 40000; ++i) s += fmt::format("line {}\r\n", i);
        return s;
    }();
    const std::vector<Case> cases = {
        {"yes", "$ yes\r\n", repeat("y\r\n", 200000)},
        {"numbered lines ending mid-line", "", many_lines + "$ "},
        {"a pen set before the flood and never reset", "\x1b[1;35m", many_lines + "last"},
        {"colours and erases in every line", "",
         repeat("\x1b[31mred\x1b[0m \x1b[1;38;5;202morange\x1b[K\x1b[m plain\r\n", 30000) + "\x1b[44mblue"},
        {"long lines that wrap", "", repeat(std::string(190, 'w') + "\r\n", 5000)},
        {"wide characters", "", repeat("漢字かな交じり文 wide\r\n", 30000)},
        {"tabs, backspaces and returns within lines", "",
         repeat("a\tb\tc\bX\rZ\r\n", 40000) + "tail\tend\b\b"},
        {"on the alternate screen", "\x1b[?1049h\x1b[?25l", repeat("alt\r\n", 50000)},
        {"lines fed without returns", "", repeat("x\n", 30000)},
        // A scroll region keeps rows out of the scrolling: parsed as it comes.
        {"inside a scroll region", "\x1b[5;20r\x1b[10;1H", many_lines, false},
        {"a bell and a title in the flood", "", many_lines + "\a\x1b]2;the title\a" + many_lines, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer p;
        send_in_pieces(p, "shown first\r\n" + c.before);
        // Each output is handled once a frame sent after it has been.
        p.send({DaemonMsg::Cwd{"/before"}});
        ASSERT_TRUE(eventually([&] { return p.rt->cwd() == std::filesystem::path("/before"); }));
        const std::string shown_before = state_of(*p.rt->term->lock());
        p.rt->set_on_screen(false);
        send_in_pieces(p, c.hidden);
        // A record that is not the screen's waits for no held text.
        p.send({DaemonMsg::Cwd{"/after"}});
        ASSERT_TRUE(eventually([&] { return p.rt->cwd() == std::filesystem::path("/after"); }));
        Reference want(*p.rt->term->lock());
        want.feed("shown first\r\n" + c.before + c.hidden);
        if (c.waits) {
            // Nothing of the flood parsed: the emulator is as it was.
            EXPECT_EQ(first_difference(state_of(*p.rt->term->lock()), shown_before), "");
        }
        // Exact as soon as the pane is marked on screen: the frame that
        // shows it is built after that, from this state.
        p.rt->set_on_screen(true);
        EXPECT_EQ(first_difference(state_of(*p.rt->term->lock()), state_of(want.term)), "");
    }
}

TEST(HeldOutput, ACharacterCutByAReadIsLeftToTheReaderWhenThePaneIsShown) {
    Peer p;
    p.rt->set_on_screen(false);
    const std::string wide = "漢";
    p.send({DaemonMsg::Output{bytes(repeat("text\r\n", 20000) + "last ")}});
    p.send({DaemonMsg::Cwd{"/a"}});
    ASSERT_TRUE(eventually([&] { return p.rt->cwd() == std::filesystem::path("/a"); }));
    // Held on its own: the stream ends inside a character.
    p.send({DaemonMsg::Output{bytes(wide.substr(0, 1))}});
    p.send({DaemonMsg::Cwd{"/b"}});
    ASSERT_TRUE(eventually([&] { return p.rt->cwd() == std::filesystem::path("/b"); }));
    p.rt->set_on_screen(true);
    // What came before the cut is on screen at once ...
    EXPECT_NE(screen(*p.rt).find("last"), std::string::npos);
    // ... and the character is whole once its end comes.
    p.send({DaemonMsg::Output{bytes(wide.substr(1) + " end")}});
    EXPECT_TRUE(shows(*p.rt, "last 漢 end"));
}

TEST(HeldOutput, WhatAHiddenProgramAsksForIsAnsweredAtOnce) {
    Peer p;
    p.rt->set_on_screen(false);
    // A bell, a title and a device-attributes query after a flood of text:
    // the text before them is parsed first, and they happen while the pane
    // is still off screen.
    send_in_pieces(p, repeat("text\r\n", 50000) + "\a");
    EXPECT_TRUE(p.wait_event<ev::Bell>());
    send_in_pieces(p, repeat("more\r\n", 50000) + "\x1b]2;hidden title\a");
    auto title = p.wait_event<ev::Title>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "hidden title");
    send_in_pieces(p, repeat("again\r\n", 50000) + "\x1b[c");
    auto answer = p.next_input();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->substr(0, 3), "\x1b[?");
    // Every line before the query is on the screen it answered from.
    EXPECT_NE(screen(*p.rt).find("again"), std::string::npos);
}

TEST(HeldOutput, TextHeldAcrossAShowAndAHideIsParsedOnceInOrder) {
    Peer p;
    p.rt->set_on_screen(false);
    p.send({DaemonMsg::Output{bytes("one ")}});
    p.send({DaemonMsg::Output{bytes("two ")}});
    p.send({DaemonMsg::Cwd{"/a"}});
    ASSERT_TRUE(eventually([&] { return p.rt->cwd() == std::filesystem::path("/a"); }));
    p.rt->set_on_screen(true);
    ASSERT_TRUE(shows(*p.rt, "one two"));
    p.rt->set_on_screen(false);
    p.send({DaemonMsg::Output{bytes("three")}});
    // A size change parses what waited before it, in stream order.
    p.send({DaemonMsg::Size{protocol::WinSize{40, 10, 0, 0}}});
    ASSERT_TRUE(shows(*p.rt, "one two three"));
    EXPECT_EQ(screen(*p.rt).find("one two three"), screen(*p.rt).rfind("one"));
}

TEST(HeldOutput, TextHeldWhenTheLinkEndsIsShown) {
    Peer p;
    p.rt->set_on_screen(false);
    p.send({DaemonMsg::Output{bytes("last words")}});
    p.server = {};
    EXPECT_TRUE(shows(*p.rt, "last words"));
}

// The scan alone: which bytes may wait, across output split anywhere.
TEST(HeldOutput, TheScanLetsOnlyTextPenAndLineErasesWait) {
    struct ScanCase {
        std::vector<std::string> pieces;
        bool waits;
        std::size_t line_feeds;
    };
    const std::vector<ScanCase> cases = {
        {{"plain text\r\n", "more\n"}, true, 2},
        {{"\x1b[1;31mred\x1b[0m\x1b[K"}, true, 0},
        {{"\x1b[38:2::1:2:3m", "split \x1b[", "32m here"}, true, 0},
        {{"漢字", "\xe6", "\xbc\xa2"}, true, 0},  // a character split between outputs
        {{"bell\a"}, false, 0},
        {{"\x1b]0;title\a"}, false, 0},
        {{"\x1b[6n"}, false, 0},
        {{"\x1b[2J"}, false, 0},
        {{"\x1b[?25l"}, false, 0},
        {{"\x1b(0"}, false, 0},
        {{"\xc2\x9b"
          "31m"},
         false,
         0},                             // CSI as a C1 control
        {{"\xed\xa0\x80"}, false, 0},    // a surrogate: not a character
        {{"\x0e"}, false, 0},            // shift out
        {{"\x1b[3", "\r1m"}, false, 0},  // a return inside a sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        pt::PlainScan scan;
        scan.at_rest();
        bool all = true;
        std::size_t line_feeds = 0;
        for (const auto& piece : c.pieces)
            all = scan.scan(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()), line_feeds) && all;
        EXPECT_EQ(all, c.waits);
        if (c.waits) {
            EXPECT_EQ(line_feeds, c.line_feeds);
        }
    }
    // A stream whose state is not known waits for the parser's word.
    pt::PlainScan unknown;
    std::size_t lf = 0;
    EXPECT_FALSE(unknown.scan(std::span(reinterpret_cast<const std::uint8_t*>("text"), 4), lf));
}

TEST(HeldOutput, AFloodKeepsLittleMoreThanTheScreenAndTheHistory) {
    pt::HeldOutput held;
    held.start(100);
    const std::string line = "0123456789\r\n";
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(held.add(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), 1));
    EXPECT_LE(held.size(), 2 * 102 * line.size());
    // Without returns nothing may be dropped: a run grows to its limit and is parsed.
    pt::HeldOutput raw;
    raw.start(100);
    const std::string feed(4096, '\n');
    bool room = true;
    for (int i = 0; i < 1000 && room; ++i)
        room = raw.add(std::span(reinterpret_cast<const std::uint8_t*>(feed.data()), feed.size()), feed.size());
    EXPECT_FALSE(room);
}

}  // namespace held_output_cases
