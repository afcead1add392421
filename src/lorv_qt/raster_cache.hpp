#pragma once
// What the raster backend keeps between frames: the glyph atlas textures as
// images (re-made when a texture's generation changes), decoded image files,
// grayscale variants, rasterised icons and blurred shadows. Entries not used
// for a while are dropped once a kind holds more than its limit, so a
// long-running window does not accumulate every picture it ever showed.

#include "lorv_ui/platform.hpp"
#include "lorv_ui/scene.hpp"

#include <QImage>
#include <QSvgRenderer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace lorv::text {
class AtlasView;
}

namespace lorv::qt {

// Images by key, each remembering the frame it was last used in.
template <class Key, class Hash = std::hash<Key>>
class FrameCache {
public:
    explicit FrameCache(std::size_t limit) : limit_(limit) {}

    const QImage* find(const Key& key, std::uint64_t frame) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->second.used = frame;
        return &it->second.image;
    }
    const QImage& put(const Key& key, QImage image, std::uint64_t frame) {
        return entries_.insert_or_assign(key, Entry{std::move(image), frame}).first->second.image;
    }
    const QImage& get(const Key& key, std::uint64_t frame, const std::function<QImage()>& make) {
        if (const QImage* hit = find(key, frame)) return *hit;
        return put(key, make(), frame);
    }
    // Over the limit, drops everything not used in `frame` or the one before.
    void trim(std::uint64_t frame) {
        if (entries_.size() <= limit_) return;
        std::erase_if(entries_, [frame](const auto& kv) { return kv.second.used + 1 < frame; });
    }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    void erase(const Key& key) { entries_.erase(key); }

private:
    struct Entry {
        QImage image;
        std::uint64_t used = 0;
    };
    std::size_t limit_;
    std::unordered_map<Key, Entry, Hash> entries_;
};

struct ShadowKey {
    int width = 0;
    int height = 0;
    ui::CornerRadii radii;
    float blur = 0;
    float scale = 1;
    std::uint32_t rgba = 0;
    bool operator==(const ShadowKey&) const = default;
};

struct ShadowKeyHash {
    std::size_t operator()(const ShadowKey& k) const;
};

class RasterCache {
public:
    RasterCache();
    ~RasterCache();

    // Called once per painted scene: counts frames and trims.
    void begin_frame();
    std::uint64_t frame() const { return frame_; }

    // The atlas texture as an image: Alpha8 for coverage, premultiplied
    // RGBA for colour glyphs. Null for an unknown texture.
    const QImage* atlas_texture(const text::AtlasView& atlas, std::uint32_t id);
    // A decoded image file, premultiplied ARGB; null (and logged once) when
    // it cannot be read. Re-read when the file's modification time changes.
    const QImage* file_image(const std::filesystem::path& path);
    // Drops what is kept for an in-memory image that is no longer drawn.
    void release_image(std::uint64_t id);
    // The key an in-memory image is cached under.
    static std::string memory_key(std::uint64_t id);
    // The same pixels in gray, alpha kept.
    const QImage& grayscale(const std::string& key, const QImage& source);
    // An SVG asset rendered into `device_size` pixels as an alpha mask
    // (aspect ratio kept, centred); null when the asset is missing or not SVG.
    const QImage* icon_mask(const ui::AssetSource* assets, const std::string& asset, QSize device_size);
    const QImage& shadow(const ShadowKey& key, const std::function<QImage()>& make);

    std::size_t atlas_images() const { return atlas_.size(); }
    std::size_t atlas_uploads() const { return atlas_uploads_; }

private:
    struct AtlasEntry {
        std::uint64_t generation = 0;
        QImage image;
    };
    struct FileEntry {
        std::filesystem::file_time_type modified;
        QImage image;
    };
    QSvgRenderer* svg(const ui::AssetSource* assets, const std::string& asset);
    void warn_once(const std::string& what, const std::string& message);

    std::uint64_t frame_ = 0;
    std::unordered_map<const text::AtlasView*, std::unordered_map<std::uint32_t, AtlasEntry>> atlas_;
    std::size_t atlas_uploads_ = 0;
    std::unordered_map<std::string, FileEntry> files_;
    FrameCache<std::string> gray_{32};
    FrameCache<std::string> icons_{256};
    FrameCache<ShadowKey, ShadowKeyHash> shadows_{64};
    std::unordered_map<std::string, std::unique_ptr<QSvgRenderer>> svgs_;
    std::unordered_set<std::string> warned_;
};

}  // namespace lorv::qt
