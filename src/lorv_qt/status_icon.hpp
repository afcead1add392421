#pragma once
// The status icon on Linux: a QSystemTrayIcon (StatusNotifierItem where the
// desktop offers it, the XEmbed tray otherwise) with a native menu.

#include <expected>
#include <memory>
#include <string>

#include "lorv_ui/status_icon.hpp"

namespace lorv::qt {

std::expected<std::unique_ptr<ui::StatusIcon>, std::string> make_status_icon(const ui::RgbaImage& image,
                                                                             ui::StatusMenuChosen chosen);


}  // namespace lorv::qt
