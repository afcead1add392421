// The hosts list: the filter and the order of the groups.

#include <gtest/gtest.h>

#include "lorv_app/settings/ssh/host_list.hpp"
#include "lorv_app/ssh/ssh_config.hpp"

namespace {

namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;

// The host is the same for each profile, so a filter test can tell them apart only by name, user
// or port.
sp::SshProfile host(std::string name, std::optional<std::string> group, std::uint16_t port = 22) {
    auto p = sp::SshProfile::with_name(std::move(name));
    p.host = "h.example";
    p.port = port;
    p.group = std::move(group);
    return p;
}

// Reduces the groups to their keys, so that their order can be compared in one step.
std::vector<std::string> keys(const std::vector<ssh::HostGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.key);
    return out;
}

TEST(HostList, TheImportedGroupComesFirstThenNamedGroupsInByteOrderThenTheRest) {
    const std::vector<sp::SshProfile> all{host("a", "beta"), host("b", std::nullopt), host("c", "Alpha"),
                                          host("d", std::string(lorv_app::ssh::kImportedGroup)), host("e", "beta"),
                                          host("f", "prod"), host("g", "Prod")};
    const auto groups = ssh::group_hosts(all, "");
    // Byte order puts capitals before small letters, so "Prod" comes before "beta", and "Prod" and
    // "prod" stay two groups. The empty key holds the hosts without a group.
    EXPECT_EQ(keys(groups), (std::vector<std::string>{std::string(lorv_app::ssh::kImportedGroup), "Alpha", "Prod", "beta", "prod", ""}));
    // Rows are indexes into the list passed in, not copies: hosts a and e, at 0 and 4, are in
    // "beta".
    EXPECT_EQ(groups[3].rows, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(ssh::group_label(""), "In lorv");
    EXPECT_EQ(ssh::group_label(lorv_app::ssh::kImportedGroup), "~/.ssh/config");
}

TEST(HostList, TheFilterLooksAtNameHostUserAndPort) {
    auto web = host("WebServer", std::nullopt);
    web.user = "Ops";
    const auto db = host("db", std::nullopt, 2200);
    // The matching below is given text in this form, trimmed and in small letters; the profile's
    // own "WebServer" and "Ops" still match it.
    EXPECT_EQ(ssh::normalize_filter("  Web "), "web");
    EXPECT_TRUE(ssh::profile_matches(web, "web"));
    EXPECT_TRUE(ssh::profile_matches(web, "ops"));
    EXPECT_TRUE(ssh::profile_matches(web, "22"));
    EXPECT_TRUE(ssh::profile_matches(db, "2200"));
    EXPECT_FALSE(ssh::profile_matches(db, "web"));
    // A group with no matching host is left out altogether, so no empty heading remains.
    EXPECT_TRUE(ssh::group_hosts({db}, "zzz").empty());
}

}  // namespace
