/*
 * Installs a sink that hands each notice to the interface thread, and clears it on destruction.
 */
#include "lorv_app/terminal/link/desktop_notifications.hpp"

#include "lorv_app/terminal/link/notifications.hpp"

namespace lorv_app::terminal::link {

DesktopNotificationBridge::DesktopNotificationBridge(lorv::ui::Platform& platform) {
    set_notification_sink([&platform](NotificationDelivery d) {
        // The platform is only asked on the interface thread.
        platform.dispatcher().post_main([&platform, d = std::move(d)] {
            std::function<void()> activate;
            // Without an identifier `activate` stays empty, as there is no pane to ask for.
            if (d.identifier) activate = [id = *d.identifier] { activate_notification(id); };
            platform.show_notification({d.title, d.body}, std::move(activate));
        });
    });
}

// Notices already posted may still run, so the platform must outlive them.
DesktopNotificationBridge::~DesktopNotificationBridge() { set_notification_sink({}); }

}  // namespace lorv_app::terminal::link
