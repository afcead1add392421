/*
 * Checks how a pane's output is split between the screen and a ZMODEM transfer. Output goes
 * through route_output, which returns the bytes to show until a start header appears; from there
 * on bytes go to the inbound buffer, which take_inbound empties. The header also sets a kind that
 * take_kind hands out once, while diversion lasts until end(). After that, swallow_trailer can
 * drop the closing characters of the finished transfer from the output that follows.
 */
#include "lorv_app/terminal/link/zmodem_pipe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lorv_app::terminal::link;
using Bytes = ZmodemPipe::Bytes;
using Kind = ZmodemKind;

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string s(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST(ZmodemPipe, InboundKeepsTheNewestFourMiB) {
    constexpr std::size_t MiB = 1 << 20;
    ZmodemPipe pipe;
    Bytes first(3 * MiB, 'a');
    first.back() = 'z';
    pipe.push_inbound(first);
    // The two pushes make 5 MiB, so the oldest 1 MiB is dropped and 2 MiB of the first push
    // remain, ending in its 'z' marker.
    pipe.push_inbound(Bytes(2 * MiB, 'b'));
    auto got = pipe.take_inbound();
    ASSERT_EQ(got.size(), 4 * MiB);
    EXPECT_EQ(got[2 * MiB - 1], 'z');  // the last 2 MiB of the first push, then the second
    EXPECT_EQ(got[2 * MiB], 'b');
    pipe.push_inbound(Bytes(MiB, 'c'));
    // A single push above the limit is kept whole: the waiting 'c' bytes go, and all 5 MiB of 'd'
    // stay.
    pipe.push_inbound(Bytes(5 * MiB, 'd'));
    got = pipe.take_inbound();
    EXPECT_EQ(got.size(), 5 * MiB);
    EXPECT_EQ(got.front(), 'd');
    pipe.push_inbound(b("x"));
    // Ending the transfer also discards inbound bytes nobody has taken yet.
    pipe.end();
    EXPECT_TRUE(pipe.take_inbound().empty());
}

TEST(ZmodemPipe, StartHeadersDivertTheOutput) {
    struct Case {
        std::vector<std::string> chunks;
        std::string shown;
        std::string diverted;
        Kind kind;
    };
    // The literal is split after \x18 because a hex escape takes in every hex digit that follows,
    // and 'B' is one.
    const std::string hex_rq = "**\x18"
                               "B00000000000000\r\n\x11";
    const std::string hex_ri = "**\x18"
                               "B0100000023be50\r\n\x11";
    // The length is given because the header holds a zero byte, at which a plain C string would
    // end after four of its six bytes.
    const std::string bin_ri = std::string("*\x18"
                                           "C\x01\x00\x04",
                                           6);
    // When a header is cut between reads, its first part has already been shown and cannot be
    // taken back. It therefore appears in both results: "text **\x18" is shown, and the diverted
    // bytes still start with "**\x18" so that the receiver gets a whole header.
    const std::vector<Case> cases = {
        {{"$ sz f\r\nrz\r" + hex_rq + "more"}, "$ sz f\r\nrz\r", hex_rq + "more", Kind::Receive},
        {{"text **\x18", "B0100000023be50\r\n\x11"}, "text **\x18", hex_ri, Kind::Send},
        {{"x" + bin_ri}, "x", bin_ri, Kind::Send},
        // Cut after its first byte, the rest in a read longer than what is held between reads.
        {{"a line of text *", bin_ri.substr(1) + "and the rest of a long read"},
         "a line of text *",
         bin_ri + "and the rest of a long read",
         Kind::Send},
        // Whole in a later read, near its start and far into it.
        {{"a line of text\r\n", "ab" + hex_rq}, "a line of text\r\nab", hex_rq, Kind::Receive},
        {{"a line of text\r\n", "a second line of text\r\n" + hex_ri}, "a line of text\r\na second line of text\r\n", hex_ri, Kind::Send},
        {{"no header at all"}, "no header at all", "", Kind::None},
        {{"**\x18"
          "B02"},
         "**\x18"
         "B02",
         "",
         Kind::None},  // ZSINIT does not start a transfer
    };
    for (const auto& c : cases) {
        ZmodemPipe pipe;
        std::string shown;
        for (const auto& chunk : c.chunks) shown += s(pipe.route_output(b(chunk)));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(pipe.active(), c.kind != Kind::None);
        EXPECT_EQ(s(pipe.take_inbound()), c.diverted);
        EXPECT_EQ(pipe.take_kind(), c.kind);
        // The kind is handed out once, but taking it does not end the transfer: the output below
        // is still diverted.
        EXPECT_EQ(pipe.take_kind(), Kind::None);
        // While active everything is diverted.
        if (c.kind != Kind::None) {
            EXPECT_TRUE(pipe.route_output(b("later")).empty());
            EXPECT_EQ(s(pipe.take_inbound()), "later");
        }
    }
}

TEST(ZmodemPipe, TrailerOfAFinishedTransferIsDropped) {
    ZmodemPipe pipe;
    pipe.route_output(b("**\x18"
                        "B00000000000000"));
    pipe.end();
    pipe.swallow_trailer();
    // A read holding only trailer characters leaves the swallowing on, so a trailer may span
    // reads. The first other byte, here '$', ends it, and a later "OO" is ordinary output again.
    EXPECT_TRUE(pipe.route_output(b("OO\r\n")).empty());
    EXPECT_TRUE(pipe.trailer());
    EXPECT_EQ(s(pipe.route_output(b("OO\r\n$ "))), "$ ");
    EXPECT_FALSE(pipe.trailer());
    EXPECT_EQ(s(pipe.route_output(b("OO"))), "OO");
    // At most 16 bytes are looked at.
    pipe.swallow_trailer();
    // Of the 20 characters, 16 are dropped and the last 4 shown, so output made only of such
    // characters cannot be swallowed without end.
    EXPECT_EQ(s(pipe.route_output(b(std::string(20, 'O')))), "OOOO");
}

}  // namespace
