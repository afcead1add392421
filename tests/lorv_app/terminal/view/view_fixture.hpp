#pragma once
// The pane view on the test platform, over a pane record whose server end
// is played by the test.

#include "lorv_app/terminal/view/view.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_ui/test_platform.hpp"

#include "lorv_app/terminal/link/peer.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace view_testing {

using namespace pane_testing;
using namespace lorv::ui;
namespace tv = lorv_app::terminal::view;

class TerminalViewTest : public ::testing::Test {
protected:
    // The pane's history store and anything else it keeps stay in here.
    lorv_testing::TempDir config_dir;
    lorv_testing::ScopedEnv config_env{"LORV_CONFIG_DIR", config_dir.path().c_str()};
    TestPlatform platform;
    App app{platform};
    Peer peer;
    Entity<tv::TerminalView> view;
    WindowId window_id = 0;

    void SetUp() override {
        view = tv::TerminalView::with_terminal(app, std::move(*peer.rt), 7);
        peer.rt.reset();
        WindowOptions o;
        o.size = {640, 408};
        window_id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        settle();
        window().focus(view.read(app)->focus_handle);
        settle();
    }
    Window& window() { return *app.window(window_id); }
    TestWindow& test_window() { return platform.window(0); }
    void settle() {
        platform.run_until_parked();
        platform.advance_clock(std::chrono::milliseconds(10));
        platform.run_until_parked();
    }
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(app)); }

    std::string next_input() {
        while (auto m = peer.next_client_msg(10s)) {
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) return std::string(in->bytes.begin(), in->bytes.end());
        }
        return "<none>";
    }
    // The next Input message, running the interface meanwhile: for
    // replies the view sends from its own event handling.
    std::string pumped_input(std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            settle();
            if (auto m = peer.next_client_msg(20ms))
                if (auto* in = std::get_if<ClientMsg::Input>(&m->msg)) return std::string(in->bytes.begin(), in->bytes.end());
        }
        return "<none>";
    }
    void output(std::string_view text) { peer.send({DaemonMsg::Output{bytes(text)}}); }
    // Feeds output and waits until the emulator has the mode bit.
    void program_sets(std::string_view seq, std::uint32_t bit) {
        peer.send({DaemonMsg::Output{bytes(seq)}});
        ASSERT_TRUE(eventually([&] { return (v().terminal.term->lock()->mode() & bit) != 0; }));
    }
    void key(const char* stroke, const char* text = nullptr) {
        auto k = *Keystroke::parse(stroke);
        if (text) k.key_char = text;
        test_window().simulate(KeyDownEvent{k, false});
        settle();
    }
};

}  // namespace view_testing
