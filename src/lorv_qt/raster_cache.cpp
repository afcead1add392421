/*
 * Keeps images between frames so that painting does not decode, render or blur them again each
 * time. begin_frame() advances a counter that every lookup in the gray, icon and shadow caches
 * stamps on its entry, and trims by it before the frame's first lookup. Atlas textures are checked
 * by generation and files by modification time instead. Failed files and icons are remembered too,
 * and a warning is logged once per subject.
 */
#include "lorv_qt/raster_cache.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"
#include "lorv_text/atlas.hpp"

#include <QImageReader>
#include <QPainter>

#include <system_error>

namespace lorv::qt {

namespace {

// The map may hold 64 files; once a frame begins with a 65th in it, the whole map is emptied.
constexpr std::size_t kFileLimit = 64;

// The shifted seed makes the result depend on order, so that radii of 4 then 8 do not simply hash
// like 8 then 4.
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

QImage texture_image(const text::AtlasTexture& t) {
    bool coverage = t.format == text::AtlasFormat::Coverage8;
    QImage::Format format = coverage ? QImage::Format_Alpha8 : QImage::Format_RGBA8888_Premultiplied;
    // A buffer shorter than its declared rows would be read past its end by the copy below. The
    // sizes are tested first, so the height is positive when it is converted to unsigned.
    if (t.width <= 0 || t.height <= 0 || t.pixels.size() < t.stride() * std::size_t(t.height)) return {};
    // Copied: the atlas may grow or recycle its buffer before the next frame.
    return QImage(t.pixels.data(), t.width, t.height, qsizetype(t.stride()), format).copy();
}

}  // namespace

// Covers the key field by field, so equal keys hash alike. A field left out would cost extra
// collisions, not wrong hits, since the map still compares whole keys.
std::size_t ShadowKeyHash::operator()(const ShadowKey& k) const {
    std::hash<float> hf;
    std::size_t h = std::hash<int>()(k.width);
    for (std::size_t v : {std::size_t(k.height), hf(k.radii.top_left), hf(k.radii.top_right), hf(k.radii.bottom_right),
                          hf(k.radii.bottom_left), hf(k.blur), hf(k.scale), std::size_t(k.rgba)})
        h = mix(h, v);
    return h;
}

RasterCache::RasterCache() = default;
RasterCache::~RasterCache() = default;

// Trimming happens here and not during lookups, so images handed out while a frame is painted are
// not dropped by a trim halfway through it.
void RasterCache::begin_frame() {
    ++frame_;
    gray_.trim(frame_);
    icons_.trim(frame_);
    shadows_.trim(frame_);
    if (files_.size() > kFileLimit) {
        // Files have no frame stamp of their own: start over, the ones still
        // shown are decoded again.
        files_.clear();
    }
}

const QImage* RasterCache::atlas_texture(const text::AtlasView& atlas, std::uint32_t id) {
    const text::AtlasTexture* t = atlas.texture(id);
    if (!t) return nullptr;
    auto& entry = atlas_[&atlas][id];
    // A texture that gave no image leaves a null entry, so it is tried again on the next call. The
    // returned pointer stays good while other textures are added, because the map does not move
    // its elements.
    if (entry.image.isNull() || entry.generation != t->generation) {
        entry.image = texture_image(*t);
        entry.generation = t->generation;
        ++atlas_uploads_;
    }
    return entry.image.isNull() ? nullptr : &entry.image;
}

const QImage* RasterCache::file_image(const std::filesystem::path& path) {
    // When the time cannot be read, the kept entry is passed over and decoding is tried again.
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(path, ec);
    auto it = files_.find(path.native());
    if (it != files_.end() && !ec && it->second.modified == modified)
        return it->second.image.isNull() ? nullptr : &it->second.image;

    QImageReader reader(path_to_qstring(path));
    // Applies the orientation stored in the file, as photographs often need.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        warn_once("image:" + path.native(), reader.errorString().toStdString());
    else
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed decode is stored as a null image with the file's time, so a broken file is not
    // decoded on each frame but is tried again once it changes.
    auto& entry = files_[path.native()];
    entry = FileEntry{modified, std::move(image)};
    return entry.image.isNull() ? nullptr : &entry.image;
}

// The prefix keeps these keys apart from the "file:" keys that share the grayscale cache: id 7
// becomes "mem:7".
std::string RasterCache::memory_key(std::uint64_t id) { return "mem:" + std::to_string(id); }

void RasterCache::release_image(std::uint64_t id) { gray_.erase(memory_key(id)); }

const QImage& RasterCache::grayscale(const std::string& key, const QImage& source) {
    return gray_.get(key, frame_, [&] {
        QImage gray = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < gray.height(); ++y) {
            // scanLine() detaches the pixels, so the source is not altered even when the
            // conversion had nothing to do and shared them.
            auto* row = reinterpret_cast<QRgb*>(gray.scanLine(y));
            for (int x = 0; x < gray.width(); ++x) {
                QRgb p = row[x];
                // Premultiplied channels stay premultiplied under a weighted mean.
                int v = (qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) / 32;
                // The weights add up to 32: channels 200, 100 and 50 give (2200 + 1600 + 250) / 32
                // = 126. A mean of channels no greater than alpha is itself no greater than alpha.
                row[x] = qRgba(v, v, v, qAlpha(p));
            }
        }
        return gray;
    });
}

QSvgRenderer* RasterCache::svg(const ui::AssetSource* assets, const std::string& asset) {
    auto it = svgs_.find(asset);
    if (it != svgs_.end()) return it->second.get();
    std::unique_ptr<QSvgRenderer> renderer;
    auto bytes = assets ? assets->load(asset) : std::nullopt;
    if (!bytes) {
        warn_once("icon:" + asset, "no such asset");
    } else {
        renderer = std::make_unique<QSvgRenderer>(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
        if (!renderer->isValid()) {
            warn_once("icon:" + asset, "not a readable SVG");
            renderer.reset();
        } else {
            renderer->setAspectRatioMode(Qt::KeepAspectRatio);
        }
    }
    // A null renderer is stored as well, so a missing or unreadable asset is loaded once and then
    // answered from here.
    return svgs_.emplace(asset, std::move(renderer)).first->second.get();
}

const QImage* RasterCache::icon_mask(const ui::AssetSource* assets, const std::string& asset, QSize size) {
    if (size.isEmpty()) return nullptr;
    // The size is part of the key, as in "a.svg@16x16", so each device size has its own mask while
    // all of them share one parsed renderer.
    std::string key = asset + '@' + std::to_string(size.width()) + 'x' + std::to_string(size.height());
    if (const QImage* hit = icons_.find(key, frame_)) return hit;
    QSvgRenderer* renderer = svg(assets, asset);
    if (!renderer) return nullptr;
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    // The pointer holds until the entry is trimmed or replaced; adding other icons does not move
    // it.
    return &icons_.put(key, std::move(mask), frame_);
}

const QImage& RasterCache::shadow(const ShadowKey& key, const std::function<QImage()>& make) {
    return shadows_.get(key, frame_, make);
}

void RasterCache::warn_once(const std::string& what, const std::string& message) {
    if (warned_.insert(what).second)
        ui::log_warn("{}: {}", what, message);
}

}  // namespace lorv::qt
