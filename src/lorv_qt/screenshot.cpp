/*
 * Turns a scene or a window's snapshot into a PNG on disk. Both routes end in write_png, and a
 * failure comes back as a Result whose message starts with the path.
 */
#include "lorv_qt/screenshot.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_qt/window.hpp"

#include <QImageWriter>

namespace lorv::qt {

Result<void> write_png(const QImage& image, const std::filesystem::path& path) {
    if (image.isNull()) return text::fail(text::ErrorKind::InvalidInput, path.native() + ": no image to write");
    // The format is fixed here, so the path's extension does not choose it.
    QImageWriter writer(path_to_qstring(path), "png");
    if (!writer.write(image))
        return text::fail(text::ErrorKind::InvalidInput, path.native() + ": " + from_qstring(writer.errorString()));
    return {};
}

Result<void> write_scene_png(const ui::Scene& scene, const std::filesystem::path& path, const ui::AssetSource* assets) {
    // The cache lives for one call, so nothing is reused between screenshots.
    RasterCache cache;
    return write_png(render_scene(scene, cache, assets), path);
}

Result<void> write_window_png(const QtWindow& window, const std::filesystem::path& path) {
    if (window.frames_presented() == 0)
        return text::fail(text::ErrorKind::NotFound, path.native() + ": the window has not drawn a frame yet");
    return write_png(window.snapshot(), path);
}

}  // namespace lorv::qt
