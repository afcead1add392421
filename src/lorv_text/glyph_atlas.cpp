/*
 * Packs glyph bitmaps into shared textures and remembers where each one went. A caller gets a
 * strike id for a font and size, asks find() for the glyph, and on a miss passes its bitmap to
 * insert(), which places it on a shelf, copies the pixels and records the tile. Lookups use an
 * open-addressed hash table that rehash() grows or purges. Each texture notes the last frame that
 * used it, so place() can recycle one the current frame has not touched.
 */
#include "lorv_text/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

namespace lorv::text {

namespace {

constexpr int kPadding = 1;  // empty pixels between tiles, so that filtering never bleeds

}  // namespace

std::uint32_t GlyphAtlas::strike(FontId font, float size) {
    std::uint32_t size_bits = 0;
    // The size is keyed by its exact bits, so 14.0 and 14.5 get separate strikes. Ids count up
    // from 0 in order of first use.
    std::memcpy(&size_bits, &size, sizeof size_bits);
    const std::uint64_t key = static_cast<std::uint64_t>(font.value) << 32 | size_bits;
    return strikes_.try_emplace(key, static_cast<std::uint32_t>(strikes_.size())).first->second;
}

// Packs the glyph into the low 32 bits, the subpixel step into the next two and the strike above,
// which leaves 30 bits for strikes. Strike 1, step 2, glyph 5 gives 25769803781, plus 1.
std::uint64_t GlyphAtlas::key(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x) {
    // +1 keeps 0 free for empty entries.
    return (static_cast<std::uint64_t>(strike) << 34 | static_cast<std::uint64_t>(subpixel_x & 3) << 32 | glyph) + 1;
}

GlyphAtlas::Entry& GlyphAtlas::probe(std::uint64_t packed) {
    // The mask works only if the table size is a power of two. The loop needs an empty entry to
    // stop at, which insert() ensures by keeping the table at most half full. The result is the
    // matching entry or the free one where the key belongs.
    const std::size_t mask = table_.size() - 1;
    std::size_t i = static_cast<std::size_t>((packed * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
    while (table_[i].key != 0 && table_[i].key != packed) i = (i + 1) & mask;
    return table_[i];
}

// Rebuilds the table, optionally leaving out one texture's tiles. Emptying entries in place would
// cut probe chains and hide keys stored further along. Entries without a tile belong to no texture
// and are kept.
void GlyphAtlas::rehash(std::size_t capacity, std::optional<std::uint32_t> dropped_texture) {
    std::vector<Entry> old(capacity);
    old.swap(table_);
    used_ = 0;
    for (auto& e : old) {
        if (e.key == 0 || (dropped_texture && e.tile && e.tile->texture == *dropped_texture)) continue;
        probe(e.key) = std::move(e);
        ++used_;
    }
}

// A null result means the glyph is unknown; a pointer to an empty optional means it is known to
// have nothing to draw. The pointer leads into the table, so a later insert() may invalidate it.
const std::optional<AtlasTile>* GlyphAtlas::find(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x) {
    Entry& e = probe(key(strike, glyph, subpixel_x));
    if (e.key == 0) return nullptr;
    // Marking the texture as used keeps place() from recycling it during this frame.
    if (e.tile) textures_[e.tile->texture].last_used = frame_;
    return &e.tile;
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
    // Padding counts towards the fit. A 10 by 12 glyph needs 11 by 13 and accepts shelves 13 to 21
    // high; the upper limit keeps small glyphs from wasting tall shelves.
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

void GlyphAtlas::clear(std::uint32_t texture) {
    // The table entries must go along with the pixels, or find() would return tiles whose place
    // now holds other glyphs.
    rehash(table_.size(), texture);
    Slot& slot = textures_[texture];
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
            // In frame 9, textures last used in frames 9, 4 and 6 yield the second. If all were
            // used in this frame, none is taken and a new texture is added beyond the usual count.
            if (slot.texture.format == format && slot.last_used < frame_ && (!oldest || slot.last_used < oldest->last_used))
                oldest = &slot, oldest_id = id;
        }
        if (oldest) {
            clear(oldest_id);
            if (auto at = place_in(*oldest, w, h)) return std::make_pair(oldest_id, *at);
            return std::nullopt;
        }
    }
    Slot slot;
    // The id equals the index in textures_, which texture() and find() rely on.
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

std::optional<AtlasTile> GlyphAtlas::insert(std::uint32_t strike, std::uint32_t glyph, std::uint8_t subpixel_x,
                                            const GlyphBitmap* bitmap) {
    const std::uint64_t packed = key(strike, glyph, subpixel_x);
    auto remember = [&](std::optional<AtlasTile> tile) {
        // Growth comes before probe(), since rehashing would leave the entry reference dangling.
        // With 8 entries, the fifth key doubles the table to 16.
        if ((used_ + 1) * 2 > table_.size()) rehash(table_.size() * 2);
        Entry& e = probe(packed);
        if (e.key == 0) ++used_;
        e.key = packed;
        e.tile = tile;
        return tile;
    };
    // Blank glyphs such as spaces are recorded without a tile, so find() can answer for them next
    // time.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return remember(std::nullopt);
    auto placed = place(bitmap->format, bitmap->width, bitmap->height);
    if (!placed) return std::nullopt;  // larger than a texture: not drawn, tried again next time
    auto& slot = textures_[placed->first];
    auto& tex = slot.texture;
    const auto [x, y] = placed->second;
    // Source rows are read as tightly packed, while the destination steps by the texture's stride.
    // place() returned a texture of the bitmap's format, so both sides have the same pixel size.
    const std::size_t row = static_cast<std::size_t>(bitmap->width) * tex.bytes_per_pixel();
    for (int r = 0; r < bitmap->height; ++r)
        std::memcpy(tex.pixels.data() + static_cast<std::size_t>(y + r) * tex.stride() +
                        static_cast<std::size_t>(x) * tex.bytes_per_pixel(),
                    bitmap->pixels.data() + static_cast<std::size_t>(r) * row, row);
    ++tex.generation;
    slot.last_used = frame_;
    return remember(AtlasTile{tex.id, x, y, bitmap->width, bitmap->height, bitmap->left, bitmap->top,
                              bitmap->format == AtlasFormat::PremultipliedRgba8});
}

}  // namespace lorv::text
