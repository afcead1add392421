#pragma once
// Screenshots: a scene or a window's last frame written as a PNG file.

#include "lorv_text/error.hpp"
#include "lorv_ui/platform.hpp"
#include "lorv_ui/scene.hpp"

#include <QImage>

#include <filesystem>

namespace lorv::qt {

class QtWindow;

// The interface stack's error (kind and message) serves here too.
using text::Result;

Result<void> write_png(const QImage& image, const std::filesystem::path& path);
// Renders the scene with the raster backend and writes it.
Result<void> write_scene_png(const ui::Scene& scene, const std::filesystem::path& path,
                             const ui::AssetSource* assets = nullptr);
// The window's last presented frame; an error when it has drawn none.
Result<void> write_window_png(const QtWindow& window, const std::filesystem::path& path);

}  // namespace lorv::qt
