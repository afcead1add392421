#pragma once
// The status icon on Linux: a QSystemTrayIcon (StatusNotifierItem where the
// desktop offers it, the XEmbed tray otherwise) with a native menu.

#include <QObject>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "lorv_ui/status_icon.hpp"

namespace lorv::qt {

std::expected<std::unique_ptr<ui::StatusIcon>, std::string> make_status_icon(const ui::RgbaImage& image,
                                                                             ui::StatusMenuChosen chosen);

// Watches the session bus for the status-notifier watcher taking its name
// and calls `appeared` each time it does; the watch lasts as long as the
// object returned. Without a session bus it never calls.
std::unique_ptr<QObject> watch_status_host(std::function<void()> appeared);


}  // namespace lorv::qt
