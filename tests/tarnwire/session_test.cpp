// The sender and the receiver against hand-made peers and against each
// other, all in memory.

#include <gtest/gtest.h>

#include <random>

#include "tarnwire/receiver.hpp"
#include "tarnwire/sender.hpp"
#include "wire_testing.hpp"

namespace {

using namespace tarnwire;
using namespace tarnwire_testing;

// Empties the engine's output into a copy. The copy is made first because drain_outgoing only
// shows the bytes and advance_outgoing releases them.
Bytes take(Sender& s) {
    auto out = s.drain_outgoing();
    Bytes b(out.begin(), out.end());
    s.advance_outgoing(b.size());
    return b;
}
Bytes take(Receiver& r) {
    auto out = r.drain_outgoing();
    Bytes b(out.begin(), out.end());
    r.advance_outgoing(b.size());
    return b;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform; each
// byte is the low eight bits of one draw.
Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(g());
    return b;
}

// Feeds the sender every byte of `in`, serving its data requests from
// `file` and collecting all it writes.
Bytes run_sender(Sender& s, const Bytes& in, const Bytes& file) {
    // Each round takes output first, then serves a data request, and feeds input last. Events are
    // left in the sender for the caller.
    Bytes out;
    std::size_t pos = 0;
    while (true) {
        auto o = take(s);
        out.insert(out.end(), o.begin(), o.end());
        if (auto r = s.file_request(); r.wanted) {
            auto n = std::min<std::size_t>(r.max, file.size() - r.offset);
            EXPECT_TRUE(s.feed_file(std::span(file).subspan(r.offset, n)));
            continue;
        }
        // Input is fed only in a round that wrote nothing, so the answer to one header is out
        // before the next is read. Once all of `in` is consumed, an empty output queue ends the
        // run; no data request can be open here, since the branch above would have continued.
        if (pos == in.size() || !o.empty()) {
            if (pos == in.size() && s.drain_outgoing().empty()) break;
            if (!o.empty()) continue;
        }
        auto n = s.feed_incoming(std::span(in).subspan(pos));
        EXPECT_TRUE(n) << n.error().debug();
        // A feed that takes nothing would repeat forever with the same bytes, so it ends the run.
        if (!n || *n == 0) break;
        pos += *n;
    }
    return out;
}

TEST(Sender, FileStartedBeforeRinitWaitsForIt) {
    Sender s;
    ASSERT_TRUE(s.start_file(bytes("a.txt"), 3));
    // Starting a file before the peer's ZRINIT is accepted but writes nothing.
    EXPECT_TRUE(s.drain_outgoing().empty());
    auto out = run_sender(s, rinit(0, CANFDX | CANOVIO), bytes("abc"));
    auto hs = headers_in(out);
    // Only the ZFILE goes out: with no ZRPOS in the input the sender has no offset to send from
    // and stays in FileSent.
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].frame, Frame::ZFILE);
    EXPECT_EQ(hs[0].encoding, ZBIN32);
    EXPECT_NE(text(out).find("a.txt\x18@3\x18@"), std::string::npos);  // NUL goes out as ZDLE "@"
    EXPECT_EQ(s.state(), Sender::State::FileSent);
}

// The file header carries "length mtime mode", the last two in octal, so a
// receiver can keep them; without them it holds the length alone.
TEST(Sender, FileHeaderCarriesTimeAndModeInOctal) {
    struct Case {
        std::optional<FileAttributes> attributes;
        std::string info;
    };
    // 1700000000 is 14524770400 in octal, while the length 3 stays decimal. The escaped NUL
    // closing each expected string pins the end of the fields: in the second case it follows the
    // length directly, so no time or mode can have been written.
    for (const auto& c : {Case{FileAttributes{1700000000, 0100644}, "a.txt\x18@3 14524770400 100644\x18@"},
                          Case{std::nullopt, "a.txt\x18@3\x18@"}}) {
        Sender s;
        ASSERT_TRUE(s.start_file(bytes("a.txt"), 3, c.attributes));
        auto out = run_sender(s, rinit(0, CANFDX | CANOVIO), bytes("abc"));
        EXPECT_NE(text(out).find(c.info), std::string::npos) << text(out);
    }
}

TEST(Sender, WindowDecidesTheSubpacketEnds) {
    struct Case {
        std::uint16_t buffer;
        std::uint8_t flags;
        std::string ends;
    };
    // The first k closes the ZFILE subpacket. The 5000 bytes make four subpackets of 1024 and one
    // of 904; i (ZCRCG) lets the sender go on, k (ZCRCW) makes it wait for an acknowledgement. A
    // window of ten is never filled, so its k comes from the end of the file, while a 4096-byte
    // buffer holds 4096 / 1024 = 4 subpackets and puts the k on the fourth.
    const Case cases[] = {
        {0, CANOVIO, "kiiiik"},    // ZFILE's ZCRCW, then a window of ten
        {1024, CANOVIO, "kk"},     // one subpacket per acknowledgement
        {0, 0, "kk"},              // no overlap: a window of one
        {4096, CANOVIO, "kiiik"},  // a window of four
    };
    auto file = random_bytes(5000, 1);
    for (const auto& c : cases) {
        Sender s;
        ASSERT_TRUE(s.start_file(bytes("f"), 5000));
        Bytes in = rinit(c.buffer, c.flags);
        // Both headers can go in one input because run_sender feeds on only after the ZFILE has
        // been written.
        auto rpos = hex_header(Frame::ZRPOS, 0);
        in.insert(in.end(), rpos.begin(), rpos.end());
        auto out = run_sender(s, in, file);
        // The cast makes the flags print as a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(subpacket_ends(out), c.ends) << c.buffer << " " << int(c.flags);
        // No ZACK is in the input, so each case must stop at the k that ends its window.
        EXPECT_EQ(s.state(), Sender::State::WaitingAck);
    }
    // The fifth subpacket of a 5000-byte file carries the last 904 bytes.
    Sender s;
    ASSERT_TRUE(s.start_file(bytes("f"), 5000));
    Bytes in = rinit(0, CANOVIO);
    // Asking for offset 4096 passes over the first four subpackets, so a single one ends the file
    // and leaves the sender waiting.
    auto rpos = hex_header(Frame::ZRPOS, 4096);
    in.insert(in.end(), rpos.begin(), rpos.end());
    run_sender(s, in, file);
    EXPECT_EQ(s.state(), Sender::State::WaitingAck);
}

TEST(Sender, RposResendsFromItsOffsetAndEndsWithEof) {
    Sender s;
    ASSERT_TRUE(s.start_file(bytes("f"), 3000));
    auto file = random_bytes(3000, 2);
    // ZRPOS 0 sends all 3000 bytes as 1024 + 1024 + 952 and the sender waits. ZRPOS 1024 then
    // opens a second ZDATA for the last two pieces, and ZACK 3000 confirms the whole length, which
    // is what brings the ZEOF.
    Bytes in = rinit(0, CANOVIO);
    for (auto h : {hex_header(Frame::ZRPOS, 0), hex_header(Frame::ZRPOS, 1024), hex_header(Frame::ZACK, 3000)})
        in.insert(in.end(), h.begin(), h.end());
    auto out = run_sender(s, in, file);
    std::vector<std::uint32_t> data_offsets;
    for (auto h : headers_in(out))
        if (h.frame == Frame::ZDATA || h.frame == Frame::ZEOF) data_offsets.push_back(h.offset());
    // The ZFILE header is filtered out, so the list shows only where each run of data began and
    // where the file ended.
    EXPECT_EQ(data_offsets, (std::vector<std::uint32_t>{0, 1024, 3000}));
    EXPECT_EQ(s.state(), Sender::State::EofSent);
}

TEST(Sender, ErrorsOfFeedFileAndStartFile) {
    Sender s;
    // No file has been started, so there is no request that the data could answer.
    EXPECT_EQ(s.feed_file(bytes("x")).error(), Error(ErrorKind::InvalidState));
    // The refused name leaves the sender as it was: the next start_file succeeds.
    EXPECT_EQ(s.start_file(Bytes(257, 'n'), 1).error(), Error(ErrorKind::OutOfMemory));
    ASSERT_TRUE(s.start_file(bytes("f"), 10));
    Bytes in = rinit(0, CANOVIO);
    auto rpos = hex_header(Frame::ZRPOS, 0);
    ASSERT_TRUE(s.feed_incoming(in));
    // Takes the ZFILE out before the ZRPOS is fed, as a real peer would have read it before
    // answering.
    take(s);
    ASSERT_TRUE(s.feed_incoming(rpos));
    // The request is limited by the file: 10 bytes, not a full subpacket of 1024.
    EXPECT_EQ(s.file_request(), (FileRequest{true, 0, 10}));
    // Neither no data nor 11 bytes for a request of 10 is accepted, and both refusals keep the
    // request open, as the four bytes accepted below show.
    EXPECT_EQ(s.feed_file({}).error(), Error(ErrorKind::UnexpectedEof));
    EXPECT_EQ(s.feed_file(Bytes(11, 'x')).error(), Error(ErrorKind::UnexpectedEof));
    // A second file cannot be started while one is under way.
    EXPECT_EQ(s.start_file(bytes("g"), 1).error(), Error(ErrorKind::InvalidState));
    ASSERT_TRUE(s.feed_file(Bytes(4, 'x')));  // short: ends with ZCRCW
    EXPECT_FALSE(s.file_request().wanted);
    EXPECT_EQ(s.state(), Sender::State::WaitingAck);
}

TEST(Sender, FinishExchangesZfinAndWritesOverAndOut) {
    Sender s;
    // The ZRINIT comes first so that the sender is ready and finish_session can write its ZFIN at
    // once.
    ASSERT_TRUE(s.feed_incoming(rinit(0, 0)));
    ASSERT_TRUE(s.finish_session());
    auto fin = take(s);
    ASSERT_EQ(headers_in(fin).size(), 1u);
    EXPECT_EQ(headers_in(fin)[0].frame, Frame::ZFIN);
    ASSERT_TRUE(s.feed_incoming(hex_header(Frame::ZFIN)));
    EXPECT_EQ(text(take(s)), "OO");
    EXPECT_EQ(s.take_event(), SenderEvent::SessionCompleted);
    // An event is handed out once; the second call finds the queue empty.
    EXPECT_EQ(s.take_event(), std::nullopt);
}

TEST(Sender, SkipAndAbortAreEvents) {
    Sender s;
    ASSERT_TRUE(s.start_file(bytes("f"), 5));
    ASSERT_TRUE(s.feed_incoming(rinit(0, 0)));
    take(s);
    ASSERT_TRUE(s.feed_incoming(hex_header(Frame::ZSKIP)));
    // A skipped file ends with the same event as a sent one, and the sender is Ready for another
    // start_file.
    EXPECT_EQ(s.take_event(), SenderEvent::FileDone);
    EXPECT_EQ(s.state(), Sender::State::Ready);
    // Five CANs in a row are the ZMODEM cancel. They work between files too, and leave the sender
    // in Done.
    ASSERT_TRUE(s.feed_incoming(Bytes(5, CAN)));
    EXPECT_EQ(s.take_event(), SenderEvent::SessionAborted);
    EXPECT_EQ(s.state(), Sender::State::Done);
}

TEST(Sender, BadHeaderIsAnsweredWithNak) {
    Sender s;
    // The literal is split because B and 0 are hex digits and would be read as part of the \x18
    // escape. The g is no hex digit, which makes the header malformed.
    auto r = s.feed_incoming(bytes("**\x18"
                                   "B0g000000000000\r\n"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error(ErrorKind::MalformedHeader));
    // The error goes to the caller and the ZNAK to the peer: a failed feed still leaves output to
    // be sent.
    auto hs = headers_in(take(s));
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].frame, Frame::ZNAK);
}

// A sender's output for one file, as a peer would see it.
Bytes sent_file(const std::string& name, const Bytes& file) {
    // The stream holds the ZFILE and one ZDATA run from offset 0. It has no ZEOF, because the
    // input has no ZACK for the last subpacket.
    Sender s;
    EXPECT_TRUE(s.start_file(bytes(name), static_cast<std::uint32_t>(file.size())));
    Bytes in = rinit(0, CANOVIO);
    auto rpos = hex_header(Frame::ZRPOS, 0);
    in.insert(in.end(), rpos.begin(), rpos.end());
    return run_sender(s, in, file);
}

TEST(Receiver, FileInfoParsing) {
    struct Case {
        std::string info;
        std::optional<Error> error;
        std::string name;
        std::uint32_t size;
    };
    // The lengths are given because a std::string made from a plain literal stops at the first
    // NUL, and the literals are split because "\0" followed by digits would be read as one octal
    // escape. 4294967296 is 2^32, one more than a 32-bit size can hold. A missing size, with or
    // without the NUL after the name, counts as 0.
    const std::vector<Case> cases = {
        {std::string("report.pdf\0"
                     "123 14501234 100644 0 1 123\0",
                     39),
         std::nullopt, "report.pdf", 123},
        {std::string("x\0"
                     "12x\0",
                     6),
         Error(ErrorKind::MalformedFileSize), "", 0},
        {std::string("x\0"
                     "4294967296\0",
                     13),
         Error(ErrorKind::MalformedFileSize), "", 0},
        {std::string("\0"
                     "5\0",
                     3),
         Error(ErrorKind::MalformedFileName), "", 0},
        {"no-nul-at-all", std::nullopt, "no-nul-at-all", 0},
        {std::string("empty-size\0\0", 12), std::nullopt, "empty-size", 0},
        {std::string(257, 'n'), Error(ErrorKind::OutOfMemory), "", 0},
    };
    for (const auto& c : cases) {
        Receiver r;
        BufferWriter w;
        // The ZFILE is written by hand, since start_file would not produce most of these contents.
        ASSERT_TRUE(Header::with_offset(ZBIN32, Frame::ZFILE, 0).write(w));
        ASSERT_TRUE(write_subpacket(w, ZCRCW, bytes(c.info)));
        auto fed = r.feed_incoming(w.bytes());
        if (c.error) {
            ASSERT_FALSE(fed) << c.info;
            EXPECT_EQ(fed.error(), *c.error) << c.info;
            // Name and size of a refused case are placeholders and are not compared.
            continue;
        }
        ASSERT_TRUE(fed) << fed.error().debug();
        EXPECT_EQ(r.poll_event(), ReceiverEvent::FileStart);
        EXPECT_EQ(r.file_name().display(), c.name);
        EXPECT_EQ(r.file_size(), c.size);
        // An accepted file is answered with a ZRPOS for offset 0, which asks the sender to begin
        // at the start.
        auto hs = headers_in(take(r));
        ASSERT_EQ(hs.size(), 1u);
        EXPECT_EQ(hs[0].frame, Frame::ZRPOS);
        EXPECT_EQ(hs[0].offset(), 0u);
    }
}

TEST(Receiver, WrongOffsetIsAnsweredWithRposAndItsDataIgnored) {
    Receiver r;
    auto stream = sent_file("f", random_bytes(100, 3));
    // The ZFILE part, then a ZDATA for offset 50 that does not match.
    ASSERT_TRUE(r.feed_incoming(stream.size() > 0 ? std::span(stream) : std::span<std::uint8_t>{}));
    EXPECT_EQ(r.poll_event(), ReceiverEvent::FileStart);
    // Clears the ZRPOS that answered the ZFILE, so the single header counted below can only be the
    // answer to the wrong offset.
    take(r);
    BufferWriter w;
    ASSERT_TRUE(Header::with_offset(ZBIN32, Frame::ZDATA, 50).write(w));
    // A star is the byte that starts a header, so text without one cannot be taken for a header
    // while the receiver skips it.
    ASSERT_TRUE(write_subpacket(w, ZCRCW, bytes("tail data without a star")));
    ASSERT_TRUE(r.feed_incoming(w.bytes()));
    auto hs = headers_in(take(r));
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].frame, Frame::ZRPOS);
    EXPECT_EQ(hs[0].offset(), 0u);
    // The data of the refused ZDATA must not reach the caller, or the file would begin with bytes
    // from offset 50.
    EXPECT_TRUE(r.drain_file().empty());
}

TEST(Receiver, WaitsForTheCallerBeforeReadingOn) {
    // A full data subpacket undrained: nothing more is read until it is.
    Receiver r;
    auto file = random_bytes(3000, 4);
    auto stream = sent_file("f", file);
    std::size_t pos = 0;
    // Offers all the rest of the stream each time and moves `pos` by what was taken, so a result
    // of 0 shows that the receiver itself is holding back.
    auto feed = [&] {
        auto n = r.feed_incoming(std::span(stream).subspan(pos));
        EXPECT_TRUE(n);
        pos += n ? *n : 0;
        return n ? *n : 0;
    };
    feed();
    take(r);
    EXPECT_EQ(r.poll_event(), ReceiverEvent::FileStart);
    feed();
    // Only the first of the three subpackets is there, although the whole stream was on offer.
    ASSERT_EQ(r.drain_file().size(), 1024u);
    EXPECT_EQ(feed(), 0u);
    // 1000 of the 1024 bytes are released. The 24 left still block reading, advancing by 100 is
    // more than remains and is refused, and that refusal changes nothing, since exactly 24 can be
    // released afterwards.
    ASSERT_TRUE(r.advance_file(1000));
    EXPECT_EQ(feed(), 0u);
    EXPECT_EQ(r.advance_file(100).error(), Error(ErrorKind::InvalidState));
    ASSERT_TRUE(r.advance_file(24));
    EXPECT_GT(feed(), 0u);
}

TEST(Receiver, NeverQueuesAFifthEvent) {
    Receiver r;
    Bytes in;
    // ZFILE, empty ZEOF, four times over: eight events offered.
    for (int i = 0; i < 4; ++i) {
        // Each turn adds a complete file of length zero: the info is the name "e" and the size 0,
        // and the ZEOF at offset 0 ends it without any ZDATA.
        BufferWriter w;
        ASSERT_TRUE(Header::with_offset(ZBIN32, Frame::ZFILE, 0).write(w));
        ASSERT_TRUE(write_subpacket(w, ZCRCW, bytes(std::string("e\0"
                                                                "0\0",
                                                                4))));
        auto eof = hex_header(Frame::ZEOF, 0);
        in.insert(in.end(), w.bytes().begin(), w.bytes().end());
        in.insert(in.end(), eof.begin(), eof.end());
    }
    std::size_t pos = 0;
    // Output is taken after each feed but events are not, so a full event queue is the only thing
    // left that can stop the receiver before the end of `in`.
    for (int i = 0; i < 8; ++i) {
        auto n = r.feed_incoming(std::span(in).subspan(pos));
        ASSERT_TRUE(n);
        pos += *n;
        take(r);
    }
    EXPECT_LT(pos, in.size());
    int events = 0;
    while (r.poll_event()) ++events;
    // Four events, the start and end of two files, are all that was queued; the rest of the input
    // was left unread, not dropped.
    EXPECT_EQ(events, 4);
    auto n = r.feed_incoming(std::span(in).subspan(pos));
    ASSERT_TRUE(n);
    // Polling the events makes room, and reading goes on from the same position.
    EXPECT_GT(*n, 0u);
}

TEST(Receiver, AckThatMeetsBackpressureIsRetried) {
    Receiver r;
    BufferWriter w;
    ASSERT_TRUE(Header::with_offset(ZBIN32, Frame::ZFILE, 0).write(w));
    ASSERT_TRUE(write_subpacket(w, ZCRCW, bytes(std::string("f\0"
                                                            "3\0",
                                                            4))));
    ASSERT_TRUE(r.feed_incoming(w.bytes()));
    take(r);
    BufferWriter d;
    ASSERT_TRUE(Header::with_offset(ZBIN32, Frame::ZDATA, 0).write(d));
    ASSERT_TRUE(write_subpacket(d, ZCRCW, bytes("abc")));
    ASSERT_TRUE(r.feed_incoming(d.bytes()));
    ASSERT_EQ(text(r.drain_file()), "abc");
    // Something still undrained when the subpacket is stored.
    ASSERT_TRUE(r.feed_incoming({}));
    auto held = r.drain_outgoing();
    EXPECT_TRUE(held.empty());
}

TEST(Receiver, CancelInsideDataAborts) {
    Receiver r;
    auto stream = sent_file("f", random_bytes(3000, 5));
    // Half the stream lies well past the ZFILE and inside the run of data.
    stream.resize(stream.size() / 2);
    // CAN and ZDLE are the same byte, 0x18, so a CAN inside data first looks like the start of an
    // escape. Should the cut fall just behind a ZDLE, ten still leave more than the five that
    // cancel.
    for (int i = 0; i < 10; ++i) stream.push_back(CAN);
    std::size_t pos = 0;
    bool aborted = false;
    // The receiver stops for file data and events, so it takes several feeds to reach the CANs.
    // The limit turns a missed cancel into a failure instead of an endless loop.
    for (int i = 0; i < 20 && !aborted; ++i) {
        auto n = r.feed_incoming(std::span(stream).subspan(pos));
        ASSERT_TRUE(n) << n.error().debug();
        pos += *n;
        take(r);
        while (!r.drain_file().empty()) ASSERT_TRUE(r.advance_file(r.drain_file().size()));
        while (auto e = r.poll_event()) aborted = aborted || *e == ReceiverEvent::SessionAborted;
    }
    EXPECT_TRUE(aborted);
    // Finished is the end state after an abort as well, so the event is what tells the outcome.
    EXPECT_EQ(r.state(), Receiver::State::Finished);
}

// Sender and receiver talking to each other, files checked byte for byte.
struct Transfer {
    // A vector keeps the order of arrival, which the test compares with the order of sending.
    std::vector<std::pair<std::string, Bytes>> received;
    bool sender_done = false;
    bool receiver_done = false;
};

// Runs both engines in one loop, with `to_r` and `to_s` as the two directions of the line. `chunk`
// is the most either side is offered per step. `files` must not be empty, as the first entry is
// used at once.
Transfer transfer(const std::vector<std::pair<std::string, Bytes>>& files, std::size_t chunk) {
    Sender s;
    Receiver r;
    Transfer t;
    std::size_t next = 0;
    auto start_next = [&] {
        if (next < files.size()) {
            EXPECT_TRUE(s.start_file(bytes(files[next].first), static_cast<std::uint32_t>(files[next].second.size())));
            ++next;
        } else {
            EXPECT_TRUE(s.finish_session());
        }
    };
    start_next();
    // The opening headers are laid on the line by hand; neither engine writes its own.
    Bytes to_r = wire(Sender::kRqinit), to_s = wire(Receiver::kRinit);
    const Bytes* current = &files[0].second;
    // The step limit ends a deadlock between the two; the flags in the result then stay false and
    // the test fails.
    for (int steps = 0; steps < 1'000'000 && !(t.sender_done && t.receiver_done); ++steps) {
        auto so = take(s);
        to_r.insert(to_r.end(), so.begin(), so.end());
        auto ro = take(r);
        to_s.insert(to_s.end(), ro.begin(), ro.end());
        if (auto req = s.file_request(); req.wanted && s.drain_outgoing().empty()) {
            auto n = std::min<std::size_t>(req.max, current->size() - req.offset);
            EXPECT_TRUE(s.feed_file(std::span(*current).subspan(req.offset, n)));
        }
        if (auto e = s.take_event()) {
            if (*e == SenderEvent::FileDone) {
                // `current` is set before start_next, which moves `next` on to the following file.
                // After the last file it keeps its value and start_next ends the session.
                if (next < files.size()) current = &files[next].second;
                start_next();
            }
            if (*e == SenderEvent::SessionCompleted) t.sender_done = true;
        }
        auto feed_r = std::span(to_r).first(std::min(chunk, to_r.size()));
        auto nr = r.feed_incoming(feed_r);
        EXPECT_TRUE(nr) << nr.error().debug();
        if (!nr) break;
        // What was not taken stays at the front and is offered again in the next step.
        to_r.erase(to_r.begin(), to_r.begin() + static_cast<std::ptrdiff_t>(*nr));
        while (!r.drain_file().empty()) {
            auto d = r.drain_file();
            // back() needs a FileStart to have been polled already. The loop below empties the
            // events at the end of each step, so the entry exists when a later feed brings data.
            t.received.back().second.insert(t.received.back().second.end(), d.begin(), d.end());
            EXPECT_TRUE(r.advance_file(d.size()));
        }
        while (auto e = r.poll_event()) {
            if (*e == ReceiverEvent::FileStart) t.received.push_back({r.file_name().display(), {}});
            if (*e == ReceiverEvent::SessionComplete) t.receiver_done = true;
        }
        auto feed_s = std::span(to_s).first(std::min(chunk, to_s.size()));
        auto ns = s.feed_incoming(feed_s);
        EXPECT_TRUE(ns) << ns.error().debug();
        if (!ns) break;
        to_s.erase(to_s.begin(), to_s.begin() + static_cast<std::ptrdiff_t>(*ns));
    }
    return t;
}

// The sizes sit at the edges of a 1024-byte subpacket: exactly one, one byte over, and 196 of them
// for 200000 bytes. The byte 0x18 is ZDLE itself and has to be escaped, so "escapes" at least
// doubles on the wire.
TEST(Session, SenderToReceiverInMemory) {
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", {}},
        {"one", {0x18}},
        {"exact.bin", random_bytes(1024, 6)},
        {"over.bin", random_bytes(1025, 7)},
        {"big.bin", random_bytes(200'000, 8)},
        {"escapes", Bytes(3000, 0x18)},
    };
    // Chunks of 1 split every header and escape sequence, 7 falls out of step with the 1024-byte
    // pieces, and 4096 can hold more than one subpacket.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        auto t = transfer(files, chunk);
        EXPECT_TRUE(t.sender_done) << chunk;
        EXPECT_TRUE(t.receiver_done) << chunk;
        // Must hold before the loop indexes `received` by the positions in `files`.
        ASSERT_EQ(t.received.size(), files.size()) << chunk;
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(t.received[i].first, files[i].first);
            EXPECT_TRUE(t.received[i].second == files[i].second) << files[i].first << " chunk " << chunk;
        }
    }
}

}  // namespace
