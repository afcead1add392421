// Desktop notifications through a notification service on the private
// session bus: what is shown, a click that runs the notice's activation
// and closes it, bodies escaped for services that read markup, and no
// service at all.

#include "fake_desktop.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (dbus-daemon missing)";
    }
};

TEST_F(Notifications, ShownAndClickedThroughTheService) {
    testing::FakeNotifications service({"body", "actions"});
    ASSERT_TRUE(service.registered());
    QtPlatform platform;
    testing::pump_for(100ms);  // the service's capabilities arrive
    int activated = 0;
    platform.show_notification({"Build", "done <b>now</b>"}, [&] { ++activated; });
    platform.show_notification({"lorv", "plain"}, nullptr);
    ASSERT_TRUE(wait_until([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[0].summary.toStdString(), "Build");
    EXPECT_EQ(service.shown[0].body.toStdString(), "done <b>now</b>");  // the service shows text as it is
    EXPECT_EQ(service.shown[0].actions, (QStringList{"default", "Open"}));
    EXPECT_TRUE(service.shown[1].actions.isEmpty());
    testing::pump_for(100ms);  // the ids come back to the platform

    service.click(service.shown[1].id);  // no activation to run
    service.click(service.shown[0].id, "other");
    testing::pump_for(100ms);
    EXPECT_EQ(activated, 0);
    service.click(service.shown[0].id);
    ASSERT_TRUE(wait_until([&] { return activated == 1; }));
    ASSERT_TRUE(wait_until([&] { return !service.closed.empty(); }));
    EXPECT_EQ(service.closed, std::vector<uint>{service.shown[0].id});
    service.click(service.shown[0].id);  // once only
    testing::pump_for(100ms);
    EXPECT_EQ(activated, 1);
}

TEST_F(Notifications, ADismissedNoticeIsForgotten) {
    testing::FakeNotifications service({"body", "actions"});
    QtPlatform platform;
    int activated = 0;
    platform.show_notification({"t", "b"}, [&] { ++activated; });
    ASSERT_TRUE(wait_until([&] { return service.shown.size() == 1; }));
    testing::pump_for(100ms);
    service.dismiss(service.shown[0].id);
    testing::pump_for(100ms);
    service.click(service.shown[0].id);
    testing::pump_for(100ms);
    EXPECT_EQ(activated, 0);
}

TEST_F(Notifications, MarkupIsEscapedWhereTheServiceReadsIt) {
    testing::FakeNotifications service({"body", "body-markup", "actions"});
    QtPlatform platform;
    testing::pump_for(100ms);  // the capabilities arrive
    platform.show_notification({"t", "<a href=\"x\">&</a>"}, nullptr);
    ASSERT_TRUE(wait_until([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].body.toStdString(), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

TEST_F(Notifications, WithoutAServiceTheNoticeIsDropped) {
    QtPlatform platform;
    bool activated = false;
    platform.show_notification({"t", "b"}, [&] { activated = true; });
    testing::pump_for(300ms);
    EXPECT_FALSE(activated);
}

}  // namespace
}  // namespace lorv::qt
