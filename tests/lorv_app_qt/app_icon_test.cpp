// The application's icon through Qt: drawn from the SVG the program carries
// at the sizes desktops use, made the application's icon and set on every
// window the platform opens. Kept as a screenshot on light and dark panels
// when LORV_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWindow>

#include "lorv_app/assets/assets.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_qt/qt_test_support.hpp"

namespace {

using namespace lorv::qt;
using namespace lorv::qt::testing;

const lorv_app::assets::Assets& app_assets() {
    static const lorv_app::assets::Assets assets;
    return assets;
}

std::unique_ptr<QtWindow> open(QtPlatform& platform) {
    lorv::ui::WindowOptions o;
    o.size = {200, 100};
    return std::unique_ptr<QtWindow>(static_cast<QtWindow*>(platform.open_window(o).release()));
}

TEST(AppIcon, EveryWindowShowsTheApplicationsIcon) {
    QtPlatformOptions options;
    options.assets = &app_assets();
    options.window_icon = "app/lorv.svg";
    {
        QtPlatform platform(options);
        ASSERT_NE(platform.window_icon(), nullptr);
        const QIcon icon = QGuiApplication::windowIcon();
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 32, 48, 256}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        auto first = open(platform);
        auto second = open(platform);
        for (const auto* w : {first.get(), second.get()}) {
            ASSERT_FALSE(w->qwindow()->icon().isNull());
            EXPECT_EQ(w->qwindow()->icon().availableSizes(), icon.availableSizes());
        }

        // The tile's dark face and the prompt's green, on light and dark panels.
        QImage sheet(2 * 300, 300, QImage::Format_ARGB32);
        QPainter p(&sheet);
        p.fillRect(0, 0, 300, 300, QColor(0xf4, 0xf5, 0xf7));
        p.fillRect(300, 0, 300, 300, QColor(0x1e, 0x1f, 0x22));
        for (int panel = 0; panel < 2; ++panel) {
            int x = panel * 300 + 10;
            for (int size : {16, 24, 32, 48, 64})
                p.drawPixmap(x, 10, icon.pixmap(size)), x += size + 10;
            p.drawPixmap(panel * 300 + 22, 90, icon.pixmap(128));
        }
        p.end();
        keep_screenshot(sheet, "app-icon");
        const QImage big = icon.pixmap(256).toImage();
        EXPECT_TRUE(near(pixel(big, 128, 220), QColor(0x1f, 0x25, 0x2f), 12)) << describe(pixel(big, 128, 220));
        EXPECT_TRUE(near(pixel(big, 70, 112), QColor(0x6f, 0xd3, 0xa4), 12)) << describe(pixel(big, 70, 112));
        EXPECT_EQ(qAlpha(big.pixel(2, 2)), 0) << "the tile's corners are round";
    }
    // The platform takes its icon with it.
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
}

TEST(AppIcon, AnAssetThatDoesNotDrawGivesNoIcon) {
    QtPlatformOptions options;
    options.assets = &app_assets();
    options.window_icon = "app/no-such-icon.svg";
    QtPlatform platform(options);
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
    EXPECT_TRUE(open(platform)->qwindow()->icon().isNull());
}

}  // namespace
