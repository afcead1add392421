#pragma once
// Images that programs in a pane write to the user's clipboard: checked off
// the interface thread (a fixed set of types, the data's signature, a full
// decode within the image limits), then written and answered one at a time.

#include <expected>
#include <string>
#include <vector>

#include "lorv_core/server/sniff/clipboard.hpp"

namespace lorv_app::terminal::view {

struct ClipboardImage {
    std::string mime;                 // as the program declared it
    std::vector<std::uint8_t> bytes;  // exactly as sent
};

// The image to put on the clipboard, or why it is refused.
std::expected<ClipboardImage, std::string> validate_clipboard_image(lorv_core::server::sniff::clipboard::ClipboardWrite write);

}  // namespace lorv_app::terminal::view
