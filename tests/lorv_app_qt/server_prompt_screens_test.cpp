// The consent to put our server on another machine, as the desktop's
// message box shows it: every fact on its own line, the architecture of
// the copy among them.

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"

namespace lorv::qt {
namespace {

QMessageBox* shown_box() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(ServerPromptScreens, TheInstallConsentNamesTheArchitectureOfTheCopy) {
    const lorv_app::hosts::ServerOffer offer{"/opt/lorv/libexec/lorv/lorv-server-linux-aarch64", "aarch64", "1.4.2",
                                             "~/.local/lib/lorv/1.4.2/lorv-server", 3u << 20, std::string(64, 'a')};
    const auto p = lorv_app::servers::install_consent_prompt(offer, "build-box");
    QtPlatform platform;
    std::optional<std::optional<std::size_t>> answer;
    platform.prompt(nullptr, {ui::PromptLevel::Info, p.title, p.detail, p.buttons},
                    [&](std::optional<std::size_t> i) { answer = i; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(testing::wait_until([&] { return (box = shown_box()) != nullptr; }));
    EXPECT_NE(box->informativeText().indexOf("Architecture\u2003aarch64"), -1) << box->informativeText().toStdString();
    testing::pump_for(std::chrono::milliseconds(100));
    testing::keep_screenshot(box->grab().toImage(), "install_consent_architecture");
    box->reject();
    ASSERT_TRUE(testing::wait_until([&] { return answer.has_value(); }));
}

}  // namespace
}  // namespace lorv::qt
