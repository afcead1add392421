/*
 * Plays the desktop's side of D-Bus calls: each fake opens a named connection, claims a well-known
 * service name and registers itself as the virtual object at that service's path, so calls arrive
 * at its handleMessage. That method matches on member name and argument count, records or looks up
 * what was asked, and sends the reply itself. Signals go the other way, out of change, click and
 * dismiss on the same connection. The URL catcher uses no bus; it hooks into QDesktopServices
 * within the process.
 */
#include "fake_desktop.hpp"

#include <QDBusMessage>
#include <QDesktopServices>

namespace lorv::qt::testing {

namespace {

// Qt keeps connections by name and returns the existing one when a name is used again, so two live
// fakes of one kind would share a connection. The destructors must pass the same name to close it.
QDBusConnection own_connection(const char* name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name));
}

}  // namespace

FakePortal::FakePortal(std::map<std::pair<QString, QString>, QVariant> settings)
    : bus_(own_connection("fake-portal")), settings_(std::move(settings)) {
    // The steps stop at the first failure, so registered_ is true only when the bus was reached,
    // the name was granted and the object was placed. Nothing is thrown; a test has to ask
    // registered() before relying on the fake.
    registered_ = bus_.isConnected() && bus_.registerService("org.freedesktop.portal.Desktop") &&
                  bus_.registerVirtualObject("/org/freedesktop/portal/desktop", this);
}

FakePortal::~FakePortal() {
    bus_.unregisterObject("/org/freedesktop/portal/desktop");
    bus_.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("fake-portal");
}

void FakePortal::change(const QString& group, const QString& key, const QVariant& value) {
    // Stored before the signal goes out, so a listener that answers the signal with a Read gets
    // the new value. A setting that was not there before is added.
    settings_[{group, key}] = value;
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    // The signal wraps the value in one variant, while Read wraps it in two: a value of 1 travels
    // here as variant(1) and there as variant(variant(1)). Code under test has to unwrap each
    // accordingly.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
}

QString FakePortal::introspect(const QString&) const { return {}; }

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // The interface is not compared, just the member and the argument count. Returning false
    // leaves the message to Qt, which answers the caller with a generic D-Bus error.
    if (message.member() != "Read" || message.arguments().size() != 2) return false;
    auto it = settings_.find({message.arguments()[0].toString(), message.arguments()[1].toString()});
    if (it == settings_.end()) {
        // An unknown setting is still a handled call: the caller gets an error reply at once
        // instead of waiting, and the return is true.
        connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
        return true;
    }
    // Read answers a variant holding a variant, as the first portal versions do.
    QVariant inner = QVariant::fromValue(QDBusVariant(it->second));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
}

FakeFileManager::FakeFileManager() : bus_(own_connection("fake-file-manager")) {
    registered_ = bus_.isConnected() && bus_.registerService("org.freedesktop.FileManager1") &&
                  bus_.registerVirtualObject("/org/freedesktop/FileManager1", this);
}

FakeFileManager::~FakeFileManager() {
    bus_.unregisterObject("/org/freedesktop/FileManager1");
    bus_.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

QString FakeFileManager::introspect(const QString&) const { return {}; }

bool FakeFileManager::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.member() != "ShowItems" || message.arguments().size() != 2) return false;
    // Recorded before the reply is sent, so once the caller has its answer the list is already
    // here. The second argument is not kept.
    shown.push_back(message.arguments()[0].toStringList());
    connection.send(message.createReply());
    return true;
}

FakeNotifications::FakeNotifications(QStringList capabilities)
    : bus_(own_connection("fake-notifications")), capabilities_(std::move(capabilities)) {
    registered_ = bus_.isConnected() && bus_.registerService("org.freedesktop.Notifications") &&
                  bus_.registerVirtualObject("/org/freedesktop/Notifications", this);
}

FakeNotifications::~FakeNotifications() {
    bus_.unregisterObject("/org/freedesktop/Notifications");
    bus_.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("fake-notifications");
}

void FakeNotifications::click(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                     "ActionInvoked");
    // The id is sent as given, without a look at shown, so a test can also report a click on a
    // notice that was never posted.
    signal << id << action;
    bus_.send(signal);
}

void FakeNotifications::dismiss(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                     "NotificationClosed");
    // Written as uint so that it goes out as an unsigned D-Bus integer like the id; a bare 2 would
    // be sent as a signed one and change the signal's signature.
    signal << id << uint(2);
    bus_.send(signal);
}

QString FakeNotifications::introspect(const QString&) const { return {}; }

bool FakeNotifications::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const auto args = message.arguments();
    if (message.member() == "GetCapabilities") {
        connection.send(message.createReply(capabilities_));
        return true;
    }
    if (message.member() == "Notify" && args.size() == 8) {
        // Each Notify gets a fresh id, counted up from 1, even when the caller names a notice to
        // replace in the second argument. The increment happens while the record is built, so the
        // reply below carries the same id as the record.
        shown.push_back({args[0].toString(), args[3].toString(), args[4].toString(), args[5].toStringList(), ++next_id_});
        connection.send(message.createReply(QVariant::fromValue(next_id_)));
        return true;
    }
    if (message.member() == "CloseNotification" && args.size() == 1) {
        // Closing is just recorded; NotificationClosed is sent by dismiss alone.
        closed.push_back(args[0].toUInt());
        connection.send(message.createReply());
        return true;
    }
    return false;
}

// The handler is process-wide and looked up by scheme, and a later one for the same scheme takes
// over. Qt calls it by the slot name given here, so renaming open means changing this string too.
UrlCatcher::UrlCatcher(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }

UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(scheme_); }

}  // namespace lorv::qt::testing
