#pragma once
// One text system for the tests of a binary, with the embedded terminal fonts
// registered (setting it up reads the system's font configuration once).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_text/atlas.hpp"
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

// The pixels of a tile, row after row, copied out of its texture.
inline std::vector<std::uint8_t> tile_pixels(const lorv::text::AtlasView& atlas, const lorv::text::AtlasTile& t) {
    const auto* tex = atlas.texture(t.texture);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < t.height; ++y) {
        const auto* row = tex->pixels.data() + static_cast<std::size_t>(t.y + y) * tex->stride() +
                          static_cast<std::size_t>(t.x) * tex->bytes_per_pixel();
        out.insert(out.end(), row, row + static_cast<std::size_t>(t.width) * tex->bytes_per_pixel());
    }
    return out;
}

}  // namespace lorv_text_testing
