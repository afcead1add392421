#pragma once
// Turns a Font value into faces: its primary face, and for each character
// cluster the face that draws it (the primary face, the font's fallback
// families, the role families, then any installed font that has it).
// Resolved fonts are kept, so a font seen before costs one hash lookup.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <hb.h>

#include "lorv_text/font.hpp"
#include "lorv_text/font_db.hpp"

namespace lorv::text {

struct ResolvedFont {
    Font font;
    FontId primary;
    std::vector<hb_feature_t> features;
    // Fallback families then roles; resolved lazily (nullopt: not yet looked
    // up; an inner nullopt: no such family).
    std::vector<std::string> chain;
    std::vector<std::optional<std::optional<FontId>>> chain_ids;
    // Face per single character, filled as characters are met; ASCII in a
    // table of its own (-1: not yet known), the common case of every line.
    std::unordered_map<char32_t, FontId> by_char;
    std::array<std::int64_t, 128> ascii;
};

class FontResolver {
public:
    explicit FontResolver(FontDatabase& db) : db_(db) {}

    // Index of the resolved font (stable); the same font gives the same index.
    std::uint32_t intern(const Font& font);
    ResolvedFont& get(std::uint32_t index) { return fonts_[index]; }
    // Forgets every resolved font (after a registration changed what a
    // family name means); indices handed out before become meaningless.
    void clear() {
        fonts_.clear();
        index_.clear();
        last_.reset();
    }

    // The face for one grapheme cluster of text in the resolved font.
    FontId face_for_cluster(ResolvedFont& f, std::string_view cluster);
    FontId face_for_char(ResolvedFont& f, char32_t c);

private:
    std::optional<FontId> chain_face(ResolvedFont& f, std::size_t i);
    std::optional<FontId> emoji_face(ResolvedFont& f);

    FontDatabase& db_;
    std::deque<ResolvedFont> fonts_;  // a deque: references stay valid as fonts are added
    std::unordered_map<Font, std::uint32_t> index_;
    std::optional<std::uint32_t> last_;
};

// Decodes UTF-8 at `i` (U+FFFD for an invalid byte) and advances `i`.
char32_t next_char(std::string_view s, std::size_t& i);

}  // namespace lorv::text
