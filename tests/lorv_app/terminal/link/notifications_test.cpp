// Notification requests in pane output, their sanitising, identifiers that
// name this process's panes, and the way to the platform and back.

#include "lorv_app/terminal/link/notifications.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "lorv_app/terminal/link/desktop_notifications.hpp"
#include "lorv_ui/test_platform.hpp"
#include "peer.hpp"

namespace {

using namespace pane_testing;
using pt::NotificationRequest;

// One scanner takes all the chunks of a call, so a sequence begun in one can end in a later one;
// each call starts with a fresh scanner.
std::vector<NotificationRequest> scan(std::vector<std::string> chunks) {
    pt::OscNotifyScanner scanner;
    std::vector<NotificationRequest> out;
    for (auto& c : chunks) scanner.feed(bytes(c), out);
    return out;
}

TEST(OscNotifyScanner, FindsNotificationsAcrossChunks) {
    EXPECT_EQ(scan({"x\x1b]9;hello\a"}), (std::vector<NotificationRequest>{{std::nullopt, "hello"}}));
    EXPECT_EQ(scan({"\x1b]777;notify;Build;done\x1b\\"}), (std::vector<NotificationRequest>{{"Build", "done"}}));
    // The cuts fall inside the number 777 and inside the title, so neither may be judged before it
    // is complete.
    EXPECT_EQ(scan({"\x1b]77", "7;notify;Bu", "ild;done\a"}), (std::vector<NotificationRequest>{{"Build", "done"}}));
    EXPECT_TRUE(scan({"\x1b]777;notify;lorv://cli-agent;x\a"}).empty());
    EXPECT_TRUE(scan({"\x1b]9;4;1;50\a", "\x1b]2;title\a"}).empty());
}

TEST(NotificationText, ControlsDropAndLongTextsAreCut) {
    struct Case {
        std::string in;
        std::size_t limit;
        std::string want;
    };
    std::string ninety_six(96, 't');
    // Tab and newline stay, other controls go, and what followed an escape remains as plain text:
    // ESC[1m leaves [1m. The limit counts characters, not bytes: three two-byte letters at limit 2
    // keep two, and the ellipsis is added on top of the limit.
    std::vector<Case> cases = {
        {"a\x1b[1mb\tc\nd\re\x7f\u0085f", 512, "a[1mb\tc\nd\ref"},
        {std::string(100, 't'), 96, ninety_six + "\u2026"},
        {ninety_six, 96, ninety_six},
        {ninety_six + "\x01\x02", 96, ninety_six},  // dropped characters do not count
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(pt::sanitize_notification_text(c.in, c.limit), c.want) << c.in;
}

TEST(NotificationIdentifier, NamesThisProcessAndThePane) {
    std::string a = pt::notification_identifier(42);
    std::string b = pt::notification_identifier(42);
    // Two notices of the same pane still get different identifiers; the part after the pane number
    // tells them apart.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with(fmt::format("lorv-pane-{}-42-", ::getpid())));
    EXPECT_EQ(pt::pane_of_identifier(a), std::optional<std::uint64_t>(42));
    std::vector<std::string> foreign = {
        fmt::format("lorv-pane-{}-42-0", ::getpid() + 1),  // an earlier run
        fmt::format("lorv-pane-{}-42", ::getpid()),        // no "-" after the pane
        "lorv-pane-x-1-0", "other", ""};
    for (auto& f : foreign) EXPECT_EQ(pt::pane_of_identifier(f), std::nullopt) << f;
    // A leading plus is accepted in both numbers, so +7 reads as pane 7. The pane comes from the
    // text alone: this identifier was put together by hand.
    EXPECT_EQ(pt::pane_of_identifier(fmt::format("lorv-pane-+{}-+7-3", ::getpid())), std::optional<std::uint64_t>(7));
}

TEST(DesktopNotificationBridge, NoticesReachThePlatformAndAClickFocusesThePane) {
    lorv::ui::TestPlatform platform;
    std::vector<std::uint64_t> focused;
    // The channel is process-wide and its callback refers to a local vector, so it has to be
    // cleared before the test returns.
    pt::set_focus_pane_channel([&](std::uint64_t pane) { focused.push_back(pane); });
    {
        pt::DesktopNotificationBridge bridge(platform);
        // The notice goes through a free function that is not handed the bridge, so the bridge
        // must exist by now. The missing title becomes "lorv" and the escape is dropped from the
        // body.
        pt::notify_desktop_for_pane(std::nullopt, "hello\x1b", 9);
        pt::notify_desktop_for_pane("Build", "done", std::nullopt);
        platform.run_until_parked();
        ASSERT_EQ(platform.notifications_.size(), 2u);
        EXPECT_EQ(platform.notifications_[0].notification.title, "lorv");
        EXPECT_EQ(platform.notifications_[0].notification.body, "hello");
        EXPECT_EQ(platform.notifications_[1].notification.title, "Build");
        EXPECT_FALSE(platform.notifications_[1].on_activate);  // no pane to focus
        // Stands in for the user's click; the pane number arrives within the call, without running
        // the platform again.
        platform.notifications_[0].on_activate();
        EXPECT_EQ(focused, std::vector<std::uint64_t>{9});
    }
    pt::notify_desktop_for_pane(std::nullopt, "after", 1);  // no bridge: logged and dropped
    platform.run_until_parked();
    EXPECT_EQ(platform.notifications_.size(), 2u);
    pt::set_focus_pane_channel({});
}

TEST(DesktopNotificationBridge, PaneOutputPostsItsNotices) {
    lorv::ui::TestPlatform platform;
    pt::DesktopNotificationBridge bridge(platform);
    Peer p;
    // The sequence is split over two outputs with another message between them, so the scan has to
    // carry its state from one output to the next: "pa" and "ssed" make "passed".
    p.send({DaemonMsg::Output{bytes("\x1b]777;notify;Tests;pa")}, DaemonMsg::Cwd{"/"},
            DaemonMsg::Output{bytes("ssed\a")}});
    // The pane's link is read on its own thread, so one run of the platform could come too early;
    // each try runs it again.
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return !platform.notifications_.empty();
    }));
    EXPECT_EQ(platform.notifications_[0].notification.title, "Tests");
    EXPECT_EQ(platform.notifications_[0].notification.body, "passed");
    // A replayed screen posts nothing again.
    p.send({DaemonMsg::Snapshot{bytes("\x1b]9;old\a")}, DaemonMsg::Output{bytes("\x1b]9;new\a")}});
    ASSERT_TRUE(eventually([&] {
        platform.run_until_parked();
        return platform.notifications_.size() == 2;
    }));
    // The snapshot was sent ahead of the output, so had it posted, "old" would sit at this index.
    EXPECT_EQ(platform.notifications_[1].notification.body, "new");
}

}  // namespace
