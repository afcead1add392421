#pragma once
// A window on the test platform with the kit set up.

#include "lorv_kit/kit.hpp"
#include "lorv_ui/ui_fixture.hpp"

#include <cctype>
#include <map>

namespace lorv::kit {
using FnView = ui::testing::FnView;
}

namespace lorv::kit::testing {


class KitTest : public ui::testing::UiTest {
protected:
    void SetUp() override { kit::init(app); }
    const Theme& theme() { return Theme::of(app); }
    // Wraps `child` in a box that records its bounds under `name` each frame
    // (its size is the child's inside flex containers).
    ui::AnyElement probe(std::string name, ui::AnyElement child) {
        return ui::div().flex().flex_none().self_start().on_paint_bounds([this, name](ui::Bounds b, ui::Window&, ui::App&) { bounds[name] = b; }).child(std::move(child));
    }
    ui::Point center(const std::string& name) { return bounds.at(name).center(); }
    std::map<std::string, ui::Bounds> bounds;
    bool has(const std::string& needle) { return scene_text().find(needle) != std::string::npos; }
    void type(const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2
                                         : c < 0xF0   ? 3
                                                      : 4;
            std::string ch = text.substr(i, len);
            std::string key = ch == " " ? "space" : len == 1 ? std::string(1, static_cast<char>(std::tolower(c)))
                                                             : "a";
            auto ks = ui::Keystroke::parse(key);
            ks->key_char = ch;
            if (len == 1 && std::isupper(c)) ks->modifiers.shift = true;
            test_window().simulate(ui::KeyDownEvent{*ks, false});
            platform.run_until_parked();
            i += len;
        }
    }
};

}  // namespace lorv::kit::testing
