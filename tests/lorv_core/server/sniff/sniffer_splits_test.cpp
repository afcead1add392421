// Every scanner of pane output gives the same result however the stream is
// cut into reads: recorded streams replayed whole, cut at every offset, and
// byte by byte.

#include <gtest/gtest.h>

#include "lorv_core/base/base64.hpp"
#include "sniffer_replay.hpp"

namespace replay = lorv_testing::replay;

namespace {

std::string b64(std::string_view s) { return lorv_core::base::base64::encode(s); }

// Streams as programs write them, each mixing the scanners' sequences with
// ordinary output and look-alikes.
std::vector<std::string> recorded_streams() {
    std::string png = b64("image/png");
    return {
        // A shell prompt cycle with integration marks, titles and cwd.
        "\x1b]133;A\x07user@box:~$ \x1b]133;B\x07ls\r\n\x1b]133;C;ls\x07a b\r\n\x1b]133;D;0\x07"
        "\x1b]0;user@box:~/src\x07\x1b]7;file://box/home/user/src\x1b\\\x1b]2;vim\x07",
        // Notifications, an agent hook event, a progress report, other OSCs.
        "\x1b]9;build done\x07\x1b]9;4;1;50\x07\x1b]777;notify;Build;ok; really\x1b\\"
        "\x1b]777;notify;lorv://cli-agent;{\"agent\":\"claude\",\"event\":\"stop\"}\x07"
        "\x1b]52;c;aGVsbG8=\x07\x1b]8;;http://x\x07link\x1b]8;;\x07\x1b]1337;CurrentDir=/tmp\x07",
        // Modes, look-alikes and a full reset.
        "\x1b[?1049h\x1b[?1000;1006h\x1b[?25l\x1b[31mred\x1b[0m\x1b]0;\x1b[?1h\x07\x1b[?2004h\x1b"
        "c\x1b[?1h",
        // Clipboard: mode query, a two-chunk write, a refused read, a bad mime.
        "pre\x1b[?5522$p\x1b]5522;type=write:id=a b/c\x07\x1b]5522;type=wdata:mime=" + png + ";" + b64("PNG1") +
            "\x1b\\\x1b]5522;type=wdata:mime=" + png + ";" + b64("PNG2") + "\x07\x1b]5522;type=wdata\x07"
                                                                           "\x1b]5522;type=read:id=r1\x07\x1b]5522;type=write\x07\x1b]5522;type=wdata:mime=" +
            b64("text/plain") +
            ";" + b64("x") + "\x07\x1b]55x\x07\x1b[?5521$p post",
        // Graphics: a chunked transmission with a query inside it, a query,
        // a delete, a foreign APC, an abandoned command.
        "a\x1b_Ga=T,f=24,s=1,v=1,i=7,m=1;" + b64("abc").substr(0, 4) + "\x1b\\\x1b_Ga=q,i=9;\x1b\\"
                                                                       "\x1b_Gm=0;\x1b\\b\x1b_Ga=q,i=31\x1b\\\x1b_Ga=d,i=3,p=4\x1b\\\x1b_Xforeign\x1b\\"
                                                                       "\x1b_Ga=q,i=5\x1bXafter\x1b_Ga=q,t=f,i=6\x1b\\\x1b\x1b_Ga=d\x1b\\end",
        // Colour-heavy output: an ESC every few bytes, the second bytes of
        // the scanners' introducers standing alone, and the real ones after
        // a doubled ESC.
        "\x1b[38;2;1;2;3;48;5;20mw]1\x1b[0m a]b_c$p 5522$p\x1b[1;?5522$p\x1b\x1b]0;t\x07\x1b[?1049h\x1b[1?2004h"
        "\x1b\x1b_Ga=q,i=3\x1b\\\x1b[31m]_\x1b[?5522$p\x1b[0m",
        // Everything at once, with odd escapes.
        "\x1b\x1b]133;D;1\x1b\\\x1b]0;t\x1b]5522;type=read\x07\x1b_Ga=q,I=2\x1b\\\x1b[?1004h\x1b]7;/a%20b\x07\x1b",
    };
}

template <class Run>
void expect_cut_invariant(const std::string& stream, Run run) {
    auto whole = run(replay::Chunks{stream});
    for (std::size_t k = 0; k <= stream.size(); ++k) {
        EXPECT_TRUE(run(replay::cut(stream, {k})) == whole) << "cut at " << k;
    }
    std::vector<std::size_t> every;
    for (std::size_t k = 1; k < stream.size(); ++k) every.push_back(k);
    EXPECT_TRUE(run(replay::cut(stream, every)) == whole) << "byte by byte";
}

}  // namespace

TEST(SnifferSplits, OscTokenizer) {
    for (const auto& s : recorded_streams()) expect_cut_invariant(s, replay::osc_bodies);
}

TEST(SnifferSplits, PaneSniffer) {
    for (const auto& s : recorded_streams()) expect_cut_invariant(s, replay::osc_sniffer);
}

TEST(SnifferSplits, GraphicsSniffer) {
    for (const auto& s : recorded_streams()) {
        expect_cut_invariant(s, [](const replay::Chunks& c) { return replay::graphics(c); });
    }
}

TEST(SnifferSplits, ClipboardSniffer) {
    for (const auto& s : recorded_streams()) {
        expect_cut_invariant(s, [](const replay::Chunks& c) { return replay::clipboard(c); });
    }
}

TEST(SnifferSplits, WholeReaderFilter) {
    for (const auto& s : recorded_streams()) {
        expect_cut_invariant(s, [](const replay::Chunks& c) { return replay::filter(c); });
    }
}

TEST(SnifferSplits, StreamsExerciseEveryScanner) {
    // Guards the check above against streams that no scanner reacts to.
    auto all = recorded_streams();
    EXPECT_FALSE(replay::osc_bodies({all[0]}).empty());
    EXPECT_EQ(replay::osc_sniffer({all[1]}).agent_events.size(), 1u);
    EXPECT_FALSE(replay::clipboard({all[3]}).events.empty());
    EXPECT_FALSE(replay::graphics({all[4]}).events.empty());
    EXPECT_FALSE(replay::filter({all[5]}).replies.empty());
}
