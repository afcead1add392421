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

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
};

class GlyphAtlas final : public AtlasView {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kInitialHeight = 128;
    static constexpr std::size_t kTexturesPerFormat = 4;

    // The cached tile of a key: the outer optional is empty when the key is
    // unknown, the inner one when the glyph has no ink.
    const std::optional<AtlasTile>* find(const GlyphKey& key);
    // Stores a rasterised glyph (or, with no bitmap, the fact that it has no
    // ink) and returns its tile.
    std::optional<AtlasTile> insert(const GlyphKey& key, const GlyphBitmap* bitmap);
    void begin_frame() { ++frame_; }

    const AtlasTexture* texture(std::uint32_t id) const override;
    std::size_t texture_count() const override { return textures_.size(); }
    std::size_t memory_bytes() const override;
    std::size_t glyph_count() const override { return tiles_.size(); }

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
        std::vector<GlyphKey> keys;  // glyphs in this texture, to forget them on reuse
    };

    std::optional<std::pair<std::uint32_t, std::pair<int, int>>> place(AtlasFormat format, int w, int h);
    static std::optional<std::pair<int, int>> place_in(Slot& slot, int w, int h);
    void clear(Slot& slot);

    std::vector<Slot> textures_;
    std::unordered_map<GlyphKey, std::optional<AtlasTile>, GlyphKeyHash> tiles_;
    std::uint64_t frame_ = 0;
};

}  // namespace lorv::text
