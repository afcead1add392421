#pragma once
// A real pane view with the grid element in a window of the test platform,
// fed output over a socket pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/grid/element.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/peer.hpp"

namespace element_testing {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;
namespace el = lorv_app::terminal::grid;

// The pane below a strip of `header` pixels, as a window with a tab strip
// or a title bar shows it.
struct Framed {
    Entity<tv::TerminalView> pane;
    float header = 0;
    std::shared_ptr<int> renders;  // whole frames: the root renders in each
    AnyElement render(Window&, Context<Framed>&) {
        ++*renders;
        return AnyElement(div().flex().flex_col().size_full().child(div().w_full().h(px(header)).flex_none()).child(div().w_full().flex_1().child(AnyView(pane))));
    }
};

class GridElement : public ::testing::Test {
protected:
    // Pixels above the pane in its window; set before SetUp.
    float header = 0;
    // The window's root is the widget kit's (it shows notifications).
    bool kit_root = false;
    TestPlatform platform;
    App app{platform};
    Peer peer;
    Entity<tv::TerminalView> view;
    WindowId window_id = 0;
    std::shared_ptr<int> framed_renders = std::make_shared<int>(0);

    void SetUp() override {
        for (const auto& f : lorv::text::embedded_terminal_fonts()) (void)app.text_system().register_static_font(f.data);
        lorv_app::config::Config c;
        c.font_family = "Hack";
        c.font_size = 16;
        c.line_height = 1.25f;
        app.set_global(c);
        view = tv::TerminalView::with_terminal(app, std::move(*peer.rt), 7);
        peer.rt.reset();
        WindowOptions o;
        o.size = {400, 200};
        window_id = app.open_window(o, [this](Window&, App& a) {
            if (kit_root) return AnyView(lorv::kit::Root::make(a, AnyView(view)));
            if (header <= 0) return AnyView(view);
            auto pane = view;
            const float above = header;
            return AnyView(
                a.new_entity<Framed>([&](Context<Framed>&) { return Framed{pane, above, framed_renders}; }));
        });
        settle();
        window().focus(v().focus_handle);
        settle();
        // A server that echoes sizes resizes the emulator with its echo:
        // played here, as the peer does not echo.
        auto t = v().terminal.term->lock();
        if (t->screen_lines() != int(v().terminal.last_rows) || t->columns() != int(v().terminal.last_cols))
            t->resize(int(v().terminal.last_rows), int(v().terminal.last_cols));
    }
    Window& window() { return *app.window(window_id); }
    void settle() {
        platform.run_until_parked();
        platform.advance_clock(std::chrono::milliseconds(10));
        platform.run_until_parked();
    }
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(app)); }
    void output(std::string_view s, std::string_view shows) {
        peer.send({DaemonMsg::Output{bytes(s)}});
        ASSERT_TRUE(eventually([&] {
            settle();
            return screen(v().terminal).find(shows) != std::string::npos;
        }));
        settle();
    }
    void redraw() {
        window().refresh();
        settle();
    }
    std::vector<std::string> lines() { return record(window().last_scene()); }
    bool has(std::string_view needle) {
        auto l = lines();
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; });
    }
    // Numbers as the recording writes them.
    static std::string n(float v) { return fmt::format("{:g}", v); }
    TestWindow& test_window() { return platform.window(0); }
    // The next bytes the view wrote to its pane.
    std::string next_input() {
        while (auto m = peer.next_client_msg(std::chrono::seconds(10)))
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) return std::string(in->bytes.begin(), in->bytes.end());
        return "<none>";
    }
    std::string at_cursor(int column) { return "quad " + n(float(column) * v().cell_width) + ",0 "; }
};

}  // namespace element_testing
