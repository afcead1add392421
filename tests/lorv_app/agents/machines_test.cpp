// The machines the Agents page offers: this computer first, then one entry
// per host label in byte order, the first pane met for a label kept.

#include <gtest/gtest.h>

#include "lorv_app/agents/machines.hpp"
#include "lorv_core/base/hash.hpp"

namespace {

namespace ag = lorv_app::agents;
using Argv = std::vector<std::string>;

// Feeds made-up ssh panes to machines_from and checks the labels, host ids and ssh targets that
// come back. pane() takes the last argument as the target, so an argv must not be empty and must
// end with its destination; the target is copied out before argv is moved. labels() reduces a
// result to its strings, so that one comparison covers both content and order.
ag::PaneSsh pane(Argv argv, std::uint64_t id = 1) {
    std::string target = argv.back();
    return {std::move(argv), std::move(target), id};
}

std::vector<std::string> labels(const std::vector<ag::AgentHooksMachine>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.label);
    return out;
}

TEST(AgentMachines, WithoutSshPanesOnlyThisComputer) {
    const auto ms = ag::machines_from({});
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].label, "This Computer");
    EXPECT_EQ(ms[0].host_id, 0u);
    EXPECT_FALSE(ms[0].ssh_target);
}

TEST(AgentMachines, LabelsAndTheirOrder) {
    struct Case {
        Argv argv;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {{"ssh", "10.0.0.7"}, std::nullopt},  // no user: not offered
        {{"ssh", "alice@10.0.0.7"}, "alice@10.0.0.7"},
        {{"ssh", "alice@[fe80::1]"}, "alice@fe80::1"},
        {{"ssh", "-p", "2222", "alice@box"}, "alice@box:2222"},
        {{"ssh", "-p", "22", "alice@box"}, "alice@box"},
        {{"ssh", "-o", "port=2200", "Bob@Box.example.org"}, "bob@box:2200"},
    };
    for (const Case& c : cases) {
        const auto ms = ag::machines_from({pane(c.argv)});
        if (!c.label) {
            EXPECT_EQ(ms.size(), 1u) << c.argv.back();
            continue;
        }
        // Fatal, because the lines below index the second entry.
        ASSERT_EQ(ms.size(), 2u) << c.argv.back();
        EXPECT_EQ(ms[1].label, *c.label);
        // The id is a hash of the prefixed label. A hash of 0 becomes 1, since 0 is the id of this
        // computer.
        const std::uint64_t fnv = lorv_core::base::fnv1a64("agent-hooks-ssh:" + *c.label);
        EXPECT_EQ(ms[1].host_id, fnv == 0 ? 1 : fnv);
        ASSERT_TRUE(ms[1].ssh_target);
        EXPECT_EQ(ms[1].ssh_target->argv, c.argv);
    }
    // Byte order of the labels, whatever the order of the panes.
    const auto ms = ag::machines_from({pane({"ssh", "zed@a"}), pane({"ssh", "bob@z"}), pane({"ssh", "Bob@a"})});
    EXPECT_EQ(labels(ms), (std::vector<std::string>{"This Computer", "bob@a", "bob@z", "zed@a"}));
}

TEST(AgentMachines, OneHostThroughTwoPanesKeepsTheFirst) {
    // Both destinations shorten to "alice@build", so pane 8 adds no entry and pane 7's jump option
    // survives.
    const auto ms = ag::machines_from(
        {pane({"ssh", "-J", "jump", "alice@Build.one.lan"}, 7), pane({"ssh", "alice@build.two.lan"}, 8)});
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[1].label, "alice@build");
    EXPECT_EQ(ms[1].ssh_target->argv, (Argv{"ssh", "-J", "jump", "alice@Build.one.lan"}));
    EXPECT_EQ(ms[1].ssh_target->pane_id, 7u);
    EXPECT_NE(ag::machine_host_id("alice@build"), ag::machine_host_id("alice@build:2222"));
}

}  // namespace
