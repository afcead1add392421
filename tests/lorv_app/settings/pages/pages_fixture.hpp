#pragma once
// A window on the test platform with the settings overlay installed, the
// configuration saved into the fixture's temporary directory, and helpers
// to read what a frame drew.

#include "../../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_kit/text_input.hpp"

namespace pages_testing {

using namespace root_testing;
namespace st = lorv_app::settings;
using S = st::SettingsSection;

class PagesTest : public RootWindowTest {
protected:
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    std::shared_ptr<int> keymap_rebuilds = std::make_shared<int>(0);
    std::shared_ptr<int> menu_sets = std::make_shared<int>(0);

    void SetUp() override {
        RootWindowTest::SetUp();
        st::install(app);
        auto& saver = lorv_app::config::ConfigSaver::of(app);
        saver.write = [w = writes](const lorv_core::config::Config& c) {
            ++*w;
            c.save();
        };
        auto& seams = lorv_app::hooks::Seams::of(app);
        seams.keymap.rebuild = [n = keymap_rebuilds](App&) { ++*n; };
        seams.looks.set_menus = [n = menu_sets](App&) { ++*n; };
    }
    st::SettingsState* settings() { return st::settings_of(app, window_id); }
    void open_at(S section) {
        on_root([section](rv::RootView& r, auto& cx) { st::open_settings_section(r, *cx.app().window(r.window_id()), cx, section); });
    }
    std::vector<std::string> scene() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    // The texts a frame drew, in drawing order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& l : scene()) {
            const auto a = l.find('"');
            if (!l.starts_with("text") || a == std::string::npos) continue;
            const auto b = l.rfind('"');
            if (b > a) out.push_back(l.substr(a + 1, b - a - 1));
        }
        return out;
    }
    // Whether the frame drew `needle`, read across the runs a text is drawn
    // in (a wrapped line, a character from a fallback font) and without
    // regard to blanks.
    bool shows(const std::string& needle) {
        auto squeeze = [](std::string_view s) {
            std::string out;
            for (char c : s)
                if (c != ' ') out += c;
            return out;
        };
        std::string all;
        for (const auto& t : texts()) all += squeeze(t);
        return all.find(squeeze(needle)) != std::string::npos;
    }
    lorv_core::config::Config saved() { return lorv_core::config::Config::load_with_outcome().first; }
    void settle_save() {
        platform.advance_clock(lorv_app::config::kSaveDelay);
        frame();
    }
    void set_text(const Entity<lorv::kit::TextInput>& input, const std::string& text) {
        input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value(text, cx); });
        frame();
    }
    // The input reports Enter (its commit), as a press in it would.
    void press_enter_in(const Entity<lorv::kit::TextInput>& input) {
        input.update(app, [](lorv::kit::TextInput&, Context<lorv::kit::TextInput>& cx) {
            cx.emit(lorv::kit::TextInputEvent{lorv::kit::TextInputEvent::Kind::PressEnter, false});
        });
        frame();
    }
    void commit_text(const Entity<lorv::kit::TextInput>& input, const std::string& text) {
        set_text(input, text);
        press_enter_in(input);
    }
};

}  // namespace pages_testing
