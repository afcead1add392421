#pragma once
// A measuring function for the elision rules: 10 px per grapheme cluster,
// 20 px for a cluster that starts with a character of three or more UTF-8
// bytes (CJK, emoji), except the ellipsis itself (10 px).

#include <string_view>

#include "lorv_app/tab_strip/labels.hpp"

namespace tab_strip_testing {

inline float cluster_width(std::string_view text) {
    float w = 0;
    for (auto c : lorv_app::tab_strip::clusters(text)) {
        const auto lead = static_cast<unsigned char>(c.front());
        w += (lead >= 0xE0 && c != lorv_app::tab_strip::kEllipsis) ? 20.f : 10.f;
    }
    return w;
}

}  // namespace tab_strip_testing
