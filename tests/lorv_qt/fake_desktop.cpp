#include "fake_desktop.hpp"

#include <QDBusMessage>
#include <QDesktopServices>

namespace lorv::qt::testing {

namespace {

QDBusConnection own_connection(const char* name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name));
}

}  // namespace

FakePortal::FakePortal(std::map<std::pair<QString, QString>, QVariant> settings)
    : bus_(own_connection("fake-portal")), settings_(std::move(settings)) {
    registered_ = bus_.isConnected() && bus_.registerService("org.freedesktop.portal.Desktop") &&
                  bus_.registerVirtualObject("/org/freedesktop/portal/desktop", this);
}

FakePortal::~FakePortal() {
    bus_.unregisterObject("/org/freedesktop/portal/desktop");
    bus_.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("fake-portal");
}

void FakePortal::change(const QString& group, const QString& key, const QVariant& value) {
    settings_[{group, key}] = value;
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
}

QString FakePortal::introspect(const QString&) const { return {}; }

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.member() != "Read" || message.arguments().size() != 2) return false;
    auto it = settings_.find({message.arguments()[0].toString(), message.arguments()[1].toString()});
    if (it == settings_.end()) {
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
    shown.push_back(message.arguments()[0].toStringList());
    connection.send(message.createReply());
    return true;
}

UrlCatcher::UrlCatcher(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }

UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(scheme_); }

}  // namespace lorv::qt::testing
