// The pane's find bar through the window's event paths, and the scroll
// bar's handle over the scrollback.

#include "lorv_app/terminal/view/scroll_handle.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/recording_painter.hpp"

#include "view_fixture.hpp"

namespace {

using namespace view_testing;
namespace ta = tv::terminal_actions;

class FindBarTest : public TerminalViewTest {
protected:
    // The kit's key bindings: Enter and Escape in its input fields.
    void SetUp() override {
        lorv::kit::init(app);
        TerminalViewTest::SetUp();
    }
    // Types into whatever has the focus, as the input method would.
    void type(const std::string& text) {
        auto* handler = test_window().input_handler();
        ASSERT_NE(handler, nullptr);
        handler->replace_text_in_range(std::nullopt, text);
        settle();
    }
};

TEST_F(FindBarTest, TypedQueryCountsMatchesEnterStepsAndEscapeGivesTheFocusBack) {
    output("foo bar\r\nfoo baz\r\nfoo");
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->cursor().line == 2; }));
    ASSERT_TRUE(window().dispatch_action(ta::FindInTerminal{}));
    settle();
    ASSERT_TRUE(v().search_field);
    EXPECT_TRUE(v().search_field->read(app)->focus_handle().is_focused(window()));
    EXPECT_TRUE(v().search.focused());

    // Keys typed into the field are the field's, not the program's.
    type("foo");
    EXPECT_EQ(v().search.query(), "foo");
    ASSERT_EQ(v().search.matches().size(), 3u);
    EXPECT_EQ(v().search.count_label(), "3/3");
    // Enter goes back from the newest match, one older each time; going
    // round the oldest to the newest is said, and Shift+Enter goes the
    // other way.
    using Wrap = lorv_app::terminal::text::FindBar::Wrap;
    key("enter");
    EXPECT_EQ(v().search.count_label(), "2/3");
    EXPECT_EQ(v().search.wrapped(), Wrap::None);
    key("enter");
    EXPECT_EQ(v().search.count_label(), "1/3");
    key("enter");
    EXPECT_EQ(v().search.count_label(), "3/3");
    EXPECT_EQ(v().search.wrapped(), Wrap::ToNewest);
    auto shown = [&](const std::string& text) {
        window().refresh();
        settle();
        for (const auto& l : lorv::ui::record(window().last_scene()))
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shown("3/3 · back at the newest match"));
    key("shift-enter");
    EXPECT_EQ(v().search.count_label(), "1/3");
    EXPECT_EQ(v().search.wrapped(), Wrap::ToOldest);
    key("shift-enter");
    EXPECT_EQ(v().search.wrapped(), Wrap::None);
    EXPECT_FALSE(shown("back at the"));

    key("escape");
    EXPECT_FALSE(v().search.is_open());
    EXPECT_FALSE(v().search_field);
    EXPECT_TRUE(v().focus_handle.is_focused(window()));
    // The query waits for the next opening.
    ASSERT_TRUE(window().dispatch_action(ta::FindInTerminal{}));
    settle();
    EXPECT_EQ(v().search.query(), "foo");
    EXPECT_EQ(v().search_field->read(app)->value(), "foo");
    // Nothing typed into the field reached the program.
    key("x", "x");
    bool typed = false;
    std::string seen;
    while (auto m = peer.next_client_msg(200ms)) {
        typed = typed || std::holds_alternative<ClientMsg::Input>(m->msg);
        seen += m->debug() + " ";
    }
    EXPECT_FALSE(typed) << seen;
}

TEST(TerminalScrollHandle, OffsetsInPixelsAndDragsRequestWholeLines) {
    tv::TerminalScrollHandle h;
    h.set_metrics({100, 0, 24, 10});
    EXPECT_EQ(h.offset().y, -1000);
    EXPECT_EQ(h.content_size().height, 1240);
    h.set_offset({0, 0});  // the very top
    EXPECT_EQ(h.take_requested_offset(), 100);
    h.set_offset({0, -1000});  // the very bottom
    EXPECT_EQ(h.take_requested_offset(), 0);
    // Landing on the current offset asks for nothing.
    h.set_offset({0, -1004});
    EXPECT_EQ(h.take_requested_offset(), std::nullopt);
    // Before the first layout a line counts as one pixel.
    h.set_metrics({5, 0, 24, 0});
    EXPECT_EQ(h.offset().y, -5);
    h.set_offset({0, -2.4f});
    EXPECT_EQ(h.take_requested_offset(), 3);
}

TEST_F(FindBarTest, TheScrollBarMovesTheViewportOnTheNextRender) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += "line\r\n";
    output(many);
    // All hundred lines are in once the cursor has scrolled past them.
    ASSERT_TRUE(eventually([&] {
        auto term = v().terminal.term->lock();
        return term->history_size() == 100 - (term->screen_lines() - 1);
    }));
    // The view hears of the output from the pane's reader thread, so its
    // next render may come a moment after the emulator has it.
    auto handle = v().scroll_handle;
    EXPECT_TRUE(eventually([&] {
        settle();
        return handle->metrics().history == v().terminal.term->lock()->history_size();
    }));
    handle->set_offset({0, 0});
    window().refresh();
    settle();
    auto term = v().terminal.term->lock();
    EXPECT_EQ(term->display_offset(), term->history_size());
}

}  // namespace
