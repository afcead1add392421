// A pane whose server died moves onto a fresh pane with the screen its
// window shows: the server's replayed copy of the old screen is dropped
// unless it holds more lines than the window, and the restored banner
// comes below whichever stays, above the new shell's first output.

#include "lorv_app/terminal/link/kept_screen.hpp"
#include "lorv_core/server/replay_ring.hpp"
#include "peer.hpp"

namespace {

using namespace pane_testing;

constexpr std::string_view kBanner = "restored screen - this shell is new";

std::string numbered(std::string_view tag, int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += std::string(tag) + "#" + std::to_string(i) + "\r\n";
    return out;
}

// What the server replays first on a pane started from a saved screen: the
// saved copy, its preamble with the banner, then the new shell's output.
std::string server_restored(const std::string& saved) {
    return saved + lorv_core::server::pane::restore_preamble(std::string(kBanner), 80) + "new-prompt$ ";
}

std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

struct Case {
    const char* name;
    int window_lines;                      // "old#1".."old#N" on the window's screen
    std::optional<int> saved_lines;        // "saved#1"..; none: the server offers no copy
    bool earlier_banner_in_saved = false;  // the copy holds a banner of an earlier crash
    bool window_kept;
};

class KeptScreenReplay : public ::testing::TestWithParam<Case> {};

TEST_P(KeptScreenReplay, TheWindowKeepsItsLinesUnlessTheServersCopyHasMore) {
    const Case c = GetParam();
    Peer old;
    old.send({DaemonMsg::Output{bytes(numbered("old", 1, c.window_lines))}});
    ASSERT_TRUE(shows(*old.rt, "old#" + std::to_string(c.window_lines) + "\n"));
    { auto dropped = std::move(old.server); }
    ASSERT_TRUE(eventually([&] { return old.rt->link_known_lost(); }));

    auto pair = UnixStream::pair();
    ASSERT_TRUE(pair);
    UnixStream server = std::move(pair->second);
    ASSERT_TRUE(old.rt->respawn(pt::SpawnedLink{std::move(pair->first), 99}, pt::PaneRoute::local(), {80, 24, 8, 17},
                                std::string(kBanner)));
    std::string replay;
    if (c.saved_lines) {
        std::string saved = numbered("saved", 1, *c.saved_lines);
        if (c.earlier_banner_in_saved)
            saved = lorv_core::server::pane::restore_preamble(std::string(kBanner), 80) + saved;
        replay = server_restored(saved);
    } else {
        replay = "new-prompt$ ";
    }
    // As the server sends a replay: a size and a snapshot per segment, then
    // the pane's records and its live output.
    ASSERT_TRUE(server.write_all(wire({DaemonMsg::Size{{80, 24, 0, 0}}, DaemonMsg::Snapshot{bytes(replay)},
                                       DaemonMsg::Cwd{"/tmp"}, DaemonMsg::Output{bytes("typed-later")}})));
    ASSERT_TRUE(shows(*old.rt, "typed-later")) << old.text();
    const std::string text = old.text();

    EXPECT_EQ(occurrences(text, "old#"), c.window_kept ? std::size_t(c.window_lines) : 0u) << text;
    EXPECT_EQ(occurrences(text, "saved#"), c.window_kept ? 0u : std::size_t(*c.saved_lines)) << text;
    const auto banner = text.rfind(kBanner);
    ASSERT_NE(banner, std::string::npos) << text;
    EXPECT_EQ(occurrences(text, kBanner), c.earlier_banner_in_saved && !c.window_kept ? 2u : 1u) << text;
    EXPECT_LT(text.rfind(c.window_kept ? "old#" : "saved#"), banner) << text;
    EXPECT_EQ(occurrences(text, "new-prompt$"), 1u) << text;
    EXPECT_GT(text.find("new-prompt$"), banner) << text;
    EXPECT_EQ(old.rt->state->cwd.get(), std::optional(std::filesystem::path("/tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptScreenReplay,
    ::testing::Values(Case{"WindowHasMore", 600, 100, false, true}, Case{"SameCount", 40, 40, false, true},
                      Case{"ServerHasMore", 3, 30, false, false}, Case{"NoSavedCopy", 50, std::nullopt, false, true},
                      Case{"EarlierBannerWindowHasMore", 200, 20, true, true},
                      Case{"EarlierBannerServerHasMore", 2, 20, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
