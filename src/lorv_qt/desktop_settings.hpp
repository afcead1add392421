#pragma once
// The desktop's preferences the interface follows: light or dark (the XDG
// settings portal's "color-scheme", else the lightness of Qt's palette) and
// the text scale (the portal's "text-scaling-factor" of the GNOME interface
// settings, else 1). The portal is asked without blocking and watched for
// changes; until it answers, or where there is none, the palette decides.

#include "lorv_ui/platform.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace lorv::qt {

class DesktopSettings : public QObject {
    Q_OBJECT

public:
    // Reads the settings from the portal on `bus` (the session bus).
    explicit DesktopSettings(QDBusConnection bus);
    ~DesktopSettings() override;

    ui::Appearance appearance() const;
    float text_scale() const { return text_scale_; }
    // Called on the interface thread whenever the appearance changes.
    void on_appearance_changed(std::function<void(ui::Appearance)> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void setting_changed(const QDBusMessage& message);

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);
    void notify_if_changed();

    QDBusConnection bus_;
    // The portal's answer: light or dark; none for "no preference" or no portal.
    std::optional<ui::Appearance> portal_scheme_;
    float text_scale_ = 1;
    ui::Appearance last_;
    std::vector<std::function<void(ui::Appearance)>> callbacks_;
};

// The palette's reading: a dark window colour means a dark desktop.
ui::Appearance palette_appearance();

}  // namespace lorv::qt
