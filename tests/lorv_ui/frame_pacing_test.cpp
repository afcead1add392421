// When a window draws: a change at once, a running animation at most once
// per frame interval; and the pacer's credit that decides it.

#include "ui_fixture.hpp"

namespace lorv::ui::testing {
namespace {

using namespace std::chrono_literals;

class FramePacingTest : public UiTest {
protected:
    void SetUp() override {
        open([](Window&, Context<FnView>&) { return AnyElement(div().size_full()); });
        platform.advance_clock(1s);
    }
};

TEST_F(FramePacingTest, ChangesAreDrawnAtOnceHoweverOftenTheyCome) {
    auto before = window().frames_drawn();
    for (int i = 1; i <= 5; ++i) {
        window().refresh();
        platform.run_until_parked();
        EXPECT_EQ(window().frames_drawn(), before + i);
    }
}

TEST_F(FramePacingTest, AnAnimationDrawsAboutOneFramePerInterval) {
    window().request_animation_frame();
    platform.run_until_parked();
    auto before = window().frames_drawn();
    for (int i = 0; i < 100; ++i) {
        window().request_animation_frame();
        platform.advance_clock(1ms);
    }
    // 100 ms of a running animation at 120 frames a second, give or take the burst.
    auto drawn = window().frames_drawn() - before;
    EXPECT_GE(drawn, 11u);
    EXPECT_LE(drawn, 14u);
}

TEST(FramePacer, CreditBuildsUpToTheBurstAndNeverBelowZero) {
    FramePacer pacer;
    Instant t{};
    EXPECT_EQ(pacer.wait(t), Duration::zero());
    pacer.started(t);
    pacer.started(t);
    EXPECT_EQ(pacer.wait(t), FramePacer::kInterval);
    // A frame forced without credit (an expose) costs nothing more.
    pacer.started(t);
    EXPECT_EQ(pacer.wait(t), FramePacer::kInterval);
    EXPECT_EQ(pacer.wait(t + FramePacer::kInterval), Duration::zero());
    // A long still spell earns no more than the burst.
    t += 10s;
    pacer.started(t);
    pacer.started(t);
    EXPECT_GT(pacer.wait(t), Duration::zero());
}

}  // namespace
}  // namespace lorv::ui::testing
