/*
 * Checks how pane, tab and workspace addresses are read from text and then matched against a list
 * of workspaces, down to the exact error messages. Parsing gives a typed value without knowing
 * which workspaces exist, and resolving looks that value up. The workspaces are built in memory,
 * so no server is needed.
 */
#include "lorv_cli/address.hpp"

#include <gtest/gtest.h>

#include "lorv_cli/resolve.hpp"

namespace {

using namespace lorv_cli;
using lorv_core::base::Uuid;
using lorv_core::layout::machine::Tab;
using lorv_core::layout::machine::Workspace;

TEST(Address, Panes) {
    EXPECT_EQ(*address::parse_pane("%007"), 7u);
    EXPECT_EQ(*address::parse_pane("42"), 42u);
    // 18446744073709551616 is 2 to the power of 64, one past the largest 64-bit number, and must
    // be refused rather than wrapped to 0.
    for (std::string bad : {"", "%", "%-1", "%+1", "%18446744073709551616", "%3x", " %3"}) {
        auto r = address::parse_pane(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().to_string(), "'" + bad + "' is not a pane address — panes look like %42");
    }
    // An unset pane and a malformed one give different errors, the second quoting the value.
    address::Context ctx;
    EXPECT_EQ(address::pane_from_env(ctx).error().to_string(),
              "not inside a lorv shell — pass an explicit %pane/@tab/workspace");
    ctx.pane = "abc";
    EXPECT_EQ(address::pane_from_env(ctx).error().to_string(),
              "LORV_PANE='abc' is not a pane id; unset it or pass %pane explicitly");
}

TEST(Address, Tabs) {
    EXPECT_EQ(std::get<address::TabOrdinal>(*address::parse_tab("@7")).n, 7u);
    // Zero parses as an ordinal; refusing it is left to resolve::tab.
    EXPECT_EQ(std::get<address::TabOrdinal>(*address::parse_tab("0")).n, 0u);
    std::string id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    EXPECT_EQ(std::get<address::TabIdText>(*address::parse_tab("@" + id)).id, id);
    for (std::string bad : {"", "@", "@x", "@99999999999999999999", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"}) {
        auto r = address::parse_tab(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().to_string(),
                  "'" + bad + "' is not a tab address — @7 as numbered by `lorv ls`, or a full tab id");
    }
}

// The id must be a valid UUID, because the parse result is dereferenced. Tabs are default-made,
// and the ordinal test relies on their ids differing.
Workspace ws(std::string id, std::optional<std::string> name, int tabs) {
    Workspace w;
    w.id.uuid = *Uuid::parse(id);
    w.name = std::move(name);
    for (int i = 0; i < tabs; ++i) w.tabs.push_back(Tab{});
    return w;
}

TEST(Resolve, TabsByOrdinalAndId) {
    std::vector<Workspace> all{ws("11111111-0000-4000-8000-000000000000", "a", 2),
                               ws("22222222-0000-4000-8000-000000000000", "b", 1)};
    // Ordinals start at 1 and run on across workspaces: "a" holds @1 and @2, so @3 is the first
    // tab of "b".
    auto third = resolve::tab(all, address::TabOrdinal{3});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->second, all[1].tabs[0].id);
    EXPECT_EQ(resolve::ordinal_of(all, all[0].tabs[1].id), 2u);
    EXPECT_EQ(resolve::tab(all, address::TabOrdinal{0}).error().to_string(),
              "no tab @0 — `lorv ls` shows the @ numbers");
    std::string upper = all[0].tabs[0].id.to_string();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Tab ids match by exact case. An id with no letters has no uppercase form and would be found,
    // so the check is skipped for it.
    bool has_letter = upper != all[0].tabs[0].id.to_string();
    if (has_letter) {
        EXPECT_EQ(resolve::tab(all, address::TabIdText{upper}).error().to_string(),
                  "no tab with id " + upper + " on this machine");
    }
    EXPECT_TRUE(resolve::tab(all, address::TabIdText{all[0].tabs[0].id.to_string()}));
}

TEST(Resolve, WorkspacesByIdNameAndPrefix) {
    // The second workspace's name is also an id prefix of the other two, which sets name against
    // prefix.
    std::vector<Workspace> all{ws("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "main", 0),
                               ws("abababab-abab-4bab-abab-abababababab", "0f1e", 0),
                               ws("0f1e9999-0000-4000-8000-000000000000", "main", 0)};
    auto by = [&](std::string s) { return resolve::workspace(all, address::parse_workspace(s)); };
    EXPECT_EQ((*by("0f1e"))->id, all[1].id);  // names come first
    EXPECT_EQ(by("main").error().to_string(),
              "'main' names 2 workspaces — address one by id (0f1e2d3c, 0f1e9999)");
    // One more digit settles it: the third id goes on with 0f1e9.
    EXPECT_EQ((*by("0f1e2"))->id, all[0].id);
    EXPECT_EQ(by("0f").error().to_string(), "id prefix '0f' matches 2 workspaces — use more characters");
    EXPECT_EQ(by("zzz").error().to_string(), "no workspace named 'zzz' — `lorv ls` lists them");
    // A full workspace id is accepted in braces and in uppercase, unlike a tab id.
    EXPECT_EQ((*by("{ABABABAB-ABAB-4BAB-ABAB-ABABABABABAB}"))->id, all[1].id);
    EXPECT_EQ(by("12345678-0000-4000-8000-000000000000").error().to_string(),
              "no workspace with id 12345678-0000-4000-8000-000000000000 on this machine");
    // An empty address picks the only workspace there is, and fails when there are three.
    std::vector<Workspace> one{all[1]};
    EXPECT_TRUE(resolve::workspace(one, address::parse_workspace("")));
    EXPECT_FALSE(by(""));
    EXPECT_EQ(resolve::short_id(all[0].id), "0f1e2d3c");
    EXPECT_EQ(resolve::short_id(all[1].id), "abababab");
}

}  // namespace
