#pragma once
// One text system for the tests of a binary, with the embedded terminal fonts
// registered (setting it up reads the system's font configuration once).

#include <string>
#include <string_view>

#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_text_testing {

inline lorv::text::TextSystem& text_system() {
    static lorv::text::TextSystem* ts = [] {
        auto* t = new lorv::text::TextSystem();
        for (const auto& f : lorv::text::embedded_terminal_fonts()) t->register_static_font_deferred(f.family, f.data);
        return t;
    }();
    return *ts;
}

inline lorv::text::Font font(std::string family, float weight = lorv::text::kWeightNormal,
                             lorv::text::FontStyle style = lorv::text::FontStyle::Normal) {
    lorv::text::Font f;
    f.family = std::move(family);
    f.weight = weight;
    f.style = style;
    return f;
}

// A terminal face: the features forced off when none are configured.
inline lorv::text::Font terminal_font(std::string family = "Hack") {
    auto f = font(std::move(family));
    f.features = lorv::text::terminal_default_features();
    return f;
}

}  // namespace lorv_text_testing
