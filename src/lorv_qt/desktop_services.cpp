/*
 * Passes addresses and paths to the desktop's own programs. Opening ends in open(), which logs a
 * failure instead of returning it, so callers learn nothing of the outcome. Revealing a file goes
 * over D-Bus first and falls back to opening its folder, either at once without a bus or later
 * when the call fails.
 */
#include "lorv_qt/desktop_services.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>

namespace lorv::qt {

namespace {

void open(const QUrl& url) {
    if (!url.isValid()) {
        ui::log_warn("cannot open \"{}\": not a valid address", from_qstring(url.toString()));
        return;
    }
    if (!QDesktopServices::openUrl(url)) ui::log_warn("the desktop could not open {}", from_qstring(url.toString()));
}

void open_parent(const std::filesystem::path& path) {
    // "/home/a/x.txt" opens "/home/a"; a bare "x.txt" has no parent and is opened itself.
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : path;
    open(file_url(folder));
}

}  // namespace

// Strict parsing leaves a malformed address invalid rather than repaired, so open() refuses it
// with a warning.
void open_url(const std::string& url) { open(QUrl(to_qstring(url), QUrl::StrictMode)); }

void open_path(const std::filesystem::path& path) { open(file_url(path)); }

void reveal_path(QDBusConnection bus, const std::filesystem::path& path) {
    if (!bus.isConnected()) {
        open_parent(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file_url(path).toString(QUrl::FullyEncoded)} << QString();
    // The reply comes after this function has returned: the application owns the watcher until
    // then, and the lambda keeps its own copy of the path.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) return;
        ui::log_warn("no file manager showed {}: {}", path.native(), from_qstring(w->error().message()));
        open_parent(path);
    });
}

}  // namespace lorv::qt
