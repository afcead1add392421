#pragma once
// Whether handing a file of this computer to the desktop's opener could run
// it rather than show it: the opener starts programs, scripts and launchers
// it is given.

#include <filesystem>

namespace lorv_core::platform {

// True for a regular file (symbolic links followed) that has an execute bit,
// starts with "#!", or whose name, or the name of the file a link leads to,
// ends in a launcher's or program's extension (".desktop", ".sh", ".exe",
// ".jar", ".AppImage", ...; any letter case). Folders, files that are not
// there and files that cannot be examined are not.
bool runs_when_opened(const std::filesystem::path& path);

}  // namespace lorv_core::platform
