/*
 * Finds a clipboard item's first text entry, passing over paths and images before it.
 */
#include "lorv_ui/platform.hpp"

namespace lorv::ui {

std::optional<std::string> ClipboardItem::text() const {
    for (const auto& e : entries)
        if (e.kind == ClipboardEntry::Kind::Text) return e.text;
    return std::nullopt;
}

}  // namespace lorv::ui
