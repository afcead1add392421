#pragma once
// Desktop notifications through the freedesktop notification service on
// the session bus: Notify with a default action, whose returned id is kept
// so that the service's ActionInvoked for it runs the notice's activation
// and closes it; NotificationClosed forgets it. Bodies are escaped when the
// service reads markup, so text from a program never becomes a link or an
// image. Without a service the notice is logged and dropped.

#include "lorv_ui/platform.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace lorv::qt {

class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    DesktopNotifications(QDBusConnection bus, QString app_name);
    ~DesktopNotifications() override;

    void show(const ui::DesktopNotification& notification, std::function<void()> on_activate);

private Q_SLOTS:
    void action_invoked(uint id, const QString& action);
    void notification_closed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QString app_name_;
    // Until the service says otherwise, bodies are escaped.
    bool body_markup_ = true;
    std::map<uint, std::function<void()>> activations_;
};

}  // namespace lorv::qt
