#pragma once
// Handing paths and addresses to the desktop: open with the desktop's
// handler, and reveal a file in the file manager.

#include <QDBusConnection>

#include <filesystem>
#include <string>

namespace lorv::qt {

void open_url(const std::string& url);
void open_path(const std::filesystem::path& path);

// Asks the file manager on `bus` to show the file selected (the freedesktop
// FileManager1.ShowItems call); when no file manager answers, the parent
// folder is opened instead. Does not block.
void reveal_path(QDBusConnection bus, const std::filesystem::path& path);

}  // namespace lorv::qt
