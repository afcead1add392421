/*
 * Merges two sources of light or dark: the portal's answer when it states one, else Qt's palette.
 * Portal replies and change signals both pass through apply(), palette events arrive through the
 * event filter, and both routes end in notify_if_changed(), which calls back only when the merged
 * result differs from the last one. The text scale is just stored and triggers no callback.
 */
#include "lorv_qt/desktop_settings.hpp"

#include "lorv_ui/log.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace lorv::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kTextScale = QStringLiteral("text-scaling-factor");

// The portal wraps values in variants, older versions twice.
QVariant unwrap(QVariant v) {
    // Peels until the value is no longer a variant wrapper, so callers may pass any depth of
    // wrapping.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

}  // namespace

ui::Appearance palette_appearance() {
    QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return window.lightness() < 128 ? ui::Appearance::Dark : ui::Appearance::Light;
}

DesktopSettings::DesktopSettings(QDBusConnection bus) : bus_(std::move(bus)), last_(palette_appearance()) {
    // Installed before the bus check, so palette changes are followed without a portal too.
    qApp->installEventFilter(this);
    if (!bus_.isConnected()) return;
    // The slot takes the whole message: Qt 6.4 did not deliver this signal to
    // a slot typed (QString, QString, QDBusVariant).
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(setting_changed(QDBusMessage)));
    // Read only after the signal is connected, so that a change made in between is not missed.
    read(kAppearanceGroup, kColorScheme);
    read(kInterfaceGroup, kTextScale);
}

DesktopSettings::~DesktopSettings() {
    // The application object may already be gone when this one is destroyed.
    if (qApp) qApp->removeEventFilter(this);
}

ui::Appearance DesktopSettings::appearance() const { return portal_scheme_.value_or(palette_appearance()); }

// The callback is not called with the present value; callers ask appearance() for that.
void DesktopSettings::on_appearance_changed(std::function<void(ui::Appearance)> callback) {
    callbacks_.push_back(std::move(callback));
}

bool DesktopSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) notify_if_changed();
    return false;
}

void DesktopSettings::read(const QString& group, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << group << key;
    // As a child of this object the watcher goes with it, so no reply reaches a destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // No portal, or a portal without the setting: the fallback stays.
        if (reply.isError()) return;
        apply(group, key, reply.value().variant());
    });
}

void DesktopSettings::setting_changed(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 3) return;
    apply(args[0].toString(), args[1].toString(), args[2]);
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& wrapped) {
    QVariant value = unwrap(wrapped);
    if (group == kAppearanceGroup && key == kColorScheme) {
        bool ok = false;
        uint scheme = value.toUInt(&ok);
        // 1 prefers dark, 2 prefers light, 0 states no preference.
        if (!ok)
            ui::log_warn("settings portal: color-scheme is not a number");
        else if (scheme == 1)
            portal_scheme_ = ui::Appearance::Dark;
        else if (scheme == 2)
            portal_scheme_ = ui::Appearance::Light;
        else
            portal_scheme_.reset();
        // Going back to "no preference" can also be a change: after a dark scheme over a light
        // palette, the callbacks get Light.
        notify_if_changed();
    } else if (group == kInterfaceGroup && key == kTextScale) {
        bool ok = false;
        double scale = value.toDouble(&ok);
        // The bounds are exclusive and a value outside them leaves the previous scale: 1.25 is
        // taken, 0.25 and 8 are not.
        if (ok && scale > 0.25 && scale < 8) text_scale_ = float(scale);
    }
}

void DesktopSettings::notify_if_changed() {
    ui::Appearance now = appearance();
    if (now == last_) return;
    // Stored before the callbacks run, so a check made from within one compares with the new value
    // and does not report it again.
    last_ = now;
    for (const auto& callback : callbacks_) callback(now);
}

}  // namespace lorv::qt
