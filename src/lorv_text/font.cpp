/*
 * Builds, compares and hashes font descriptions so that they can serve as keys in hashed
 * containers. Equality and hash have to change together.
 */
#include "lorv_text/font.hpp"

#include <cstring>
#include <functional>

namespace lorv::text {

FontFeature::FontFeature(std::string_view tag_text, std::uint32_t v) : value(v) {
    // Positions not filled keep their default space: "ss1" becomes "ss1 ".
    for (std::size_t i = 0; i < tag.size() && i < tag_text.size(); ++i) tag[i] = tag_text[i];
}

namespace {

bool same_fallbacks(const FontFallbacks& a, const FontFallbacks& b) {
    if (a == b) return true;
    // A null list and an empty one both mean no fallbacks and compare equal.
    const bool a_empty = !a || a->empty();
    const bool b_empty = !b || b->empty();
    if (a_empty || b_empty) return a_empty == b_empty;
    return *a == *b;
}

void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace

bool Font::operator==(const Font& o) const {
    return weight == o.weight && style == o.style && family == o.family && features == o.features &&
           same_fallbacks(fallbacks, o.fallbacks);
}

std::size_t Font::hash() const {
    std::size_t h = std::hash<std::string_view>{}(family);
    std::uint32_t w = 0;
    // Hashes the float's bits, so fractional weights stay distinct.
    std::memcpy(&w, &weight, sizeof w);
    mix(h, w);
    mix(h, static_cast<std::size_t>(style));
    for (const auto& f : features) {
        std::uint32_t t = 0;
        std::memcpy(&t, f.tag.data(), sizeof t);
        mix(h, t);
        mix(h, f.value);
    }
    if (fallbacks)
        for (const auto& name : *fallbacks) mix(h, std::hash<std::string_view>{}(name));
    return h;
}

FontFeatures terminal_default_features() {
    return {FontFeature("calt", 0), FontFeature("liga", 0), FontFeature("clig", 0)};
}

}  // namespace lorv::text
