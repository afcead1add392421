// The placeholder pane's two states on the test platform's clock.

#include "lorv_app/pane_tree/pending_pane.hpp"

#include <gtest/gtest.h>

#include "lorv_kit/kit.hpp"
#include "lorv_ui/ui_fixture.hpp"

namespace lorv_app::pane_tree {
namespace {

using namespace std::chrono_literals;
using namespace lorv::ui;

// The retry handler keeps its own copy of the retries pointer, so the count it writes to stays
// valid whatever order the fixture's members are destroyed in.
class Pending : public lorv::ui::testing::UiTest {
protected:
    void SetUp() override {
        lorv::kit::init(app);
        pane = app.new_entity<PendingPane>(
            [](Context<PendingPane>&) { return PendingPane(PendingSpawn{}, "build-box"); });
        retries = std::make_shared<int>(0);
        sub = app.subscribe<RetryRequested>(pane, [r = retries](const Entity<PendingPane>&, const RetryRequested&, App&) {
            ++*r;
        });
        open([p = pane](Window&, Context<lorv::ui::testing::FnView>&) { return AnyElement(AnyView(p)); }, {600, 300});
        redraw();
    }
    std::string line_with(std::string_view needle) {
        for (const auto& l : scene())
            if (l.find(needle) != std::string::npos) return l;
        return {};
    }
    // Reads the number after "rot=", in radians. A scene without a spinner also gives 0, so a test
    // that needs the spinner present has to check line_with("spinner") as well.
    float spinner_rotation() {
        const std::string l = line_with("spinner");
        const auto at = l.find("rot=");
        return at == std::string::npos ? 0.f : std::stof(l.substr(at + 4));
    }
    void fail(std::string message) {
        pane.update(app, [&](PendingPane& p, Context<PendingPane>& cx) { p.fail(std::move(message), cx); });
        // Runs the work queued by the failure, so the next look at the scene sees the failed
        // state.
        platform.run_until_parked();
    }
    Entity<PendingPane> pane;
    std::shared_ptr<int> retries;
    Subscription sub;
};

TEST_F(Pending, SpinsUntilTheSpawnFails) {
    EXPECT_NE(scene_text().find("Connecting to build-box"), std::string::npos) << scene_text();
    platform.advance_clock(225ms);
    const float quarter = spinner_rotation();
    // A quarter turn after 225 ms means about 900 ms for a full one; the tolerance of 0.2 radians
    // is then roughly 29 ms of clock.
    EXPECT_NEAR(quarter, 3.1416f / 2, 0.2f);
    platform.advance_clock(5s);
    EXPECT_FALSE(line_with("spinner").empty()) << "still spinning after seconds";

    fail("connection refused by 10.0.0.7");
    EXPECT_TRUE(line_with("spinner").empty());
    EXPECT_NE(scene_text().find("Could not reach build-box"), std::string::npos) << scene_text();
    EXPECT_NE(scene_text().find("connection refused"), std::string::npos);
    EXPECT_NE(scene_text().find("Try Again"), std::string::npos);
}

TEST_F(Pending, TryAgainShowsTheSpinnerAtOnceAndAsksForTheSpawn) {
    fail("timed out");
    // The needle includes the quotation marks, so it matches the label as the scene prints it, and
    // the line found starts with the text's position.
    const std::string button = line_with("\"Try Again\"");
    ASSERT_FALSE(button.empty());
    // The button's label sits inside the button: click a point of it.
    float x = 0, y = 0;
    ASSERT_EQ(std::sscanf(button.c_str(), "text %f,%f", &x, &y), 2) << button;
    click({x + 4, y + 4});
    EXPECT_EQ(*retries, 1);
    // The clock is not advanced after the click: the error has to be cleared by the click itself,
    // without waiting for an answer to the retry.
    EXPECT_FALSE(pane.read(app)->error);
    EXPECT_NE(scene_text().find("Connecting to build-box"), std::string::npos);
}

TEST_F(Pending, ALongErrorWrapsInsideTheColumn) {
    // Four words of 40 letters and three spaces make 163 characters, meant to be too long for one
    // line in a window 600 wide.
    fail(std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z') + " " + std::string(40, 'w'));
    int lines = 0;
    for (const auto& l : scene())
        if (l.starts_with("text ") && (l.find("xxxx") != std::string::npos || l.find("wwww") != std::string::npos ||
                                       l.find("yyyy") != std::string::npos || l.find("zzzz") != std::string::npos))
            ++lines;
    // A drawn line counts once however many of the words it holds, so a message left on a single
    // line would give 1.
    EXPECT_GE(lines, 2) << scene_text();
}

}  // namespace
}  // namespace lorv_app::pane_tree
