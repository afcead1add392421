#pragma once
// The Linux platform of the interface framework, on Qt 6: the event loop
// and dispatcher, windows, clipboard, desktop services over D-Bus, dialogs
// and the desktop's preferences.

#include "lorv_qt/dispatcher.hpp"
#include "lorv_qt/raster_cache.hpp"
#include "lorv_ui/platform.hpp"

#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

class QApplication;
class QObject;
class QIcon;
class QWidget;

namespace lorv::qt {

class DesktopNotifications;
class DesktopSettings;
class QtWindow;

struct QtPlatformOptions {
    // The program's name as Qt and the desktop see it.
    std::string application_name = "lorv";
    // The application's bundled assets (icons); may be null.
    const ui::AssetSource* assets = nullptr;
    // The asset path of the SVG every window, dialog and the desktop's
    // switcher show as the application's icon; empty for none.
    std::string window_icon;
    // Threads of the background pool; 0 picks by the machine's cores.
    unsigned background_threads = 0;
};

class QtPlatform : public ui::Platform {
public:
    // Makes the Qt application unless one exists already (tests make their
    // own). Must be called on the thread that runs the interface.
    explicit QtPlatform(QtPlatformOptions options = {});
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    ui::Dispatcher& dispatcher() override { return *dispatcher_; }
    void run(std::function<void()> on_ready) override;
    void quit() override;

    std::unique_ptr<ui::PlatformWindow> open_window(const ui::WindowOptions& options) override;
    ui::Bounds primary_display_bounds() const override;

    std::optional<ui::ClipboardItem> read_clipboard() override;
    void write_clipboard(const ui::ClipboardItem& item) override;
    std::optional<std::string> read_primary_selection() override;
    void write_primary_selection(const std::string& text) override;

    void open_url(const std::string& url) override;
    void open_path(const std::filesystem::path& path) override;
    void reveal_path(const std::filesystem::path& path) override;

    void prompt(ui::PlatformWindow* window, const ui::Prompt& prompt, ui::PromptAnswer answer) override;
    void pick_paths(ui::PlatformWindow* window, const ui::PathPickerOptions& options, ui::PathsAnswer answer) override;
    void beep() override;
    void show_notification(const ui::DesktopNotification& notification, std::function<void()> on_activate) override;

    ui::Appearance appearance() const override;
    void on_appearance_changed(std::function<void(ui::Appearance)> callback) override;
    float text_scale_factor() const override;
    ui::Duration double_click_interval() const override;

    void hide_application() override;
    void hide_other_applications() override;
    void show_all_applications() override;

    const ui::AssetSource* assets() const override { return options_.assets; }

    // Qt 6.4 offers no public way to export a menu bar that belongs to no
    // widget to the desktop's global menu: the menus are kept, and the
    // interface shows them inside its windows.
    void set_menu_bar(const std::vector<ui::MenuBarMenu>& menus,
                      std::function<void(const std::string&)> choose) override {
        menus_ = menus;
        choose_menu_ = std::move(choose);
    }
    bool has_native_menu_bar() const override { return false; }
    std::vector<ui::Bounds> display_bounds() const override;
    std::optional<std::vector<std::uint8_t>> svg_alpha_mask(const std::string& asset, int size) const override;
    std::expected<std::unique_ptr<ui::StatusIcon>, std::string> create_status_icon(const ui::RgbaImage& image,
                                                                                   ui::StatusMenuChosen chosen) override;
    void on_status_host_appeared(std::function<void()> appeared) override;
    void on_accessibility_changed(std::function<void(bool)> changed) override;

    // For the windows.
    RasterCache& raster_cache() { return cache_; }
    // The application's icon; null when none was asked for or it did not draw.
    const QIcon* window_icon() const { return window_icon_.get(); }
    void register_window(QtWindow* window);
    void unregister_window(QtWindow* window);

private:
    // Keeps an open dialog for the platform to close if it goes first; the
    // dialog is forgotten as it is destroyed.
    void keep_dialog(QWidget* dialog);
    // The window a dialog belongs to: the given one, else the focused one,
    // else the last opened; null when none is open.
    QtWindow* dialog_owner(ui::PlatformWindow* given) const;
    QString dialog_title(const QtWindow* owner) const;

    QtPlatformOptions options_;
    std::unique_ptr<QApplication> owned_app_;
    std::unique_ptr<QIcon> window_icon_;
    QtMessageHandler previous_handler_ = nullptr;
    std::unique_ptr<QtDispatcher> dispatcher_;
    std::unique_ptr<DesktopSettings> settings_;
    std::unique_ptr<DesktopNotifications> notifications_;
    RasterCache cache_;
    std::vector<QtWindow*> windows_;
    std::vector<QWidget*> dialogs_;
    // The context of the dialogs' connections to their `destroyed`, so that
    // they end with the platform.
    std::unique_ptr<QObject> dialog_context_;
    std::vector<ui::MenuBarMenu> menus_;
    std::function<void(const std::string&)> choose_menu_;
    // Declared last: they go before the application object they live on.
    std::vector<std::unique_ptr<QObject>> host_watches_;
};

}  // namespace lorv::qt
