/*
 * Feeds OSC sequences to the pane sniffer and checks the signals returned for each chunk:
 * directory, host, title, prompt states, notifications and agent events. Single-value signals keep
 * the last one seen, while prompt states and agent events are lists. Helpers that rework those
 * signals or build a title sequence are tested at the end.
 */
#include "lorv_core/server/sniff/pane_sniff.hpp"

#include <gtest/gtest.h>

using lorv_core::server::sniff::ShellState;

namespace {

// Starts a new sniffer for each call, so nothing carries over. Tests about lasting state must hold
// their own sniffer.
lorv_core::server::sniff::SniffSignals sniff(std::string_view stream) {
    lorv_core::server::sniff::OscSniffer s;
    return s.feed(stream);
}

std::string osc(std::string_view body) { return "\x1b]" + std::string(body) + "\x07"; }

}  // namespace

TEST(OscSniffer, WorkingDirectoryAndHost) {
    struct Case {
        std::string body;
        std::optional<std::string> cwd, host;
    };
    // A host is cut to its first label, and localhost or an IP address gives none. A URL without a
    // path yields neither value. Percent escapes are decoded, but a malformed one such as %zz
    // stays as written, and relative paths are refused.
    std::vector<Case> cases = {
        {"7;file://host.example/Users/me", "/Users/me", "host"},
        {"7;file:///tmp", "/tmp", std::nullopt},
        {"7;file://host", std::nullopt, std::nullopt},
        {"7;file://me@[::1]/tmp", "/tmp", std::nullopt},
        {"7;file://localhost/tmp", "/tmp", std::nullopt},
        {"7;kitty-shell-cwd://box/srv", "/srv", "box"},
        {"7;/a%20b", "/a b", std::nullopt},
        {"7;/a%zz", "/a%zz", std::nullopt},
        {"7;relative", std::nullopt, std::nullopt},
        {"1337;CurrentDir=/x%2Fy", "/x/y", std::nullopt},
        {"1337;CurrentDir=relative", std::nullopt, std::nullopt},
        {"1337;RemoteHost=me@build1", std::nullopt, "build1"},
        {"1337;RemoteHost=me@127.0.0.1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = sniff(osc(c.body));
        EXPECT_EQ(s.cwd, c.cwd) << c.body;
        EXPECT_EQ(s.remote_host, c.host) << c.body;
    }
}

TEST(OscSniffer, Titles) {
    EXPECT_EQ(sniff(osc("2;  hi  ")).title, "hi");
    // An empty title is still a signal, distinct from no title at all.
    EXPECT_EQ(sniff(osc("2;")).title, "");
    auto long_title = sniff(osc("0;" + std::string(300, 'x'))).title;
    EXPECT_EQ(long_title->size(), 256u);
    // Later signals of a kind replace earlier ones in the chunk.
    EXPECT_EQ(sniff(osc("0;a") + osc("2;b")).title, "b");
}

TEST(OscSniffer, PromptMarks) {
    // A and B belong to the same prompt, so two marks give one state.
    auto ab = sniff(osc("133;A") + osc("133;B"));
    ASSERT_EQ(ab.prompts.size(), 1u);
    EXPECT_TRUE(ab.prompts[0].at_prompt);

    auto acd = sniff(osc("133;A") + osc("133;C;git%20status") + osc("133;D;0"));
    ASSERT_EQ(acd.prompts.size(), 3u);
    // C decodes the command and leaves only the active flag true. D then clears the command and
    // records the exit status.
    EXPECT_EQ(acd.prompts[1], (ShellState{"git status", std::nullopt, true, false, false}));
    EXPECT_EQ(acd.prompts[2], (ShellState{std::nullopt, 0, true, true, true}));

    struct Case {
        std::string d;
        std::optional<std::int32_t> exit;
    };
    // Blanks around the number are ignored, and the value must fit 32 signed bits: 2147483648 is
    // one too many. An unreadable status is left out, but the mark itself still counts.
    for (const auto& c : std::vector<Case>{{"133;D;abc", {}}, {"133;D;", {}}, {"133;D;+", {}}, {"133;D; 127 ", 127}, {"133;D;-2147483648", INT32_MIN}, {"133;D;2147483648", {}}, {"133;D", {}}}) {
        auto s = sniff(osc(c.d));
        ASSERT_EQ(s.prompts.size(), 1u) << c.d;
        EXPECT_EQ(s.prompts[0].last_exit, c.exit) << c.d;
    }

    lorv_core::server::sniff::OscSniffer sn;
    auto v = sn.feed(osc("133;V;1"));
    EXPECT_TRUE(v.prompts.empty());
    // The integration counts as active from then on.
    EXPECT_TRUE(sn.feed(osc("133;C")).prompts.at(0).active);
    EXPECT_EQ(sn.feed(osc("133;C;   ")).prompts.at(0).command, std::nullopt);
}

TEST(OscSniffer, NotificationsAndAgentEvents) {
    auto n = sniff(osc("9;first") + osc("777;notify;T;second"));
    EXPECT_EQ(n.notification, "second");
    // This title routes the JSON to the agent events and never to a notification, even when the
    // JSON does not parse.
    auto agent = sniff(osc("777;notify;lorv://cli-agent;{\"agent\":\"claude\",\"event\":\"stop\"}"));
    ASSERT_EQ(agent.agent_events.size(), 1u);
    EXPECT_EQ(agent.notification, std::nullopt);
    auto bad = sniff(osc("777;notify;lorv://cli-agent;{not json"));
    EXPECT_TRUE(bad.agent_events.empty());
    EXPECT_EQ(bad.notification, std::nullopt);
    EXPECT_EQ(sniff(osc("9;4;1;50")).notification, std::nullopt);
}

TEST(PaneSniff, SuppressRelayedMarksMerges) {
    lorv_core::server::sniff::SniffSignals s;
    // The first two states are equal and merge into one; the running "ls" differs and stays. The
    // merged state loses at_prompt but keeps mark_at_prompt, so the fact that a mark arrived is
    // not lost.
    s.prompts = {{std::nullopt, 0, true, true, true}, {std::nullopt, 0, true, true, true}, {"ls", 0, true, false, false}};
    auto out = lorv_core::server::sniff::suppress_relayed_prompt_marks(s);
    ASSERT_EQ(out.prompts.size(), 2u);
    EXPECT_FALSE(out.prompts[0].at_prompt);
    EXPECT_TRUE(out.prompts[0].mark_at_prompt);
    EXPECT_FALSE(out.any_at_prompt());
    EXPECT_TRUE(out.any_mark_at_prompt());
}

TEST(PaneSniff, Helpers) {
    EXPECT_EQ(lorv_core::server::sniff::osc7_identity_host(""), std::nullopt);
    EXPECT_EQ(lorv_core::server::sniff::osc7_identity_host("::1"), std::nullopt);
    EXPECT_EQ(lorv_core::server::sniff::osc7_identity_host("build1.example.com"), "build1");
    // Control characters are removed, including U+009B in its two-byte form, but the printable
    // "[1m" after the ESC stays. A BEL left inside would end the title early. The literal is split
    // because "\x9bc" would read as one hex escape.
    EXPECT_EQ(lorv_core::server::sniff::retitle("a\x1b[1mb\xc2\x9b"
                                                "c\x07"),
              "\x1b]0;a[1mbc\x07");
}
