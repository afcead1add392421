// Whether a window opening at a workspace starts fresh or waits for the
// workspace's tabs from its machine.

#include <gtest/gtest.h>

#include "lorv_app/window/model/open_at.hpp"

namespace {

using lorv_app::window::model::starts_hydrated;

TEST(OpenAt, FreshOrWaitingForTheMachinesTabs) {
    struct Case {
        bool requested, known, elsewhere, tree_mirrored;
        std::optional<std::size_t> mirrored_tabs;
        bool hydrated;
    };
    const Case cases[] = {
        {false, false, false, false, std::nullopt, false},  // a new workspace
        {false, false, false, true, 3, false},
        {true, true, false, true, 2, true},  // a local workspace with tabs on its machine
        {true, false, false, true, 2, true},
        {true, true, false, true, 0, false},               // one without tabs: the first tab becomes its content
        {true, true, false, true, std::nullopt, false},    // its machine does not hold it
        {true, false, false, false, std::nullopt, false},  // never seen here, nothing mirrored
        {true, true, false, false, std::nullopt, true},    // restored at launch: its tabs may be on the machine
        {true, true, true, false, std::nullopt, true},     // a known workspace elsewhere, even unmirrored
        {true, true, true, true, std::nullopt, true},
        {true, true, true, true, 0, true},
        {true, false, true, true, 0, false},  // elsewhere, but not known before
    };
    for (const auto& c : cases)
        EXPECT_EQ(starts_hydrated(c.requested, c.known, c.elsewhere, c.tree_mirrored, c.mirrored_tabs), c.hydrated)
            << c.requested << c.known << c.elsewhere << c.tree_mirrored << c.mirrored_tabs.value_or(99);
}

}  // namespace
