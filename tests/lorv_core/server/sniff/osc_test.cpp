/*
 * Drives one tokenizer with byte chunks and compares the bodies it hands to a callback, then
 * checks how a finished body is read as a notification. The tokenizer tests reuse an instance over
 * several calls, so each call also shows that dropped or finished input leaves it ready for the
 * next sequence. The notification cases need no tokenizer: they start from the bare body, without
 * introducer or terminator.
 */
#include "lorv_core/server/sniff/osc.hpp"

#include <gtest/gtest.h>

using lorv_core::server::sniff::osc::OscNotification;
using lorv_core::server::sniff::osc::OscTokenizer;
using lorv_core::server::sniff::osc::parse_notification;

namespace {

// Takes the tokenizer by reference, so a sequence left open by one chunk goes on in the next.
// Bodies arrive as views and are copied to outlast the callback.
std::vector<std::string> feed(OscTokenizer& t, std::vector<std::string_view> chunks) {
    std::vector<std::string> out;
    for (auto c : chunks) t.feed(c, [&](std::string_view b) { out.emplace_back(b); });
    return out;
}

OscTokenizer server_tokenizer() { return OscTokenizer({"0", "2", "7", "1337", "133", "9", "777"}); }

}  // namespace

TEST(OscTokenizer, DeliversWantedBodiesAcrossChunksAndTerminators) {
    auto t = server_tokenizer();
    EXPECT_EQ(feed(t, {"x\x1b]0;ti", "tle\x07y"}), std::vector<std::string>{"0;title"});
    EXPECT_EQ(feed(t, {"\x1b]0;title\x1b\\"}), std::vector<std::string>{"0;title"});
    // ESC followed by anything else drops the body.
    EXPECT_TRUE(feed(t, {"\x1b]0;title\x1bx\x07"}).empty());
    // A new ESC ] inside a body starts over.
    EXPECT_EQ(feed(t, {"\x1b]0;abc\x1b]2;def\x07"}), std::vector<std::string>{"2;def"});
}

TEST(OscTokenizer, IdentifierTest) {
    auto t = server_tokenizer();
    EXPECT_TRUE(feed(t, {"\x1b]52;c;aGk=\x07"}).empty());
    EXPECT_EQ(feed(t, {"\x1b]1337;CurrentDir=/tmp\x07"}), std::vector<std::string>{"1337;CurrentDir=/tmp"});
    // The whole identifier must match: 13370 merely begins with 1337.
    EXPECT_TRUE(feed(t, {"\x1b]13370;x\x07"}).empty());
    // Prefixes and the empty body are delivered; consumers tolerate them.
    EXPECT_EQ(feed(t, {"\x1b]13\x07\x1b]\x07"}), (std::vector<std::string>{"13", ""}));
    EXPECT_TRUE(t.identifier_could_match("133"));
    EXPECT_FALSE(t.identifier_could_match("5"));
    OscTokenizer none({});
    EXPECT_TRUE(feed(none, {"\x1b]0;x\x07"}).empty());
}

TEST(OscTokenizer, BodyLimit) {
    auto t = server_tokenizer();
    // With the two bytes of "0;" this makes 8192, the longest body delivered. One byte more drops
    // the body instead of cutting it.
    std::string ok = "0;" + std::string(8190, 'a');
    std::string too_long = "0;" + std::string(8191, 'a');
    EXPECT_EQ(feed(t, {"\x1b]" + ok + "\x07"}), std::vector<std::string>{ok});
    EXPECT_TRUE(feed(t, {"\x1b]" + too_long + "\x07"}).empty());
    // Skipping ends at the terminator; the next sequence is seen.
    EXPECT_EQ(feed(t, {"\x1b]" + too_long + "\x1b\\\x1b]2;x\x07"}), std::vector<std::string>{"2;x"});
}

TEST(OscNotification, Cases) {
    struct Case {
        std::string body;
        std::optional<OscNotification> want;
    };
    // For 777, the first semicolon after the title splits it from the text, so "Done; ok" stays
    // whole. Without text the title becomes the message, yet an empty title before real text is
    // kept as "". A lone invalid byte turns into U+FFFD.
    std::vector<Case> cases = {
        {"9;4;1;50", std::nullopt},
        {"9;5", std::nullopt},
        {"9;", std::nullopt},
        {"9;12", OscNotification{std::nullopt, "12"}},
        {"9;hello", OscNotification{std::nullopt, "hello"}},
        {"9;\xff", OscNotification{std::nullopt, "\xef\xbf\xbd"}},
        {"777;notify;Build;Done; ok", OscNotification{"Build", "Done; ok"}},
        {"777;notify;Build", OscNotification{std::nullopt, "Build"}},
        {"777;notify;Build;", OscNotification{std::nullopt, "Build"}},
        {"777;notify;;Done", OscNotification{"", "Done"}},
        {"777;notify;", std::nullopt},
        {"0;title", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_notification(c.body), c.want) << c.body;
}
