/*
 * Feeds chunks of terminal output to a sniffer that takes OSC 5522 clipboard commands out of the
 * stream and lets the rest pass unchanged. A command may give a reply for the program or a
 * finished ClipboardWrite. The sniffer keeps state between chunks: a prefix that may still become
 * a command, the write in progress, and the controller with its permission, which set_controller
 * replaces. The last tests check the write's binary frame and the building of replies on their
 * own.
 */
#include "lorv_core/server/sniff/clipboard.hpp"

#include <gtest/gtest.h>

#include "lorv_core/server/sniff/sniffer_replay.hpp"

#include "lorv_core/base/base64.hpp"

namespace cb = lorv_core::server::sniff::clipboard;
using lorv_core::base::base64::encode;

namespace {

// Replies end in ESC backslash, while the requests built by req end in BEL. An empty id leaves the
// whole id field out.
std::string esc_reply(std::string_view type, std::string_view status, std::string_view id = "") {
    std::string s = "\x1b]5522;type=" + std::string(type) + ":status=" + std::string(status);
    if (!id.empty()) s += ":id=" + std::string(id);
    return s + "\x1b\\";
}

std::string req(std::string_view body) { return "\x1b]5522;" + std::string(body) + "\x07"; }

// The MIME type is base64 too, because a raw one could contain the characters that separate the
// fields.
std::string wdata(std::string_view mime, std::string_view data) {
    return req("type=wdata:mime=" + encode(mime) + ";" + encode(data));
}

template <class Sniffer>
lorv_testing::replay::ClipboardStream sniff(Sniffer& s, const std::vector<std::string>& chunks) {
    lorv_testing::replay::ClipboardStream out;
    // The chunk goes along with the result, because a nullopt result means "unchanged" and carries
    // no bytes itself.
    for (const auto& c : chunks) out.add(s.sniff(c), c);
    return out;
}

// Writes need both a controller and its permission, so tests of accepted writes start here.
cb::ClipboardSniffer allowed() {
    cb::ClipboardSniffer s;
    s.set_controller(std::string("c1"), true);
    return s;
}

}  // namespace

TEST(ClipboardSniffer, FastPathAndPassThrough) {
    auto s = allowed();
    // Nothing here is, or could still become, a 5522 command, so the sniffer returns nullopt
    // instead of a copy.
    EXPECT_EQ(s.sniff("plain \x1b[31mtext\x1b[?25h"), std::nullopt);
    auto seen = sniff(s, {"\x1b]0;title\x07\x1b]52;c;?\x07\x1b[?1049h"});
    EXPECT_EQ(seen.passed, "\x1b]0;title\x07\x1b]52;c;?\x07\x1b[?1049h");
    EXPECT_TRUE(seen.events.empty());
}

TEST(ClipboardSniffer, HeldPrefixResolvesWithTheNextChunk) {
    auto s = allowed();
    // "\x1b]55" at the end of a chunk may be the start of 5522 and is held back. The "x" settles
    // that it is not, and the held bytes come out in their place.
    auto seen = sniff(s, {"a\x1b]55", "x\x07"});
    EXPECT_EQ(seen.passed, "a\x1b]55x\x07");
    auto s2 = allowed();
    // The same prefix completed to a read request is swallowed. Reads are answered with ENOSYS
    // even for an allowed controller.
    auto seen2 = sniff(s2, {"a\x1b]55", "22;type=read\x07"});
    EXPECT_EQ(seen2.passed, "a");
    ASSERT_EQ(seen2.events.size(), 1u);
    EXPECT_EQ(std::get<cb::Reply>(seen2.events[0]).bytes, esc_reply("read", "ENOSYS"));
}

TEST(ClipboardSniffer, ModeQueryAnsweredByPermission) {
    auto s = allowed();
    // The query is split inside its final "$p", and the "y" right after it still passes. In the
    // reply 1 means the mode is set and 2 that it is reset, which here follows the permission.
    auto seen = sniff(s, {"x\x1b[?5522$", "py"});
    EXPECT_EQ(seen.passed, "xy");
    EXPECT_EQ(std::get<cb::Reply>(seen.events.at(0)).bytes, "\x1b[?5522;1$y");
    s.set_controller(std::string("c1"), false);
    EXPECT_EQ(std::get<cb::Reply>(sniff(s, {"\x1b[?5522$p"}).events.at(0)).bytes, "\x1b[?5522;2$y");
    // A query for another mode is not answered here and goes on to the terminal.
    EXPECT_EQ(sniff(s, {"\x1b[?5521$p"}).passed, "\x1b[?5521$p");
}

TEST(ClipboardSniffer, WriteAssembledAcrossDataCommands) {
    auto s = allowed();
    // Each data command is decoded by itself and the results are joined, "PN" and "G!" to "PNG!".
    // The data command without type or payload ends the write. The id loses its blank and slash
    // and becomes "abc".
    auto seen = sniff(s, {req("type=write:id=a b/c"), wdata("image/png", "PN"), wdata("image/png", "G!"),
                          req("type=wdata")});
    EXPECT_EQ(seen.passed, "");
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(std::get<cb::ClipboardWrite>(seen.events[0]), (cb::ClipboardWrite{"image/png", "PNG!", "abc"}));
}

TEST(ClipboardSniffer, RefusalsAndFailures) {
    struct Case {
        const char* name;
        bool controller;
        bool allow;
        std::vector<std::string> chunks;
        std::vector<std::string> replies;
    };
    std::string big(4097, 'x');
    // A write gets at most one reply. Once "not allowed" has its EPERM, the data and the end that
    // follow are swallowed silently, and likewise after an EINVAL. Data with no write open gets no
    // reply at all. An id that is nothing but removed characters, "/ /", leaves a reply without an
    // id.
    std::vector<Case> cases = {
        {"not allowed", true, false, {req("type=write:id=w1"), wdata("image/png", "x"), req("type=wdata")}, {esc_reply("write", "EPERM", "w1")}},
        {"no controller", false, true, {req("type=write:id=w1")}, {esc_reply("write", "EPERM", "w1")}},
        {"primary selection", true, true, {req("type=write:loc=primary")}, {esc_reply("write", "ENOSYS")}},
        {"chunk too big", true, true, {req("type=write:id=w"), wdata("image/png", big), wdata("image/png", "x"), req("type=wdata")}, {esc_reply("write", "EINVAL", "w")}},
        {"text mime", true, true, {req("type=write"), wdata("text/plain", "x")}, {esc_reply("write", "EINVAL")}},
        {"mime changes", true, true, {req("type=write"), wdata("image/png", "x"), wdata("image/gif", "x")}, {esc_reply("write", "EINVAL")}},
        {"payload without mime", true, true, {req("type=write"), req("type=wdata;eA==")}, {esc_reply("write", "EINVAL")}},
        {"empty write", true, true, {req("type=write:id=e"), req("type=wdata")}, {esc_reply("write", "EINVAL", "e")}},
        {"id of removed characters", true, true, {req("type=read:id=/ /")}, {esc_reply("read", "ENOSYS")}},
        {"no type, unknown type", true, true, {req("id=1"), req("type=zap"), "\x1b]5522;type=read:\xff\x07"}, {}},
        {"data without write", true, true, {wdata("image/png", "x"), req("type=wdata")}, {}},
        {"overlong ends the write", true, true, {req("type=write:id=o"), "\x1b]5522;" + std::string(9000, 'a') + "\x07"}, {esc_reply("write", "EINVAL", "o")}},
    };
    for (const auto& c : cases) {
        cb::ClipboardSniffer s;
        s.set_controller(c.controller ? std::optional<std::string>("c") : std::nullopt, c.allow);
        auto seen = sniff(s, c.chunks);
        std::vector<std::string> replies;
        for (const auto& e : seen.events) {
            // A ClipboardWrite among the events would mean that a refused write got through.
            ASSERT_TRUE(std::holds_alternative<cb::Reply>(e)) << c.name;
            replies.push_back(std::get<cb::Reply>(e).bytes);
        }
        EXPECT_EQ(replies, c.replies) << c.name;
        // Commands are taken out of the stream even when they are malformed, overlong or of an
        // unknown type.
        EXPECT_EQ(seen.passed, "") << c.name;
    }
}

TEST(ClipboardSniffer, NewControllerStartsCleanly) {
    cb::ClipboardSniffer s;
    s.set_controller(std::string("a"), false);
    // After this refusal the sniffer is still ignoring data for the refused write. The change of
    // controller below must clear that state, or the next write would be lost.
    EXPECT_EQ(sniff(s, {req("type=write")}).events.size(), 1u);  // EPERM
    s.set_controller(std::string("b"), true);
    auto seen = sniff(s, {req("type=write"), wdata("image/png", "x"), req("type=wdata")});
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cb::ClipboardWrite>(seen.events[0]));
    // A controller change drops the write in progress.
    sniff(s, {req("type=write"), wdata("image/png", "x")});
    s.set_controller(std::string("c"), true);
    // The end command finds no open write, so it yields neither a write nor an EINVAL.
    EXPECT_TRUE(sniff(s, {req("type=wdata")}).events.empty());
}

TEST(ClipboardWrite, FrameRoundTripAndRefusals) {
    // The explicit length keeps the leading zero byte, so the round trip covers data that is not
    // text.
    cb::ClipboardWrite w{"image/png", std::string("\x00\x01", 2), "id1"};
    EXPECT_EQ(cb::ClipboardWrite::decode_frame(w.encode_frame()), w);
    cb::ClipboardWrite no_id{"image/gif", "d", std::nullopt};
    EXPECT_EQ(cb::ClipboardWrite::decode_frame(no_id.encode_frame()), no_id);
    // Too short to hold the four-byte length that starts a frame.
    EXPECT_EQ(cb::ClipboardWrite::decode_frame("\x01\x00"), std::nullopt);
    // The length announces nine bytes for the type, but only three follow.
    EXPECT_EQ(cb::ClipboardWrite::decode_frame(std::string("\x09\x00\x00\x00png", 7)), std::nullopt);
    // The length is right, but a type of the single byte 0xff is not UTF-8.
    EXPECT_EQ(cb::ClipboardWrite::decode_frame(std::string("\x01\x00\x00\x00\xff", 5)), std::nullopt);
}

TEST(Clipboard, SanitizeAndResponse) {
    // ESC and ";" are removed, so an id cannot end the reply it is put into or start a payload
    // there.
    EXPECT_EQ(cb::sanitize_id("a b/c+-._\x1b;"), "abc+-._");
    EXPECT_EQ(cb::response_for("write", "x;y", "EBUSY"), "\x1b]5522;type=write:status=EBUSY:id=xy\x1b\\");
    // Nothing is left of this id, so the field is left out instead of being written empty.
    EXPECT_EQ(cb::response_for("read", ";", "ENOSYS"), "\x1b]5522;type=read:status=ENOSYS\x1b\\");
}
