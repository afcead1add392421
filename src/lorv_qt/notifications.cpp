/*
 * Talks to the notification service over D-Bus without waiting for replies. The constructor
 * subscribes to the service's signals and asks what it supports; `show` sends a notice and, once
 * the reply brings its id, files the callback under that id. A signal with the id later runs the
 * callback or drops it.
 */
#include "lorv_qt/notifications.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace lorv::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString app_name)
    : bus_(std::move(bus)), app_name_(std::move(app_name)) {
    if (!bus_.isConnected()) return;
    // These slots are looked up by their text signature at run time, so renaming one or changing
    // its argument types breaks the connection without a compile error.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notification_closed(uint, uint)));
    // The watcher is a child of this object, so it is freed even if no reply comes before
    // destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        // An error reply leaves the flag true, so bodies stay escaped.
        if (!reply.isError()) body_markup_ = reply.value().contains(QStringLiteral("body-markup"));
    });
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(const ui::DesktopNotification& n, std::function<void()> on_activate) {
    if (!bus_.isConnected()) {
        ui::log_warn("no session bus for a desktop notification; dropped: {}", n.title);
        return;
    }
    QString body = to_qstring(n.body);
    if (body_markup_) body = body.toHtmlEscaped();
    QStringList actions;
    // Actions are sent as pairs of identifier and label. Without a callback the list stays empty,
    // and no default action is offered.
    if (on_activate) actions << kDefaultAction << QStringLiteral("Open");
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // D-Bus takes the argument types from the C++ types, hence the explicit `uint` and `int`. An
    // id of 0 asks for a new notice, and -1 leaves the expiry to the service.
    notify << app_name_ << uint(0) << QString() << to_qstring(n.title) << body << actions << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    // Copied because the reply arrives after `show` has returned, when `n` may no longer exist.
    std::string title = n.title;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, on_activate = std::move(on_activate)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    ui::log_warn("no notification service showed \"{}\": {}", title,
                                 from_qstring(reply.error().message()));
                    return;
                }
                if (on_activate) activations_[reply.value()] = std::move(on_activate);
            });
}

void DesktopNotifications::action_invoked(uint id, const QString& action) {
    auto it = activations_.find(id);
    if (it == activations_.end() || action != kDefaultAction) return;
    // The callback is moved out and its entry erased before it runs, so a repeated signal cannot
    // run it twice, and the callback may itself show notices without disturbing the iterator.
    auto activate = std::move(it->second);
    activations_.erase(it);
    QDBusMessage close = call(QStringLiteral("CloseNotification"));
    close << id;
    bus_.asyncCall(close);
    activate();
}

// Erasing an id that is not in the map does nothing, so a close that follows an activation is
// harmless.
void DesktopNotifications::notification_closed(uint id, uint) { activations_.erase(id); }

}  // namespace lorv::qt
