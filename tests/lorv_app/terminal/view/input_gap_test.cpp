// The pane view back on its server after a link it lost: when the server can
// no longer tell how much of the pane's input it took, the pane's strip says
// so until the next key or its Dismiss.

#include "lorv_core/server/input_counts.hpp"
#include "server_view_fixture.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

using InputGapTest = view_testing::ServerViewTest;

TEST_F(InputGapTest, AServerThatForgotTheWriterIsSaidInTheStripUntilTheNextKey) {
    open("echo pane-up; while read l; do echo \"got:$l\"; done");
    ASSERT_TRUE(shows(v().terminal, "pane-up")) << screen(v().terminal);
    type("one");
    ASSERT_TRUE(shows(v().terminal, "got:one")) << screen(v().terminal);
    EXPECT_EQ(v().link_notice(app), std::nullopt);

    // As many other writers as the pane remembers push this one out; the
    // last of them holds the pane, so the view's link is gone.
    const std::uint64_t pane = v().pane_id;
    for (std::uint64_t w = 1; w <= lorv_core::server::pane::InputCounts::kWriters; ++w) {
        auto other = pt::RemoteTerminal::open_relink(pt::PaneRoute::local(), pane, pt::kInitialSize, w);
        ASSERT_TRUE(other) << other.error().to_string();
    }
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().terminal.link_known_lost();
    }));

    auto back = pt::RemoteTerminal::open_relink(pt::PaneRoute::local(), pane, pt::kInitialSize, v().terminal.input_writer());
    ASSERT_TRUE(back) << back.error().to_string();
    view.update(app, [&](tv::TerminalView& t, Context<tv::TerminalView>& cx) {
        auto adopted = t.adopt_relink(std::move(back->first), std::move(back->second), pt::PaneRoute::local(), pt::kInitialSize, cx);
        ASSERT_TRUE(adopted) << adopted.error().to_string();
    });
    settle();
    EXPECT_EQ(v().terminal.input_gap, pt::RemoteTerminal::InputGap::Unknown);
    const auto said = v().link_notice(app);
    ASSERT_TRUE(said.has_value());
    EXPECT_NE(said->find("the server"), std::string::npos) << *said;
    EXPECT_NE(said->find("check the line before you press Enter"), std::string::npos) << *said;

    // The next key is typed knowing it; the pane counts this writer afresh.
    type("two");
    ASSERT_TRUE(shows(v().terminal, "got:two")) << screen(v().terminal);
    EXPECT_EQ(v().link_notice(app), std::nullopt);
}

}  // namespace
