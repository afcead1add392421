// The Files tab's model: one read per folder at a time, a change during a
// read repeated once after it, the rows flattened with their placeholders,
// optimistic edits with their order and rollback.

#include "lorv_app/right_panel/file_tree/tree_state.hpp"

#include <gtest/gtest.h>

namespace {

namespace ft = lorv_app::right_panel::file_tree;
using ft::RowPlaceholder;
using ft::TreeEntry;

TreeEntry dir(const std::string& parent, const std::string& name) { return {name, parent + "/" + name, true, false}; }
TreeEntry file(const std::string& parent, const std::string& name) { return {name, parent + "/" + name, false, false}; }

std::vector<std::string> names(const std::vector<TreeEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

TEST(FileTreeLoads, OneReadPerFolderAndAChangeDuringItReadsOnceMore) {
    ft::FileTreeState s;
    const std::set<std::string> expanded{"/r/src", "/elsewhere"};
    auto loads = s.request_loads(0, {"/r"}, expanded);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], (ft::Load{"/r", "/r"}));
    EXPECT_EQ(loads[1], (ft::Load{"/r/src", "/r"}));
    // Rendering again while the reads run starts nothing.
    EXPECT_TRUE(s.request_loads(0, {"/r"}, expanded).empty());
    // A change while /r is read: it lands, and is read again.
    EXPECT_TRUE(s.invalidate_dir(0, "/r"));
    auto landed = s.land(0, "/r", true, {dir("/r", "src"), file("/r", "a")});
    EXPECT_TRUE(landed.changed);
    EXPECT_TRUE(landed.read_again);
    s.restart_load(0, "/r");
    EXPECT_TRUE(s.request_loads(0, {"/r"}, expanded).empty());
    landed = s.land(0, "/r", true, {dir("/r", "src"), file("/r", "a")});
    EXPECT_FALSE(landed.changed);
    EXPECT_FALSE(landed.read_again);
    // Present and fresh: no read; stale: one read.
    s.land(0, "/r/src", true, {});
    EXPECT_TRUE(s.request_loads(0, {"/r"}, expanded).empty());
    EXPECT_TRUE(s.invalidate_dir(0, "/r/src"));
    EXPECT_EQ(s.request_loads(0, {"/r"}, expanded).size(), 1u);
    // Another machine's folder of the same name is its own.
    EXPECT_TRUE(s.request_load(7, "/r"));
}

TEST(FileTreeRows, FoldersFollowTheirParentWithPlaceholders) {
    ft::FileTreeState s;
    s.request_loads(0, {"/r"}, {});
    s.land(0, "/r", true, {dir("/r", "empty"), dir("/r", "hidden"), dir("/r", "bad"), dir("/r", "wait"), file("/r", "f.txt")});
    s.land(0, "/r/empty", true, {});
    s.land(0, "/r/hidden", true, {file("/r/hidden", ".git"), file("/r/hidden", ".env")});
    s.land(0, "/r/bad", false, {});
    const std::set<std::string> open{"/r/empty", "/r/hidden", "/r/bad", "/r/wait"};
    const auto rows = s.visible_rows(0, {"/r"}, open);
    struct Want {
        const char* name;
        std::uint32_t depth;
        std::optional<RowPlaceholder> placeholder;
    };
    const Want want[] = {
        {"r", 0, {}},
        {"empty", 1, {}},
        {"", 2, RowPlaceholder::Empty},
        {"hidden", 1, {}},
        {"", 2, RowPlaceholder::OnlyHidden},
        {"bad", 1, {}},
        {"", 2, RowPlaceholder::Failed},
        {"wait", 1, {}},
        {"", 2, RowPlaceholder::Reading},
        {"f.txt", 1, {}},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, want[i].name) << i;
        EXPECT_EQ(rows[i].depth, want[i].depth) << i;
        EXPECT_EQ(rows[i].placeholder, want[i].placeholder) << i;
    }
    EXPECT_TRUE(rows[0].is_root && rows[0].expanded);
    EXPECT_EQ(rows[2].path, "/r/empty");
    // Dotfiles shown: the hidden folder lists them.
    s.show_dotfiles = true;
    const auto shown = s.visible_rows(0, {"/r"}, {"/r/hidden"});
    EXPECT_EQ(shown[3].name, ".git");
    // A folder open but under a closed one shows nothing.
    EXPECT_EQ(s.visible_rows(0, {"/r"}, {"/r/wait/deeper"}).size(), 6u);
}

// What an ignored folder holds is ignored too, however deep: the listing of
// its inside knows nothing of the rule that hides it.
TEST(FileTreeRows, EverythingInsideAnIgnoredFolderIsDimmed) {
    ft::FileTreeState s;
    s.request_loads(0, {"/r"}, {});
    TreeEntry deps{"node_modules", "/r/node_modules", true, true};
    s.land(0, "/r", true, {deps, dir("/r", "src")});
    s.land(0, "/r/node_modules", true, {dir("/r/node_modules", "pkg"), file("/r/node_modules", "index.js")});
    s.land(0, "/r/node_modules/pkg", true, {file("/r/node_modules/pkg", "main.js")});
    s.land(0, "/r/src", true, {file("/r/src", "app.js")});
    const auto rows = s.visible_rows(0, {"/r"}, {"/r/node_modules", "/r/node_modules/pkg", "/r/src"});
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& r : rows) got.emplace_back(r.name, r.ignored);
    const std::vector<std::pair<std::string, bool>> want{{"r", false}, {"node_modules", true}, {"pkg", true}, {"main.js", true}, {"index.js", true}, {"src", false}, {"app.js", false}};
    EXPECT_EQ(got, want);
}

TEST(FileTreeEdits, OptimisticEntriesTakeTheirPlaceAndRollbackForgets) {
    ft::FileTreeState s;
    s.request_load(0, "/r");
    s.land(0, "/r", true, {dir("/r", "a"), file("/r", "b"), file("/r", "c"), file("/r", "d")});
    // Renaming d to B: equal after lower-casing, the new name comes last among equals.
    s.optimistic(0, "/r", ft::TreeChange::Rename, file("/r", "B"), "/r/d");
    EXPECT_EQ(names(*s.listing(0, "/r")), (std::vector<std::string>{"a", "b", "B", "c"}));
    s.optimistic(0, "/r", ft::TreeChange::CreateDir, dir("/r", "Zed"));
    EXPECT_EQ(names(*s.listing(0, "/r")), (std::vector<std::string>{"a", "Zed", "b", "B", "c"}));
    s.optimistic(0, "/r", ft::TreeChange::Remove, file("/r", "c"));
    EXPECT_EQ(names(*s.listing(0, "/r")), (std::vector<std::string>{"a", "Zed", "b", "B"}));
    // A folder never listed is left alone.
    s.optimistic(0, "/other", ft::TreeChange::CreateFile, file("/other", "x"));
    EXPECT_EQ(s.listing(0, "/other"), nullptr);
    // The machine refused: the listing is forgotten and read again.
    s.rollback(0, "/r");
    EXPECT_EQ(s.listing(0, "/r"), nullptr);
    EXPECT_EQ(s.visible_rows(0, {"/r"}, {})[1].placeholder, RowPlaceholder::Reading);
    EXPECT_TRUE(s.request_load(0, "/r"));
}

TEST(FileTreeEdits, AnEditDuringAReadMakesItReadAgain) {
    ft::FileTreeState s;
    s.request_load(0, "/r");
    s.optimistic(0, "/r", ft::TreeChange::CreateFile, file("/r", "new"));
    EXPECT_TRUE(s.land(0, "/r", true, {}).read_again);
}

TEST(FileTreePaths, ComponentWisePrefixesAndNames) {
    EXPECT_TRUE(ft::is_under("/a/b", "/a"));
    EXPECT_TRUE(ft::is_under("/a", "/a"));
    EXPECT_TRUE(ft::is_under("/a/b", "/a/"));
    EXPECT_FALSE(ft::is_under("/ab", "/a"));
    EXPECT_FALSE(ft::is_under("/a", "/a/b"));
    EXPECT_EQ(ft::leaf_name("/home/dev/src"), "src");
    EXPECT_EQ(ft::leaf_name("/"), "/");
    EXPECT_EQ(ft::parent_of("/a/b"), "/a");
    EXPECT_EQ(ft::parent_of("/"), std::nullopt);
}

TEST(FileTreeEdits, InvalidateAllMarksEveryListingStale) {
    ft::FileTreeState s;
    s.request_load(0, "/r");
    s.land(0, "/r", true, {});
    s.request_load(3, "/x");
    s.land(3, "/x", true, {});
    const auto before = s.search.generation;
    s.invalidate_all();
    EXPECT_TRUE(s.is_stale(0, "/r"));
    EXPECT_TRUE(s.is_stale(3, "/x"));
    EXPECT_GT(s.search.generation, before);
}

TEST(FileTreeChanges, ChangedPathsMakeTheirFoldersStaleByTheRules) {
    const auto listed = [] {
        ft::FileTreeState s;
        for (const char* d : {"/r", "/r/src", "/r/src/deep"}) {
            s.request_load(0, d);
            s.land(0, d, true, {});
        }
        s.repo_roots.insert(lorv_core::config::HostId{0}, "/r/src", "/r");
        return s;
    };
    {
        auto s = listed();
        auto out = s.apply_changes(0, {"/r/src/a.c", "/r/src/b.c"}, true, true);
        EXPECT_TRUE(out.reload);
        EXPECT_TRUE(s.is_stale(0, "/r/src"));
        EXPECT_FALSE(s.is_stale(0, "/r"));
        // Shown as search results, the stale folders wait for the tree.
        auto s2 = listed();
        EXPECT_FALSE(s2.apply_changes(0, {"/r/src/a.c"}, true, false).reload);
        EXPECT_TRUE(s2.is_stale(0, "/r/src"));
    }
    {
        // A hidden name changes nothing while dotfiles are hidden.
        auto s = listed();
        EXPECT_FALSE(s.apply_changes(0, {"/r/src/.swp"}, true, true).reload);
        EXPECT_FALSE(s.is_stale(0, "/r/src"));
        s.show_dotfiles = true;
        EXPECT_TRUE(s.apply_changes(0, {"/r/src/.swp"}, true, true).reload);
    }
    {
        // A ".gitignore" above listed folders makes every listing stale;
        // one beside none of them only its own folder.
        auto s = listed();
        s.apply_changes(0, {"/r/src/.gitignore"}, true, true);
        EXPECT_TRUE(s.is_stale(0, "/r/src/deep"));
        EXPECT_TRUE(s.is_stale(0, "/r"));
        auto s2 = listed();
        s2.apply_changes(0, {"/elsewhere/.gitignore"}, true, true);
        EXPECT_FALSE(s2.is_stale(0, "/r"));
    }
    {
        // A change in a ".git" folder forgets the repository roots, and a
        // lookup under way is not stored when it lands.
        auto s = listed();
        s.repo_loads.insert({0, "/r/src/deep"});
        EXPECT_TRUE(s.apply_changes(0, {"/r/.git/HEAD"}, true, true).redraw);
        EXPECT_EQ(s.repo_roots.get(lorv_core::config::HostId{0}, "/r/src"), nullptr);
        EXPECT_FALSE(s.land_repo_root(0, "/r/src/deep", "/r"));
        EXPECT_TRUE(s.land_repo_root(0, "/r/src/deep", "/r"));
    }
    {
        // Another machine's folder of the same path is not touched.
        auto s = listed();
        EXPECT_FALSE(s.apply_changes(5, {"/r/src/a.c"}, true, true).reload);
        EXPECT_FALSE(s.is_stale(0, "/r/src"));
    }
}

TEST(FileTreeChanges, ARoundKeepsEveryMachinesBatchesMerged) {
    ft::FileTreeState s;
    s.batches = {{0, {"/r/b", "/r/a"}}, {7, {"/far/x"}}, {0, {"/r/a", "/r/c"}}};
    const auto round = s.drain_round();
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(round.at(0), (std::vector<std::string>{"/r/a", "/r/b", "/r/c"}));
    EXPECT_EQ(round.at(7), std::vector<std::string>{"/far/x"});
    EXPECT_TRUE(s.batches.empty());
}

}  // namespace
