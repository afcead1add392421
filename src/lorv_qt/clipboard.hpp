#pragma once
// Clipboard items as Qt MIME data and back. Text is "text/plain", file
// paths are a "text/uri-list" of file URLs, and an image keeps its original
// bytes under its own MIME type ("image/png"), so that nothing is
// re-encoded on the way through.

#include "lorv_ui/platform.hpp"

#include <memory>
#include <optional>

class QMimeData;

namespace lorv::qt {

std::unique_ptr<QMimeData> to_mime_data(const ui::ClipboardItem& item);
// Text first, then file paths, then the first image format offered
// (PNG preferred); nothing when the data holds none of these.
std::optional<ui::ClipboardItem> from_mime_data(const QMimeData& mime);

}  // namespace lorv::qt
