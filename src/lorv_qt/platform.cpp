/*
 * Connects the interface framework to Qt: the constructor brings up the application object, icon,
 * dispatcher, desktop settings and notifications in an order where later parts can rely on the
 * application, and run() then enters the event loop. Windows are kept in a list in the order they
 * register, and that list serves both appearance changes and the choice of a dialog's owner.
 * Prompts and path pickers pass through one tracking step, so a dialog is forgotten when it is
 * destroyed, or deleted by the destructor if it is still open. The clipboard, screen and desktop
 * calls are thin conversions between the interface's types and Qt's.
 */
#include "lorv_qt/platform.hpp"

#include "lorv_qt/accessibility.hpp"
#include "lorv_qt/status_icon.hpp"

#include "lorv_qt/clipboard.hpp"
#include "lorv_qt/convert.hpp"
#include "lorv_qt/desktop_services.hpp"
#include "lorv_qt/desktop_settings.hpp"
#include "lorv_qt/dialogs.hpp"
#include "lorv_qt/notifications.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/log.hpp"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPainter>
#include <QSvgRenderer>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QMimeData>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace lorv::qt {

namespace {

// QApplication keeps references to its arguments for its whole life.
struct Arguments {
    std::string name;
    // The second entry stays null, as the terminator an argument list ends with.
    char* argv[2] = {nullptr, nullptr};
    // Qt takes this by reference and may change it, so it has to live as long as the application
    // too.
    int argc = 1;
};

// The storage is static, so it outlives any application object built on it. The pointer is taken
// after the name is assigned, because the assignment may move the string's buffer.
Arguments& arguments(const std::string& name) {
    static Arguments args;
    args.name = name;
    args.argv[0] = args.name.data();
    return args;
}

// Qt's own warnings go where the interface's go.
void forward_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped. A fatal message is logged here first, and Qt aborts the
    // program once the handler returns.
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg: return;
        case QtWarningMsg: ui::log_warn("qt: {}", from_qstring(message)); return;
        case QtCriticalMsg:
        case QtFatalMsg: ui::log_error("qt: {}", from_qstring(message)); return;
    }
}

// An SVG asset drawn centred into a square of `size` pixels; none when the
// asset is missing or does not draw.
std::optional<QImage> render_svg(const ui::AssetSource* source, const std::string& asset, int size) {
    // A null source is treated like a missing asset, so callers need no check of their own.
    auto bytes = source ? source->load(asset) : std::nullopt;
    if (!bytes || size <= 0) return std::nullopt;
    QSvgRenderer renderer(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
    if (!renderer.isValid()) return std::nullopt;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF doc = renderer.defaultSize();
    // The longer side fills the square and the shorter one is centred: a 48x24 drawing at size 32
    // scales by 32/48 to 32x16 and lands at (0, 8). The 1.0 keeps an empty document size from
    // dividing by zero.
    const double scale = size / std::max({doc.width(), doc.height(), 1.0});
    const QSizeF drawn = doc * scale;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF((size - drawn.width()) / 2, (size - drawn.height()) / 2, drawn.width(), drawn.height()));
    // Ended before the image is handed out, since an image must not be moved away under an active
    // painter.
    painter.end();
    return image;
}

// The application's icon at the sizes panels, switchers and title bars ask
// for; null when the asset does not draw.
QIcon application_icon(const ui::AssetSource* source, const std::string& asset) {
    QIcon icon;
    // Each size is rendered from the vector drawing instead of being scaled from another. A size
    // that does not draw is skipped, and if none draws the icon stays null.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        if (auto image = render_svg(source, asset, size)) icon.addPixmap(QPixmap::fromImage(*image));
    return icon;
}

}  // namespace

QtPlatform::QtPlatform(QtPlatformOptions options) : options_(std::move(options)) {
    // With an application already there, owned_app_ stays null and the message handler is left
    // alone; the destructor tests the same pointer to know whether there is a handler to restore.
    if (!QCoreApplication::instance()) {
        Arguments& args = arguments(options_.application_name);
        owned_app_ = std::make_unique<QApplication>(args.argc, args.argv);
        previous_handler_ = qInstallMessageHandler(forward_qt_message);
    }
    QCoreApplication::setApplicationName(to_qstring(options_.application_name));
    // Which window closing ends the program is the interface's decision.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Comes after the application object because pixmaps cannot be made without one.
    if (!options_.window_icon.empty()) {
        window_icon_ = std::make_unique<QIcon>(application_icon(options_.assets, options_.window_icon));
        if (window_icon_->isNull())
            ui::log_warn("the window icon {} does not draw", options_.window_icon);
        else
            QGuiApplication::setWindowIcon(*window_icon_);
    }
    dispatcher_ = std::make_unique<QtDispatcher>(options_.background_threads);
    dialog_context_ = std::make_unique<QObject>();
    settings_ = std::make_unique<DesktopSettings>(QDBusConnection::sessionBus());
    notifications_ = std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus(),
                                                            to_qstring(options_.application_name));
    // Walks a copy of the list, so that a window registering or unregistering during the call does
    // not invalidate the loop's iterators.
    settings_->on_appearance_changed([this](ui::Appearance a) {
        for (QtWindow* w : std::vector<QtWindow*>(windows_)) w->appearance_changed(a);
    });
}

QtPlatform::~QtPlatform() {
    // The list is emptied before the loop, so nothing changes it while it is being walked.
    // Disconnecting also cuts the `destroyed` connection made by keep_dialog.
    for (QWidget* dialog : std::exchange(dialogs_, {})) {
        // Their answers would reach a platform that is gone.
        QObject::disconnect(dialog, nullptr, nullptr, nullptr);
        delete dialog;
    }
    // An application that outlives the platform would otherwise keep showing this icon. Done only
    // when the constructor had an icon to set.
    if (window_icon_ && !window_icon_->isNull()) QGuiApplication::setWindowIcon(QIcon());
    // These go while the application object still exists: owned_app_ is a member, so it is
    // destroyed after this body has run.
    notifications_.reset();
    settings_.reset();
    dispatcher_.reset();
    if (owned_app_) qInstallMessageHandler(previous_handler_);
}

void QtPlatform::run(std::function<void()> on_ready) {
    // Queued before the loop starts, because exec() does not return until the program quits.
    if (on_ready) dispatcher_->post_main(std::move(on_ready));
    QApplication::exec();
}

// Queued, so the caller finishes its own work first. A request made before run() also takes effect
// once the loop starts, where a direct quit would be lost.
void QtPlatform::quit() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

std::unique_ptr<ui::PlatformWindow> QtPlatform::open_window(const ui::WindowOptions& options) {
    return std::make_unique<QtWindow>(*this, options);
}

ui::Bounds QtPlatform::primary_display_bounds() const {
    // The display under the pointer is preferred, then Qt's primary one; with no display at all
    // the bounds are empty. This is the full geometry, whereas display_bounds() reports the area
    // left free by panels.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? from_qrect(QRectF(screen->geometry())) : ui::Bounds{};
}

std::vector<ui::Bounds> QtPlatform::display_bounds() const {
    std::vector<ui::Bounds> out;
    // The primary display is put first and then skipped in the loop, so it appears once. The list
    // is empty when there is no screen.
    if (QScreen* primary = QGuiApplication::primaryScreen()) out.push_back(from_qrect(QRectF(primary->availableGeometry())));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) out.push_back(from_qrect(QRectF(screen->availableGeometry())));
    return out;
}

std::optional<std::vector<std::uint8_t>> QtPlatform::svg_alpha_mask(const std::string& asset, int size) const {
    auto image = render_svg(assets(), asset, size);
    if (!image) return std::nullopt;
    // One byte per pixel, row after row: at size 16 the pixel (3, 2) is at 2 * 16 + 3 = 35. A size
    // of zero or less has already returned above, so the product is positive.
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) alpha[y * size + x] = static_cast<std::uint8_t>(qAlpha(image->pixel(x, y)));
    return alpha;
}

std::expected<std::unique_ptr<ui::StatusIcon>, std::string> QtPlatform::create_status_icon(const ui::RgbaImage& image,
                                                                                           ui::StatusMenuChosen chosen) {
    return make_status_icon(image, std::move(chosen));
}

void QtPlatform::on_status_host_appeared(std::function<void()> appeared) {
    // Each call adds a watch, and the watches are held until the platform goes.
    host_watches_.push_back(watch_status_host(std::move(appeared)));
}

std::optional<ui::ClipboardItem> QtPlatform::read_clipboard() {
    // The data belongs to the clipboard, so it is converted here and not kept.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime ? from_mime_data(*mime) : std::nullopt;
}

void QtPlatform::write_clipboard(const ui::ClipboardItem& item) {
    // Released because the clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(to_mime_data(item).release(), QClipboard::Clipboard);
}

std::optional<std::string> QtPlatform::read_primary_selection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Not every windowing system has a primary selection; without one, reading gives nothing and
    // writing does nothing.
    if (!clipboard->supportsSelection()) return std::nullopt;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Selection);
    if (!mime || !mime->hasText()) return std::nullopt;
    return from_qstring(mime->text());
}

void QtPlatform::write_primary_selection(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) clipboard->setText(to_qstring(text), QClipboard::Selection);
}

void QtPlatform::open_url(const std::string& url) { qt::open_url(url); }
void QtPlatform::open_path(const std::filesystem::path& path) { qt::open_path(path); }
void QtPlatform::reveal_path(const std::filesystem::path& path) { qt::reveal_path(QDBusConnection::sessionBus(), path); }

QtWindow* QtPlatform::dialog_owner(ui::PlatformWindow* given) const {
    // The cast gives null both for no window and for a window of another kind, and either falls
    // through to the focused window.
    if (auto* own = dynamic_cast<QtWindow*>(given)) return own;
    for (QtWindow* w : windows_)
        if (w->is_active()) return w;
    return windows_.empty() ? nullptr : windows_.back();
}

QString QtPlatform::dialog_title(const QtWindow* owner) const {
    if (owner)
        if (QString title = owner->qwindow()->title(); !title.isEmpty()) return title;
    return to_qstring(options_.application_name);
}

void QtPlatform::prompt(ui::PlatformWindow* window, const ui::Prompt& prompt, ui::PromptAnswer answer) {
    QtWindow* owner = dialog_owner(window);
    // The owner may be null, in which case the dialog has no parent window and takes the
    // application's name as its title.
    keep_dialog(show_prompt(*dispatcher_, owner ? owner->qwindow() : nullptr, dialog_title(owner), prompt,
                            std::move(answer)));
}

void QtPlatform::pick_paths(ui::PlatformWindow* window, const ui::PathPickerOptions& options, ui::PathsAnswer answer) {
    QtWindow* owner = dialog_owner(window);
    keep_dialog(show_path_picker(*dispatcher_, owner ? owner->qwindow() : nullptr, dialog_title(owner), options,
                                 std::move(answer)));
}

void QtPlatform::keep_dialog(QWidget* dialog) {
    dialogs_.push_back(dialog);
    // The pointer is used only for comparison, since by the time `destroyed` is sent the widget
    // part of the object is already gone.
    QObject::connect(dialog, &QObject::destroyed, dialog_context_.get(), [this, dialog] { std::erase(dialogs_, dialog); });
}

void QtPlatform::beep() { QApplication::beep(); }

void QtPlatform::show_notification(const ui::DesktopNotification& notification, std::function<void()> on_activate) {
    notifications_->show(notification, std::move(on_activate));
}

ui::Appearance QtPlatform::appearance() const { return settings_->appearance(); }

void QtPlatform::on_appearance_changed(std::function<void(ui::Appearance)> callback) {
    settings_->on_appearance_changed(std::move(callback));
}

float QtPlatform::text_scale_factor() const { return settings_->text_scale(); }

ui::Duration QtPlatform::double_click_interval() const {
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// Linux desktops have no application-wide hiding.
void QtPlatform::hide_application() {}
void QtPlatform::hide_other_applications() {}
void QtPlatform::show_all_applications() {}

void QtPlatform::on_accessibility_changed(std::function<void(bool)> changed) { listen_accessibility(std::move(changed)); }

// Appends, and dialog_owner() depends on that order when it falls back to the last window.
void QtPlatform::register_window(QtWindow* window) { windows_.push_back(window); }

void QtPlatform::unregister_window(QtWindow* window) { std::erase(windows_, window); }

}  // namespace lorv::qt
