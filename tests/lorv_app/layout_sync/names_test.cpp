// Generated workspace names and the name chosen before a workspace existed.

#include <gtest/gtest.h>

#include <regex>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_ui/test_platform.hpp"

namespace lorv_app::layout_sync {
namespace {

// Checks how a workspace gets its name, with the machine's names supplied by the test instead of a
// server. SetUp replaces the names_in_use hook of SyncEnv with one that returns a copy of taken at
// each call, so a test changes the names in use by editing that vector between calls. A name
// chosen early is kept in the workspace's sync record until settle_chosen_name uses it.
class Names : public ::testing::Test {
protected:
    lorv::ui::TestPlatform platform;
    App app{platform};
    std::vector<std::string> taken;
    void SetUp() override {
        SyncEnv::of(app).names_in_use = [this](App&, HostId) { return taken; };
    }
};

TEST_F(Names, AFreshNameAvoidsTheMachinesNames) {
    const std::regex plain("[a-z]+-[a-z]+");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(fresh_workspace_name(app, HostId::local()), plain));
    // Every pair in use: the name gets a number.
    const char* adjectives[] = {"quiet", "amber", "bold", "calm", "cedar", "coral", "dusky", "early",
                                "fable", "gold", "hazel", "ivory", "jade", "keen", "lunar", "mossy",
                                "noble", "ochre", "pale", "rapid", "sunny", "tidal", "vivid", "wild"};
    const char* animals[] = {"otter", "heron", "lynx", "wren", "fox", "elk", "crane", "finch",
                             "gecko", "ibis", "koala", "llama", "marten", "newt", "osprey", "puffin",
                             "quail", "raven", "seal", "tern", "urchin", "vole", "walrus", "yak"};
    // All 24 times 24 pairs, 576 names. The two lists have to cover every word the generator can
    // use; with one missing, a plain pair could still be free and the number expected below might
    // not appear.
    for (auto* a : adjectives)
        for (auto* b : animals) taken.push_back(std::string(a) + "-" + b);
    EXPECT_TRUE(std::regex_match(fresh_workspace_name(app, HostId::local()), std::regex("[a-z]+-[a-z]+-[0-9]{1,3}")));
    // A name differing only in case is no collision.
    for (auto& t : taken) t[0] = char(std::toupper(t[0]));
    EXPECT_TRUE(std::regex_match(fresh_workspace_name(app, HostId::local()), plain));
}

TEST_F(Names, AParkedNameIsSettledOnlyForAWorkspaceCreatedHere) {
    const WorkspaceId ws = WorkspaceId::new_v4();
    // With nothing parked, the answered name is passed through.
    EXPECT_EQ(settle_chosen_name(app, ws, "answered", Arrival::Created), "answered");
    get_or_insert(app, ws).chosen_name = ChosenName{"mine", ws};
    // The workspace was already there, so its own name stands and the parked one is not used up.
    EXPECT_EQ(settle_chosen_name(app, ws, "answered", Arrival::Found), "answered");
    EXPECT_TRUE(find_state(app, ws)->chosen_name);  // still parked
    EXPECT_EQ(settle_chosen_name(app, ws, std::nullopt, Arrival::Created), "mine");
    // Settling consumes the parked name, so it cannot be given a second time.
    EXPECT_FALSE(find_state(app, ws)->chosen_name);
}

}  // namespace
}  // namespace lorv_app::layout_sync
