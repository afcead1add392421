// Whether a window opening at a workspace starts fresh or waits for the
// workspace's tabs from its machine.

#include <gtest/gtest.h>

#include "lorv_app/window/open_at.hpp"

namespace {

using lorv_app::window::starts_hydrated;

TEST(OpenAt, FreshOrWaitingForTheMachinesTabs) {
    struct Case {
        bool requested, known_elsewhere;
        std::optional<std::size_t> mirrored_tabs;
        bool hydrated;
    };
    const Case cases[] = {
        {false, false, std::nullopt, false},  // a new workspace
        {false, false, 3, false},
        {true, false, 2, true},               // a local workspace with tabs on its machine
        {true, false, 0, false},              // one without tabs: the first tab becomes its content
        {true, false, std::nullopt, false},   // nothing mirrored of it
        {true, true, std::nullopt, true},     // a known workspace elsewhere, even unmirrored
        {true, true, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(starts_hydrated(c.requested, c.known_elsewhere, c.mirrored_tabs), c.hydrated)
            << c.requested << c.known_elsewhere << c.mirrored_tabs.value_or(99);
}

}  // namespace
