/*
 * Checks the checksums, byte escaping and header framing of a ZMODEM-style protocol, and the
 * limits of its output buffers. Headers are encoded to bytes and read back by a reader that keeps
 * its state between calls, so input may arrive in pieces. A read has three outcomes: an error, no
 * header yet, or a header, which is why the tests check both the result and the optional inside
 * it.
 */
#include "tarnwire/frame.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tarnwire/crc.hpp"
#include "wire_testing.hpp"

namespace {

using namespace tarnwire;
using namespace tarnwire_testing;

TEST(Crc, KnownCheckValues) {
    auto digits = bytes("123456789");
    EXPECT_EQ(crc::crc16(digits), 0x31c3);
    EXPECT_EQ(crc::crc32(digits), 0xcbf43926u);
    EXPECT_EQ(crc::crc32({}), 0u);
}

TEST(Frame, HexRinitIsWrittenDigitByDigit) {
    Header h{ZHEX, Frame::ZRINIT, {0x00, 0x04, 0x00, 0x63}};
    // The checksum covers the type byte, 1 for ZRINIT, and the four data bytes, not their hex
    // digits.
    auto c = crc::crc16(std::vector<std::uint8_t>{1, 0x00, 0x04, 0x00, 0x63});
    auto expected = fmt::format("**\x18"
                                "B0100040063{:04x}\r\n\x11",
                                c);
    EXPECT_EQ(text(wire(h)), expected);
}

TEST(Frame, HexAckAndFinEndWithoutXon) {
    for (Frame f : {Frame::ZACK, Frame::ZFIN}) {
        auto w = text(hex_header(f));
        EXPECT_EQ(w.substr(w.size() - 2), "\r\n");
    }
    EXPECT_EQ(text(hex_header(Frame::ZRPOS)).back(), '\x11');
}

TEST(Frame, EscapesEveryControlByteAndNothingElse) {
    struct Case {
        std::uint8_t in;
        Escaped out;
    };
    const Case cases[] = {{0x11, {true, 0x51}}, {0x13, {true, 0x53}}, {0x18, {true, 0x58}}, {0x7f, {true, 'l'}}, {0x8d, {true, 0xcd}}, {0xff, {true, 'm'}}, {'A', {false, 'A'}}, {0xa0, {false, 0xa0}}};
    for (auto c : cases) {
        auto e = escape(c.in);
        EXPECT_EQ(e.escaped, c.out.escaped) << int(c.in);
        EXPECT_EQ(e.value, c.out.value) << int(c.in);
        if (e.escaped) {
            EXPECT_EQ(unescape(e.value), c.in);
        }
    }
    int escaped = 0;
    for (int b = 0; b < 256; ++b) escaped += escape(static_cast<std::uint8_t>(b)).escaped;
    // The bytes 0x00 to 0x1f and 0x80 to 0x9f make 64; 0x7f and 0xff, which have escape letters of
    // their own, bring it to 66.
    EXPECT_EQ(escaped, 66);
}

TEST(Frame, EveryEncodingRoundTrips) {
    for (auto enc : {ZBIN, ZHEX, ZBIN32})
        for (std::uint8_t t = 0; t <= kLastFrame; ++t) {
            // The first three data bytes need escaping, and the last one varies with the frame
            // type.
            Header h{enc, static_cast<Frame>(t), {0x18, 0xff, 0x11, static_cast<std::uint8_t>(t * 13)}};
            auto got = headers_in(wire(h));
            ASSERT_EQ(got.size(), 1u) << int(enc) << " " << int(t);
            EXPECT_EQ(got[0], h);
        }
}

TEST(Frame, ZdleSplitAcrossCallsDecodesAsOne) {
    // Each byte of this offset needs an escape, so some of the cuts fall between ZDLE and the byte
    // it escapes.
    Header h = Header::with_offset(ZBIN32, Frame::ZDATA, 0x11181311);
    auto w = wire(h);
    for (std::size_t cut = 1; cut < w.size(); ++cut) {
        HeaderReader r;
        Input a{std::span(w).first(cut)};
        auto first = r.read(a);
        ASSERT_TRUE(first && !*first) << cut;
        // The reader has to take in the whole first piece, since the second call gets just the
        // rest.
        EXPECT_EQ(a.pos, cut);
        Input b{std::span(w).subspan(cut)};
        auto second = r.read(b);
        ASSERT_TRUE(second && *second) << cut;
        EXPECT_EQ(**second, h);
    }
}

TEST(Frame, BadHeadersAreErrorsAndScanningGoesOn) {
    auto good = hex_header(Frame::ZRPOS, 77);
    auto flipped = wire(Header::with_offset(ZBIN32, Frame::ZACK, 5));
    flipped[4] ^= 0x01;  // inside the frame's data, before the CRC
    Bytes frame20 = wire(Header::with_offset(ZBIN, Frame::ZACK, 0));
    {
        // Rewrite the type byte and its CRC-16 by hand.
        std::vector<std::uint8_t> body{20, 0, 0, 0, 0};
        auto c = crc::crc16(body);
        // The checksum fits the body, so the unknown type 20 is what the reader has to reject.
        frame20 = {ZPAD, ZDLE, ZBIN, 20, 0, 0, 0, 0, static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
    }
    struct Case {
        Bytes in;
        Error error;
    };
    const std::vector<Case> cases = {
        {bytes("**\x18"
               "B01000g00000000\r\n"),
         ErrorKind::MalformedHeader},
        {flipped, ErrorKind::UnexpectedCrc32},
        {frame20, Error(ErrorKind::MalformedFrame, 20)},
        {bytes("*\x18Z"), Error(ErrorKind::MalformedEncoding, 'Z')},
    };
    for (const auto& c : cases) {
        Bytes s = c.in;
        // A good header follows each bad one, and the same reader must find it on the next call
        // after the error.
        s.insert(s.end(), good.begin(), good.end());
        HeaderReader r;
        Input in{s};
        auto first = r.read(in);
        ASSERT_FALSE(first) << text(c.in);
        EXPECT_EQ(first.error(), c.error) << first.error().debug();
        auto next = r.read(in);
        ASSERT_TRUE(next && *next);
        EXPECT_EQ((*next)->offset(), 77u);
    }
    EXPECT_EQ(Error(ErrorKind::MalformedFrame, 20).debug(), "MalformedFrame(20)");
}

TEST(Frame, GarbageAndLonePadsAreSkipped) {
    Bytes s = bytes("rz waiting\r\n*x**y\x18");
    s.push_back('*');
    s.push_back('Q');
    auto h = hex_header(Frame::ZRINIT);
    s.insert(s.end(), h.begin(), h.end());
    auto got = headers_in(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].frame, Frame::ZRINIT);
}

TEST(Frame, FiveCansReadAsCancel) {
    Bytes four(4, CAN);
    HeaderReader r;
    Input in{four};
    auto none = r.read(in);
    ASSERT_TRUE(none && !*none);
    Bytes fifth{CAN, '\b', '\b'};
    Input more{fifth};
    auto got = r.read(more);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->frame, Frame::ZCAN);
    // The count of four carries over from the first call. The fifth CAN completes the cancel, and
    // the backspaces after it stay unread.
    EXPECT_EQ(more.pos, 1u);
}

TEST(Frame, FullyEscapedSubpacketFitsAfterAHeader) {
    BufferWriter w;
    ASSERT_EQ(Header::with_offset(ZBIN32, Frame::ZDATA, 0xffffffffu).write(w), WriteStatus::Complete);
    std::size_t header = w.size();
    Bytes data(1024, 0x18);
    ASSERT_EQ(write_subpacket(w, ZCRCW, data), WriteStatus::Complete);
    // Each of the 1024 data bytes doubles to 2048; two bytes end the subpacket and four hold the
    // CRC. It is a lower bound because CRC bytes may need escaping too.
    EXPECT_GE(w.size() - header, 2048u + 2 + 4);
    EXPECT_LE(w.size(), BufferWriter::kCapacity);
}

TEST(Frame, WritesStopAtTheFirstByteThatDoesNotFit) {
    BufferWriter w;
    // Leaves room for one byte, too little for an escaped pair.
    Bytes fill(BufferWriter::kCapacity - 1, 'a');
    ASSERT_EQ(w.write(fill), WriteStatus::Complete);
    Bytes two{0x18, 'b'};
    EXPECT_EQ(w.write_escaped(two), WriteStatus::OutOfRoom);  // the escaped pair does not split
    EXPECT_EQ(w.size(), BufferWriter::kCapacity - 1);
    EXPECT_EQ(w.write(two), WriteStatus::OutOfRoom);
    // The plain write does take the first byte before it runs out of room.
    EXPECT_EQ(w.size(), BufferWriter::kCapacity);
    Buffer b;
    Bytes big(1024, 'x');
    // Fills the buffer exactly, so a single further byte must fail.
    EXPECT_TRUE(b.append(big));
    EXPECT_EQ(b.append(bytes("y")).error(), Error(ErrorKind::OutOfMemory));
}

}  // namespace
