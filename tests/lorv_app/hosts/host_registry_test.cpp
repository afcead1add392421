// The interface's table of machines.

#include <gtest/gtest.h>

#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/host/local_host.hpp"

using lorv_app::hosts::HostRegistry;
using lorv_core::host::HostId;
using lorv_core::host::local::LocalHost;

namespace {

// Another machine, as far as the table cares.
class Other final : public LocalHost {
public:
    explicit Other(std::uint64_t id) : id_(id) {}
    // Only the id differs from the local host, which is enough because the table files machines by
    // id.
    HostId id() const override { return HostId{id_}; }

private:
    std::uint64_t id_;
};

}  // namespace

TEST(HostRegistry, ThisComputerIsThereBeforeAndAfterCreation) {
    std::optional<HostRegistry> global;
    // lookup answers from an empty table without creating it: the shared local host for its own
    // id, null for an unknown one. get, further down, creates the table.
    auto before = HostRegistry::lookup(global, HostId::local());
    EXPECT_FALSE(global);
    EXPECT_EQ(before, LocalHost::shared());
    EXPECT_EQ(HostRegistry::lookup(global, HostId{5}), nullptr);
    EXPECT_EQ(HostRegistry::get(global, HostId::local()), before);
    EXPECT_TRUE(global);
    EXPECT_EQ(HostRegistry::ids(global), std::vector<HostId>{HostId::local()});
}

TEST(HostRegistry, LinkingReplacesAndUnlinkingKeepsThisComputer) {
    std::optional<HostRegistry> global;
    auto first = std::make_shared<Other>(9);
    std::weak_ptr<Other> first_weak = first;
    HostRegistry::link(global, first);
    HostRegistry::link(global, std::make_shared<Other>(3));
    // Linked as 9 then 3, but listed in id order, with this computer first.
    EXPECT_EQ(HostRegistry::ids(global), (std::vector<HostId>{HostId{0}, HostId{3}, HostId{9}}));
    // Drops the test's own reference, leaving the table's as the last one, so the weak pointer
    // expires only if linking the same id again lets go of the old host.
    first.reset();
    auto second = std::make_shared<Other>(9);
    HostRegistry::link(global, second);
    EXPECT_TRUE(first_weak.expired());
    EXPECT_EQ(HostRegistry::get(global, HostId{9}), second);
    HostRegistry::unlink(global, HostId{9});
    // Unlinking this computer has no effect, so id 0 stays in the list below.
    HostRegistry::unlink(global, HostId::local());
    EXPECT_EQ(HostRegistry::get(global, HostId{9}), nullptr);
    EXPECT_EQ(HostRegistry::lookup(global, HostId{42}), nullptr);
    EXPECT_EQ(HostRegistry::ids(global), (std::vector<HostId>{HostId{0}, HostId{3}}));
}
