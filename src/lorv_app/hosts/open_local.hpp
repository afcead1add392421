#pragma once
// Opening a file of this computer from the interface: the desktop's opener
// gets it unless opening could run it, in which case the file manager shows
// it instead. Folders and documents open as they always did.

#include <filesystem>

#include "lorv_ui/app.hpp"

namespace lorv_app::hosts {

// Opens `path`, or reveals it when lorv_core::platform::runs_when_opened
// says the opener might run it (logged). True when it was opened.
bool open_or_reveal(lorv::ui::App& app, const std::filesystem::path& path);

}  // namespace lorv_app::hosts
