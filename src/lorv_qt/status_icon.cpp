/*
 * Puts an icon with a menu in the desktop's system tray and reports the chosen item's id through a
 * callback. The factory checks the pixels and the tray before building the icon; each later menu
 * is built whole and then swapped in. A separate watcher tells the caller when a tray host appears
 * on the session bus.
 */
#include "lorv_qt/status_icon.hpp"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace lorv::qt {

namespace {

QIcon icon_of(const ui::RgbaImage& image) {
    if (!image.valid()) return {};
    // This QImage only borrows the caller's pixels, with rows of width * 4 bytes and no padding.
    // The deep copy below gives the pixmap a source that does not depend on them.
    QImage copy(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(copy.copy()));
}

class QtStatusIcon : public ui::StatusIcon {
public:
    QtStatusIcon(const ui::RgbaImage& image, ui::StatusMenuChosen chosen) : chosen_(std::move(chosen)) {
        tray_.setIcon(icon_of(image));
        tray_.setContextMenu(menu_.get());
        // A left click opens the same menu the desktop shows on a right click.
        QObject::connect(&tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && menu_) menu_->popup(QCursor::pos());
        });
        tray_.show();
    }
    ~QtStatusIcon() override {
        tray_.hide();
        // Members are destroyed in reverse order, so the menu goes before the tray icon; detaching
        // it first leaves the tray no menu that is about to die.
        tray_.setContextMenu(nullptr);
    }

    void set_menu(const std::vector<ui::StatusMenuItem>& items) override {
        auto fresh = std::make_unique<QMenu>();
        fill(*fresh, items);
        // The tray is pointed at the new menu before the assignment below deletes the old one.
        tray_.setContextMenu(fresh.get());
        menu_ = std::move(fresh);
    }
    void set_tooltip(const std::string& text) override { tray_.setToolTip(QString::fromStdString(text)); }
    void set_image(const ui::RgbaImage& image) override { tray_.setIcon(icon_of(image)); }

private:
    // Recurses into submenus. Actions and submenus belong to the menu they are added to, so
    // deleting the root menu frees the whole tree and its connections.
    void fill(QMenu& menu, const std::vector<ui::StatusMenuItem>& items) {
        using Kind = ui::StatusMenuItem::Kind;
        for (const auto& item : items) {
            const QString label = QString::fromStdString(item.label);
            switch (item.kind) {
                case Kind::Separator: menu.addSeparator(); break;
                case Kind::Submenu: fill(*menu.addMenu(label), item.items); break;
                case Kind::Plain:
                case Kind::Check: {
                    QAction* action = menu.addAction(label);
                    if (item.kind == Kind::Check) {
                        action->setCheckable(true);
                        // This does not emit triggered, so filling a menu never calls the
                        // callback.
                        action->setChecked(item.checked);
                    }
                    if (item.icon.valid()) action->setIcon(icon_of(item.icon));
                    // The id is copied because the items may be gone by the time of the click. A
                    // check item reports its id alone, not its new state.
                    QObject::connect(action, &QAction::triggered, [this, id = item.id] {
                        if (chosen_) chosen_(id);
                    });
                    break;
                }
            }
        }
    }

    ui::StatusMenuChosen chosen_;
    QSystemTrayIcon tray_;
    std::unique_ptr<QMenu> menu_ = std::make_unique<QMenu>();
};

}  // namespace

std::expected<std::unique_ptr<ui::StatusIcon>, std::string> make_status_icon(const ui::RgbaImage& image,
                                                                             ui::StatusMenuChosen chosen) {
    if (!image.valid()) return std::unexpected(std::string("the icon's pixels do not form an image"));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return std::unexpected(std::string("the desktop offers no system tray"));
    return std::make_unique<QtStatusIcon>(image, std::move(chosen));
}

// The caller owns the watcher, and destroying it ends the notifications. A host already on the bus
// causes no call, only a later registration does. The callback is called unchecked, so it must not
// be empty.
std::unique_ptr<QObject> watch_status_host(std::function<void()> appeared) {
    // The bus's owner-changed signal of the watcher's name: a tray host
    // starting (or restarting) takes it.
    auto watcher = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                         QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered,
                     [appeared = std::move(appeared)](const QString&) { appeared(); });
    return watcher;
}

}  // namespace lorv::qt
