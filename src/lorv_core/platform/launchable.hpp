#pragma once
// Whether handing a file of this computer to the desktop's opener could run
// it rather than show it: the opener starts programs, scripts and launchers
// it is given.

#include <filesystem>
#include <vector>

namespace lorv_core::platform {

// True for a regular file (symbolic links followed) that has an execute bit,
// starts with "#!", or whose name, or the name of the file a link leads to,
// the desktop's MIME database gives a type that runs: a program or script
// type (one that derives from application/x-executable, or that the
// database draws as a program or a script), or a launcher the desktop
// starts (a desktop entry, a Java archive or web start file, a Windows
// installer). Folders, files that are not there and files that cannot be
// examined are not. `mime_dirs` are the data folders whose databases
// count (mime::data_dirs() by default).
bool runs_when_opened(const std::filesystem::path& path);
bool runs_when_opened(const std::filesystem::path& path, const std::vector<std::filesystem::path>& mime_dirs);

}  // namespace lorv_core::platform
