#include "lorv_text/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

namespace lorv::text {

namespace {

constexpr int kPadding = 1;  // empty pixels between tiles, so that filtering never bleeds

}  // namespace

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
    std::uint32_t size_bits = 0;
    std::memcpy(&size_bits, &k.size, sizeof size_bits);
    std::size_t h = (static_cast<std::size_t>(k.font.value) << 32) ^ k.glyph;
    h ^= (static_cast<std::size_t>(size_bits) << 8 | k.subpixel_x) * 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 29);
}

const std::optional<AtlasTile>* GlyphAtlas::find(const GlyphKey& key) {
    auto it = tiles_.find(key);
    if (it == tiles_.end()) return nullptr;
    if (it->second) textures_[it->second->texture].last_used = frame_;
    return &it->second;
}

const AtlasTexture* GlyphAtlas::texture(std::uint32_t id) const {
    return id < textures_.size() ? &textures_[id].texture : nullptr;
}

std::size_t GlyphAtlas::memory_bytes() const {
    std::size_t n = 0;
    for (const auto& s : textures_) n += s.texture.pixels.size();
    return n;
}

std::optional<std::pair<int, int>> GlyphAtlas::place_in(Slot& slot, int w, int h) {
    auto& tex = slot.texture;
    const int pw = w + kPadding, ph = h + kPadding;
    if (pw > tex.width) return std::nullopt;
    // The lowest shelf that is tall enough, not much taller, and has room.
    for (auto& shelf : slot.shelves)
        if (shelf.height >= ph && shelf.height <= ph + ph / 2 + 2 && shelf.x + pw <= tex.width) {
            const auto at = std::make_pair(shelf.x, shelf.y);
            shelf.x += pw;
            return at;
        }
    const int top = slot.shelves.empty() ? 0 : slot.shelves.back().y + slot.shelves.back().height;
    while (top + ph > tex.height) {
        if (tex.height >= kWidth) return std::nullopt;
        tex.height *= 2;  // rows are appended: every tile keeps its place
        tex.pixels.resize(tex.stride() * static_cast<std::size_t>(tex.height), 0);
    }
    slot.shelves.push_back(Shelf{top, ph, pw});
    return std::make_pair(0, top);
}

void GlyphAtlas::clear(Slot& slot) {
    for (const auto& k : slot.keys) tiles_.erase(k);
    slot.keys.clear();
    slot.shelves.clear();
    std::fill(slot.texture.pixels.begin(), slot.texture.pixels.end(), 0);
    ++slot.texture.generation;
}

std::optional<std::pair<std::uint32_t, std::pair<int, int>>> GlyphAtlas::place(AtlasFormat format, int w, int h) {
    std::size_t count = 0;
    for (std::uint32_t id = 0; id < textures_.size(); ++id) {
        auto& slot = textures_[id];
        if (slot.texture.format != format) continue;
        ++count;
        if (auto at = place_in(slot, w, h)) return std::make_pair(id, *at);
    }
    if (count >= kTexturesPerFormat) {
        // Reuse the texture of this format used longest ago, if that was
        // before this frame.
        Slot* oldest = nullptr;
        std::uint32_t oldest_id = 0;
        for (std::uint32_t id = 0; id < textures_.size(); ++id) {
            auto& slot = textures_[id];
            if (slot.texture.format == format && slot.last_used < frame_ && (!oldest || slot.last_used < oldest->last_used))
                oldest = &slot, oldest_id = id;
        }
        if (oldest) {
            clear(*oldest);
            if (auto at = place_in(*oldest, w, h)) return std::make_pair(oldest_id, *at);
            return std::nullopt;
        }
    }
    Slot slot;
    slot.texture.id = static_cast<std::uint32_t>(textures_.size());
    slot.texture.format = format;
    slot.texture.width = kWidth;
    slot.texture.height = kInitialHeight;
    slot.texture.pixels.assign(slot.texture.stride() * kInitialHeight, 0);
    textures_.push_back(std::move(slot));
    auto at = place_in(textures_.back(), w, h);
    if (!at) return std::nullopt;
    return std::make_pair(textures_.back().texture.id, *at);
}

std::optional<AtlasTile> GlyphAtlas::insert(const GlyphKey& key, const GlyphBitmap* bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) {
        tiles_[key] = std::nullopt;
        return std::nullopt;
    }
    auto placed = place(bitmap->format, bitmap->width, bitmap->height);
    if (!placed) return std::nullopt;  // larger than a texture: not drawn, tried again next time
    auto& slot = textures_[placed->first];
    auto& tex = slot.texture;
    const auto [x, y] = placed->second;
    const std::size_t row = static_cast<std::size_t>(bitmap->width) * tex.bytes_per_pixel();
    for (int r = 0; r < bitmap->height; ++r)
        std::memcpy(tex.pixels.data() + static_cast<std::size_t>(y + r) * tex.stride() +
                        static_cast<std::size_t>(x) * tex.bytes_per_pixel(),
                    bitmap->pixels.data() + static_cast<std::size_t>(r) * row, row);
    ++tex.generation;
    slot.last_used = frame_;
    slot.keys.push_back(key);
    AtlasTile tile{tex.id, x, y, bitmap->width, bitmap->height, bitmap->left, bitmap->top,
                   bitmap->format == AtlasFormat::PremultipliedRgba8};
    tiles_[key] = tile;
    return tile;
}

}  // namespace lorv::text
