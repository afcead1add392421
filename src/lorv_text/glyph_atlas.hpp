#pragma once
// Packs rasterised glyphs into textures, one family of textures per format.
// Textures are 1024 pixels wide and start short; a full texture doubles its
// height (keeping every tile where it was) up to a square, then a new texture
// is started. Past the texture budget, a texture not used since the last frame
// began is emptied and reused; tiles handed out before stay valid for the
// frame in which they were handed out.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "lorv_text/atlas.hpp"

namespace lorv::text {

// A rasterised glyph before packing.
struct GlyphBitmap {
    AtlasFormat format = AtlasFormat::Coverage8;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> pixels;  // tightly packed rows
};

class GlyphAtlas final : public AtlasView {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kInitialHeight = 128;
    static constexpr std::size_t kTexturesPerFormat = 4;

    // The key a glyph of a strike is kept under: never 0.
    static std::uint64_t key(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x);
    // A face at one size: glyphs are looked up within a strike, so that the
    // per-glyph lookup is one probe of a flat table.
    std::uint32_t strike(FontId font, float size);
    // The cached tile of a glyph: null when the glyph is unknown, an empty
    // optional when it has no ink.
    const std::optional<AtlasTile>* find(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x);
    const std::optional<AtlasTile>* find(const GlyphKey& key) {
        return find(strike(key.font, key.size), key.glyph, key.subpixel_x);
    }
    // Stores a rasterised glyph (or, with no bitmap, the fact that it has no
    // ink) and returns its tile.
    std::optional<AtlasTile> insert(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x,
                                    const GlyphBitmap* bitmap);
    std::optional<AtlasTile> insert(const GlyphKey& key, const GlyphBitmap* bitmap) {
        return insert(strike(key.font, key.size), key.glyph, key.subpixel_x, bitmap);
    }
    void begin_frame() { ++frame_; }
    void keep_texture(std::uint32_t id) {
        if (id < textures_.size()) textures_[id].last_used = frame_;
    }

    const AtlasTexture* texture(std::uint32_t id) const override;
    std::size_t texture_count() const override { return textures_.size(); }
    std::size_t memory_bytes() const override;
    std::size_t glyph_count() const override { return used_; }

private:
    struct Shelf {
        int y = 0;
        int height = 0;
        int x = 0;
    };
    struct Slot {
        AtlasTexture texture;
        std::vector<Shelf> shelves;
        std::uint64_t last_used = 0;
    };
    // Open addressing with linear probing; key 0 marks an empty entry.
    struct Entry {
        std::uint64_t key = 0;
        std::optional<AtlasTile> tile;
    };

    Entry& probe(std::uint64_t packed);
    void rehash(std::size_t capacity, std::optional<std::uint32_t> dropped_texture = std::nullopt);
    std::optional<std::pair<std::uint32_t, std::pair<int, int>>> place(AtlasFormat format, int w, int h);
    static std::optional<std::pair<int, int>> place_in(Slot& slot, int w, int h);
    void clear(std::uint32_t texture);

    std::vector<Slot> textures_;
    std::vector<Entry> table_ = std::vector<Entry>(1024);
    std::size_t used_ = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> strikes_;  // font id and size bits -> strike
    std::uint64_t frame_ = 0;
};

}  // namespace lorv::text
