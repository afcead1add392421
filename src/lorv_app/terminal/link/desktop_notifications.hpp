#pragma once
// Connects the process's pane notifications to the interface platform's
// desktop notifications for the life of the object: each notice is shown
// from the interface thread, and a click on a pane's notice asks for that
// pane through the focus channel.

#include "lorv_ui/platform.hpp"

namespace lorv_app::terminal::link {

class DesktopNotificationBridge {
public:
    explicit DesktopNotificationBridge(lorv::ui::Platform& platform);
    ~DesktopNotificationBridge();
    DesktopNotificationBridge(const DesktopNotificationBridge&) = delete;
    DesktopNotificationBridge& operator=(const DesktopNotificationBridge&) = delete;
};

}  // namespace lorv_app::terminal::link
