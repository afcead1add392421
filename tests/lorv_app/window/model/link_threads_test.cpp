// A pane's link threads (reader, image decoder, writer) sleep until their
// link has work, so each way a window lets go of a pane has to end them:
// closing the pane, its tab, the window, or the server going away.

#include <csignal>

#include "testing/thread_wakes.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;

constexpr std::array<std::string_view, 3> kLinkThreads = {"lorv-remote-reader", "lorv-image-decode", "lorv-pane-writer"};

class LinkThreadsTest : public WindowServerTest {
protected:
    std::array<std::map<int, long>, 3> before;

    void SetUp() override {
        WindowServerTest::SetUp();
        for (std::size_t i = 0; i < 3; ++i) before[i] = lorv_testing::thread_wakes(kLinkThreads[i]);
    }
    // How many threads of kind `i` this test started that still run.
    std::size_t running(std::size_t i) { return lorv_testing::new_threads(before[i], lorv_testing::thread_wakes(kLinkThreads[i])).size(); }
    // Waits until `n` readers, decoders and writers run (a reader's decoder
    // ends with it; its writer ends when the view lets go of the link).
    bool settle_at(std::size_t readers, std::size_t writers) {
        return until([&] { return running(0) == readers && running(1) == readers && running(2) == writers; });
    }
};

TEST_F(LinkThreadsTest, ClosingAPaneATabOrTheWindowOrLosingTheServerEndsTheThreads) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, sh("sleep 60"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(settle_at(4, 4));

    // The focused pane of the last tab.
    act([](w::LorvApp& s, auto& cx) { s.close_pane_inner(false, cx); });
    EXPECT_TRUE(settle_at(3, 3)) << running(0) << " readers, " << running(2) << " writers";

    // The first tab, with its two panes.
    act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, false, cx); });
    EXPECT_TRUE(settle_at(1, 1)) << running(0) << " readers, " << running(2) << " writers";

    // The server goes: the last pane's reader sees its link end, while its
    // view keeps the writer until it lets go of the link.
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(settle_at(2, 2));
    ASSERT_GT(server.dir().recorded_pid(), 0);
    ::kill(server.dir().recorded_pid(), SIGKILL);
    EXPECT_TRUE(settle_at(0, 2)) << running(0) << " readers, " << running(2) << " writers";

    // The window closes and its views go.
    app.close_window(window_id);
    root = Entity<w::LorvApp>{};
    EXPECT_TRUE(settle_at(0, 0)) << running(0) << " readers, " << running(2) << " writers";
}

}  // namespace
