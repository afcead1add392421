/*
 * Feeds byte strings to StateMachine through a Performer that writes each callback down as text,
 * then compares that text with what is expected. run() hands over the bytes in one span or one at
 * a time, and the table demands the same text from both, so a sequence cut by a read boundary must
 * act like an uncut one. Later tests widen this to every two-part cut of one string and to seeded
 * random streams. The last two check that oversized input is dropped and that text after it still
 * prints.
 */
#include "lorv_vt/parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using lorv_vt::Params;
using lorv_vt::StateMachine;

// Records every action as text, so a case is one expected string.
struct Log final : lorv_vt::Performer {
    std::string out;
    // Index of the closing parenthesis: 4 after "P(ab)". Any other action appends text, so this
    // stops being the last index and the next run opens a new P(.
    size_t print_end = std::string::npos;  // where the last ASCII run's text ends
    // Consecutive runs are merged, so split input reads the same.
    void print_ascii(const char* s, size_t n) override {
        // The empty test matters: size() - 1 on an empty string wraps to npos, which equals the
        // starting print_end, and insert at npos would throw.
        if (!out.empty() && print_end == out.size() - 1) {
            // Goes in before the parenthesis, so "P(he)" and then "llo" becomes "P(hello)".
            out.insert(out.size() - 1, s, n);
        } else {
            out += "P(" + std::string(s, n) + ")";
        }
        print_end = out.size() - 1;
    }
    void print(char32_t c) override { out += "U(" + std::to_string(uint32_t(c)) + ")"; }
    void execute(uint8_t b) override { out += "X(" + std::to_string(b) + ")"; }
    void esc_dispatch(std::string_view i, uint8_t f) override { out += "E(" + std::string(i) + char(f) + ")"; }
    // Intermediates and private markers are written before the parameters, wherever they stood in
    // the input: "?2026$p" reads "C(?$2026p)". Groups are joined by ";" and the values inside a
    // group by ":".
    void csi_dispatch(const Params& p, std::string_view i, uint8_t f) override {
        out += "C(" + std::string(i);
        for (int g = 0; g < p.groups(); ++g) {
            out += g ? ";" : "";
            auto vals = p.group(g);
            for (size_t k = 0; k < vals.size(); ++k) out += (k ? ":" : "") + std::to_string(vals[k]);
        }
        out += std::string(1, char(f)) + ")";
    }
    void osc_dispatch(std::string_view d, bool bel) override { out += "O(" + std::string(d) + (bel ? ",bel)" : ",st)"); }
};

// Each call starts with a new parser and log, so no state passes from one case to another. A
// sequence still unfinished at the end of the bytes adds nothing.
std::string run(std::string_view bytes, bool split = false) {
    Log log;
    StateMachine sm;
    auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (split) {
        // One-byte spans force everything about a sequence in progress to survive in sm between
        // calls.
        for (size_t i = 0; i < bytes.size(); ++i) sm.advance(log, std::span(p + i, 1));
    } else {
        sm.advance(log, std::span(p, bytes.size()));
    }
    return log.out;
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The strings are built from literals, so a NUL byte would cut them short.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

class ParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(ParserTable, SameActionsWholeOrByteByByte) {
    const Case& c = GetParam();
    EXPECT_EQ(run(c.input), c.expected);
    EXPECT_EQ(run(c.input, true), c.expected);
}

// An omitted parameter reads as 0, so "[;5H" gives 0;5, yet "[m" has no parameters at all. The ESC
// that ends an OSC starts a new escape, which is why ST also shows as E(\). A truncated but valid
// UTF-8 prefix gives one U+FFFD, while the bytes c0 af give two. Some literals are split because a
// hex escape swallows every hex digit that follows: "\x18A" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserTable,
    ::testing::Values(
        Case{"ascii", "hello", "P(hello)"},
        Case{"controls", "a\r\nb\x07", "P(a)X(13)X(10)P(b)X(7)"},
        Case{"csi_params", "\x1b[1;22H", "C(1;22H)"},
        Case{"csi_empty_params", "\x1b[;5H", "C(0;5H)"},
        Case{"csi_private", "\x1b[?1049h", "C(?1049h)"},
        Case{"csi_subparams", "\x1b[38:2::10:20:30m", "C(38:2:0:10:20:30m)"},
        Case{"csi_intermediate", "\x1b[2 q", "C( 2q)"},
        Case{"csi_clamped", "\x1b[99999999A", "C(65535A)"},
        Case{"csi_c0_inside", "\x1b[1\n2H", "X(10)C(12H)"},
        Case{"csi_can_aborts", "\x1b[12\x18"
                               "A",
             "X(24)P(A)"},
        Case{"csi_esc_restarts", "\x1b[12\x1b[3m", "C(3m)"},
        Case{"csi_bad_private_after_param", "\x1b[1?2hX", "P(X)"},
        Case{"esc", "\x1b"
                    "7\x1b(0",
             "E(7)E((0)"},
        Case{"osc_bel", "\x1b]0;title\x07", "O(0;title,bel)"},
        Case{"osc_st", "\x1b]8;;http://x\x1b\\", "O(8;;http://x,st)E(\\)"},
        Case{"dcs_skipped", "\x1bP1$qm\x1b\\ok", "E(\\)P(ok)"},
        Case{"apc_skipped", "\x1b_Gf=1;AAAA\x1b\\z", "E(\\)P(z)"},
        Case{"utf8", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "U(233)U(20013)U(128512)"},
        Case{"utf8_invalid_lead", "a\xffz", "P(a)U(65533)P(z)"},
        Case{"utf8_truncated_then_ascii", "\xe4\xb8z", "U(65533)P(z)"},
        Case{"utf8_overlong", "\xc0\xaf", "U(65533)U(65533)"},
        Case{"utf8_surrogate", "\xed\xa0\x80", "U(65533)U(65533)U(65533)"},
        Case{"utf8_cut_by_control", "\xe4\n", "U(65533)X(10)"},
        Case{"utf8_cjk_run", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", "U(20013)U(25991)U(23383)"},
        Case{"utf8_two_byte_smallest", "\xc2\x80\xdf\xbf", "U(128)U(2047)"},
        Case{"utf8_bad_third_byte", "\xe1\x80"
                                    "A",
             "U(65533)P(A)"},
        Case{"utf8_e0_lead", "\xe0\xa0\x80\xe0\x80\x80", "U(2048)U(65533)U(65533)U(65533)"},
        Case{"utf8_ef_lead", "\xef\xbf\xbd\xef\xbc\x81", "U(65533)U(65281)"},
        Case{"del_ignored", "a\x7f"
                            "b",
             "P(ab)"},
        Case{"ascii_long_runs_end_at_any_other_byte", "abcdefghij\x7fklmnopqrstu\x01vwxyzABCDEFGH\xc3\xa9IJKLMNOPQRS~ \x1b[m",
             "P(abcdefghijklmnopqrstu)X(1)P(vwxyzABCDEFGH)U(233)P(IJKLMNOPQRS~ )C(m)"},
        Case{"sgr_words", "\x1b[38;2;1;2;3;48;5;200mab\x1b[1m\x1b[0m c",
             "C(38;2;1;2;3;48;5;200m)P(ab)C(1m)C(0m)P( c)"},
        Case{"csi_trailing_semicolon", "\x1b[1;m", "C(1;0m)"},
        Case{"csi_no_params", "\x1b[m\x1b[H", "C(m)C(H)"},
        Case{"csi_private_intermediate", "\x1b[?2026$p", "C(?$2026p)"},
        Case{"csi_two_markers_ignored", "\x1b[??1hX", "P(X)"},
        Case{"csi_param_after_intermediate_ignored", "\x1b[ 1qX", "P(X)"},
        Case{"csi_too_many_intermediates", "\x1b[1 !\"#$qX", "P(X)"},
        Case{"csi_high_byte_inside", "\x1b[1\xc3m", "C(1m)"},
        Case{"csi_after_cut_utf8", "\xe4\x1b[2m", "U(65533)C(2m)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence read whole in one loop when the buffer holds all of it, and
// through the table when a read ends inside it: every cut gives the same.
TEST(Parser, SameActionsWhereverAReadEnds) {
    const std::string s =
        "a\x1b[38;2;10;20;30;48;5;7;1m wd \x1b[0m\x1b[?1049h\x1b[2 q\x1b[1\n2H\x1b[38:2::1:2:3m\x1b[3;4Hz";
    // Pinned to a literal first, so the cuts below are compared with a known result and not merely
    // with each other.
    const std::string whole = run(s);
    EXPECT_EQ(whole, "P(a)C(38;2;10;20;30;48;5;7;1m)P( wd )C(0m)C(?1049h)C( 2q)X(10)C(12H)C(38:2:0:1:2:3m)C(3;4H)P(z)");
    // Runs from 1 to size - 1, so neither part is empty.
    for (size_t cut = 1; cut < s.size(); ++cut) {
        Log log;
        StateMachine sm;
        auto* p = reinterpret_cast<const uint8_t*>(s.data());
        sm.advance(log, std::span(p, cut));
        sm.advance(log, std::span(p + cut, s.size() - cut));
        EXPECT_EQ(log.out, whole) << "cut at " << cut;
    }
}

// Streams made of the bytes that matter to control sequences, in every
// order a seeded generator gives: read whole, they leave what the table
// leaves byte by byte.
TEST(Parser, MixedSequencesReadWholeAsByteByByte) {
    // Repeated bytes are drawn more often: ESC and "[" three times, ";" and ":" twice. Without
    // that weight few streams would form a control sequence. The last three bytes add a whole
    // two-byte character and a lone lead byte.
    static constexpr std::string_view kBytes = "\x1b\x1b\x1b[[[]?>;;::0123456789 !$mhqHA\n\x18\x07\\\xc3\xa9\xe4";
    // A fixed seed makes a failing stream come back on the next run.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so only the upper 16 are
        // used.
        return seed >> 16;
    };
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        const std::size_t len = 1 + next() % 48;
        for (std::size_t k = 0; k < len; ++k) s += kBytes[next() % kBytes.size()];
        // No expected text exists for a random stream; only agreement between the two ways of
        // reading is checked.
        EXPECT_EQ(run(s), run(s, true)) << ::testing::PrintToString(s);
    }
}

// The final "m" must still be consumed as the end of the dropped sequence, or it would print
// before the X.
TEST(Parser, TooManyParamsDropsTheSequence) {
    std::string s = "\x1b[";
    for (int i = 0; i < 40; ++i) s += "1;";
    s += "mX";
    EXPECT_EQ(run(s), "P(X)");
}

TEST(Parser, OscLongerThanTheCapIsDropped) {
    // The payload is over the cap by at least ten bytes. Neither it nor the BEL that ends it may
    // appear in the log.
    std::string s = "\x1b]0;" + std::string(StateMachine::kMaxString + 10, 'a') + "\x07" + "ok";
    EXPECT_EQ(run(s), "P(ok)");
}

}  // namespace
