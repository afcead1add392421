// The tray's pictures through Qt: the glyph on a light and a dark panel,
// and the agent avatars with their logos drawn from the application's SVG
// assets. Kept as screenshots when LORV_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/tray/icon.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/status_icon.hpp"
#include "lorv_qt/qt_test_support.hpp"

namespace {

namespace tray = lorv_app::tray;
using namespace lorv::qt;
using namespace lorv::qt::testing;

QImage image_of(const lorv::ui::RgbaImage& rgba) {
    return QImage(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4, QImage::Format_RGBA8888).copy();
}

// The glyph drawn at the panel's size on the panel's colour.
QImage on_panel(const lorv::ui::RgbaImage& glyph, QColor panel) {
    QImage out(44, 44, QImage::Format_ARGB32);
    out.fill(panel);
    QPainter p(&out);
    p.drawImage(QPoint(4, 4), image_of(glyph));
    return out;
}

TEST(TrayIconScreens, TheGlyphStandsOutOnLightAndDarkPanels) {
    const QImage light = on_panel(tray::tray_glyph(0x1f1f1f), QColor(0xf0, 0xf0, 0xf0));
    const QImage dark = on_panel(tray::tray_glyph(0xf2f2f2), QColor(0x20, 0x20, 0x24));
    keep_screenshot(light, "tray-glyph-light");
    keep_screenshot(dark, "tray-glyph-dark");
    // The front pane has the glyph's colour; the chevron shows the panel.
    EXPECT_TRUE(near(pixel(light, 4 + 6, 4 + 14), QColor(0x1f, 0x1f, 0x1f), 2)) << describe(pixel(light, 10, 18));
    EXPECT_TRUE(near(pixel(dark, 4 + 6, 4 + 14), QColor(0xf2, 0xf2, 0xf2), 2));
    EXPECT_TRUE(near(pixel(light, 4 + 11, 4 + 18), QColor(0xf0, 0xf0, 0xf0), 2));
}

TEST(TrayIconScreens, AvatarsDrawTheAgentsLogosFromTheAssets) {
    static const lorv_app::assets::Assets assets;
    QtPlatformOptions options;
    options.assets = &assets;
    QtPlatform platform(options);
    const tray::LogoMask logo = [&](std::string_view asset, int size) {
        return platform.svg_alpha_mask(std::string(asset), size);
    };
    EXPECT_FALSE(logo("icons/agents/no-such-agent.svg", 19));

    QImage sheet(5 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&sheet);
    const std::pair<tray::CLIAgent, tray::AgentStatus> rows[] = {
        {tray::CLIAgent::Claude, tray::AgentStatus::Waiting},
        {tray::CLIAgent::Codex, tray::AgentStatus::Working},
        {tray::CLIAgent::Gemini, tray::AgentStatus::Done},
        {tray::CLIAgent::TraeCode, tray::AgentStatus::Idle},
        {tray::CLIAgent::QoderCLI, tray::AgentStatus::Idle},
    };
    int x = 4;
    for (auto [agent, status] : rows) {
        auto avatar = tray::agent_avatar(agent, status, logo);
        ASSERT_TRUE(avatar) << static_cast<int>(agent);
        const QImage picture = image_of(*avatar);
        // The logo is there: some pixel inside the disc has the logo's colour.
        const QColor glyph = QColor::fromRgb(tray::agent_look(agent).glyph);
        bool logo_drawn = false;
        for (int gy = 8; gy < 24 && !logo_drawn; ++gy)
            for (int gx = 8; gx < 24 && !logo_drawn; ++gx) logo_drawn = near(pixel(picture, gx, gy), glyph, 8);
        EXPECT_TRUE(logo_drawn) << static_cast<int>(agent);
        p.drawImage(QPoint(x, 4), picture);
        x += 40;
    }
    p.end();
    keep_screenshot(sheet, "tray-avatars");
}

TEST(TrayIconScreens, WithoutATrayTheIconIsRefusedWithAReason) {
    // Qt's offscreen platform has no system tray.
    auto made = make_status_icon(tray::tray_glyph(0), [](const std::string&) {});
    ASSERT_FALSE(made);
    EXPECT_FALSE(made.error().empty());
}

}  // namespace
