#pragma once
// Pictures of screens that hold terminals: a themed application with the
// bundled terminal fonts, terminals fed by a fake server peer, frames
// waited for and kept as screenshots named "<prefix><name>_<theme>".

#include "lorv_app/terminal/link/peer.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/themed_app.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_text/embedded_fonts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lorv::qt::testing {

class TerminalScreens : public ThemedApp {
protected:
    explicit TerminalScreens(std::string prefix) : prefix_(std::move(prefix)) {}

    void begin(const char* p, const Adjust& more = {}) {
        preset = p;
        start(p, [&more](ui::App& a, lorv_app::config::Config& c) {
            for (const auto& f : text::embedded_terminal_fonts()) (void)a.text_system().register_static_font(f.data);
            c.font_family = "Bitstream Vera Sans Mono";
            c.font_size = 13;
            c.cursor_blink = false;
            if (more) more(a, c);
        });
    }
    // Runs `body` once in the dark theme and once in the light one.
    void in_both_themes(const std::function<void()>& body, const Adjust& more = {}) {
        for (const char* p : {"dark", "light"}) {
            SCOPED_TRACE(p);
            begin(p, more);
            body();
            TearDown();
        }
    }
    void TearDown() override {
        views.clear();
        peers.clear();
        ThemedApp::TearDown();
    }
    // A terminal that has received `output` from its server.
    lorv_app::pane_tree::PaneSlot terminal(std::string_view output) {
        auto& peer = peers.emplace_back(std::make_unique<pane_testing::Peer>());
        auto view = lorv_app::terminal::view::TerminalView::with_terminal(*app, std::move(*peer->rt), peers.size());
        peer->rt.reset();
        peer->send({pane_testing::DaemonMsg::Output{pane_testing::bytes(output)}});
        views.push_back(view);
        return lorv_app::pane_tree::PaneSlot::terminal(view);
    }
    // Every terminal shows its prompt and the window has drawn it.
    void wait_for_text() {
        for (auto& v : views) {
            const auto* view = v.read(*app);
            ASSERT_TRUE(wait_until([&] {
                return pane_testing::screen(const_cast<lorv_app::terminal::view::TerminalView*>(view)->terminal).find("$") !=
                       std::string::npos;
            }));
        }
        settle();
    }
    void settle() { ASSERT_TRUE(present_frame(window())); }
    QImage frame(const std::string& name) {
        QImage image = qt_window().snapshot();
        keep_screenshot(image, prefix_ + name + "_" + preset);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    ui::Window& window() { return *app->window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }

    std::string preset;
    std::vector<std::unique_ptr<pane_testing::Peer>> peers;
    std::vector<ui::Entity<lorv_app::terminal::view::TerminalView>> views;
    ui::WindowId id = 0;

private:
    std::string prefix_;
};

}  // namespace lorv::qt::testing
