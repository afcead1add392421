// Links to other machines go once no stored workspace lives there, and an
// SSH profile takes with it only the workspaces nothing uses right now.

#include <gtest/gtest.h>

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/window/registry/host_release.hpp"
#include "windows_fixture.hpp"

namespace {

using namespace windows_testing;
using lorv_app::hosts::HostLinks;
using lorv_app::servers::LinkState;
using lorv_app::servers::RemoteLinks;
using lorv_core::config::HostId;

// Fills the workspace store and the app's records of linked or connecting machines by hand, then
// checks two clean-up rules against them. One drops links that no stored workspace needs; the
// other picks the workspaces that may go along with a deleted SSH profile. Both match a workspace
// to its machine through the host id made from the target's connection key.
class HostReleaseTest : public WindowsTest {
protected:
    const lorv_core::base::Uuid profile = lorv_core::base::Uuid::new_v4();
    RemoteTarget via_profile{RemoteTarget::Profile{profile}};
    RemoteTarget other{RemoteTarget::Alias{"other"}};

    // Stores a remote workspace without opening a window for it. Its id is returned so that a test
    // can open it or expect it in a result.
    WorkspaceId stored(const RemoteTarget& target) {
        WindowView v = WindowView::on_remote(RemoteRef{target, WorkspaceId::new_v4(), std::nullopt});
        views().views.push_back(v);
        return v.id;
    }
    static HostId host(const RemoteTarget& t) { return HostId::from_connection_key(t.connection_key()); }
    // The link has no client behind it; these tests depend only on whether the host has an entry.
    void link(const RemoteTarget& t) { HostLinks::insert(app, host(t), nullptr, "/home/u"); }
    bool linked(const RemoteTarget& t) { return HostLinks::of(app).hosts.contains(host(t)); }
};

TEST_F(HostReleaseTest, OnlyMachinesNoWorkspaceLivesOnLoseTheirLink) {
    stored(via_profile);
    link(via_profile);
    link(other);
    HostLinks::insert(app, HostId::local(), nullptr, "/root");
    ws::release_unused_hosts(app);
    EXPECT_TRUE(linked(via_profile));
    EXPECT_FALSE(linked(other));
    // The local link stays although no stored workspace is local.
    EXPECT_TRUE(HostLinks::of(app).hosts.contains(HostId::local()));

    views().views.clear();
    ws::release_unused_hosts(app);
    EXPECT_FALSE(linked(via_profile));
}

TEST_F(HostReleaseTest, AProfileTakesOnlyTheWorkspacesNothingUsesNow) {
    const auto idle = stored(via_profile);
    const auto shown = stored(via_profile);
    stored(other);
    // A workspace shown in a window is in use, so only the idle one is left to go.
    open(shown);
    EXPECT_EQ(ws::cascade_for_profile(app, profile), std::vector<WorkspaceId>{idle});

    // A machine that is linked, or being connected, keeps every workspace.
    link(via_profile);
    EXPECT_TRUE(ws::cascade_for_profile(app, profile).empty());
    HostLinks::remove(app, host(via_profile));
    EXPECT_EQ(ws::cascade_for_profile(app, profile), std::vector<WorkspaceId>{idle});
    RemoteLinks::get(app).links[host(via_profile)].state = LinkState::Connecting;
    EXPECT_TRUE(ws::cascade_for_profile(app, profile).empty());
    // A failed link alone holds nothing back, but an attempt still in flight does, whatever the
    // recorded state. Clearing the flag releases the idle workspace again.
    RemoteLinks::get(app).links[host(via_profile)].state = LinkState::Failed;
    RemoteLinks::get(app).links[host(via_profile)].in_flight = true;
    EXPECT_TRUE(ws::cascade_for_profile(app, profile).empty());
    RemoteLinks::get(app).links[host(via_profile)].in_flight = false;
    EXPECT_EQ(ws::cascade_for_profile(app, profile), std::vector<WorkspaceId>{idle});
}

}  // namespace
