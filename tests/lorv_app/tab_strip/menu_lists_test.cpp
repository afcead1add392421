// The new-tab menu's shells and hosts.

#include "lorv_app/tab_strip/menu_lists.hpp"

#include <gtest/gtest.h>

namespace lorv_app::tab_strip {
namespace {

// Hosts and shells are built in memory, passed to the functions that make the menu's lists, and
// the rows that come back are compared in order. Host groups are flattened to "group:title"
// strings, so one comparison covers grouping, order and titles. The remaining tests look at a
// row's second line and at which local shells are offered.
SshProfile host(std::string name, std::string h = "example.org", std::optional<std::string> group = std::nullopt) {
    SshProfile p;
    p.name = std::move(name);
    p.host = std::move(h);
    p.group = std::move(group);
    return p;
}

std::vector<std::string> titles(const std::vector<HostGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups)
        for (const auto& r : g.rows) out.push_back((g.name.empty() ? "" : g.name + ":") + r.title);
    return out;
}

TEST(NewTabMenuLists, NumberedHostsFirstGrayBeforePlain) {
    std::vector<SshProfile> ps = {host("alpha"), host("10.lab"), host("gray-10.lab"), host("2.lab"), host("gray-2.lab"),
                                  host("10.0.0.1"), host("gray-.lab"), host("+7.lab")};
    const auto groups = menu_host_groups(ps, ps);
    // Numbers compare by value, so 2 comes before 10, and a leading plus sign is accepted.
    // "gray-.lab" has no digits after its prefix and sorts with the plain names.
    EXPECT_EQ(titles(groups), (std::vector<std::string>{"gray-2.lab", "gray-10.lab", "2.lab", "+7.lab", "10.lab", "10.0.0.1",
                                                        "alpha", "gray-.lab"}));
    // The key's first element is true for a host without a usable number, which puts it after the
    // numbered ones. A number too large for 32 bits counts as none.
    EXPECT_TRUE(std::get<0>(menu_host_sort_key(host("99999999999.lab"))));  // past 32 bits
    EXPECT_FALSE(std::get<0>(menu_host_sort_key(host("", "3.Lab"))));       // the host when the name is blank
}

TEST(NewTabMenuLists, GroupsNamedFirstByBytesImportedLeftOut) {
    std::vector<SshProfile> ps = {host("a", "a", "dev"), host("b", "b"), host("c", "c", "Prod"),
                                  host("d", "d", "Imported from ssh_config"), host("e", "e", "")};
    // Uppercase bytes come before lowercase, so "Prod" precedes "dev". An empty group name is the
    // same as no group, so "e" follows "b".
    EXPECT_EQ(titles(menu_host_groups(ps, ps)), (std::vector<std::string>{"Prod:c", "dev:a", "b", "e"}));
}

TEST(NewTabMenuLists, Subtitles) {
    SshProfile jump = host("bastion", "jump.example.org");
    SshProfile via = host("inner", "10.1.1.1");
    // The link is by id, and the subtitle shows the name of the profile found.
    via.jump_host = jump.id;
    SshProfile gone = host("lost", "lost.example.org");
    // This id matches no profile, so the subtitle falls back to the host's own address.
    gone.jump_host = lorv_core::base::Uuid::new_v4();
    SshProfile blank = host("  ", "plain.example.org");
    blank.user = "me";
    const std::vector<SshProfile> ps = {jump, via, gone, blank};
    std::map<std::string, std::string> sub;
    for (const auto& g : menu_host_groups(ps, ps))
        for (const auto& r : g.rows) sub[r.title] = r.subtitle;
    EXPECT_EQ(sub["inner"], "via bastion");
    EXPECT_EQ(sub["lost"], "lost.example.org");
    // The blank name has already put the address in the title, so the subtitle stays empty.
    EXPECT_EQ(sub["me@plain.example.org"], "");
}

TEST(NewTabMenuLists, LocalShells) {
    ShellInventory inv;
    inv.default_name = "zsh";
    inv.shells = {{"bash", "/bin/bash", {}, true, false}, {"zsh", "/bin/zsh", {"-l"}, true, false}};
    // Only the default shell is offered, although bash is in the inventory too.
    auto shells = menu_local_shells(inv);
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].label, "zsh");
    EXPECT_EQ(shells[0].spec.args, (std::vector<std::string>{"-l"}));
    inv.shells.push_back({"work", "/usr/bin/fish", {}, false, true});
    EXPECT_EQ(menu_local_shells(inv).size(), 2u);
    // With no shell of the default name, the first one in the inventory is offered instead.
    inv.default_name = "none";
    inv.shells.pop_back();
    shells = menu_local_shells(inv);
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0].label, "bash");
    EXPECT_TRUE(menu_local_shells({}).empty());
}

}  // namespace
}  // namespace lorv_app::tab_strip
